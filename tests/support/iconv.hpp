// Text in other encodings, for the tests of what Windows consoles are sent.
#pragma once

#include <string>
#include <string_view>

namespace kestrom::testing {

// The bytes converted by iconv(3), e.g. recode("UTF-8", "GBK", text); throws when it cannot.
std::string recode(const char* from, const char* to, std::string_view bytes);

inline std::string gbk(std::string_view utf8) {
  return recode("UTF-8", "GBK", utf8);
}

}  // namespace kestrom::testing
