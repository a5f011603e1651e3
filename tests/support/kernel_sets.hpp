// The sets of kernels a test runs on: all that this processor can run.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kernels.hpp"

namespace kestrom::testing {

struct KernelSet {
  std::string name;
  const kernels::Set* set;
};

// Every set of kernels this processor can run, so that each is tested wherever it can be.
inline std::vector<KernelSet> kernel_sets() {
  std::vector<KernelSet> sets{{"portable", &kernels::portable()}};
  if (const kernels::Set* vectors = kernels::vectors()) sets.push_back({vectors->name, vectors});
  return sets;
}

inline void PrintTo(const KernelSet& kernels, std::ostream* out) {
  *out << kernels.name;
}

inline std::string kernel_set_name(const ::testing::TestParamInfo<KernelSet>& info) {
  return info.param.name;
}

}  // namespace kestrom::testing
