// Contracts checked in code: KESTROM_ASSERT is on in Debug and in the sanitizer build, and
// compiled out in Release, where the condition is not evaluated.
#pragma once

namespace kestrom::internal {
[[noreturn]] void contract_failed(const char* condition, const char* file, int line);
}  // namespace kestrom::internal

#ifdef KESTROM_CHECK_CONTRACTS
#define KESTROM_ASSERT(condition) \
  ((condition) ? void(0) : ::kestrom::internal::contract_failed(#condition, __FILE__, __LINE__))
#else
#define KESTROM_ASSERT(condition) ((void)sizeof(condition))
#endif
