// Files through kernel32 handles, in text mode like the C runtime's: CR LF reads as LF, Ctrl-Z
// ends the input, LF is written as CR LF.
#include "kestrom/platform/files.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "kestrom/text_mode.hpp"

namespace kestrom::files {

namespace {

Reason reason_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return Reason::not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return Reason::permission_denied;
    case ERROR_DIRECTORY:
      return Reason::is_directory;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Reason::disk_full;
    default:
      return Reason::other;
  }
}

[[noreturn]] void fail(Operation operation, DWORD error = ::GetLastError()) {
  throw FileError(operation, reason_of(error));
}

bool is_directory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Files on disk have an identity; pipes and consoles have none.
std::optional<FileId> id_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool close() {
    return valid() ? ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0 : true;
  }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

class HandleSource final : public ByteSource {
 public:
  explicit HandleSource(HANDLE handle) : handle_(handle) {}
  std::size_t read(std::span<char> buf) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buf.size(), 1u << 30));
    if (!::ReadFile(handle_, buf.data(), want, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
      fail(Operation::read, error);
    }
    return got;
  }

 private:
  HANDLE handle_;
};

class HandleSink final : public ByteSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD put = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      if (!::WriteFile(handle_, bytes.data(), want, &put, nullptr)) fail(Operation::write);
      bytes.remove_prefix(put);
    }
  }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of("/\\:");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash + 1);
}

std::string base_name_of(const std::string& path) {
  const auto slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A run stopped by Ctrl+C, or by closing the console, removes its temporary file: the handler
// marks it for deletion (it is open with FILE_SHARE_DELETE), and it goes when the process ends.
char pending_temp[MAX_PATH * 4];
volatile LONG temp_pending = 0;

BOOL WINAPI remove_pending_temp(DWORD) {
  if (temp_pending) ::DeleteFileA(pending_temp);
  return FALSE;  // and let the default handler end the process
}

HANDLE create_exclusive(const std::string& target, std::string& temp) {
  static const bool installed = ::SetConsoleCtrlHandler(remove_pending_temp, TRUE) != 0;
  (void)installed;
  std::string stem = directory_of(target);
  if (stem == ".") stem.clear();
  stem.append(".").append(base_name_of(target)).append(".");
  std::random_device seed;
  std::mt19937_64 random(seed() ^ ::GetCurrentProcessId() ^ ::GetTickCount64());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = stem;
    temp.append(std::to_string(random() % 1000000000)).append(".tmp");
    if (temp.size() >= sizeof pending_temp) fail(Operation::write, ERROR_FILENAME_EXCED_RANGE);
    const HANDLE handle = ::CreateFileA(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      temp_pending = 0;
      std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
      temp_pending = 1;
      return handle;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) {
      const DWORD error = ::GetLastError();
      temp.clear();
      fail(Operation::write, error);
    }
  }
  temp.clear();
  fail(Operation::write, ERROR_FILE_EXISTS);
}

}  // namespace

std::optional<FileId> file_id(const std::string& path) {
  const Handle handle(::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  return id_of(handle.get());
}

struct InputFile::State {
  State(HANDLE handle, bool owns) : file(handle), raw(handle), text(raw), owned(owns) {}
  ~State() {
    if (!owned) file.release();
  }
  Handle file;
  HandleSource raw;
  TextModeSource text;
  bool owned;
};

InputFile::InputFile(const std::string& path) {
  if (is_directory(path)) fail(Operation::open, ERROR_DIRECTORY);
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail(Operation::open);
  state_ = std::make_unique<State>(handle, true);
}

InputFile::InputFile(StandardStream)
    : state_(std::make_unique<State>(::GetStdHandle(STD_INPUT_HANDLE), false)) {}

InputFile::~InputFile() = default;

std::size_t InputFile::read(std::span<char> buf) {
  return state_->text.read(buf);
}

std::optional<FileId> InputFile::id() const {
  return id_of(state_->file.get());
}

std::optional<FileId> standard_output_id() {
  return id_of(::GetStdHandle(STD_OUTPUT_HANDLE));
}

struct OutputFile::State {
  State(HANDLE handle, std::string target_path, std::string temp_path)
      : file(handle),
        raw(handle),
        text(raw),
        target(std::move(target_path)),
        temp(std::move(temp_path)) {}
  ~State() { discard(); }
  void discard() noexcept {
    if (owned) {
      file.close();
    } else {
      file.release();
    }
    if (!temp.empty()) ::DeleteFileA(temp.c_str());
    temp.clear();
    temp_pending = 0;
  }

  Handle file;
  HandleSink raw;
  TextModeSink text;
  std::string target;
  std::string temp;  // empty when writing in place
  bool owned = true;
};

OutputFile::OutputFile(const std::string& path) {
  if (is_directory(path)) fail(Operation::write, ERROR_DIRECTORY);
  // A device (NUL, CON, a pipe) is written in place; only files on disk get replaced.
  Handle existing(::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string temp;
  HANDLE handle;
  if (existing.valid() && ::GetFileType(existing.get()) != FILE_TYPE_DISK) {
    handle = existing.release();
  } else {
    existing.close();
    handle = create_exclusive(path, temp);
  }
  state_ = std::make_unique<State>(handle, path, std::move(temp));
}

OutputFile::OutputFile(StandardStream)
    : state_(std::make_unique<State>(::GetStdHandle(STD_OUTPUT_HANDLE), "", "")) {
  state_->owned = false;
}

OutputFile::~OutputFile() = default;

void OutputFile::write(std::string_view bytes) {
  state_->text.write(bytes);
}

void OutputFile::commit() {
  State& out = *state_;
  const bool in_place = out.temp.empty();
  // The data must be on disk before the rename makes them the file's.
  if (!in_place && !::FlushFileBuffers(out.file.get())) fail(Operation::write);
  if (!out.owned) return;
  if (!out.file.close()) fail(Operation::write);
  if (in_place) return;
  if (!::MoveFileExA(out.temp.c_str(), out.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail(Operation::write);
  }
  out.temp.clear();
  temp_pending = 0;
}

}  // namespace kestrom::files
