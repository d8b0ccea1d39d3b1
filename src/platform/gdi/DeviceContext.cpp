/*
 * Builds memory DCs with nothing selected and the default stretch mode and pen.
 */
#include "platform/gdi/DeviceContext.h"

namespace gdi {

std::unique_ptr<DeviceContext> DeviceContext::createCompatible() {
  return std::make_unique<DeviceContext>();
}

}  // namespace gdi
