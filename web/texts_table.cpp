// Prints the programs' own texts that the page shows, in both languages, as the script that
// defines PROGRAM_TEXTS: the page says what the programs say, from the same table.
//
// PROGRAM_TEXTS.faults names the text of each code that kestrom_convert returns (binding.cpp):
// a Fault by its value, and kFaultCount for a Ctrl-Z that ends Windows text too soon.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "kestrom/cli/texts.hpp"

namespace {

using kestrom::cli::Language;
using kestrom::cli::Text;

constexpr std::pair<std::string_view, Text> kPageTexts[] = {
    {"nul_byte", Text::nul_byte},
    {"utf16_text", Text::utf16_text},
    {"line_too_long", Text::line_too_long},
    {"not_cipher", Text::not_cipher},
    {"ctrl_z", Text::ctrl_z},
    {"same_file", Text::same_file},
    {"cannot_open", Text::cannot_open},
    {"cannot_read", Text::cannot_read},
    {"cannot_write", Text::cannot_write},
    {"because_directory", Text::because_directory},
    {"because_invalid_name", Text::because_invalid_name},
    {"because_permission_denied", Text::because_permission_denied},
    {"because_disk_full", Text::because_disk_full},
    {"no_name", Text::no_name},
    {"too_many_dropped", Text::too_many_dropped},
    {"out_of_memory", Text::out_of_memory},
    {"encrypting", Text::encrypting},
};

std::string name_of(Text id) {
  for (const auto& [name, text] : kPageTexts) {
    if (text == id) return std::string(name);
  }
  return {};
}

// A JavaScript string literal; the texts are UTF-8 and hold no control characters but LF.
std::string quoted(std::string_view s) {
  std::string out = "'";
  for (const char ch : s) {
    if (ch == '\'' || ch == '\\') out += '\\';
    if (ch == '\n') {
      out += "\\n";
      continue;
    }
    out += ch;
  }
  return out + "'";
}

void print_language(const char* key, Language language) {
  std::printf("  %s: {\n", key);
  for (const auto& [name, id] : kPageTexts) {
    std::printf("    %.*s: %s,\n", static_cast<int>(name.size()), name.data(),
                quoted(kestrom::cli::text(id, language)).c_str());
  }
  std::printf("  },\n");
}

}  // namespace

int main() {
  std::printf("const PROGRAM_TEXTS = {\n");
  print_language("zh", Language::chinese);
  print_language("en", Language::english);
  std::printf("  faults: [null");
  for (int fault = 1; fault < kestrom::kFaultCount; ++fault) {
    const std::string name = name_of(kestrom::cli::refusal(static_cast<kestrom::Fault>(fault)));
    std::printf(", %s", quoted(name).c_str());
  }
  std::printf(", %s],\n};\n", quoted(name_of(Text::ctrl_z)).c_str());
}
