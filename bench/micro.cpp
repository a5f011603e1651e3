// Micro-benchmarks: the transform (straightforward and fast) at lengths 1 to 2^16, and one line's
// encoding and decoding at typical and long lengths.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "kestrom/cipher.hpp"
#include "kestrom/ntt.hpp"
#include "kestrom/transform.hpp"

namespace {

using namespace kestrom;

// The generator is default-constructed, so its seed is fixed and both transforms are timed on the
// same values for a given length. The range stops at MOD - 1, so every value is already reduced.
std::vector<std::uint32_t> random_values(std::size_t n) {
  std::mt19937 random;
  std::uniform_int_distribution<std::uint32_t> value(0, MOD - 1);
  std::vector<std::uint32_t> values(n);
  for (auto& v : values) v = value(random);
  return values;
}

// Only the printable bytes 32 to 126 occur, so the text holds no line end or zero byte that could
// end a line early.
std::string random_text(std::size_t n) {
  std::mt19937 random;
  std::uniform_int_distribution<int> byte(32, 126);
  std::string text(n, ' ');
  for (char& ch : text) ch = static_cast<char>(byte(random));
  return text;
}

void NttReference(benchmark::State& state, std::int64_t type) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint32_t> values = random_values(n);
  std::vector<std::int64_t> a(n);
  for (auto _ : state) {
    // Each pass starts again from the same input instead of from what the previous transform left
    // in the array. The copy lies inside the timed loop, so its cost counts.
    std::copy(values.begin(), values.end(), a.begin());
    NTT(a, static_cast<std::int64_t>(n), type);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void FastTransform(benchmark::State& state, bool inverse) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const int L = transform_log(static_cast<std::int64_t>(n));
  const std::vector<std::uint32_t> values = random_values(n);
  std::vector<std::uint32_t> a(n);
  // Built once outside the loop, so its construction is not timed.
  Transform transform;
  for (auto _ : state) {
    std::copy(values.begin(), values.end(), a.begin());
    inverse ? transform.inverse(a.data(), L) : transform.forward(a.data(), L);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void Encodeline(benchmark::State& state) {
  const std::string text = random_text(static_cast<std::size_t>(state.range(0)));
  LineCodec codec;
  std::vector<char> out(LineCodec::cipher_size(text.size()));
  for (auto _ : state) {
    codec.encodeline(text, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // Counts bytes of text, as Decodeline does too, so the two rates can be compared although the
  // cipher is longer.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void Decodeline(benchmark::State& state) {
  const std::string text = random_text(static_cast<std::size_t>(state.range(0)));
  LineCodec codec;
  std::string cipher;
  codec.encodeline(text, cipher);
  // Drops the last byte the encoder wrote, its line end, since the decoder takes the line without
  // it.
  cipher.pop_back();
  std::vector<char> out(LineCodec::text_capacity(cipher.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(codec.decodeline(cipher, out.data()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The lengths run 1, 4, 16 and so on to 65536, all powers of two. The last argument is the
// direction handed to NTT: 1 for forward, -1 for inverse.
BENCHMARK_CAPTURE(NttReference, forward, 1)->RangeMultiplier(4)->Range(1, 1 << 16);
BENCHMARK_CAPTURE(NttReference, inverse, -1)->RangeMultiplier(4)->Range(1, 1 << 16);
BENCHMARK_CAPTURE(FastTransform, forward, false)->RangeMultiplier(4)->Range(1, 1 << 16);
BENCHMARK_CAPTURE(FastTransform, inverse, true)->RangeMultiplier(4)->Range(1, 1 << 16);
BENCHMARK(Encodeline)->Arg(10)->Arg(50)->Arg(100)->Arg(200)->Arg(4096)->Arg(65536)->Arg(1 << 24);
BENCHMARK(Decodeline)->Arg(10)->Arg(50)->Arg(100)->Arg(200)->Arg(4096)->Arg(65536)->Arg(1 << 24);

}  // namespace

BENCHMARK_MAIN();
