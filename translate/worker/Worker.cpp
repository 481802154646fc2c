// SPDX-License-Identifier: MIT
#include "translate/worker/Worker.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <stdexcept>

#include "translate/worker/Confinement.h"
#include "translate/worker/Frames.h"
#include "translate/worker/Limits.h"
#include "translate/worker/Signals.h"

namespace Mivo::Translate {

namespace {

// The threads that readers start get the usual stack: only the job's thread, the process's
// first, has the deep stack that the supervisor gave it for parsers of nested formats.
constexpr std::size_t kThreadStack = std::size_t{8} << 20;
// A file that took more than this gives its memory back before the next one. Below it, what the
// last file freed is kept for the next: assimp's OBJ reader alone takes a 16 MiB buffer for
// every file, and giving that back after each tiny file made the next fault it in again.
constexpr std::uint64_t kTrimAbove = std::uint64_t{256} << 20;

int answersFd = -1, jobsFd = -1;

// A process that a reader forks does not hold the worker's pipes: the supervisor would not see
// the worker end, and the child could answer in its name.
void CloseInChild() {
  ::close(answersFd);
  ::close(jobsFd);
}

bool Confined() {
#ifdef MIVO_TEST_READERS
  // For the tests of what a reader's children do, which a confined worker could not start.
  if (const char* off = std::getenv("MIVO_TRANSLATE_UNCONFINED"); off && *off == '1') return false;
#endif
  return true;
}

}  // namespace

// The two paths with a NUL between them, which no path holds: a file name need not be UTF-8.
std::string JobText(const Job& job) {
  return job.input + '\0' + job.output;
}

Job JobFromText(const std::string& text) {
  const std::size_t end = text.find('\0');
  if (end == std::string::npos) throw std::runtime_error("a job without an output");
  return Job{text.substr(0, end), text.substr(end + 1)};
}

int RunWorker(const Arguments& args) {
  answersFd = args.workerAnswers;
  jobsFd = args.workerJobs;
  for (const int fd : {answersFd, jobsFd}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::pthread_atfork(nullptr, nullptr, CloseInChild);
  // Confined before the first thread and the first model: Landlock binds only the calling
  // thread and those it starts after.
  // Where that fails, every file says so: nothing is read unconfined.
  std::string refused;
  try {
    if (Confined()) ConfineWorker(FilesOfWorker(args));
  } catch (const std::runtime_error& error) {
    refused = error.what();
  }
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) == 0) {
    ::pthread_attr_setstacksize(&attributes, kThreadStack);
    ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
  }
  HandleStopSignals();
  std::string text;
  while (ReadFrame(args.workerJobs, text)) {
    Job job;
    try {
      job = JobFromText(text);
    } catch (const std::runtime_error&) {
      return 1;
    }
    ResetPeakMemory();
    FileReport report;
    if (refused.empty()) {
      report = TranslateFile(args, job, [&] { WriteFrame(args.workerAnswers, kWritingFrame); });
    } else {
      report.input = job.input;
      report.error = refused;
    }
    report.peakMemoryBytes = PeakMemory();
    if (!WriteFrame(args.workerAnswers, ToJson(report))) return 1;
    if (report.signal) return 0;
    // What a large model took goes back to the system before the next file.
    if (report.peakMemoryBytes > kTrimAbove) ::malloc_trim(0);
  }
  return 0;
}

}  // namespace Mivo::Translate
