// Time of the key comparison alone (CompareKeys), on sequences of numbers.
//
//   OneInserted/<keys>     a file against itself with one key inserted in the
//                          middle: the common start and end take everything
//   TwoSwaps/<keys>        two neighbouring keys swapped near the start and
//                          two near the end: the search walks the whole middle
//   BlockMove/<lines>      the first half of a file of distinct lines moved
//                          to the end: a shortest script of <lines> edits,
//                          searched without a budget; "work" is its units
//   BlockMoveDefault/<lines>  the same with the default budget: a pair beyond
//                          it comes out bounded at once
//
// Time for one change must grow linearly with the keys; a block move grows
// with the square of its edits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include "diff/EditScript.h"
#include "diff/KeyCompare.h"

namespace {

std::vector<uint32_t> Lines(size_t count) {
  std::vector<uint32_t> keys(count);
  std::iota(keys.begin(), keys.end(), 0u);
  return keys;
}

void BM_OneInserted(benchmark::State& state) {
  const std::vector<uint32_t> a = Lines(static_cast<size_t>(state.range(0)));
  std::vector<uint32_t> b = a;
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2), static_cast<uint32_t>(b.size()));
  for (auto _ : state) benchmark::DoNotOptimize(CompareKeys(a, b));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TwoSwaps(benchmark::State& state) {
  const std::vector<uint32_t> a = Lines(static_cast<size_t>(state.range(0)));
  std::vector<uint32_t> b = a;
  std::swap(b[10], b[11]);
  std::swap(b[b.size() - 10], b[b.size() - 11]);
  for (auto _ : state) benchmark::DoNotOptimize(CompareKeys(a, b));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::vector<uint32_t> HalfMoved(const std::vector<uint32_t>& a) {
  std::vector<uint32_t> b = a;
  std::rotate(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2), b.end());
  return b;
}

void BM_BlockMove(benchmark::State& state) {
  const std::vector<uint32_t> a = Lines(static_cast<size_t>(state.range(0)));
  const std::vector<uint32_t> b = HalfMoved(a);
  const std::function<bool()> never;
  uint64_t work = 0;
  for (auto _ : state) {
    std::vector<std::pair<uint32_t, uint32_t>> matches;
    CEditScript search(a, b, UINT64_MAX, never);
    benchmark::DoNotOptimize(search.Match(matches));
    work = search.Work();
    if (matches.size() != a.size() / 2) state.SkipWithError("not minimal");
  }
  state.counters["work"] = static_cast<double>(work);
}

void BM_BlockMoveDefault(benchmark::State& state) {
  const std::vector<uint32_t> a = Lines(static_cast<size_t>(state.range(0)));
  const std::vector<uint32_t> b = HalfMoved(a);
  bool bounded = false;
  for (auto _ : state) bounded = CompareKeys(a, b).bounded;
  state.counters["bounded"] = bounded ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_OneInserted)->Name("OneInserted")->Arg(1 << 20)->Arg(2 << 20)->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoSwaps)->Name("TwoSwaps")->Arg(1 << 20)->Arg(2 << 20)->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockMove)->Name("BlockMove")->Arg(30000)->Arg(100000)->Arg(300000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockMoveDefault)->Name("BlockMoveDefault")->Arg(30000)->Arg(100000)->Arg(200000)
    ->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
