// Prints computerName() for the machine-info file given as the argument.
#include <cstdio>

#include "platform/computer_name/computer_name.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::printf("%s\n", oblanto::computerName(argv[1]).c_str());
  return 0;
}
