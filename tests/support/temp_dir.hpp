// Temporary directories for the tests, and reading and writing the files in them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrom::testing {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
// How many entries a directory holds.
std::size_t entries(const std::filesystem::path& dir);
// The names of a directory's entries, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);
std::string read_file(const std::filesystem::path& path);

}  // namespace kestrom::testing
