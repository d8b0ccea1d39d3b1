#include "app/program/PlatformStartGuard.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace app {
namespace {

// One guard at a time: the application object is made once.
std::string guardLine;
QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    previousHandler(type, context, message);
    return;
  }
  std::fprintf(stderr, "%s\n", guardLine.c_str());
  std::fflush(stderr);
  // Nothing of the application exists yet that would need tearing down.
  std::_Exit(1);
}

}  // namespace

PlatformStartGuard::PlatformStartGuard(std::string line) {
  guardLine = std::move(line);
  previousHandler = qInstallMessageHandler(handleMessage);
}

PlatformStartGuard::~PlatformStartGuard() { qInstallMessageHandler(previousHandler); }

}  // namespace app
