#include "kestrom/cli/texts.hpp"

#include <array>

#include "kestrom/platform/console.hpp"

namespace kestrom::cli {

namespace {

struct Entry {
  Text id;
  std::string_view utf8;
  std::string_view gbk;  // the same text in code page 936, for the Windows console
};

// In the order of Text, which the static_assert below keeps.
constexpr std::array kTable = {
    Entry{Text::encryptor_title, "Kestrom的加密器", "Kestrom\xB5\xC4\xBC\xD3\xC3\xDC\xC6\xF7"},
    Entry{Text::decryptor_title, "Kestrom的解密器", "Kestrom\xB5\xC4\xBD\xE2\xC3\xDC\xC6\xF7"},
    Entry{Text::ask_text_file, "请输入要加密的文件名:",
          "\xC7\xEB\xCA\xE4\xC8\xEB\xD2\xAA\xBC\xD3\xC3\xDC\xB5\xC4\xCE\xC4\xBC\xFE\xC3\xFB:"},
    Entry{Text::encrypting, "正在加密...", "\xD5\xFD\xD4\xDA\xBC\xD3\xC3\xDC..."},
    Entry{Text::encrypted, "加密完毕 ！加密文件在此程序同名目录下的Kestrom文件中 ！",
          "\xBC\xD3\xC3\xDC\xCD\xEA\xB1\xCF "
          "\xA3\xA1\xBC\xD3\xC3\xDC\xCE\xC4\xBC\xFE\xD4\xDA\xB4\xCB\xB3\xCC\xD0\xF2\xCD\xAC\xC3\xFB"
          "\xC4\xBF\xC2\xBC\xCF\xC2\xB5\xC4Kestrom\xCE\xC4\xBC\xFE\xD6\xD0 \xA3\xA1"},
    Entry{Text::ask_cipher_file, "请输入要解密的文件名:",
          "\xC7\xEB\xCA\xE4\xC8\xEB\xD2\xAA\xBD\xE2\xC3\xDC\xB5\xC4\xCE\xC4\xBC\xFE\xC3\xFB:"},
    Entry{Text::ask_output_file,
          "请输入输出文件名:", "\xC7\xEB\xCA\xE4\xC8\xEB\xCA\xE4\xB3\xF6\xCE\xC4\xBC\xFE\xC3\xFB:"},
    Entry{Text::attribution, "Kestrom 出品", "Kestrom \xB3\xF6\xC6\xB7"},
    Entry{Text::pause_prompt, "请按任意键继续. . .",
          "\xC7\xEB\xB0\xB4\xC8\xCE\xD2\xE2\xBC\xFC\xBC\xCC\xD0\xF8. . ."},
    Entry{Text::no_name, "没有输入文件名",
          "\xC3\xBB\xD3\xD0\xCA\xE4\xC8\xEB\xCE\xC4\xBC\xFE\xC3\xFB"},
    Entry{Text::name_too_long, "文件名太长", "\xCE\xC4\xBC\xFE\xC3\xFB\xCC\xAB\xB3\xA4"},
    Entry{Text::unclosed_quote, "文件名缺少结束的引号",
          "\xCE\xC4\xBC\xFE\xC3\xFB\xC8\xB1\xC9\xD9\xBD\xE1\xCA\xF8\xB5\xC4\xD2\xFD\xBA\xC5"},
    Entry{Text::cannot_open, "无法打开文件: {file}",
          "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE: {file}"},
    Entry{Text::cannot_read, "无法读取文件: {file}",
          "\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1\xCE\xC4\xBC\xFE: {file}"},
    Entry{Text::cannot_write, "无法写入文件: {file}",
          "\xCE\xDE\xB7\xA8\xD0\xB4\xC8\xEB\xCE\xC4\xBC\xFE: {file}"},
    Entry{Text::because_not_found, " (文件不存在)", " (\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA)"},
    Entry{Text::because_permission_denied, " (没有权限)", " (\xC3\xBB\xD3\xD0\xC8\xA8\xCF\xDE)"},
    Entry{Text::because_directory, " (这是一个目录)",
          " (\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xC4\xBF\xC2\xBC)"},
    Entry{Text::because_disk_full, " (磁盘空间不足)",
          " (\xB4\xC5\xC5\xCC\xBF\xD5\xBC\xE4\xB2\xBB\xD7\xE3)"},
    Entry{Text::same_file, "输入文件和输出文件是同一个文件: {file}",
          "\xCA\xE4\xC8\xEB\xCE\xC4\xBC\xFE\xBA\xCD\xCA\xE4\xB3\xF6\xCE\xC4\xBC\xFE\xCA\xC7\xCD\xAC"
          "\xD2\xBB\xB8\xF6\xCE\xC4\xBC\xFE: {file}"},
    Entry{Text::nul_byte, "{file}: 第 {line} 行含有空字节, 不是文本文件",
          "{file}: \xB5\xDA {line} \xD0\xD0\xBA\xAC\xD3\xD0\xBF\xD5\xD7\xD6\xBD\xDA, "
          "\xB2\xBB\xCA\xC7\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE"},
    Entry{Text::line_too_long, "{file}: 第 {line} 行太长",
          "{file}: \xB5\xDA {line} \xD0\xD0\xCC\xAB\xB3\xA4"},
    Entry{Text::not_cipher, "{file}: 第 {line} 行不是密文, 文件已损坏",
          "{file}: \xB5\xDA {line} \xD0\xD0\xB2\xBB\xCA\xC7\xC3\xDC\xCE\xC4, "
          "\xCE\xC4\xBC\xFE\xD2\xD1\xCB\xF0\xBB\xB5"},
    Entry{Text::standard_input, "标准输入", "\xB1\xEA\xD7\xBC\xCA\xE4\xC8\xEB"},
    Entry{Text::standard_output, "标准输出", "\xB1\xEA\xD7\xBC\xCA\xE4\xB3\xF6"},
    Entry{Text::encryptor_usage, "用法: encryptor [文本文件 [密文文件]]",
          "\xD3\xC3\xB7\xA8: encryptor [\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE "
          "[\xC3\xDC\xCE\xC4\xCE\xC4\xBC\xFE]]"},
    Entry{Text::decryptor_usage, "用法: decryptor [密文文件 输出文件]",
          "\xD3\xC3\xB7\xA8: decryptor [\xC3\xDC\xCE\xC4\xCE\xC4\xBC\xFE "
          "\xCA\xE4\xB3\xF6\xCE\xC4\xBC\xFE]"},
    Entry{
        Text::encryptor_help,
        "把文本文件加密成密文文件. 不带参数时以对话方式运行.\n密文文件默认为当前目录下的 Kestrom; "
        "\"-\" 表示标准输入或标准输出.\n  -h, --help     显示此帮助\n  -V, --version  显示版本",
        "\xB0\xD1\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE\xBC\xD3\xC3\xDC\xB3\xC9\xC3\xDC\xCE\xC4\xCE\xC4"
        "\xBC\xFE. "
        "\xB2\xBB\xB4\xF8\xB2\xCE\xCA\xFD\xCA\xB1\xD2\xD4\xB6\xD4\xBB\xB0\xB7\xBD\xCA\xBD\xD4\xCB"
        "\xD0\xD0."
        "\n\xC3\xDC\xCE\xC4\xCE\xC4\xBC\xFE\xC4\xAC\xC8\xCF\xCE\xAA\xB5\xB1\xC7\xB0\xC4\xBF\xC2\xBC"
        "\xCF\xC2\xB5\xC4 Kestrom; \"-\" "
        "\xB1\xED\xCA\xBE\xB1\xEA\xD7\xBC\xCA\xE4\xC8\xEB\xBB\xF2\xB1\xEA\xD7\xBC\xCA\xE4\xB3\xF6."
        "\n  -h, --help     \xCF\xD4\xCA\xBE\xB4\xCB\xB0\xEF\xD6\xFA\n  -V, --version  "
        "\xCF\xD4\xCA\xBE\xB0\xE6\xB1\xBE"},
    Entry{Text::decryptor_help,
          "把密文文件解密成文本文件. 不带参数时以对话方式运行.\n\"-\" 表示标准输入或标准输出.\n  "
          "-h, --help     显示此帮助\n  -V, --version  显示版本",
          "\xB0\xD1\xC3\xDC\xCE\xC4\xCE\xC4\xBC\xFE\xBD\xE2\xC3\xDC\xB3\xC9\xCE\xC4\xB1\xBE\xCE\xC4"
          "\xBC\xFE. "
          "\xB2\xBB\xB4\xF8\xB2\xCE\xCA\xFD\xCA\xB1\xD2\xD4\xB6\xD4\xBB\xB0\xB7\xBD\xCA\xBD\xD4\xCB"
          "\xD0\xD0.\n\"-\" "
          "\xB1\xED\xCA\xBE\xB1\xEA\xD7\xBC\xCA\xE4\xC8\xEB\xBB\xF2\xB1\xEA\xD7\xBC\xCA\xE4\xB3\xF6"
          ".\n  -h, --help     \xCF\xD4\xCA\xBE\xB4\xCB\xB0\xEF\xD6\xFA\n  -V, --version  "
          "\xCF\xD4\xCA\xBE\xB0\xE6\xB1\xBE"},
    Entry{Text::too_many_arguments, "参数太多", "\xB2\xCE\xCA\xFD\xCC\xAB\xB6\xE0"},
    Entry{Text::missing_output_name, "缺少输出文件名",
          "\xC8\xB1\xC9\xD9\xCA\xE4\xB3\xF6\xCE\xC4\xBC\xFE\xC3\xFB"},
    Entry{Text::unknown_option, "未知选项: {file}", "\xCE\xB4\xD6\xAA\xD1\xA1\xCF\xEE: {file}"},
};

constexpr bool in_order() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<std::size_t>(kTable[i].id) != i) return false;
  }
  return true;
}
static_assert(in_order() && kTable.size() == kTextCount);

void replace_all(std::string& s, std::string_view field, std::string_view value) {
  for (auto at = s.find(field); at != std::string::npos; at = s.find(field, at + value.size())) {
    s.replace(at, field.size(), value);
  }
}

}  // namespace

std::string_view utf8_text(Text id) {
  return kTable[static_cast<std::size_t>(id)].utf8;
}

std::string_view gbk_text(Text id) {
  return kTable[static_cast<std::size_t>(id)].gbk;
}

std::string_view text(Text id) {
  return console::text_encoding() == console::Encoding::gbk ? gbk_text(id) : utf8_text(id);
}

std::string text(Text id, std::string_view file, std::uint64_t line) {
  std::string s(text(id));
  replace_all(s, "{line}", std::to_string(line));
  replace_all(s, "{file}", file);
  return s;
}

}  // namespace kestrom::cli
