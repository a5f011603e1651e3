// A program's refusals as a table: each case's message, its dialogue, and that the output it was
// not allowed to make stays as it was.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "support/temp_dir.hpp"

namespace kestrom::testing {

struct Failure {
  const char* what;
  std::function<void(const TempDir&)> prepare;  // files the case needs, beside the common ones
  std::string typed;
  std::string error;
  const char* transcript = nullptr;  // nullptr: the table's usual one
  bool needs_old_output = false;     // the case is about the output that is there
};

struct FailureTable {
  const char* program;
  std::string output;                                // the file a run would write
  std::string old_output;                            // what it holds before the runs that have one
  const char* transcript;                            // what most cases show on standard output
  std::function<void(const TempDir&)> prepare = {};  // files every case needs
};

// Runs every case through the dialogue twice, with an earlier output and without one (but the
// cases that need it): each exits with 1, says its error and shows its transcript; the earlier
// output stays as it was, none is made where there was none, and no other file is left behind.
void expect_refusals(const FailureTable& table, std::span<const Failure> failures);

}  // namespace kestrom::testing
