// SPDX-License-Identifier: MIT
// mivo-stl-bench: times the STL consumer writing the benchmark strip, against the I/O limit of
// the same directory. Each timed write runs from Consume(IPart*) to the closed file, host calls
// included; the model is built and streamed beforehand, untimed.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchMesh.h"
#include "bench/HostCalls.h"
#include "bench/Replacement.h"
#include "consumer/STLConsumer.h"

namespace {

struct Settings {
  long facets = 0;
  bool binary = true;
  bool styles = false;
  int runs = 5;
  std::string dir;  // empty: a temporary directory of our own
};

[[noreturn]] void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s --facets N --format binary|ascii [--runs R] [--dir DIR] [--styles]\n"
               "  --styles  colour on, with a mesh style and per-polygon styles\n"
               "  --dir     the output stays there as strip.stl; by default a temporary\n"
               "            directory is used and removed\n",
               program);
  std::exit(2);
}

Settings Parse(int argc, char** argv) {
  Settings settings;
  std::string format;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--styles") {
      settings.styles = true;
    } else if (arg == "--facets" && hasValue) {
      settings.facets = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--format" && hasValue) {
      format = argv[++i];
    } else if (arg == "--runs" && hasValue) {
      settings.runs = std::atoi(argv[++i]);
    } else if (arg == "--dir" && hasValue) {
      settings.dir = argv[++i];
    } else {
      Usage(argv[0]);
    }
  }
  // The strip's vertex count must fit the mesh's 32-bit indices.
  if (settings.facets <= 0 || settings.facets > 4000000000L || settings.runs <= 0) Usage(argv[0]);
  if (format != "binary" && format != "ascii") Usage(argv[0]);
  settings.binary = format == "binary";
  return settings;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// One warm-up, then runs timed calls of write, each after an untimed prepare. path is removed
// before each, so no run pays for dropping the previous file's pages.
std::vector<double> TimeRuns(int runs, const std::string& path,
                             const std::function<void()>& prepare,
                             const std::function<void()>& write) {
  std::vector<double> seconds;
  for (int run = 0; run <= runs; ++run) {
    std::remove(path.c_str());
    prepare();
    const auto start = std::chrono::steady_clock::now();
    write();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (run > 0) seconds.push_back(took.count());
  }
  return seconds;
}

long PeakRssKb() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writes the file's pages out, so that their writeback does not land in later timed runs.
void FlushToDisk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

long long FileSize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mivo-stl-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

void PrintRuns(const char* what, const std::vector<double>& seconds) {
  std::printf("%-8s", what);
  for (double s : seconds) std::printf(" %.4f", s);
  std::printf("  (median %.4f s, min %.4f s)\n", Median(seconds),
              *std::min_element(seconds.begin(), seconds.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = Parse(argc, argv);
  const bool ownDir = settings.dir.empty();
  const std::string dir = ownDir ? MakeTempDir() : settings.dir;
  const std::string output = dir + "/strip.stl";
  const std::uint32_t facets = static_cast<std::uint32_t>(settings.facets);

  const auto buildStart = std::chrono::steady_clock::now();
  Mivo::Bench::StripModel model(facets, settings.styles);
  const std::chrono::duration<double> built = std::chrono::steady_clock::now() - buildStart;
  std::printf("mesh: %u facets, %u vertices, built in %.3f s (untimed)\n", facets, facets + 2,
              built.count());

  Mivo::STLConsumerOptions options;
  options.SetWantBinary(settings.binary);
  options.SetWantColor(settings.styles);
  options.SetFileSaveMode(Mivo::STLConsumerOptions::SingleFile);
  Mivo::STLConsumer consumer(Mivo::UTF16String(Mivo::UTF8String(output)), &options);

  std::vector<double> writes;
  try {
    writes = TimeRuns(
        settings.runs, output,
        [&] {
          consumer.EndProcess();
          consumer.BeginProcess(nullptr, nullptr);
          model.StreamGeometry(consumer);
        },
        [&] { consumer.Consume(&model.Part()); });
    consumer.EndProcess();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "write failed: %s\n", error.what());
    return 1;
  }
  const long long bytes = FileSize(output);

  // What the host's calls alone cost: the same calls, in the same order, writing nothing.
  double callsSum = 0;
  const std::vector<double> calls = TimeRuns(
      settings.runs, dir + "/no-file", [] {},
      [&] { callsSum += Mivo::Bench::MakeWritersHostCalls(model.Mesh(), settings.styles); });
  // Taken before the I/O-limit buffer exists: the mesh and the writer's own peak.
  const long peakRss = PeakRssKb();

  // The I/O limit: one fwrite of a ready buffer of the same size to the same directory, closed.
  FlushToDisk(output);
  const std::string limitPath = dir + "/io-limit.bin";
  std::vector<char> buffer(static_cast<std::size_t>(bytes), 'x');
  bool limitOk = true;
  const auto writeLimit = [&] {
    std::FILE* file = std::fopen(limitPath.c_str(), "wb");
    if (!file) {
      limitOk = false;
      return;
    }
    if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) limitOk = false;
    if (std::fclose(file) != 0) limitOk = false;
  };
  const std::vector<double> limits = TimeRuns(
      settings.runs, limitPath, [] {}, writeLimit);
  std::remove(limitPath.c_str());

  // Replacing the file that stands there, as a host exporting the model again does: the same
  // bytes through the output file, with the sync that keeps the old file safe and without it.
  // The file replaced is on disk before each run, so that only the new one's writeback counts.
  bool replaceOk = true;
  const auto replacement = [&](bool synced) {
    return TimeRuns(
        settings.runs, dir + "/no-file", [&] { FlushToDisk(output); },
        [&] { replaceOk = Mivo::Bench::Replace(output, buffer, synced) && replaceOk; });
  };
  const std::vector<double> synced = replacement(true);
  const std::vector<double> unsynced = replacement(false);
  if (ownDir) {
    std::remove(output.c_str());
    ::rmdir(dir.c_str());
  }
  if (!limitOk || !replaceOk) {
    std::fprintf(stderr, "the %s write to %s failed\n", limitOk ? "replacing" : "I/O-limit",
                 dir.c_str());
    return 1;
  }

  const char* format = settings.binary ? "binary" : "ascii";
  const double median = Median(writes);
  const double limit = Median(limits);
  std::printf("%s STL%s, %lld bytes, %d runs after a warm-up, in %s\n", format,
              settings.styles ? " with colour and polygon styles" : "", bytes, settings.runs,
              dir.c_str());
  PrintRuns("write", writes);
  PrintRuns("calls", calls);
  PrintRuns("limit", limits);
  PrintRuns("synced", synced);
  PrintRuns("unsynced", unsynced);
  const double callsOnly = Median(calls);
  std::printf("write/limit %.2fx, %.0f MB/s, %.1f ns per facet (host calls %.1f)\n", median / limit,
              bytes / median / 1e6, median / facets * 1e9, callsOnly / facets * 1e9);
  std::printf("write - calls = %.2f x limit (checksum %g)\n", (median - callsOnly) / limit,
              callsSum);
  std::printf("replacing the file: synced %.4f s, unsynced %.4f s: the sync costs %.4f s\n",
              Median(synced), Median(unsynced), Median(synced) - Median(unsynced));
  std::printf(
      "format=%s facets=%u median_s=%.4f calls_s=%.4f limit_s=%.4f replace_synced_s=%.4f "
      "replace_unsynced_s=%.4f peak_rss_kb=%ld\n",
      format, facets, median, callsOnly, limit, Median(synced), Median(unsynced), peakRss);
  return 0;
}
