// Files through kernel32's wide functions, in text mode like the C runtime's: CR LF reads as LF,
// Ctrl-Z ends the input, LF is written as CR LF. Any name Windows can hold works, long paths
// included; an output replaces its old file keeping what Windows keeps on it.
#include "kestrom/platform/files.hpp"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "kestrom/text_mode.hpp"
#include "long_path.hpp"
#include "wide.hpp"

namespace kestrom::files {

namespace {

using windows::widen;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

bool has_prefix(std::wstring_view path, std::wstring_view prefix) {
  return path.substr(0, prefix.size()) == prefix;
}

// The path as the wide functions take it: full, and past MAX_PATH with the \\?\ prefix, which
// lifts the limit (the programs' manifest lifts it too, where Windows allows).
std::wstring win_path(const std::string& utf8) {
  const std::wstring path = widen(utf8);
  if (path.empty() || has_prefix(path, L"\\\\?\\")) return path;
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return windows::with_long_path_prefix(std::move(full));
}

// A device's name (LPT1, CON, CONOUT$), which GetFullPathNameW gives as \\.\NAME.
bool is_device_path(std::wstring_view full) {
  return has_prefix(full, L"\\\\.\\");
}

std::wstring parent_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
}

std::wstring base_name_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Windows says "not found" for a missing file, folder and drive alike; the user needs to know
// which.
Reason missing(const std::wstring& path) {
  std::wstring plain = has_prefix(path, L"\\\\?\\") ? path.substr(4) : path;
  if (plain.size() >= 2 && plain[1] == L':' &&
      ::GetDriveTypeW(plain.substr(0, 2).append(L"\\").c_str()) == DRIVE_NO_ROOT_DIR) {
    return Reason::no_such_drive;
  }
  const DWORD parent = ::GetFileAttributesW(parent_of(path).c_str());
  if (parent == kNoAttributes || !(parent & FILE_ATTRIBUTE_DIRECTORY)) {
    return Reason::no_such_folder;
  }
  return Reason::not_found;
}

Reason reason_of(DWORD error, const std::wstring& path) {
  if (is_device_path(path)) return Reason::is_device;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return missing(path);
    case ERROR_ACCESS_DENIED:
      return Reason::permission_denied;
    case ERROR_WRITE_PROTECT:
      return Reason::read_only;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return Reason::in_use;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return Reason::invalid_name;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return Reason::path_too_long;
    case ERROR_DIRECTORY:
      return Reason::is_directory;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Reason::disk_full;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return Reason::broken_pipe;
    default:
      return Reason::other;
  }
}

[[noreturn]] void fail(Operation operation, const std::wstring& path,
                       DWORD error = ::GetLastError()) {
  throw FileError(operation, reason_of(error, path));
}

[[noreturn]] void fail(Operation operation, Reason reason) {
  throw FileError(operation, reason);
}

// Files on disk have an identity; pipes and consoles have none. A folder has one too, but is no
// regular file.
std::optional<FileId> id_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK &&
                       !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  return FileId{info.dwVolumeSerialNumber,
                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, regular};
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  bool close() {
    return valid() ? ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0 : true;
  }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

// A console line that is only Ctrl+Z (as the console gives it: 1A, then CR LF).
bool is_ctrl_z_line(std::string_view line) {
  return line == "\x1A" || line == "\x1A\n" || line == "\x1A\r\n";
}

// The system call under ReadFile (documented as ZwReadFile), for reading at an offset without the
// OVERLAPPED: ReadFile with one also asks for a completion packet, in case the handle has a
// completion port, and under Wine asking is a round trip to its server for every read.
extern "C" NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc,
                                     PVOID apc_context, PIO_STATUS_BLOCK status, PVOID buffer,
                                     ULONG length, PLARGE_INTEGER offset, PULONG key);

