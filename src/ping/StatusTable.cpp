/*
 * Maps echo statuses to their display texts and round-trip times to tray pictures, and names those
 * pictures.
 */
#include "ping/StatusTable.h"

#include <array>
#include <utility>

namespace ping {

std::string statusText(std::uint32_t status) {
  // The texts are shown to the user exactly as they always were, spelling
  // included, because people recognise them.
  static constexpr std::array<std::pair<std::uint32_t, const char*>, 23> table{{
      {0, "Success"},
      {11001, "Buffer too Small"},
      {11002, "Destination Unreahable"},
      {11003, "Destination Host Not Reachable"},
      {11004, "Destination Protocol Not Reachable"},
      {11005, "Destination Port Not Reachable"},
      {11006, "No Resources Available"},
      {11007, "Bad Option"},
      {11008, "Hardware Error"},
      {11009, "Packet too Big"},
      {11010, "Requested Timed Out"},
      {11011, "Bad Request"},
      {11012, "Bad Route"},
      {11014, "TTL Exprd Reassemb"},
      {11015, "Parameter Problem"},
      {11016, "Source Quench"},
      {11017, "Option too Big"},
      {11018, "Bad Destination"},
      {11019, "Address Deleted"},
      {11020, "Spec MTU Change"},
      {11021, "MTU Change"},
      {11022, "Unload"},
      {11050, "General Failure"},
  }};
  // A linear search over the 23 entries; the first matching number wins, and a status absent from
  // the table yields an empty string.
  for (const auto& [number, text] : table)
    if (number == status) return text;
  return {};
}

TrayPicture latencyPicture(std::int32_t roundTripMs, const LatencyThresholds& thresholds) {
  // Red is checked first, so with redFrom at or below greenBelow nothing is yellow; with the
  // defaults, 300 gives red, 150 yellow and 149 green.
  if (roundTripMs >= thresholds.redFrom) return TrayPicture::Red;
  if (roundTripMs >= thresholds.greenBelow) return TrayPicture::Yellow;
  return TrayPicture::Green;
}

const char* trayPictureName(TrayPicture picture) {
  switch (picture) {
    case TrayPicture::Red: return "red";
    case TrayPicture::Yellow: return "yellow";
    case TrayPicture::Green: return "green";
  }
  // Reached only for a value outside the three enumerators, which then reads as red.
  return "red";
}

}  // namespace ping
