#include "ui/widgets/fehlerfenster.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "core/branding.h"
#include "core/config_appdata.h"
#include "platform/self_restart.h"
#include "platform/shell_open.h"
#include "ui/widgets/i18n.h"
#include "log_sammler.h"
#include "widgets_app.h"

namespace quorvel::ui::fehlerfenster {
namespace {

TEST(Kuerze, CutsPastTheLimitAndDropsTrailingBlanks) {
  const std::string genau(600, 'x');
  EXPECT_EQ(kuerze(genau), genau);
  EXPECT_EQ(kuerze(genau + "y"), genau + " ...");
  EXPECT_EQ(kuerze(std::string(598, 'x') + "   tail"), std::string(598, 'x') + " ...");
  EXPECT_EQ(kuerze("  \n kurz \t"), "kurz");
  std::string zeilen;
  for (int i = 0; i < 100; ++i) zeilen += "a.b\n";
  EXPECT_EQ(kuerze(zeilen), zeilen.substr(0, zeilen.size() - 1));
  // Characters, not bytes: 600 umlauts stay whole.
  std::string umlaute;
  for (int i = 0; i < 600; ++i) umlaute += "\xC3\xA4";
  EXPECT_EQ(kuerze(umlaute), umlaute);
}

class Fenster : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widgets_app();
    i18n::init("en");
    platform::sim_self_restart_reset();
    platform::sim_shell_leeren();
  }
  void TearDown() override { platform::sim_self_restart_reset(); }

  // Runs zeige() while `handeln` works the open window.
  static bool zeige_und(const std::string& grund, std::function<void(Fehlerfenster*)> handeln) {
    QTimer::singleShot(0, [handeln] {
      auto* f = qobject_cast<Fehlerfenster*>(QApplication::activeModalWidget());
      ASSERT_NE(f, nullptr);
      handeln(f);
    });
    return zeige(grund);
  }
  static QPushButton* knopf(Fehlerfenster* f, const char* name) {
    return f->findChild<QPushButton*>(QString::fromLatin1(name));
  }
};

TEST_F(Fenster, QuitEscapeAndCloseStartNothing) {
  EXPECT_FALSE(zeige_und("", [](Fehlerfenster* f) { knopf(f, "fehlerfensterBeenden")->click(); }));
  EXPECT_FALSE(zeige_und("", [](Fehlerfenster* f) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f, &esc);
  }));
  EXPECT_FALSE(zeige_und("", [](Fehlerfenster* f) { f->close(); }));
  EXPECT_EQ(platform::sim_self_restarts(), 0);
}

TEST_F(Fenster, RestartIsTheDefaultAndStartsOnceTheWindowClosed) {
  EXPECT_TRUE(zeige_und("Grund", [](Fehlerfenster* f) {
    EXPECT_TRUE(knopf(f, "fehlerfensterNeustart")->isDefault());
    EXPECT_EQ(platform::sim_self_restarts(), 0);
    // The key goes where a real press goes: to the widget holding the focus.
    QWidget* fokus = f->focusWidget();
    ASSERT_NE(fokus, nullptr);
    EXPECT_EQ(fokus->objectName(), "fehlerfensterNeustart");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(fokus, &enter);
  }));
  EXPECT_EQ(platform::sim_self_restarts(), 1);
}

TEST_F(Fenster, ARefusedRestartIsLoggedAndStillAnswersTrue) {
  testing::LogSammler sammler("ui.fehlerfenster");
  platform::sim_self_restart_fails(2U);
  EXPECT_TRUE(zeige_und("", [](Fehlerfenster* f) { knopf(f, "fehlerfensterNeustart")->click(); }));
  EXPECT_EQ(sammler.zeilen(), std::vector<std::string>{"[ui.fehlerfenster] Neustart startet nicht: Fehler 2"});
}

TEST_F(Fenster, ReasonFieldFolderAndSupport) {
  Fehlerfenster ohne;
  EXPECT_EQ(ohne.findChild<QTextEdit*>(), nullptr);
  Fehlerfenster mit(std::string(700, 'z'));
  auto* feld = mit.findChild<QTextEdit*>();
  ASSERT_NE(feld, nullptr);
  EXPECT_EQ(feld->toPlainText().toStdString(), std::string(600, 'z') + " ...");
  EXPECT_EQ(feld->height(), 110);
  EXPECT_TRUE(feld->isReadOnly());
  for (int i = 0; i < 2; ++i) {
    knopf(&mit, "fehlerfensterProtokoll")->click();
    knopf(&mit, "fehlerfensterSupport")->click();
  }
  std::string ordner = config::appdata_dir().string(), mail = "mailto:" + std::string(branding::SUPPORT_EMAIL);
  EXPECT_EQ(platform::sim_shell_geoeffnet(), (std::vector<std::string>{ordner, mail, ordner, mail}));
  EXPECT_EQ(mit.windowTitle().toStdString(), i18n::t("fehler.titel", {{"app", "Quorvel"}}));
}

}  // namespace
}  // namespace quorvel::ui::fehlerfenster
