#include "platform/notify/IconHandles.h"

#include <map>

namespace platform {
namespace {

std::map<std::uint32_t, std::weak_ptr<const StdPicture>>& table() {
  static std::map<std::uint32_t, std::weak_ptr<const StdPicture>> handles;
  return handles;
}

}  // namespace

std::uint32_t iconHandle(const Picture& picture) {
  if (!picture) return 0;
  auto& handles = table();
  // Forget pictures nobody holds any more, so the table stays small.
  for (auto it = handles.begin(); it != handles.end();) it = it->second.expired() ? handles.erase(it) : ++it;
  // Picture handles are small counters; the low 32 bits name one uniquely
  // for the life of any realistic process.
  const auto handle = static_cast<std::uint32_t>(picture->handle());
  handles[handle] = picture;
  return handle;
}

Picture pictureFromIconHandle(std::uint32_t handle) {
  auto& handles = table();
  auto it = handles.find(handle);
  return it == handles.end() ? nullptr : it->second.lock();
}

}  // namespace platform
