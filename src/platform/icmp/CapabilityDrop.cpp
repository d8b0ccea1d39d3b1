/*
 * Drops all capabilities with capset, then confirms the drop by reading CapEff back from /proc, so
 * the kernel's own report decides success.
 */
#include "platform/icmp/CapabilityDrop.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace platform::icmp {

bool dropAllCapabilities() {
  // pid 0 names the calling process; the zeroed data clears the effective, permitted and
  // inheritable sets together.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  if (::syscall(SYS_capset, &header, data.data()) != 0) return false;
  return effectiveCapabilities() == 0;
}

unsigned long long effectiveCapabilities() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  // All bits set stands for unknown, so a missing file or CapEff line makes dropAllCapabilities
  // return false.
  if (!status) return ~0ULL;
  unsigned long long value = ~0ULL;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "CapEff: %llx", &value) == 1) break;
  }
  std::fclose(status);
  return value;
}

}  // namespace platform::icmp
