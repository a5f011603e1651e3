// The encryptor: asks for a text file and writes its cipher text to "Kestrom".
#include "kestrom/cli/program.hpp"

int main(int argc, char** argv) {
  return kestrom::cli::run_program(argc, argv, kestrom::cli::kEncryptor);
}
