// Input and output files: reading, replacing only on commit, and the reasons for failures.
#include "kestrom/platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace kestrom::files {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Opening happens in the InputFile constructor, so building the object is the whole attempt.
// ADD_FAILURE does not stop the test, so a value must still be returned; `other` matches neither
// reason expected below, and the caller's comparison fails too.
Reason open_failure(const std::string& path) {
  try {
    InputFile in(path);
  } catch (const FileError& e) {
    EXPECT_EQ(e.operation, Operation::open);
    return e.reason;
  }
  ADD_FAILURE() << path << " opened";
  return Reason::other;
}

TEST(InputFile, NamesWhyItCannotOpen) {
  TempDir dir;
  EXPECT_EQ(open_failure((dir / "missing").string()), Reason::not_found);
  // POSIX lets a directory be opened for reading and fails only at the first read, so this pins
  // the refusal to the open itself.
  EXPECT_EQ(open_failure(dir.path().string()), Reason::is_directory);
}

TEST(InputFile, IdentityFollowsLinks) {
  TempDir dir;
  write_file(dir / "a", "x");
  fs::create_hard_link(dir / "a", dir / "hard");
  fs::create_symlink(dir / "a", dir / "soft");
  // The same content as `a`, so an identity taken from the bytes would fail the EXPECT_NE below.
  write_file(dir / "b", "x");
  const std::optional<FileId> a = InputFile((dir / "a").string()).id();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(file_id((dir / "hard").string()), a);
  EXPECT_EQ(file_id((dir / "soft").string()), a);
  EXPECT_EQ(file_id((dir / "." / "a").string()), a);
  EXPECT_NE(file_id((dir / "b").string()), a);
  EXPECT_EQ(file_id((dir / "none").string()), std::nullopt);
}

TEST(OutputFile, ReplacesTheTargetOnlyOnCommit) {
  TempDir dir;
  const fs::path target = dir / "out";
  write_file(target, "old");
  {
    // The inner scope ends the OutputFile's life before the last checks, so the entry count also
    // covers what its destructor leaves.
    OutputFile out(target.string());
    out.write("new ");
    out.write("bytes");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_LE(entries(dir.path()), 2u);  // the new file may have no name yet
    out.commit();
  }
  EXPECT_EQ(read_file(target), "new bytes");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputFile, WithoutCommitLeavesNoTrace) {
  TempDir dir;
  write_file(dir / "kept", "old");
  {
    // One target exists and one does not; a final count of 1 rules out both a leftover temporary
    // and an empty "fresh".
    OutputFile kept((dir / "kept").string());
    kept.write("lost");
    OutputFile fresh((dir / "fresh").string());
    fresh.write("lost");
  }
  EXPECT_EQ(read_file(dir / "kept"), "old");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputFile, KeepsTheReplacedFilesPermissions) {
  TempDir dir;
  const fs::path target = dir / "out";
  write_file(target, "old");
  ::chmod(target.c_str(), 0640);
  OutputFile out(target.string());
  out.commit();
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits. 0640 differs from 0644 and 0600, the usual modes of new and
  // temporary files.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(OutputFile, ReportsAFullDisk) {
  // On Linux this device opens normally and fails writes with ENOSPC. The error may surface in
  // write or, if bytes are buffered, in commit, so both are inside the try.
  OutputFile out("/dev/full");
  try {
    out.write("x");
    out.commit();
    FAIL() << "writing to /dev/full succeeded";
  } catch (const FileError& e) {
    EXPECT_EQ(e.operation, Operation::write);
    EXPECT_EQ(e.reason, Reason::disk_full);
  }
}

TEST(OutputFile, CannotBeMadeInAMissingDirectory) {
  TempDir dir;
  try {
    OutputFile out((dir / "no" / "out").string());
    FAIL() << "created";
  } catch (const FileError& e) {
    // The constructor itself throws, yet the operation expected is `write`, and the reason names
    // the folder rather than `not_found`.
    EXPECT_EQ(e.operation, Operation::write);
    EXPECT_EQ(e.reason, Reason::no_such_folder);
  }
}

}  // namespace
}  // namespace kestrom::files
