// When a full path takes the \\?\ prefix that lifts MAX_PATH, decided on every path as it is
// opened or renamed, the temporary file's too. No Windows header: the rule is tested anywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrom::windows {

// From here on a path takes the prefix: 260 (MAX_PATH) less 12, a folder's limit, so that a
// file's name in it fits too.
inline constexpr std::size_t kLongPathFrom = 260 - 12;

// @param full a full path (C:\..., \\server\...), or one that has its prefix already
inline std::wstring with_long_path_prefix(std::wstring full) {
  const auto starts = [&](std::wstring_view prefix) {
    return std::wstring_view(full).substr(0, prefix.size()) == prefix;
  };
  if (full.size() < kLongPathFrom || starts(L"\\\\?\\") || starts(L"\\\\.\\")) return full;
  if (starts(L"\\\\")) return full.replace(0, 2, L"\\\\?\\UNC\\");
  return full.insert(0, L"\\\\?\\");
}

}  // namespace kestrom::windows
