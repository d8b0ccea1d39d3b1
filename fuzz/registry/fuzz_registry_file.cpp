// The registry file is hand-editable, so its reader must survive anything.
// Beyond not crashing: whatever it read, once written, must read back as the
// same tree with nothing damaged, and write out identically again.
#include "platform/registry/RegFileFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace pr = platform::registry;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const pr::ParsedRegistry parsed = pr::parseRegistryText(text);
  const std::string written = pr::formatRegistryText(parsed.tree);
  const pr::ParsedRegistry again = pr::parseRegistryText(written);
  if (again.damaged() || !(again.tree == parsed.tree)) std::abort();
  if (pr::formatRegistryText(again.tree) != written) std::abort();
  return 0;
}
