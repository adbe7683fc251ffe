// VESKARIN: the all-files list creator for Telegard 3.0x boards.
#include <string>
#include <vector>

#include "main/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return run::RunProgram(args);
}
