// Enter in a shown flat box: the window is active, the focus sits where the
// user finds it, and the key goes to the focused widget as a real key press
// does. Only the declared default (Close) may answer it; nothing leaves the
// machine and nothing opens without a click on its own button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fenster_warten.h"
#include "platform/shell_open.h"
#include "ui/widgets/absturzdialog.h"
#include "ui/widgets/fehlerkasten.h"
#include "ui/widgets/i18n.h"
#include "widgets_app.h"

namespace quorvel::ui {
namespace {

class StillerVersand : public DiagnoseVersandQuelle {
 public:
  int gesendet = 0;
  bool senden(const std::string&) override {
    ++gesendet;
    return true;
  }
  std::string status() const override { return {}; }
  int pause() const override { return 0; }
  std::string fehler() const override { return {}; }
};

TEST(Eingabetaste, EnterInAShownBoxClosesItAndNeitherSendsNorOpensAnything) {
  testing::widgets_app();
  i18n::init("en");
  struct Fall {
    const char* name;
    std::function<std::unique_ptr<QDialog>(int& gesendet)> bauen;
    const char* zu;
  };
  StillerVersand versand;
  const std::vector<Fall> faelle{
      {"error box with report",
       [](int& gesendet) {
         return std::unique_ptr<QDialog>(fehlerkasten::bauen("Fehler", "Text", "/tmp/q/crash.log", "A-105", [&gesendet] {
           ++gesendet;
           return true;
         }));
       },
       "fehlerKastenZu"},
      {"no tray area",
       [](int&) { return std::unique_ptr<QDialog>(fehlerkasten::bauen("Quorvel", "Kein Infobereich")); },
       "fehlerKastenZu"},
      {"crash dialog",
       [&versand](int&) {
         return std::make_unique<absturzdialog::Absturzdialog>(nlohmann::ordered_json{{"code", "A-105"}}, &versand);
       },
       "absturzSchliessen"},
      {"crash dialog without a way of sending",
       [](int&) { return std::make_unique<absturzdialog::Absturzdialog>(nlohmann::ordered_json{{"code", "A-101"}}); },
       "absturzSchliessen"},
      // The question's declared default is its yes: Enter answers with it.
      {"question box",
       [](int&) { return std::make_unique<fehlerkasten::FrageKasten>("Update", "Version 2", "Jetzt?", "Ja", "Später"); },
       "frageKastenJa"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    platform::sim_shell_leeren();
    int gesendet = 0;
    versand.gesendet = 0;
    auto box = f.bauen(gesendet);
    box->show();
    box->activateWindow();
    ASSERT_TRUE(testing::bis_aktiv(box.get()));
    QWidget* fokus = QApplication::focusWidget();
    ASSERT_NE(fokus, nullptr);
    EXPECT_EQ(fokus->objectName(), f.zu) << "the focus starts on the default";

    QTest::keyClick(fokus, Qt::Key_Return);

    EXPECT_EQ(gesendet + versand.gesendet, 0);
    EXPECT_TRUE(platform::sim_shell_geoeffnet().empty());
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), QDialog::Accepted);

    // Tabbed onto another button, Enter still means the default.
    box->show();
    ASSERT_TRUE(testing::bis_aktiv(box.get()));
    for (auto* k : box->findChildren<QPushButton*>()) {
      if (k->objectName() == f.zu) continue;
      k->setFocus(Qt::TabFocusReason);
      QTest::keyClick(k, Qt::Key_Enter);
      EXPECT_EQ(gesendet + versand.gesendet, 0) << k->objectName().toStdString();
      EXPECT_TRUE(platform::sim_shell_geoeffnet().empty()) << k->objectName().toStdString();
      EXPECT_FALSE(box->isVisible());
      box->show();
      ASSERT_TRUE(testing::bis_aktiv(box.get()));
    }
    box->close();
  }
}

}  // namespace
}  // namespace quorvel::ui
