// The tray icon's tooltip ("Velmora v…", a line break, the overlay's
// caption) is filled in when the pointer rests on the icon. Hosts that never
// report that (StatusNotifierItem trays) would show an empty or stale
// tooltip, so while the notify area says hover is not reported, every
// caption change runs the same hover handler. XEmbed trays keep the original
// behaviour: the tooltip changes only on hover.
#pragma once

namespace app {

class FrmMain;

// Call once the overlay is loaded (after Form_Load); the follower lives as
// long as the settings window.
void followCaptionInTrayTooltip(FrmMain& frmMain);

}  // namespace app
