// A desktop without a tray area: the notice says so with the shortcuts and
// stands beside the start, which goes on while it is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>

#include <string>

#include "app/start/ohne_desktop.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "core/einstellungen.h"
#include "scoped_env.h"

namespace quorvel::start {
namespace {

using testing::ScopedEnv;

class KeinInfobereich : public testing::StartTest {};

std::string t(const std::string& key, const std::map<std::string, std::string>& werte) {
  return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
}

QDialog* hinweis_offen() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

TEST_F(KeinInfobereich, TheNoticeNamesTheShortcutsAndDoesNotHoldTheStart) {
  testing::widget_app();
  const nlohmann::ordered_json werte{{"ptt_key", "left windows+left alt"}, {"toggle_key", "ctrl+f9"}};
  const config::ObjektQuelle cfg(werte);
  const std::string text = kein_infobereich_text(t, cfg);
  EXPECT_EQ(text.rfind(t("main.no_tray", {}), 0), 0u) << text;
  // The shortcuts as the user reads them, not as they are stored.
  EXPECT_EQ(text.substr(t("main.no_tray", {}).size() + 2),
            t("main.running.body", {{"ptt", "Win + Alt"}, {"toggle", "Ctrl + F9"}}));

  // A run that may show windows, as a user's.
  const ScopedEnv testlauf("QUORVEL_TESTLAUF", std::string());
  const ScopedEnv sperre("QUORVEL_SCHREIBSPERRE", std::nullopt);
  const ScopedEnv plattform("QT_QPA_PLATFORM", std::string("xcb"));
  ASSERT_EQ(hinweis_offen(), nullptr);
  // Returns while the notice stands: nothing waits for it to be closed.
  kein_infobereich_melden(t, cfg);
  QDialog* hinweis = hinweis_offen();
  ASSERT_NE(hinweis, nullptr) << "no notice shown";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(hinweis->isModal());
  bool nennt = false;
  for (QLabel* l : hinweis->findChildren<QLabel*>()) nennt = nennt || l->text().contains(QStringLiteral("Ctrl + F9"));
  EXPECT_TRUE(nennt);
  hinweis->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(hinweis_offen(), nullptr);
}

}  // namespace
}  // namespace quorvel::start
