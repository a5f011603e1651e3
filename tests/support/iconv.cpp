// Text in other encodings, through the C library's iconv.
#include "support/iconv.hpp"

#include <iconv.h>

#include <stdexcept>

namespace kestrom::testing {

// Converts the whole input in a single iconv call and trims the output to what was written,
// turning a failure to open or to convert into an exception.
std::string recode(const char* from, const char* to, std::string_view bytes) {
  const iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string in(bytes), out(4 * bytes.size() + 8, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  const std::size_t done = ::iconv(cd, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv cannot convert");
  // out_left is the unused tail: 3 bytes in give a buffer of 20, and 2 written leave 18.
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace kestrom::testing
