// SPDX-License-Identifier: MIT
#include "stl/ScientificFormat.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <vector>

// Cost per number of FormatScientific, std::to_chars and snprintf("%e") on facet data: per facet
// one unit normal and three vertices, either float coordinates widened to double (what the
// writer mostly prints) or double coordinates. FormatScientificLine, which the writer calls,
// takes them three at a time.

namespace {

// Times four ways of printing the same 12288 doubles, which are built once and shared by the
// benchmarks. Arg 1 selects the numbers drawn as float and widened, Arg 0 those drawn as double.
// Run drives the formatters that take one number, the line benchmark has its own loop, and both
// end in Report, which needs the final iteration count.
template <typename Real>
std::vector<double> FacetNumbers() {
  std::mt19937 random(7);
  std::uniform_real_distribution<Real> coordinate(-500, 500);
  std::uniform_real_distribution<Real> normal(-1, 1);
  std::vector<double> numbers;
  for (int facet = 0; facet < 1024; ++facet) {
    for (int i = 0; i < 3; ++i) numbers.push_back(normal(random));
    for (int i = 0; i < 9; ++i) numbers.push_back(coordinate(random));
  }
  return numbers;
}

const std::vector<double>& Numbers(bool fromFloats) {
  // The first call builds both sets; callers fetch them before their timed loop, so the cost stays
  // out of the results.
  static const std::vector<double> floats = FacetNumbers<float>();
  static const std::vector<double> doubles = FacetNumbers<double>();
  return fromFloats ? floats : doubles;
}

void Report(benchmark::State& state, std::size_t numbers) {
  state.SetLabel(state.range(0) ? "float data" : "double data");
  // The rate is numbers per second and kInvert makes it seconds per number: 1000 iterations over
  // 12288 numbers in 0.12288 s give 1e-8, printed as 10n.
  state.counters["ns/number"] =
      benchmark::Counter(double(state.iterations() * numbers),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Format>
void Run(benchmark::State& state, Format format) {
  const std::vector<double>& numbers = Numbers(state.range(0) != 0);
  char text[64];
  for (auto _ : state) {
    for (double v : numbers) {
      benchmark::DoNotOptimize(format(v, text));
      // Makes the writes to text count as observed, so the compiler cannot drop the formatting and
      // keep only the returned value.
      benchmark::ClobberMemory();
    }
  }
  Report(state, numbers.size());
}

void BM_FormatScientific(benchmark::State& state) {
  Run(state, [](double v, char* text) { return Mivo::FormatScientific(v, text); });
}

void BM_FormatScientificLine(benchmark::State& state) {
  const std::vector<double>& numbers = Numbers(state.range(0) != 0);
  char text[128];
  for (auto _ : state) {
    // The set's size is a multiple of three, so 4096 calls cover every number and Report may
    // divide by the full size.
    for (std::size_t i = 0; i + 2 < numbers.size(); i += 3) {
      benchmark::DoNotOptimize(
          Mivo::FormatScientificLine(numbers[i], numbers[i + 1], numbers[i + 2], text));
      benchmark::ClobberMemory();
    }
  }
  Report(state, numbers.size());
}

void BM_ToChars(benchmark::State& state) {
  Run(state, [](double v, char* text) {
    // Precision 6 matches the default of %e, so both print the same digits.
    return std::to_chars(text, text + 64, v, std::chars_format::scientific, 6).ptr;
  });
}

void BM_Snprintf(benchmark::State& state) {
  Run(state, [](double v, char* text) { return std::snprintf(text, 64, "%e", v); });
}

}  // namespace

BENCHMARK(BM_FormatScientific)->Arg(1)->Arg(0);
BENCHMARK(BM_FormatScientificLine)->Arg(1)->Arg(0);
BENCHMARK(BM_ToChars)->Arg(1)->Arg(0);
BENCHMARK(BM_Snprintf)->Arg(1)->Arg(0);

BENCHMARK_MAIN();
