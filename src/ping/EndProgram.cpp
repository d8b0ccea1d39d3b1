/*
 * Supplies the default ending: flush stdio, then exit with success.
 */
#include "ping/EndProgram.h"

#include <cstdio>
#include <cstdlib>

namespace ping {

EndProgram endProgramAtOnce() {
  return [] {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  };
}

}  // namespace ping
