// Every text the programs show, in one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kestrom/convert.hpp"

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
  too_many_dropped,
  cannot_open,
  cannot_read,
  cannot_write,
  because_not_found,
  because_no_such_folder,
  because_no_such_drive,
  because_permission_denied,
  because_read_only,
  because_in_use,
  because_invalid_name,
  because_path_too_long,
  because_directory,
  because_disk_full,
  because_read_only_file_system,
  because_link_loop,
  because_file_too_large,
  because_directory_not_writable,
  because_bad_descriptor,
  because_not_open_for_reading,
  because_not_open_for_writing,
  because_broken_pipe,
  because_sticky_folder,
  because_device,
  out_of_memory,
  same_file,
  input_is_dialogue_input,
  nul_byte,
  utf16_text,
  ctrl_z,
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
  bad_threads,
  attributes_lost,
  missing_threads,
  written_to,
};
inline constexpr std::size_t kTextCount = static_cast<std::size_t>(Text::written_to) + 1;

// Chinese is what the programs say; English is the same table's gloss, for the page and for
// readers of the docs.
enum class Language { chinese, english };

// @return the text, in UTF-8 (the console layer shows it in the console's encoding)
std::string_view text(Text id, Language language = Language::chinese);

// The text with "{file}" and "{line}" replaced: a file name as typed, a line number.
std::string text(Text id, std::string_view file, std::uint64_t line = 0,
                 Language language = Language::chinese);

// The text that refuses a conversion for this fault, with the file and the line as fields.
// @pre fault != Fault::none
Text refusal(Fault fault);

}  // namespace kestrom::cli
