#include "dictation/triggers/ablage_ruhe.h"
#include "gui_app.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel::ablage_ruhe {
namespace {

class AblageRuheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clipboard = quorvel::testing::gui_app().clipboard();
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
  anwenden(&quorvel::testing::gui_app(), false);
  EXPECT_TRUE(clipboard->signalsBlocked());
  emit clipboard->dataChanged();
  emit clipboard->dataChanged();
  EXPECT_EQ(meldungen, 0);
  anwenden(&quorvel::testing::gui_app(), true);
  EXPECT_FALSE(clipboard->signalsBlocked());
  EXPECT_EQ(meldungen, 1);
  anwenden(&quorvel::testing::gui_app(), true);  // already live: no extra notice
  EXPECT_EQ(meldungen, 1);
}

TEST_F(AblageRuheTest, EveryStateButActiveMutes) {
  for (auto zustand : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended}) {
    _zustand(&quorvel::testing::gui_app(), zustand);
    EXPECT_TRUE(clipboard->signalsBlocked()) << zustand;
    _zustand(&quorvel::testing::gui_app(), Qt::ApplicationActive);
    EXPECT_FALSE(clipboard->signalsBlocked());
  }
  EXPECT_EQ(meldungen, 3);
}

TEST_F(AblageRuheTest, SetUpAppliesTheCurrentStateAndFollowsChanges) {
  einrichten(&quorvel::testing::gui_app());
  EXPECT_EQ(clipboard->signalsBlocked(), !_aktiv(&quorvel::testing::gui_app()));
  emit quorvel::testing::gui_app().applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_TRUE(clipboard->signalsBlocked());
  emit quorvel::testing::gui_app().applicationStateChanged(Qt::ApplicationActive);
  EXPECT_FALSE(clipboard->signalsBlocked());
  einrichten(nullptr);
  anwenden(nullptr, false);
  EXPECT_FALSE(_aktiv(nullptr));
}

}  // namespace
}  // namespace quorvel::ablage_ruhe
