// Files as the programs need them: an input read in large blocks, and an output that replaces
// the old file only once it is complete. On Windows both are in text mode (see text_mode.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kestrom/io.hpp"

namespace kestrom::files {

enum class Operation { open, read, write };
enum class Reason {
  not_found,
  no_such_folder,
  no_such_drive,
  permission_denied,
  read_only,
  in_use,  // another program holds the file
  invalid_name,
  path_too_long,
  is_directory,
  disk_full,
  read_only_file_system,
  link_loop,
  file_too_large,          // over the file-size limit
  directory_not_writable,  // the file could be written, but not replaced through its folder
  bad_descriptor,          // a /dev/fd path to a descriptor that is not open
  not_open_for_reading,    // a descriptor open for writing only
  not_open_for_writing,    // a descriptor open for reading only
  broken_pipe,             // the reader of a pipe has gone
  sticky_folder,           // another user's file in a folder that only lets owners replace
  is_device,               // a name of a device (LPT1, CONOUT$) that cannot be used this way
  other,
};

class FileError : public std::runtime_error {
 public:
  FileError(Operation op, Reason why)
      : std::runtime_error("file error"), operation(op), reason(why) {}
  Operation operation;
  Reason reason;
};

struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool regular = true;  // a file on disk, not a terminal, pipe or device
  bool operator==(const FileId&) const = default;
};

// The identity of the file that `path` names, through any links; nullopt when there is none.
std::optional<FileId> file_id(const std::string& path);
// The identity of what standard output goes to, and standard input comes from, where it has one.
std::optional<FileId> standard_output_id();
std::optional<FileId> standard_input_id();

// The path made full (absolute), as the system would take it from the current folder.
std::string full_path(const std::string& path);
// Whether `path` is full (C:\..., \\server\..., /...) and names something that exists.
bool is_full_existing_path(const std::string& path);
// Whether the file `path` names is (or would be) in the folder `folder`.
bool is_in_folder(const std::string& path, const std::string& folder);

struct StandardStream {};

class InputFile final : public ByteSource {
 public:
  // Throws FileError (open) when the path is missing, unreadable or a directory.
  explicit InputFile(const std::string& path);
  // Standard input, read the same way.
  explicit InputFile(StandardStream);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t read(std::span<char> buf) override;
  // A regular file, from where reading began on Linux; on Windows a file named on disk, whose
  // bytes read anywhere are its text untranslated (text_mode).
  bool readable_anywhere() const override;
  std::size_t read_at(std::uint64_t offset, std::span<char> buf) override;
  bool text_mode() const override;
  void ended_at_ctrl_z(std::uint64_t offset, bool mid_line) override;
  std::optional<FileId> id() const;

  // After the end: whether the input stopped before more text, at a Ctrl-Z (Windows text mode),
  // and whether it stopped inside a line.
  struct CutShort {
    bool mid_line;
  };
  std::optional<CutShort> cut_short() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Bytes go to a new temporary file in the target's directory, which commit() renames over the
// target; until then the target is untouched, and without commit the temporary file is removed.
// When the path names a link, the file it points to is the target. A target that is not a regular
// file (a FIFO, a device), or a path that names an open descriptor (/dev/stdout), is written in
// place.
class OutputFile final : public ByteSink {
 public:
  // Throws FileError (write) when the temporary file cannot be made.
  explicit OutputFile(const std::string& path);
  // Standard output, written in place.
  explicit OutputFile(StandardStream);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view bytes) override;
  // On Windows, in text mode: lines that end in CR LF may come through write_translated().
  bool text_mode() const override;
  void write_translated(std::string_view bytes) override;
  // Makes the written bytes the target's contents; throws FileError (write) on failure.
  void commit();
  // Whether some of the replaced file's extended attributes (its ACL, say) could not be given to
  // the new one. The new file is then no more open than the old one was.
  bool attributes_lost() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrom::files
