/*
 * Keeps one row per further target and turns probe results into row text and a colour class.
 * setTargets rebuilds the rows in the list's order while carrying results over, take writes a
 * result into the row of the same target and method, and the two free functions combine the rows'
 * colours with the first target's for the tray.
 */
#include "app/targets/TargetBoard.h"

#include "platform/icmp/IpStatus.h"

#include <algorithm>

namespace app {

QString TargetRow::name() const { return QString::fromStdString(target.label.empty() ? target.target : target.label); }

QString TargetRow::text() const {
  return name() + QStringLiteral(": ") + (result.isEmpty() ? QStringLiteral("-") : result);
}

void TargetBoard::setTargets(const std::vector<ping::WatchedTarget>& targets) {
  std::vector<TargetRow> next;
  next.reserve(targets.size());
  for (const ping::WatchedTarget& target : targets) {
    TargetRow row;
    // Rows are matched on target and method only, so a changed label keeps the row's last result;
    // the copied row then takes the new target, label included.
    const auto same = std::find_if(rows_.begin(), rows_.end(), [&](const TargetRow& r) {
      return r.target.target == target.target && r.target.method == target.method;
    });
    if (same != rows_.end()) row = *same;
    row.target = target;
    next.push_back(std::move(row));
  }
  rows_ = std::move(next);
}

bool TargetBoard::take(const ping::WatchedTarget& target, const ping::TargetProbe::Result& result,
                       const ping::LatencyThresholds& thresholds) {
  // Same key as in setTargets; a result for a target removed, or given another method, since its
  // probe started finds no row.
  const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const TargetRow& r) {
    return r.target.target == target.target && r.target.method == target.method;
  });
  if (row == rows_.end()) return false;
  // The first target's words: its caption says these for the same cases.
  if (!result.resolved) {
    // The picture is left as it was, so the row keeps its last colour class.
    row->result = QStringLiteral("Unable To Resolve Host");
    return true;
  }
  const ping::ProbeOutcome& outcome = result.outcome;
  // Only a success that carries a round-trip time counts as a reply; a success without one falls
  // through to the status text below, in red.
  if (outcome.status == platform::icmp::IP_SUCCESS && outcome.roundTripMs) {
    row->result = QString::number(*outcome.roundTripMs) + QStringLiteral("ms");
    row->picture = ping::latencyPicture(*outcome.roundTripMs, thresholds);
    return true;
  }
  const std::string status = outcome.status == platform::icmp::IP_REQ_TIMED_OUT ? std::string("Request Timeout")
                                                                                : ping::statusText(outcome.status);
  // A status the table has no text for shows as "Error " and its number.
  row->result = status.empty() ? QStringLiteral("Error %1").arg(outcome.status) : QString::fromStdString(status);
  row->picture = ping::TrayPicture::Red;
  return true;
}

ping::TrayPicture worsePicture(ping::TrayPicture a, ping::TrayPicture b) {
  auto rank = [](ping::TrayPicture p) {
    return p == ping::TrayPicture::Red ? 2 : p == ping::TrayPicture::Yellow ? 1 : 0;
  };
  // Ties return a; any picture other than red or yellow ranks as green.
  return rank(a) >= rank(b) ? a : b;
}

ping::TrayPicture followedPicture(ping::TrayPicture first, const std::vector<TargetRow>& rows, bool worst) {
  if (!worst) return first;
  ping::TrayPicture picture = first;
  // Rows without a result yet do not count.
  for (const TargetRow& row : rows)
    if (row.picture) picture = worsePicture(picture, *row.picture);
  return picture;
}

}  // namespace app
