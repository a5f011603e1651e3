// UTF-8 inside the programs, UTF-16 at the Windows calls, and code-page bytes where a stream is
// redirected.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kestrom::windows {

std::wstring widen(std::string_view utf8, UINT code_page = CP_UTF8);
std::string narrow(std::wstring_view wide, UINT code_page = CP_UTF8);

}  // namespace kestrom::windows