// Wine goes over a buffer before reading into it, reading a byte of each page and writing it
// back. On memory not yet used, that maps the shared page of zeros and then replaces it, and
// every replacement interrupts each processor that runs one of our threads (to flush its view of
// the page): a fifth of a run on eight threads went there, as their first blocks were read. A
// page written first is had in one step, and a page in use costs a store.
void touch_for_writing(std::span<char> buf) {
  constexpr std::size_t kPage = 4096;
  for (std::size_t at = 0; at < buf.size(); at += kPage) buf[at] = 0;
}

// A handle's bytes. A file on disk that we opened ourselves is read at offsets of our own, and
// read() keeps its own place, so that reading anywhere, on any thread, never moves it; anything
// else (standard input, a pipe, a console) is read in order.
class HandleSource final : public ByteSource {
 public:
  HandleSource(HANDLE handle, std::wstring path, bool own_file)
      : handle_(handle), path_(std::move(path)) {
    DWORD mode;
    console_ = ::GetConsoleMode(handle, &mode) != 0;
    anywhere_ = own_file && !console_ && ::GetFileType(handle) == FILE_TYPE_DISK;
  }
  std::size_t read(std::span<char> buf) override {
    if (anywhere_) {
      const std::size_t got = read_once_at(next_, buf);
      next_ += got;
      return got;
    }
    if (ended_) return 0;
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buf.size(), 1u << 30));
    if (!::ReadFile(handle_, buf.data(), want, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
      fail(Operation::read, path_, error);
    }
    // Typed at a console (CON, or standard input at one), a line of only Ctrl+Z ends the text,
    // as copy con and the C runtime take it; a console gives one line a read.
    if (console_ && line_start_ && is_ctrl_z_line(std::string_view(buf.data(), got))) {
      ended_ = true;
      return 0;
    }
    if (got > 0) line_start_ = buf[got - 1] == '\n';
    return got;
  }
  bool readable_anywhere() const override { return anywhere_; }
  std::size_t read_at(std::uint64_t offset, std::span<char> buf) override {
    if (!anywhere_) return ByteSource::read_at(offset, buf);
    std::size_t filled = 0;
    while (filled < buf.size()) {
      const std::size_t got = read_once_at(offset + filled, buf.subspan(filled));
      if (got == 0) break;
      filled += got;
    }
    return filled;
  }

 private:
  // One read at `offset`, on a handle opened for waiting reads.
  std::size_t read_once_at(std::uint64_t offset, std::span<char> buf) {
    touch_for_writing(buf);
    constexpr NTSTATUS kEndOfFile = static_cast<NTSTATUS>(0xC0000011);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    IO_STATUS_BLOCK status{};
    const ULONG want = static_cast<ULONG>(std::min<std::size_t>(buf.size(), 1u << 30));
    const NTSTATUS done =
        NtReadFile(handle_, nullptr, nullptr, nullptr, &status, buf.data(), want, &at, nullptr);
    if (done == kEndOfFile) return 0;
    if (!NT_SUCCESS(done)) fail(Operation::read, path_, ::RtlNtStatusToDosError(done));
    return static_cast<std::size_t>(status.Information);
  }

  HANDLE handle_;
  std::wstring path_;
  bool anywhere_ = false;
  std::uint64_t next_ = 0;  // where read() goes on, reading anywhere
  bool console_ = false;
  bool line_start_ = true;
  bool ended_ = false;
};

class HandleSink final : public ByteSink {
 public:
  HandleSink(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}
  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD put = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      if (!::WriteFile(handle_, bytes.data(), want, &put, nullptr)) fail(Operation::write, path_);
      bytes.remove_prefix(put);
    }
  }

 private:
  HANDLE handle_;
  std::wstring path_;
};

// The temporary file goes with the process, however it ends: it is marked for deletion while it
// is written (the system deletes it when its last handle closes, a killed process's too), and
// unmarked just before it takes the target's name. Where a file system cannot mark it, a stop
// by Ctrl+C or by closing the console still removes it.
wchar_t pending_temp[32768];
volatile LONG temp_pending = 0;

BOOL WINAPI remove_pending_temp(DWORD) {
  if (temp_pending) ::DeleteFileW(pending_temp);
  return FALSE;  // and let the default handler end the process
}

