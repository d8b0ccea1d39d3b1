// A folder only this user can enter, for sockets and locks that must not be
// reachable by others: <XDG_RUNTIME_DIR>/<name>, or, without a usable
// XDG_RUNTIME_DIR, <user's cache folder>/<name>-runtime, a place no other
// user can make first. Made with mode 0700 when missing; an existing one is
// used only when it is a real folder (not a link) owned by this user, and
// its mode is brought back to 0700.
#pragma once

#include <QString>

#include <optional>

namespace platform {

std::optional<QString> privateRuntimeDirectory(const QString& name, QString* whyNot = nullptr);

}  // namespace platform
