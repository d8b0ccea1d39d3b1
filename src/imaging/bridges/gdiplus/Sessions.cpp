// Session tokens of the graphics library. Qt needs no start-up, but the
// engine's callers hold and share tokens; keeping them as live entries lets
// a stale or foreign token fail the way the original library's calls did.
#include <set>

#include "imaging/bridges/gdiplus/cGDIPlus.h"

namespace imaging::gdiplus {

namespace {
struct Table {
  std::set<int> live;
  int lastToken = 0;
  bool present = true;
};
Table& table() {
  static Table t;
  return t;
}
}  // namespace

bool startup(int& token) {
  Table& t = table();
  if (!t.present) {
    token = 0;
    return false;
  }
  if (++t.lastToken <= 0) t.lastToken = 1;  // never hand out 0 or a negative token
  token = t.lastToken;
  t.live.insert(token);
  return true;
}

void shutdown(int token) {
  if (token != 0) table().live.erase(token);
}

bool isLive(int token) { return token != 0 && table().live.count(token) != 0; }

void setLibraryPresent(bool present) { table().present = present; }
bool libraryPresent() { return table().present; }

}  // namespace imaging::gdiplus