bool mark_for_deletion(HANDLE handle, bool marked) {
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(marked)};
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// A name component holds at most 255 UTF-16 units; the temporary name keeps within it.
constexpr std::size_t kMaxStem = 200;

HANDLE create_temporary(const std::wstring& target, std::wstring& temp) {
  static const bool installed = ::SetConsoleCtrlHandler(remove_pending_temp, TRUE) != 0;
  (void)installed;
  const std::wstring stem =
      parent_of(target) + L"." + base_name_of(target).substr(0, kMaxStem) + L".";
  std::random_device seed;
  std::mt19937_64 random(seed() ^ ::GetCurrentProcessId() ^ ::GetTickCount64());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The target may be just short of taking the prefix, and its temporary name not.
    temp = windows::with_long_path_prefix(stem + std::to_wstring(random() % 1000000000) + L".tmp");
    if (temp.size() >= std::size(pending_temp)) fail(Operation::write, Reason::path_too_long);
    const HANDLE handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      mark_for_deletion(handle, true);
      temp_pending = 0;
      std::memcpy(pending_temp, temp.c_str(), (temp.size() + 1) * sizeof(wchar_t));
      temp_pending = 1;
      return handle;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) {
      const DWORD error = ::GetLastError();
      temp.clear();
      fail(Operation::write, target, error);
    }
  }
  temp.clear();
  fail(Operation::write, target, ERROR_FILE_EXISTS);
}

// What a replaced file keeps of its attributes; read-only ones are refused before.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// ReplaceFileW keeps the old file's attributes, ACL, streams and creation time; where it
// cannot (some network shares), a plain replacing rename does, and the attributes are put back.
bool replace(const std::wstring& target, const std::wstring& temp, DWORD old_attributes) {
  if (old_attributes == kNoAttributes) {
    return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, 0, nullptr, nullptr) &&
      !::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return false;
  }
  const DWORD kept = old_attributes & kKeptAttributes;
  if ((::GetFileAttributesW(target.c_str()) & kKeptAttributes) != kept) {
    ::SetFileAttributesW(target.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
  }
  return true;
}

}  // namespace

std::string full_path(const std::string& path) {
  std::wstring full = win_path(path);
  if (has_prefix(full, L"\\\\?\\UNC\\")) full = L"\\\\" + full.substr(8);
  if (has_prefix(full, L"\\\\?\\")) full = full.substr(4);
  return windows::narrow(full);
}

