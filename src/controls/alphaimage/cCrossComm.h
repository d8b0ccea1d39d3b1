// The services all alpha image controls of one form share: one graphics
// session per top-level window (see GdiPlusGuard) and the single "control
// under the mouse" slot, so moving from one control to another raises the
// exit event of the first before the enter event of the second.
//
// Registered controls are kept by identity in ascending order; the object
// never owns them. A control unregisters before it goes away, which also
// clears the capture when it held it.
#pragma once

#include "controls/alphaimage/ICrossComm.h"

#include <cstdint>
#include <vector>

class QWidget;

namespace controls {

class cCrossComm {
 public:
  cCrossComm() = default;
  cCrossComm(const cCrossComm&) = delete;
  cCrossComm& operator=(const cCrossComm&) = delete;

  // The control that currently has the mouse, null for none. Writing a
  // different control makes the previous one release the mouse first.
  ICrossComm* CapturedControl() const { return captured_; }
  void setCapturedControl(ICrossComm* ucPointer);

  // 0: no session; -1: another services object of the same top window runs
  // the session; otherwise the session's token.
  int gdiToken() const { return gdiToken_; }
  // The token the images of these controls draw with: ours, or for -1 the
  // running session of the top window. Our graphics bridge checks tokens
  // against live sessions, so a bare -1 would make every draw fail.
  int imageToken() const { return gdiToken_ == -1 ? sharedToken_ : gdiToken_; }

  void AddRef(ICrossComm* ucPointer);
  void RemoveRef(ICrossComm* ucPointer);
  bool isRegistered(const ICrossComm* ucPointer) const;
  int count() const { return static_cast<int>(registered_.size()); }
  // Room held for registrations; grows in steps of five like the original list.
  std::size_t capacity() const { return capacity_; }

  // Starts (or joins) the graphics session of the container's top window.
  void ManageGDIToken(QWidget* containerHwnd);

 private:
  static std::uintptr_t identityOf(const ICrossComm* p) { return reinterpret_cast<std::uintptr_t>(p); }

  std::vector<ICrossComm*> registered_;  // ascending by identity
  std::size_t capacity_ = 0;
  ICrossComm* captured_ = nullptr;
  int gdiToken_ = 0;
  int sharedToken_ = 0;
};

}  // namespace controls
