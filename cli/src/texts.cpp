// Every text the programs show, in UTF-8, in the order of Text.
#include "kestrom/cli/texts.hpp"

#include <array>

namespace kestrom::cli {

namespace {

// Looks up the programs' messages in a two-language table and fills in their fields. A Text value
// is itself the index of its Entry, so the table must follow the order of the enumeration, which
// is checked at compile time. The shorter text() hands out the stored words as they are; the
// longer one copies them, puts in the line number and then the file name, with the name's control
// characters escaped. refusal() chooses the message for a Fault that a conversion reports. The
// table is constant, so calls share no state that changes.
struct Entry {
  // Read only by in_order(): a lookup goes by position and never compares it.
  Text id;
  // Both views point at string literals, which live as long as the program, so text() can return
  // them without a copy.
  std::string_view chinese;
  std::string_view english;
};

// In the order of Text, which the static_assert below keeps. Every text must be expressible in
// GBK, which a redirected Windows console stream carries.
constexpr std::array kTable = {
    Entry{Text::encryptor_title, "Kestrom的加密器", "Kestrom's encryptor"},
    Entry{Text::decryptor_title, "Kestrom的解密器", "Kestrom's decryptor"},
    Entry{Text::ask_text_file, "请输入要加密的文件名:", "Name of the file to encrypt:"},
    Entry{Text::encrypting, "正在加密...", "Encrypting..."},
    Entry{Text::encrypted, "加密完毕 ！加密文件在此程序同名目录下的Kestrom文件中 ！",
          "Encrypted. The cipher text is in the file Kestrom in this program's folder."},
    Entry{Text::ask_cipher_file, "请输入要解密的文件名:", "Name of the file to decrypt:"},
    Entry{Text::ask_output_file, "请输入输出文件名:", "Name of the output file:"},
    Entry{Text::attribution, "Kestrom 出品", "Made by Kestrom"},
    Entry{Text::pause_prompt, "请按任意键继续. . .", "Press any key to continue . . ."},
    Entry{Text::no_name, "没有输入文件名", "No file name was given"},
    Entry{Text::name_too_long, "文件名太长", "The file name is too long"},
    Entry{Text::unclosed_quote, "文件名缺少结束的引号", "The file name lacks its closing quote"},
    Entry{Text::too_many_dropped, "一次只能拖放一个文件，没有写入任何文件",
          "Drop one file at a time; nothing was written"},
    Entry{Text::cannot_open, "无法打开文件：{file}", "Cannot open the file: {file}"},
    Entry{Text::cannot_read, "无法读取文件：{file}", "Cannot read the file: {file}"},
    Entry{Text::cannot_write, "无法写入文件：{file}", "Cannot write the file: {file}"},
    Entry{Text::because_not_found, "（文件不存在）", " (no such file)"},
    Entry{Text::because_no_such_folder, "（文件夹不存在）", " (no such folder)"},
    Entry{Text::because_no_such_drive, "（驱动器不存在）", " (no such drive)"},
    Entry{Text::because_permission_denied, "（没有权限）", " (permission denied)"},
    Entry{Text::because_read_only, "（文件是只读的）", " (the file is read-only)"},
    Entry{Text::because_in_use, "（文件正被其他程序使用）",
          " (the file is in use by another program)"},
    Entry{Text::because_invalid_name, "（文件名无效）", " (invalid file name)"},
    Entry{Text::because_path_too_long, "（文件名或路径太长）",
          " (the file name or path is too long)"},
    Entry{Text::because_directory, "（这是一个目录）", " (it is a folder)"},
    Entry{Text::because_disk_full, "（磁盘空间不足）", " (the disk is full)"},
    Entry{Text::because_read_only_file_system, "（只读文件系统）", " (read-only file system)"},
    Entry{Text::because_link_loop, "（符号链接层数太多或成环）",
          " (too many levels of symbolic links, or a loop)"},
    Entry{Text::because_file_too_large, "（超过了文件大小限制）", " (over the file size limit)"},
    Entry{Text::because_directory_not_writable, "（所在目录没有写权限，无法替换文件）",
          " (its folder is not writable, so the file cannot be replaced)"},
    Entry{Text::because_bad_descriptor, "（文件描述符没有打开）",
          " (the file descriptor is not open)"},
    Entry{Text::because_not_open_for_reading, "（文件描述符没有为读取打开）",
          " (the file descriptor is not open for reading)"},
    Entry{Text::because_not_open_for_writing, "（文件描述符没有为写入打开）",
          " (the file descriptor is not open for writing)"},
    Entry{Text::because_broken_pipe, "（管道已关闭）", " (the pipe is closed)"},
    Entry{Text::because_sticky_folder, "（所在目录只允许文件的所有者替换它）",
          " (its folder lets only the file's owner replace it)"},
    Entry{Text::because_device, "（这是一个设备，不是文件）", " (it is a device, not a file)"},
    Entry{Text::out_of_memory, "内存不足", "Out of memory"},
    Entry{Text::same_file, "输入文件和输出文件是同一个文件：{file}",
          "The input file and the output file are the same file: {file}"},
    Entry{Text::input_is_dialogue_input,
          "无法打开文件：{file}（它就是输入文件名的标准输入，不能同时用作输入文件）",
          "Cannot open the file: {file} (it is the standard input the file names come from, and "
          "cannot be the input file too)"},
    Entry{Text::nul_byte, "{file}：第 {line} 行含有空字节，不是文本文件",
          "{file}: line {line} holds a byte 0: not a text file"},
    Entry{Text::utf16_text, "{file} 是 UTF-16 编码的文件，请另存为 UTF-8 或 ANSI 编码后再加密",
          "{file} is a UTF-16 file: save it as UTF-8 or ANSI, then encrypt it"},
    Entry{Text::ctrl_z, "{file}：第 {line} 行含有 Ctrl-Z，后面的内容会丢失",
          "{file}: line {line} holds a Ctrl-Z, and what follows it would be lost"},
    Entry{Text::line_too_long, "{file}：第 {line} 行太长", "{file}: line {line} is too long"},
    Entry{Text::not_cipher, "{file}：第 {line} 行不是密文，文件已损坏",
          "{file}: line {line} is not cipher text: the file is damaged"},
    Entry{Text::standard_input, "标准输入", "standard input"},
    Entry{Text::standard_output, "标准输出", "standard output"},
    Entry{Text::encryptor_usage, "用法：encryptor [文本文件 [密文文件]]",
          "usage: encryptor [TEXT_FILE [CIPHER_FILE]]"},
    Entry{Text::decryptor_usage, "用法：decryptor [密文文件 输出文件]",
          "usage: decryptor [CIPHER_FILE OUTPUT_FILE]"},
    Entry{Text::encryptor_help,
          "把文本文件加密成密文文件。不带参数时以对话方式运行。\n"
          "密文文件默认为当前目录下的 Kestrom；\"-\" 表示标准输入或标准输出。\n"
          "  -T, --threads N  用 N 个线程（默认为处理器核数，最多 8）\n"
          "  -h, --help       显示此帮助\n"
          "  -V, --version    显示版本",
          "Turns a text file into a cipher file. Without arguments it asks for the names.\n"
          "The cipher file is Kestrom in the current folder unless named; \"-\" is standard input "
          "or output.\n"
          "  -T, --threads N  use N threads (default: the processors it may use, at most 8)\n"
          "  -h, --help       show this help\n"
          "  -V, --version    show the version"},
    Entry{Text::decryptor_help,
          "把密文文件解密成文本文件。不带参数时以对话方式运行。\n"
          "\"-\" 表示标准输入或标准输出。\n"
          "  -T, --threads N  用 N 个线程（默认为处理器核数，最多 8）\n"
          "  -h, --help       显示此帮助\n"
          "  -V, --version    显示版本",
          "Turns a cipher file back into its text file. Without arguments it asks for the names.\n"
          "\"-\" is standard input or standard output.\n"
          "  -T, --threads N  use N threads (default: the processors it may use, at most 8)\n"
          "  -h, --help       show this help\n"
          "  -V, --version    show the version"},
    Entry{Text::too_many_arguments, "参数太多", "Too many arguments"},
    Entry{Text::missing_output_name, "缺少输出文件名", "The output file name is missing"},
    Entry{Text::unknown_option, "未知选项：{file}", "Unknown option: {file}"},
    Entry{Text::bad_threads, "线程数无效：{file}（应为 1 到 64）",
          "Invalid number of threads: {file} (1 to 64)"},
    Entry{Text::attributes_lost,
          "警告：{file} 的部分扩展属性（如访问控制列表）未能保留，新文件的权限不比原来的宽",
          "Warning: some extended attributes of {file} (such as its access control list) could not "
          "be kept; the new file is no more open than the old one"},
    Entry{Text::missing_threads, "缺少线程数（-T 后应为 1 到 64）",
          "The number of threads is missing (-T takes 1 to 64)"},
    Entry{Text::written_to, "密文文件实际写在：{file}", "The cipher file was written to: {file}"},
};

// Compares each entry's id with its position, at compile time. If the entries at 2 and 3 were
// swapped, the id at i = 2 would be 3 and the result false.
constexpr bool in_order() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<std::size_t>(kTable[i].id) != i) return false;
  }
  return true;
}
// The size is checked too because in_order() alone would accept a table that lacks its last
// entries, and text() would then index past the end. A new Text needs its Entry at the same
// position.
static_assert(in_order() && kTable.size() == kTextCount);

