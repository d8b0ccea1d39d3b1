/*
 * Holds the test helpers: a folder made by mkdtemp and removed with everything in it, a read-only
 * second connection that returns one value as text, and a tmpfs that only root can mount, placed
 * in a private mount namespace of this process. A SmallDisk builds its folder before mounting on
 * it, and its destructor unmounts before that folder is removed.
 */
#include "HistoryTestSupport.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace history_test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-history-XXXXXX").string();
  // If mkdtemp fails, path_ stays empty, and the destructor then removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

const char* const kBackToWholeMilliseconds =
    "ALTER TABLE probe RENAME COLUMN rtt_us TO rtt_ms;"
    "UPDATE probe SET rtt_ms = rtt_ms / 1000;"
    "UPDATE probe_minute SET rtt_min = rtt_min / 1000, rtt_max = rtt_max / 1000, rtt_sum = rtt_sum / 1000,"
    " rtt_squares = rtt_squares / 1000000, first_rtt = first_rtt / 1000, last_rtt = last_rtt / 1000,"
    " diff_sum = diff_sum / 1000;";

std::string scalar(const std::string& database, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string answer = "(cannot open)";
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // Only the first column of the first row is read; a statement that yields no row also lands in
    // the error branch.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      answer = text ? text : "(null)";
    } else {
      answer = std::string("(error) ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close_v2(db);
  return answer;
}

SmallDisk::SmallDisk(std::size_t bytes) : bytes_(bytes) {
  if (geteuid() != 0) {
    reason_ = "mounting a small tmpfs needs root";
    return;
  }
  // Once per process: a private mount namespace, so the mounts vanish with
  // the test even if it dies.
  static const bool privateMounts = [] {
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  if (!privateMounts) {
    reason_ = std::string("no private mount namespace: ") + std::strerror(errno);
    return;
  }
  const std::string options = "size=" + std::to_string(bytes_);
  if (mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
    reason_ = std::string("tmpfs mount failed: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

bool SmallDisk::remountReadOnly(bool readOnly) {
  const std::string options = "size=" + std::to_string(bytes_);
  // The size is passed again on each remount; false clears MS_RDONLY.
  return mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0), options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while files on it are still open.
  if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
}

}  // namespace history_test
