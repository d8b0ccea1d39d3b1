// The further targets' list in the settings store: the key "Targets" under
// the program's own, one value per target (see settings/TargetList.h).
#pragma once

#include "app/settings/FrmMainServices.h"
#include "settings/TargetList.h"
#include "settings/qt/StoreFunctions.h"

#include <QString>

#include <vector>

namespace app {

// The section the store functions take for the list's key.
QString targetListSection();

std::vector<settings::FurtherTarget> readTargetList(const settings::ReadSettingFn& readSetting);

// Stores list in one write (the old list's places that the new one does
// not use are emptied). "" when stored, otherwise why the store refused.
using WriteSettingsFn = std::function<QString(const QString& appName, const SettingValues& values)>;
QString writeTargetList(const settings::ReadSettingFn& readSetting, const WriteSettingsFn& writeSettings,
                        const std::vector<settings::FurtherTarget>& list);

}  // namespace app
