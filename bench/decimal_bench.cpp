// Baseline cost of the Decimal operations that invoice arithmetic leans on:
// parsing form input, a line amount (quantity x price, rounded to cents) and
// summing many amounts.
#include "support/decimal.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using tarvelo::support::Decimal;
using tarvelo::support::Rounding;

void BM_Parse(benchmark::State& state) {
  const std::vector<std::string> inputs = {"12", "-12.50", " 1234,567 ", "0.001", "99999.99"};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Decimal::parse(inputs[i++ % inputs.size()]));
  }
}
BENCHMARK(BM_Parse);

void BM_MultiplyQuantize(benchmark::State& state) {
  Decimal quantity = Decimal::parse("3.125");
  Decimal price = Decimal::parse("19.99");
  Decimal rate = Decimal::parse("21.00");
  Decimal hundred = Decimal::from_int(100);
  for (auto _ : state) {
    Decimal net = (quantity * price).quantize(2, Rounding::HalfUp);
    Decimal vat = (net * rate).divide(hundred, 2, Rounding::HalfUp);
    benchmark::DoNotOptimize(net + vat);
  }
}
BENCHMARK(BM_MultiplyQuantize);

void BM_Sum(benchmark::State& state) {
  std::vector<Decimal> values;
  for (int64_t i = 0; i < state.range(0); ++i)
    values.push_back(Decimal::from_minor(i * 37 % 100000, 2));
  for (auto _ : state) {
    Decimal total;
    for (const Decimal& v : values) total += v;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sum)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
