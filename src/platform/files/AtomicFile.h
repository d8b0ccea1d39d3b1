// Writing files so that a crash at any instant leaves either the old or the
// new content: write a temporary file beside the target, sync it, rename it
// over the target, sync the folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace platform::files {

// Creates path (which must not exist yet) with exactly data and mode, synced
// to disk. Returns 0 or the errno of the failing step; a failed file is removed.
int writeNewFile(const std::filesystem::path& path, std::string_view data, mode_t mode);

// Creates path (which must not exist yet) with mode and everything that
// fromFd holds from its start, copied in pieces (for files too large to hold in
// memory), synced to disk. Returns 0 or an errno; a failed file is removed.
int copyToNewFile(int fromFd, const std::filesystem::path& path, mode_t mode);

// Replaces target with data through temporary (same folder, must not exist).
// Returns 0 or the errno of the failing step; the target is then untouched.
int replaceFileAtomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                          std::string_view data, mode_t mode);

// Makes renames and creations in folder durable. Returns 0 or an errno.
int syncFolder(const std::filesystem::path& folder);

}  // namespace platform::files
