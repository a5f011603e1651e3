// Every text the programs show, in one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrom::cli {

enum class Text {
  encryptor_title,
  decryptor_title,
  ask_text_file,
  encrypting,
  encrypted,
  ask_cipher_file,
  ask_output_file,
  attribution,
  pause_prompt,
  no_name,
  name_too_long,
  unclosed_quote,
  cannot_open,
  cannot_read,
  cannot_write,
  because_not_found,
  because_permission_denied,
  because_directory,
  because_disk_full,
  same_file,
  nul_byte,
  line_too_long,
  not_cipher,
  standard_input,
  standard_output,
  encryptor_usage,
  decryptor_usage,
  encryptor_help,
  decryptor_help,
  too_many_arguments,
  missing_output_name,
  unknown_option,
};
inline constexpr std::size_t kTextCount = static_cast<std::size_t>(Text::unknown_option) + 1;

// The text as UTF-8, and as GBK (code page 936) for the Windows console.
std::string_view utf8_text(Text id);
std::string_view gbk_text(Text id);

// @return the text in the console's encoding
std::string_view text(Text id);

// The text with "{file}" and "{line}" replaced: a file name as typed, a line number.
std::string text(Text id, std::string_view file, std::uint64_t line = 0);

}  // namespace kestrom::cli
