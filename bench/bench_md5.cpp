// MD5 throughput: every record and blob of the database files is checked against its MD5
// digest when the stores load, so start-up time follows this figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/md5.h"
#include "crypto/md5_many.h"

namespace {

void BM_Md5Of(benchmark::State& state) {
  std::string data(static_cast<std::size_t>(state.range(0)), '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pelrion::crypto::Md5Of(data));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// A slot record, a typical stored blob, and a large block.
BENCHMARK(BM_Md5Of)->Arg(52)->Arg(344)->Arg(1 << 20);

// The same sizes 32 at a time, as a load checks a run of slots.
void BM_Md5Many(benchmark::State& state) {
  constexpr std::size_t kRun = 32;
  std::string data(static_cast<std::size_t>(state.range(0)) * kRun, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  std::vector<std::string_view> inputs;
  for (std::size_t i = 0; i < kRun; ++i) {
    inputs.push_back(std::string_view(data).substr(i * static_cast<std::size_t>(state.range(0)),
                                                   static_cast<std::size_t>(state.range(0))));
  }
  std::vector<pelrion::crypto::Md5Digest> digests(kRun);
  for (auto _ : state) {
    pelrion::crypto::Md5Many(inputs, digests);
    benchmark::DoNotOptimize(digests.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRun) * state.range(0));
}
BENCHMARK(BM_Md5Many)->Arg(52)->Arg(344);

}  // namespace

BENCHMARK_MAIN();
