// The failure window as a user sees it, with the program's theme on an X
// server with a window manager: every button shows its whole label, in
// German and in English, with and without a reason.
#include "ui/widgets/fehlerfenster.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QTest>

#include <string>

#include "auf_x.h"
#include "ui/widgets/i18n.h"
#include "ui/widgets/theme.h"
#include "widgets_app.h"

namespace quorvel::ui::fehlerfenster {
namespace {

TEST(FehlerfensterAufX, EveryButtonShowsItsWholeLabelInGermanAndEnglish) {
  if (!testing::auf_x_server()) return;
  QApplication& app = testing::widgets_app();
  theme::apply(&app, "dark", "");
  for (const char* sprache : {"de", "en"}) {
    for (const std::string grund : {"", "Main.qml: No such file or directory"}) {
      SCOPED_TRACE(std::string(sprache) + (grund.empty() ? " without reason" : " with reason"));
      i18n::init(sprache);
      Fehlerfenster fenster(grund);
      fenster.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
      const auto knoepfe = fenster.findChildren<QPushButton*>();
      ASSERT_EQ(knoepfe.size(), 4);
      // As shown, and as narrow as the window may become (a small screen,
      // the window manager's own fitting).
      for (const bool schmal : {false, true}) {
        if (schmal) {
          fenster.resize(fenster.minimumSize());
          ASSERT_TRUE(QTest::qWaitFor([&] { return fenster.width() == fenster.minimumWidth(); }));
        }
        for (QPushButton* k : knoepfe) {
          const int text = QFontMetrics(k->font()).horizontalAdvance(k->text());
          EXPECT_GE(k->width(), k->sizeHint().width()) << k->text().toStdString() << (schmal ? " narrow" : "");
          EXPECT_GT(k->width(), text) << k->text().toStdString();
          EXPECT_TRUE(fenster.rect().contains(k->geometry())) << k->text().toStdString();
        }
      }
      fenster.close();
    }
  }
}

}  // namespace
}  // namespace quorvel::ui::fehlerfenster
