/*
 * Runs runRegTool on the arguments after the program name with the standard streams.
 */
#include "RegTool.h"

#include <iostream>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return regtool::runRegTool(args, std::cin, std::cout, std::cerr);
}
