// The further targets' last results as the overlay's rows and the tray's
// tooltip show them: a name (the label, or else the target), the text of
// the last result ("23ms", or the status text) and its colour class.
#pragma once

#include "ping/PingDisplay.h"
#include "ping/StatusTable.h"
#include "ping/TargetCycles.h"

#include <QString>

#include <optional>
#include <vector>

namespace app {

struct TargetRow {
  ping::WatchedTarget target;
  QString result;  // empty until the first result
  // The colour class of the last result; none until one came, and kept
  // through results that carry none (a name that did not resolve).
  std::optional<ping::TrayPicture> picture;

  QString name() const;
  // "game: 23ms", or "game: Request Timeout"; "game: -" before a result.
  QString text() const;
};

class TargetBoard {
 public:
  // Rows for targets, in their order; a target that stays keeps its result.
  void setTargets(const std::vector<ping::WatchedTarget>& targets);
  // Takes a result in; false when its target is no longer on the board.
  bool take(const ping::WatchedTarget& target, const ping::TargetProbe::Result& result,
            const ping::LatencyThresholds& thresholds);
  const std::vector<TargetRow>& rows() const { return rows_; }

 private:
  std::vector<TargetRow> rows_;
};

// The worse of two classes: red over yellow over green.
ping::TrayPicture worsePicture(ping::TrayPicture a, ping::TrayPicture b);
// The picture the tray shows for the first target's own: that one, or with
// worst the worst among it and the rows' classes.
ping::TrayPicture followedPicture(ping::TrayPicture first, const std::vector<TargetRow>& rows, bool worst);

}  // namespace app
