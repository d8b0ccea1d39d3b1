// Where the registry file lives and how it is read and replaced. Readers take
// a snapshot without locking (the file is only ever replaced whole by a
// rename). Writers hold an exclusive lock on a separate lock file across
// read-modify-write, so concurrent writers in other processes lose nothing,
// and replace the file through a synced temporary file, so a crash at any
// instant leaves either the old or the new file. A file with lines that do not
// parse is copied aside (registry.reg.bad-<UTC time>) before it is replaced.
#pragma once

#include "platform/registry/RegFileFormat.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace platform::registry {

// $XDG_CONFIG_HOME/velmora/registry.reg, with ~/.config when XDG_CONFIG_HOME
// is unset or not absolute. Looked up on every call, so tests can move it.
std::filesystem::path registryFilePath();

struct RegistrySnapshot {
  LONG status = ERROR_SUCCESS;  // a missing file is an empty registry, not an error
  // Never null; shared with the cache of the last file parsed.
  std::shared_ptr<const ParsedRegistry> parsed;
};

// Parses the file only when it changed since the last call (same path, same
// file identity and modification, same bytes); otherwise the earlier result
// is shared. A file over kMaxRegistryFileBytes reads as empty and damaged.
RegistrySnapshot loadRegistry();

// Applies change to the freshest registry under the exclusive lock. When the
// file is a symbolic link, its final target is replaced and the link kept. change
// returns a status and sets changed; the file is rewritten only when the
// status is ERROR_SUCCESS and something changed. Returns change's status, or
// the status of a failed read or write (in which case the file is untouched);
// ERROR_FILE_TOO_LARGE when the result would exceed kMaxRegistryFileBytes.
using RegistryChange = std::function<LONG(RegistryTree& tree, bool& changed)>;
LONG modifyRegistry(const RegistryChange& change);

}  // namespace platform::registry
