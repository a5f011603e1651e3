// The rule for the \\?\ prefix of Windows paths, over lengths around the limit.
#include "long_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrom::windows {
namespace {

// `head` then `tail` (built by appending: GCC 12 warns wrongly on operator+ of wide strings).
std::wstring joined(const wchar_t* head, const std::wstring& tail) {
  std::wstring out(head);
  out.append(tail);
  return out;
}

TEST(LongPath, ThePrefixComesFromTheFolderLimitOn) {
  for (std::size_t length = kLongPathFrom - 15; length <= 262 + 15; ++length) {
    const std::wstring path = joined(L"C:\\", std::wstring(length - 3, L'a'));
    const std::wstring decided = with_long_path_prefix(path);
    if (length < kLongPathFrom) {
      EXPECT_EQ(decided, path) << length;
    } else {
      EXPECT_EQ(decided, joined(L"\\\\?\\", path)) << length;
    }
    // Every path handed on is one Windows opens without long paths enabled: under 260, or
    // prefixed. A target just short of the prefix with a temporary name of up to 15 more is too.
    EXPECT_TRUE(decided.size() < 260 || decided.starts_with(L"\\\\?\\")) << length;
  }
}

TEST(LongPath, UncPathsDevicesAndPrefixedPathsAsTheyMustBe) {
  const std::wstring long_name(300, L'n');
  EXPECT_EQ(with_long_path_prefix(joined(L"\\\\server\\share\\", long_name)),
            joined(L"\\\\?\\UNC\\server\\share\\", long_name));
  EXPECT_EQ(with_long_path_prefix(joined(L"\\\\?\\C:\\", long_name)),
            joined(L"\\\\?\\C:\\", long_name));
  EXPECT_EQ(with_long_path_prefix(joined(L"\\\\.\\", long_name)), joined(L"\\\\.\\", long_name));
  EXPECT_EQ(with_long_path_prefix(L"\\\\server\\share\\f.txt"), L"\\\\server\\share\\f.txt");
}

}  // namespace
}  // namespace kestrom::windows
