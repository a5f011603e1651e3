// The two programs written naively, for the benchmark to measure the fast ones against: one
// formatted read per byte, a power (fpow) for every stage's root, one write per character, and
// fixed buffers of N values cleared after each decoded line. They stop at the first empty line
// and hold lines of at most N bytes, so the benchmark gives them its corpus without empty or
// longer lines.
//
// usage: naive_programs encrypt|decrypt (names as the programs' dialogue, from standard input)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kestrom/ntt.hpp"

namespace {

using kestrom::fpow;
using kestrom::G;
using kestrom::MOD;

constexpr std::int64_t N = 300010;
std::vector<std::int64_t> a(N), rev(N);
std::vector<unsigned char> s(N), out(N);

void plain_ntt(std::int64_t* A, std::int64_t n, std::int64_t type) {
  int L = 0;
  while ((std::int64_t{1} << L) < n) ++L;
  const std::int64_t lim = std::int64_t{1} << L;
  for (std::int64_t i = 0; i < n; ++i) {
    rev[i] = (rev[i >> 1] >> 1) | ((i & 1) << (L > 0 ? L - 1 : 0));
    if (i < rev[i]) std::swap(A[i], A[rev[i]]);
  }
  for (std::int64_t mid = 1, l = 1; mid < lim; mid <<= 1, ++l) {
    std::int64_t wn = fpow(G, std::int64_t{1} << (L - l));
    if (type == -1) wn = fpow(wn, MOD - 2);
    for (std::int64_t j = 0; j < lim; j += 2 * mid) {
      std::int64_t w = 1;
      for (std::int64_t k = j; k < j + mid; ++k, w = w * wn % MOD) {
        const std::int64_t x = A[k], y = A[k + mid] * w % MOD;
        A[k] = (x + y) % MOD;
        A[k + mid] = (x - y + MOD) % MOD;
      }
    }
  }
  if (type == -1) {
    const std::int64_t inv = fpow(lim, MOD - 2);
    for (std::int64_t i = 0; i < lim; ++i) A[i] = A[i] * inv % MOD;
  }
}

int getstring(unsigned char* buf) {
  char ch;
  if (std::scanf("%c", &ch) != 1) return buf[0] = 0, 0;
  int i = 0;
  while (ch != '\n' && ch != 0) {
    buf[i++] = static_cast<unsigned char>(ch);
    if (std::scanf("%c", &ch) != 1) break;
  }
  buf[i] = 0;
  return i;
}

void encodeline(int len) {
  const std::int64_t m = (len + 1) / 2;
  std::int64_t lim = 1;
  while (lim < m) lim <<= 1;
  s[len] = s[len + 1] = 0;
  for (std::int64_t i = 0; i < lim; ++i) a[i] = 0;
  for (std::int64_t i = 0; 2 * i < len; ++i) a[i] = s[2 * i] * 256 + s[2 * i + 1];
  plain_ntt(a.data(), m, 1);
  for (std::int64_t i = 0; i < lim; ++i) {
    for (int pos = 7; pos >= 0; --pos) {
      const int d = static_cast<int>((a[i] >> (4 * pos)) & 15);
      std::putchar(d <= 9 ? d + 48 : d + 55);
    }
  }
  std::putchar('\n');
}

void decodeline(int len) {
  const std::int64_t n = len >> 3;
  for (std::int64_t i = 0; i < n; ++i) {
    for (int k = 7; k >= 0; --k) {
      const int ch = s[8 * i + 7 - k];
      a[i] |= static_cast<std::int64_t>(ch > 64 ? ch - 55 : ch - 48) << (4 * k);
    }
  }
  plain_ntt(a.data(), n, -1);
  for (std::int64_t i = 0; i < n; ++i) {
    out[2 * i] = static_cast<unsigned char>(a[i] >> 8);
    out[2 * i + 1] = static_cast<unsigned char>(a[i]);
  }
  std::puts(reinterpret_cast<const char*>(out.data()));
}

}  // namespace

int main(int argc, char** argv) {
  const bool decrypt = argc > 1 && std::strcmp(argv[1], "decrypt") == 0;
  static char name[4096], name2[4096] = "Kestrom";
  if (std::scanf("%4095s", name) != 1) return 1;
  if (decrypt && std::scanf("%4095s", name2) != 1) return 1;
  if (!std::freopen(name, "r", stdin) || !std::freopen(name2, "w", stdout)) return 1;
  for (;;) {
    const int len = getstring(s.data());
    if (s[0] == 0) break;
    if (decrypt) {
      decodeline(len);
      std::fill(out.begin(), out.end(), 0);
      std::fill(a.begin(), a.end(), 0);
      std::fill(s.begin(), s.end(), 0);
    } else {
      encodeline(len);
    }
  }
  return 0;
}
