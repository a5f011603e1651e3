// The refusal tables of both programs, run the same way.
#include "support/failures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/process.hpp"

namespace kestrom::testing {

// Gives every run a fresh directory and fills it in a fixed order, the table's files, the earlier
// output, then the case's own files, so that a case can change what came before it, and compares
// what the process leaves with the table.
void expect_refusals(const FailureTable& table, std::span<const Failure> failures) {
  for (const Failure& f : failures) {
    for (const bool old_output : {true, false}) {
      if (!old_output && f.needs_old_output) continue;
      SCOPED_TRACE(std::string(f.what) + (old_output ? "" : ", no output before"));
      TempDir dir;
      if (table.prepare) table.prepare(dir);
      if (old_output) write_file(dir / table.output, table.old_output);
      if (f.prepare) f.prepare(dir);
      // Counted once all the files are in place, so that an entry the program adds, such as a
      // temporary file, changes the number.
      const std::size_t before = entries(dir.path());

      const ProcessResult run = run_program(table.program, dir.path(), f.typed);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, f.error);
      EXPECT_EQ(run.out, f.transcript ? f.transcript : table.transcript);
      if (old_output) {
        EXPECT_EQ(read_file(dir / table.output), table.old_output);
      } else {
        EXPECT_FALSE(std::filesystem::exists(dir / table.output));
      }
      EXPECT_EQ(entries(dir.path()), before);
    }
  }
}

}  // namespace kestrom::testing
