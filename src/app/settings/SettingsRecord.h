// The settings record the program fills once at start-up, and the flag that
// decides whether closing the settings window hides it or ends the program.
// The overlay reads the fields it shares through overlay::OverlaySettings.
#pragma once

#include "overlay/SettingsWindowLink.h"
#include "ping/ProbeChoice.h"
#include "ping/StatusTable.h"

#include <QString>

#include <cstdint>

namespace app {

struct SettingsRecord : overlay::OverlaySettings {
  bool NotFirstRun = false;
  std::int32_t Top = 0;   // twips
  std::int32_t Left = 0;  // twips
  QString IP;
  std::int32_t Sec = 0;
  std::int32_t Bytes = 0;
  std::int32_t TTL = 0;
  std::int32_t Timeout = 0;
  bool NormalMode = false;
  bool BlendToDesktop = false;
  bool TransMode = false;
  bool GhostMode = false;
  std::int32_t TransModeValue = 0;
  std::int32_t GhostModeValue = 0;
  // Added after the original's values; read only, never written by the
  // program, so a store without them behaves exactly as before.
  ping::LatencyThresholds Thresholds;  // "Green Below", "Red From"
  std::int32_t HistoryDays = 30;       // "History Days"
  QString MetricsListen;               // "Metrics Listen": empty = no endpoint
  ping::ProbeChoice Probe;             // "Probe": auto, icmp or tcp:PORT
  bool ProbeGateway = true;            // "Probe Gateway"
  bool ProbePath = false;              // "Probe Path"
};

// What the program keeps at module level beside its forms.
struct ModMainState {
  SettingsRecord Settings;
  // True: the next unload of the settings window ends the program.
  bool ExitOnClose = false;
};

}  // namespace app
