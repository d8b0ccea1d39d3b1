// The store's read function as a source: values under the program's name,
// text handed over as the store holds it.
#include "settings/qt/StoreSettingSource.h"

#include <gtest/gtest.h>

namespace {

TEST(StoreSettingSource, ReadsUnderTheProgramsNameAndKeepsTheText) {
  QString askedApp, askedName;
  const settings::StoreSettingSource source([&](const QString& app, const QString& name) {
    askedApp = app;
    askedName = name;
    return QStringLiteral("caf\u00e9 \u00a0");
  });
  EXPECT_EQ(source.text("Metrics Listen"), "caf\xC3\xA9 \xC2\xA0");
  EXPECT_EQ(askedApp, QStringLiteral("Velmora"));
  EXPECT_EQ(askedName, QStringLiteral("Metrics Listen"));
}

TEST(StoreSettingSource, WithoutAReadFunctionEveryValueIsMissing) {
  EXPECT_EQ(settings::StoreSettingSource(nullptr).text("IP"), "");
}

}  // namespace
