#include "dictation/triggers/ablage_ruhe.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel::ablage_ruhe {
namespace {

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "dictation_tests";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return *existing;
  static QGuiApplication* instance = new QGuiApplication(argc, argv);
  return *instance;
}

class AblageRuheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clipboard = app().clipboard();
    clipboard->blockSignals(false);
    verbindung = QObject::connect(clipboard, &QClipboard::dataChanged, [this] { ++meldungen; });
  }
  void TearDown() override {
    QObject::disconnect(verbindung);
    clipboard->blockSignals(false);
  }
  QClipboard* clipboard = nullptr;
  QMetaObject::Connection verbindung;
  int meldungen = 0;
};

TEST_F(AblageRuheTest, MutedWhileInactiveAndOneChangeNoticeOnReturn) {
  anwenden(&app(), false);
  EXPECT_TRUE(clipboard->signalsBlocked());
  emit clipboard->dataChanged();
  emit clipboard->dataChanged();
  EXPECT_EQ(meldungen, 0);
  anwenden(&app(), true);
  EXPECT_FALSE(clipboard->signalsBlocked());
  EXPECT_EQ(meldungen, 1);
  anwenden(&app(), true);  // already live: no extra notice
  EXPECT_EQ(meldungen, 1);
}

TEST_F(AblageRuheTest, EveryStateButActiveMutes) {
  for (auto zustand : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended}) {
    _zustand(&app(), zustand);
    EXPECT_TRUE(clipboard->signalsBlocked()) << zustand;
    _zustand(&app(), Qt::ApplicationActive);
    EXPECT_FALSE(clipboard->signalsBlocked());
  }
  EXPECT_EQ(meldungen, 3);
}

TEST_F(AblageRuheTest, SetUpAppliesTheCurrentStateAndFollowsChanges) {
  einrichten(&app());
  EXPECT_EQ(clipboard->signalsBlocked(), !_aktiv(&app()));
  emit app().applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_TRUE(clipboard->signalsBlocked());
  emit app().applicationStateChanged(Qt::ApplicationActive);
  EXPECT_FALSE(clipboard->signalsBlocked());
  einrichten(nullptr);
  anwenden(nullptr, false);
  EXPECT_FALSE(_aktiv(nullptr));
}

}  // namespace
}  // namespace quorvel::ablage_ruhe
