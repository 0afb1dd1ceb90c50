// The path guards on typical stored references and requested paths.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/path_guards.h"

namespace {
namespace core = tarvelo::core;

// Times the guard on a well-formed stored reference, a dated export folder and file name, with
// DoNotOptimize keeping the returned value alive.
void BM_SafeRelativePath(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(core::safe_relative_path("exports/2024-03-05/INV-240305-1_LV.pdf"));
  }
}
BENCHMARK(BM_SafeRelativePath);

// Any UnsafeFilePathError is caught inside the loop, so each iteration's time includes the cost of
// an exception being thrown and caught.
void BM_SafeRelativePathRefused(benchmark::State& state) {
  for (auto _ : state) {
    try {
      core::safe_relative_path("exports/%2e%2e/%2e%2e/etc/passwd");
    } catch (const core::UnsafeFilePathError&) {
    }
  }
}
BENCHMARK(BM_SafeRelativePathRefused);

void BM_SafePathJoin(benchmark::State& state) {
  // The base folder is read once, outside the loop, so the current_path lookup is not part of the
  // timed join.
  const std::filesystem::path base = std::filesystem::current_path();
  for (auto _ : state) {
    benchmark::DoNotOptimize(core::safe_path_join(base, "exports/2024-03-05/INV-1.pdf"));
  }
}
BENCHMARK(BM_SafePathJoin);

// The input mixes backslash separators, non-ASCII letters and a CR LF pair.
void BM_DownloadFilename(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(core::safe_download_filename("C:\\docs\\Rēķins\r\n12.pdf"));
  }
}
BENCHMARK(BM_DownloadFilename);

}  // namespace

BENCHMARK_MAIN();
