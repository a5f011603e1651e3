// Every text the programs show, in UTF-8, in the order of Text.
#include "kestrom/cli/texts.hpp"

#include <array>

namespace kestrom::cli {

namespace {

struct Entry {
  Text id;
  std::string_view utf8;
};

// In the order of Text, which the static_assert below keeps. Every text must be expressible in
// GBK, which a redirected Windows console stream carries.
constexpr std::array kTable = {
    Entry{Text::encryptor_title, "Kestrom的加密器"},
    Entry{Text::decryptor_title, "Kestrom的解密器"},
    Entry{Text::ask_text_file, "请输入要加密的文件名:"},
    Entry{Text::encrypting, "正在加密..."},
    Entry{Text::encrypted, "加密完毕 ！加密文件在此程序同名目录下的Kestrom文件中 ！"},
    Entry{Text::ask_cipher_file, "请输入要解密的文件名:"},
    Entry{Text::ask_output_file, "请输入输出文件名:"},
    Entry{Text::attribution, "Kestrom 出品"},
    Entry{Text::pause_prompt, "请按任意键继续. . ."},
    Entry{Text::no_name, "没有输入文件名"},
    Entry{Text::name_too_long, "文件名太长"},
    Entry{Text::unclosed_quote, "文件名缺少结束的引号"},
    Entry{Text::too_many_dropped, "一次只能拖放一个文件，没有写入任何文件"},
    Entry{Text::cannot_open, "无法打开文件：{file}"},
    Entry{Text::cannot_read, "无法读取文件：{file}"},
    Entry{Text::cannot_write, "无法写入文件：{file}"},
    Entry{Text::because_not_found, "（文件不存在）"},
    Entry{Text::because_no_such_folder, "（文件夹不存在）"},
    Entry{Text::because_no_such_drive, "（驱动器不存在）"},
    Entry{Text::because_permission_denied, "（没有权限）"},
    Entry{Text::because_read_only, "（文件是只读的）"},
    Entry{Text::because_in_use, "（文件正被其他程序使用）"},
    Entry{Text::because_invalid_name, "（文件名无效）"},
    Entry{Text::because_path_too_long, "（文件名或路径太长）"},
    Entry{Text::because_directory, "（这是一个目录）"},
    Entry{Text::because_disk_full, "（磁盘空间不足）"},
    Entry{Text::because_read_only_file_system, "（只读文件系统）"},
    Entry{Text::because_link_loop, "（符号链接层数太多或成环）"},
    Entry{Text::because_file_too_large, "（超过了文件大小限制）"},
    Entry{Text::because_directory_not_writable, "（所在目录没有写权限，无法替换文件）"},
    Entry{Text::because_bad_descriptor, "（文件描述符没有打开）"},
    Entry{Text::because_not_open_for_reading, "（文件描述符没有为读取打开）"},
    Entry{Text::because_not_open_for_writing, "（文件描述符没有为写入打开）"},
    Entry{Text::because_broken_pipe, "（管道已关闭）"},
    Entry{Text::because_sticky_folder, "（所在目录只允许文件的所有者替换它）"},
    Entry{Text::because_device, "（这是一个设备，不是文件）"},
    Entry{Text::out_of_memory, "内存不足"},
    Entry{Text::same_file, "输入文件和输出文件是同一个文件：{file}"},
    Entry{Text::input_is_dialogue_input,
          "无法打开文件：{file}（它就是输入文件名的标准输入，不能同时用作输入文件）"},
    Entry{Text::nul_byte, "{file}：第 {line} 行含有空字节，不是文本文件"},
    Entry{Text::utf16_text, "{file} 是 UTF-16 编码的文件，请另存为 UTF-8 或 ANSI 编码后再加密"},
    Entry{Text::ctrl_z, "{file}：第 {line} 行含有 Ctrl-Z，后面的内容会丢失"},
    Entry{Text::line_too_long, "{file}：第 {line} 行太长"},
    Entry{Text::not_cipher, "{file}：第 {line} 行不是密文，文件已损坏"},
    Entry{Text::standard_input, "标准输入"},
    Entry{Text::standard_output, "标准输出"},
    Entry{Text::encryptor_usage, "用法：encryptor [文本文件 [密文文件]]"},
    Entry{Text::decryptor_usage, "用法：decryptor [密文文件 输出文件]"},
    Entry{Text::encryptor_help,
          "把文本文件加密成密文文件。不带参数时以对话方式运行。\n"
          "密文文件默认为当前目录下的 Kestrom；\"-\" 表示标准输入或标准输出。\n"
          "  -T, --threads N  用 N 个线程（默认为处理器核数，最多 8）\n"
          "  -h, --help       显示此帮助\n"
          "  -V, --version    显示版本"},
    Entry{Text::decryptor_help,
          "把密文文件解密成文本文件。不带参数时以对话方式运行。\n"
          "\"-\" 表示标准输入或标准输出。\n"
          "  -T, --threads N  用 N 个线程（默认为处理器核数，最多 8）\n"
          "  -h, --help       显示此帮助\n"
          "  -V, --version    显示版本"},
    Entry{Text::too_many_arguments, "参数太多"},
    Entry{Text::missing_output_name, "缺少输出文件名"},
    Entry{Text::unknown_option, "未知选项：{file}"},
    Entry{Text::bad_threads, "线程数无效：{file}（应为 1 到 64）"},
    Entry{Text::attributes_lost,
          "警告：{file} 的部分扩展属性（如访问控制列表）未能保留，新文件的权限不比原来的宽"},
    Entry{Text::missing_threads, "缺少线程数（-T 后应为 1 到 64）"},
    Entry{Text::written_to, "密文文件实际写在：{file}"},
};

constexpr bool in_order() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<std::size_t>(kTable[i].id) != i) return false;
  }
  return true;
}
static_assert(in_order() && kTable.size() == kTextCount);

// Replaces each field once, left to right, never inside what was put in before.
void replace_all(std::string& s, std::string_view field, std::string_view value) {
  for (auto at = s.find(field); at != std::string::npos; at = s.find(field, at + value.size())) {
    s.replace(at, field.size(), value);
  }
}

// A name with its control characters escaped, as coreutils shows them, so that a name cannot
// send the terminal an escape sequence.
std::string escaped(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(name.size());
  for (const char ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte != 0x7F) {
      out += ch;
      continue;
    }
    switch (byte) {
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0x1B:
        out += "\\e";
        break;
      default:
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace

std::string_view text(Text id) {
  return kTable[static_cast<std::size_t>(id)].utf8;
}

std::string text(Text id, std::string_view file, std::uint64_t line) {
  std::string s(text(id));
  replace_all(s, "{line}", std::to_string(line));
  replace_all(s, "{file}", escaped(file));
  return s;
}

}  // namespace kestrom::cli