bool is_full_existing_path(const std::string& path) {
  const std::wstring wide = widen(path);
  const bool full =
      (wide.size() >= 3 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/')) ||
      has_prefix(wide, L"\\\\");
  return full && ::GetFileAttributesW(win_path(path).c_str()) != kNoAttributes;
}

bool is_in_folder(const std::string& path, const std::string& folder) {
  const auto in = file_id(windows::narrow(parent_of(win_path(path))));
  const auto expected = file_id(folder);
  return in && expected && *in == *expected;
}

std::optional<FileId> file_id(const std::string& path) {
  const Handle handle(::CreateFileW(win_path(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  return id_of(handle.get());
}

struct InputFile::State {
  State(HANDLE handle, bool owns, std::wstring path)
      : file(handle), raw(handle, std::move(path), owns), text(raw), owned(owns) {}
  ~State() {
    if (!owned) file.release();
  }
  Handle file;
  HandleSource raw;
  TextModeSource text;
  bool owned;
};

InputFile::InputFile(const std::string& path) {
  const std::wstring wide = win_path(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    fail(Operation::open, Reason::is_directory);
  }
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail(Operation::open, wide);
  state_ = std::make_unique<State>(handle, true, wide);
}

InputFile::InputFile(StandardStream)
    : state_(std::make_unique<State>(::GetStdHandle(STD_INPUT_HANDLE), false, L"")) {}

InputFile::~InputFile() = default;

std::size_t InputFile::read(std::span<char> buf) {
  return state_->text.read(buf);
}

bool InputFile::readable_anywhere() const {
  return state_->text.readable_anywhere();
}

std::size_t InputFile::read_at(std::uint64_t offset, std::span<char> buf) {
  return state_->text.read_at(offset, buf);
}

bool InputFile::text_mode() const {
  return state_->text.text_mode();
}

void InputFile::ended_at_ctrl_z(std::uint64_t offset, bool mid_line) {
  state_->text.ended_at_ctrl_z(offset, mid_line);
}

std::optional<FileId> InputFile::id() const {
  return id_of(state_->file.get());
}

std::optional<InputFile::CutShort> InputFile::cut_short() const {
  if (!state_->text.cut_short()) return std::nullopt;
  return CutShort{state_->text.ended_mid_line()};
}

std::optional<FileId> standard_output_id() {
  return id_of(::GetStdHandle(STD_OUTPUT_HANDLE));
}

std::optional<FileId> standard_input_id() {
  return id_of(::GetStdHandle(STD_INPUT_HANDLE));
}

struct OutputFile::State {
  State(HANDLE handle, std::wstring target_path, std::wstring temp_path, DWORD attributes)
      : file(handle),
        raw(handle, target_path),
        text(raw),
        target(std::move(target_path)),
        temp(std::move(temp_path)),
        old_attributes(attributes) {}
  ~State() { discard(); }
  void discard() noexcept {
    if (owned) {
      file.close();  // a temporary file still marked goes with its handle
    } else {
      file.release();
    }
    if (!temp.empty()) ::DeleteFileW(temp.c_str());
    temp.clear();
    temp_pending = 0;
  }

  Handle file;
  HandleSink raw;
  TextModeSink text;
  std::wstring target;
  std::wstring temp;  // empty when writing in place
  DWORD old_attributes;
  bool owned = true;
};

OutputFile::OutputFile(const std::string& path) {
  const std::wstring target = win_path(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != kNoAttributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) fail(Operation::write, Reason::is_directory);
    if (attributes & FILE_ATTRIBUTE_READONLY) fail(Operation::write, Reason::read_only);
  }
  // A device (NUL, CON, a pipe) is written in place; only files on disk get replaced.
  Handle existing(::CreateFileW(target.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (existing.valid() && ::GetFileType(existing.get()) != FILE_TYPE_DISK) {
    existing.close();
    const HANDLE device =
        ::CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) fail(Operation::write, target);
    state_ = std::make_unique<State>(device, target, L"", kNoAttributes);
    return;
  }
  existing.close();
  if (attributes != kNoAttributes) {
    // Another program holding the file would stop the replacing only after the whole conversion.
    const Handle held(
        ::CreateFileW(target.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!held.valid()) fail(Operation::write, target);
  }
  std::wstring temp;
  const HANDLE handle = create_temporary(target, temp);
  state_ = std::make_unique<State>(handle, target, std::move(temp), attributes);
}

OutputFile::OutputFile(StandardStream)
    : state_(std::make_unique<State>(::GetStdHandle(STD_OUTPUT_HANDLE), L"", L"", kNoAttributes)) {
  state_->owned = false;
}

OutputFile::~OutputFile() = default;

void OutputFile::write(std::string_view bytes) {
  state_->text.write(bytes);
}

bool OutputFile::text_mode() const {
  return true;
}

void OutputFile::write_translated(std::string_view bytes) {
  state_->text.write_translated(bytes);
}

bool OutputFile::attributes_lost() const {
  return false;  // ReplaceFileW keeps them, or fails
}

void OutputFile::commit() {
  State& out = *state_;
  const bool in_place = out.temp.empty();
  // The data must be on disk before the rename makes them the file's.
  if (!in_place && !::FlushFileBuffers(out.file.get())) fail(Operation::write, out.target);
  if (!out.owned) return;
  // Should this fail, closing deletes the file and the replacing below reports it.
  if (!in_place) mark_for_deletion(out.file.get(), false);
  if (!out.file.close()) fail(Operation::write, out.target);
  if (in_place) return;
  if (!replace(out.target, out.temp, out.old_attributes)) fail(Operation::write, out.target);
  out.temp.clear();
  temp_pending = 0;
}

}  // namespace kestrom::files
