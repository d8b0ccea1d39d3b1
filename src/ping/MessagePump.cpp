/*
 * Supplies the Qt-backed message pump and the same flush-then-exit ending as EndProgram.
 */
#include "ping/MessagePump.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace ping {

MessagePump qtMessagePump() {
  return [] {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
  };
}

EndProgram endProgramAtOnce() {
  return [] {
    std::fflush(nullptr);
    // _Exit skips atexit handlers and static destructors.
    std::_Exit(EXIT_SUCCESS);
  };
}

}  // namespace ping
