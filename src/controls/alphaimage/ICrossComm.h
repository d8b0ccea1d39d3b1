// What every alpha image control offers the others of its form: its shared
// services object and a way to make it let go of the mouse. The controls have
// no common window, so they hand the "mouse is over me" role to each other
// through this interface.
#pragma once

#include <memory>

namespace controls {

class cCrossComm;

class ICrossComm {
 public:
  virtual ~ICrossComm() = default;
  virtual std::shared_ptr<cCrossComm> CrossTalkClass() const = 0;
  // Stop tracking the mouse and raise the exit event.
  virtual void ReleaseMouseCapture() = 0;
};

}  // namespace controls
