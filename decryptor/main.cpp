// The decryptor: asks for a cipher file and an output file, and writes the text back.
#include "kestrom/cli/program.hpp"

int main(int argc, char** argv) {
  return kestrom::cli::run_program(argc, argv, kestrom::cli::kDecryptor);
}
