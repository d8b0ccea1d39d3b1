// Registration, capture hand-over and the session start of the shared services.
#include "controls/alphaimage/cCrossComm.h"

#include "controls/alphaimage/GdiPlusGuard.h"
#include "imaging/bridges/gdiplus/cGDIPlus.h"

#include <algorithm>

namespace controls {

namespace {
constexpr std::size_t kInitialRoom = 6;
constexpr std::size_t kGrowth = 5;
}  // namespace

void cCrossComm::setCapturedControl(ICrossComm* ucPointer) {
  if (captured_ && captured_ != ucPointer) {
    // Clear the slot before the call: the released control may ask who has
    // the mouse, and it must no longer be itself.
    ICrossComm* releaseTarget = captured_;
    captured_ = nullptr;
    releaseTarget->ReleaseMouseCapture();
  }
  captured_ = ucPointer;
}

void cCrossComm::AddRef(ICrossComm* ucPointer) {
  if (!ucPointer) return;
  auto at = std::lower_bound(registered_.begin(), registered_.end(), ucPointer,
                             [](const ICrossComm* a, const ICrossComm* b) { return identityOf(a) < identityOf(b); });
  if (at != registered_.end() && *at == ucPointer) return;
  if (capacity_ == 0) {
    capacity_ = kInitialRoom;
  } else if (registered_.size() == capacity_) {
    capacity_ = registered_.size() + kGrowth;
  }
  registered_.insert(at, ucPointer);
}

void cCrossComm::RemoveRef(ICrossComm* ucPointer) {
  auto at = std::lower_bound(registered_.begin(), registered_.end(), ucPointer,
                             [](const ICrossComm* a, const ICrossComm* b) { return identityOf(a) < identityOf(b); });
  if (at != registered_.end() && *at == ucPointer) {
    registered_.erase(at);
    if (registered_.empty()) {
      capacity_ = 0;
    } else if (capacity_ - registered_.size() > kGrowth) {
      capacity_ = registered_.size();
    }
  }
  // A control that unregisters can no longer be told to release the mouse.
  if (captured_ == ucPointer) captured_ = nullptr;
}

bool cCrossComm::isRegistered(const ICrossComm* ucPointer) const {
  return std::binary_search(registered_.begin(), registered_.end(), ucPointer,
                            [](const ICrossComm* a, const ICrossComm* b) { return identityOf(a) < identityOf(b); });
}

void cCrossComm::ManageGDIToken(QWidget* containerHwnd) {
  if (!containerHwnd) return;
  QWidget* top = GdiPlusGuard::topOwnerOf(containerHwnd);
  if (GdiPlusGuard* guard = GdiPlusGuard::findOn(top)) {
    gdiToken_ = -1;
    sharedToken_ = guard->token();
    return;
  }
  int token = 0;
  if (!imaging::gdiplus::startup(token) || token == 0) return;
  gdiToken_ = token;
  // The guard is owned by the top window (a Qt child), which destroys it.
  new GdiPlusGuard(top, token);
}

}  // namespace controls
