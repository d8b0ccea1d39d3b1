// A temporary folder for history files, a look into a file with a second
// connection, and a tmpfs of our own for the full and read-only cases.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace history_test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A single-row, single-column answer from a separate connection.
std::string scalar(const std::string& database, const std::string& sql);

// SQL that turns a file of this version back into the layout before the
// microseconds: the probes' round trips as whole milliseconds in rtt_ms and
// the minutes' sums with them (exact for whole milliseconds).
extern const char* const kBackToWholeMilliseconds;

// A tmpfs of the given size at a fresh folder, in a mount namespace of this
// process so nothing outlives the test. Empty reason when mounted.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes);
  ~SmallDisk();
  const std::string& skipReason() const { return reason_; }
  const std::string& path() const { return folder_.path(); }
  bool remountReadOnly(bool readOnly);

 private:
  TempFolder folder_;
  std::string reason_;
  std::size_t bytes_;
  bool mounted_ = false;
};

}  // namespace history_test