// Replaces each field once, left to right, never inside what was put in before.
void replace_all(std::string& s, std::string_view field, std::string_view value) {
  // The search goes on behind the value just put in, so a value that contains the field cannot
  // loop forever. With "Cannot open the file: {file}" and a file named "{file}", the match is at
  // 22 and the next search starts at 28, the end. The field must not be empty, since an empty one
  // matches everywhere.
  for (auto at = s.find(field); at != std::string::npos; at = s.find(field, at + value.size())) {
    s.replace(at, field.size(), value);
  }
}

// A name with its control characters escaped, as coreutils shows them, so that a name cannot
// send the terminal an escape sequence.
std::string escaped(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Enough when nothing is escaped; each escape takes two or four characters for one byte, and the
  // string then grows by itself.
  out.reserve(name.size());
  for (const char ch : name) {
    // Where char is signed, bytes from 0x80 up are negative: they would count as below 0x20, and
    // the shift below would give a negative index.
    const auto byte = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable. A backslash passes
    // undoubled, so the result is for display and cannot be turned back into the name with
    // certainty.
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
      // Given as a number because standard C++ has no \e escape.
      case 0x1B:
        out += "\\e";
        break;
      default:
        // Always two digits, high half first: byte 0x01 becomes \x01, and 0x7F gives 7 and 15, so
        // \x7f.
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace

// Returns the words with {file} and {line} still in them, for texts without fields or for the
// overload below to fill. The index is not checked at run time, so `id` must be one of the
// table's.
std::string_view text(Text id, Language language) {
  const Entry& entry = kTable[static_cast<std::size_t>(id)];
  // Any language other than English gets the Chinese words.
  return language == Language::english ? entry.english : entry.chinese;
}

// Fields that a text lacks are skipped, so `line` has no effect on a text without {line}. `file`
// need not be a file name: unknown_option and bad_threads show the rejected argument through the
// same field.
std::string text(Text id, std::string_view file, std::uint64_t line, Language language) {
  std::string s(text(id, language));
  replace_all(s, "{line}", std::to_string(line));
  // Only the name is escaped, not the finished text, whose own line feeds have to stay.
  replace_all(s, "{file}", escaped(file));
  return s;
}

Text refusal(Fault fault) {
  // Without a default label, compilers that warn about unhandled enumerators can point out a Fault
  // added later.
  switch (fault) {
    case Fault::nul_byte:
      return Text::nul_byte;
    case Fault::utf16_text:
      return Text::utf16_text;
    case Fault::line_too_long:
      return Text::line_too_long;
    case Fault::not_cipher:
    // No fault has no message of its own and falls to not_cipher, so a caller has to rule out
    // Fault::none before asking.
    case Fault::none:
      break;
  }
  return Text::not_cipher;
}

}  // namespace kestrom::cli
