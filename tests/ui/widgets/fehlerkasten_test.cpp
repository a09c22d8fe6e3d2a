#include "ui/widgets/fehlerkasten.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/fehlercodes.h"
#include "platform/shell_open.h"
#include "ui/widgets/i18n.h"
#include "ui/widgets/theme.h"
#include "widgets_app.h"

namespace quorvel::ui::fehlerkasten {
namespace {

std::vector<QString> reihe_von(QDialog& box) {
  // The buttons in layout order, a stretch as "|".
  std::vector<QString> out;
  QHBoxLayout* reihe = box.findChild<QPushButton*>(QStringLiteral("fehlerKastenZu")) != nullptr
                           ? qobject_cast<QHBoxLayout*>(box.layout()->itemAt(2)->layout())
                           : nullptr;
  if (reihe == nullptr) return out;
  for (int i = 0; i < reihe->count(); ++i) {
    QWidget* w = reihe->itemAt(i)->widget();
    out.push_back(w != nullptr ? w->objectName() : QStringLiteral("|"));
  }
  return out;
}

void maus(QWidget* w, QEvent::Type typ, QPoint global, Qt::MouseButton knopf, Qt::MouseButtons gehalten) {
  QMouseEvent e(typ, w->mapFromGlobal(global), w->mapFromGlobal(global), global, knopf, gehalten, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

class Kaesten : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widgets_app();
    i18n::init("en");
    platform::sim_shell_leeren();
  }
};

TEST_F(Kaesten, ButtonRowsAndDefaults) {
  std::unique_ptr<FehlerKasten> schlicht(bauen("Titel", "Text [S-201]", "", "S-201"));
  EXPECT_EQ(reihe_von(*schlicht), (std::vector<QString>{"fehlerKastenHilfe", "|", "fehlerKastenZu"}));
  int gesendet = 0;
  std::unique_ptr<FehlerKasten> voll(bauen("Titel", "Text", "/tmp/q/crash.log", "A-105", [&] {
    ++gesendet;
    return true;
  }));
  EXPECT_EQ(reihe_von(*voll), (std::vector<QString>{"fehlerKastenSenden", "fehlerKastenOrdner", "fehlerKastenHilfe",
                                                    "|", "fehlerKastenZu"}));
  EXPECT_EQ(voll->knopf_senden->property("variante").toString(), "primary");
  EXPECT_EQ(voll->knopf_ordner->property("variante").toString(), "ton");
  EXPECT_TRUE(voll->knopf_zu->isDefault());
  EXPECT_EQ(voll->knopf_zu->text().toStdString(), i18n::t("absturz.dialog.schliessen"));
  voll->show();
  EXPECT_EQ(gesendet, 0);
  EXPECT_GE(voll->width(), 520);
  EXPECT_LE(voll->width(), 640);
  voll->knopf_zu->click();
  EXPECT_EQ(voll->result(), QDialog::Accepted);
}

TEST_F(Kaesten, SendPathsShowTheirOutcomeAndOnlyASuccessEndsSending) {
  int versuch = 0;
  std::unique_ptr<FehlerKasten> box(bauen("T", "X", "", "A-105", [&]() -> bool {
    if (++versuch == 1) throw std::runtime_error("offline");
    if (versuch == 2) return false;
    return true;
  }));
  auto* status = box->findChild<QLabel*>(QStringLiteral("fehlerKastenStatus"));
  auto* senden = box->findChild<QPushButton*>(QStringLiteral("fehlerKastenSenden"));
  ASSERT_TRUE(status && senden);
  box->show();
  EXPECT_FALSE(status->isVisible());
  for (int i = 0; i < 2; ++i) {
    senden->click();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->property("rolle").toString(), "fehler");
    EXPECT_EQ(status->text().toStdString(), i18n::t("konto.err.offline"));
    EXPECT_TRUE(senden->isEnabled());
  }
  senden->click();
  EXPECT_EQ(status->property("rolle").toString(), "klein");
  EXPECT_EQ(status->text().toStdString(), i18n::t("einstellungen.diagnose.gesendet"));
  EXPECT_FALSE(senden->isEnabled());
  EXPECT_EQ(versuch, 3);
}

TEST_F(Kaesten, FolderAndHelpGoToTheDesktopHandler) {
  std::unique_ptr<FehlerKasten> box(bauen("T", "X", "/tmp/quorvel/crash.log", "A-105"));
  box->knopf_ordner->click();
  box->knopf_hilfe->click();
  std::unique_ptr<FehlerKasten> bloss(bauen("T", "X", "crash.log", ""));
  bloss->knopf_ordner->click();
  bloss->knopf_hilfe->click();
  EXPECT_EQ(platform::sim_shell_geoeffnet(),
            (std::vector<std::string>{"/tmp/quorvel", fehlercodes::hilfe_url("A-105"), "crash.log",
                                      fehlercodes::hilfe_url("")}));
}

TEST_F(Kaesten, QuestionAnswersYesOnlyThroughTheYesButton) {
  struct Fall {
    const char* wie;
    bool erwartet;
  };
  for (Fall f : {Fall{"ja", true}, Fall{"nein", false}, Fall{"escape", false}, Fall{"enter", true}}) {
    std::string wie = f.wie;
    QTimer::singleShot(0, [wie] {
      auto* box = qobject_cast<FrageKasten*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      if (wie == "ja") box->findChild<QPushButton*>(QStringLiteral("frageKastenJa"))->click();
      if (wie == "nein") box->findChild<QPushButton*>(QStringLiteral("frageKastenNein"))->click();
      // Enter as a key press reaches the box: at the widget that holds the focus.
      if (wie == "enter") {
        ASSERT_NE(box->focusWidget(), nullptr);
        EXPECT_EQ(box->focusWidget()->objectName(), "frageKastenJa");
        QTest::keyClick(box->focusWidget(), Qt::Key_Return);
      }
      if (wie == "escape") {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &esc);
      }
    });
    EXPECT_EQ(frage("Update", "Version 2", "Jetzt?", "Ja", "Später"), f.erwartet) << f.wie;
  }
  FrageKasten ohne("T", "X", "", "Ja", "Nein");
  EXPECT_EQ(ohne.findChildren<QLabel*>().size(), 2);
  EXPECT_TRUE(ohne.knopf_ja->isDefault());
}

TEST_F(Kaesten, FlatWindowDragsWithTheLeftButtonOnlyAndRecentresOnShow) {
  FrageKasten box("T", "X", "", "Ja", "Nein");
  box.show();
  QPoint mitte = box.pos();
  QPoint griff = box.frameGeometry().topLeft() + QPoint(10, 10);
  maus(&box, QEvent::MouseButtonPress, griff, Qt::RightButton, Qt::RightButton);
  maus(&box, QEvent::MouseMove, griff + QPoint(30, 0), Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(box.pos(), mitte);
  maus(&box, QEvent::MouseButtonRelease, griff, Qt::RightButton, Qt::NoButton);
  maus(&box, QEvent::MouseButtonPress, griff, Qt::LeftButton, Qt::LeftButton);
  maus(&box, QEvent::MouseMove, griff + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(box.pos(), mitte + QPoint(40, 25));
  // Releasing another button ends the drag although the left one is held.
  maus(&box, QEvent::MouseButtonRelease, griff, Qt::RightButton, Qt::LeftButton);
  maus(&box, QEvent::MouseMove, griff + QPoint(90, 90), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(box.pos(), mitte + QPoint(40, 25));
  box.hide();
  box.show();
  EXPECT_EQ(box.pos(), mitte);
}

// The surface is the dark palette with the default accent whatever the
// application's theme, and the corners outside the curve stay see-through.
TEST_F(Kaesten, DarkLookWhateverTheThemeAndTransparentCorners) {
  theme::apply(qApp, "light", "#EC4899");
  std::unique_ptr<FehlerKasten> box(bauen("T", "X", "", "A-105", [] { return true; }));
  box->show();
  QImage bild = box->grab().toImage();
  EXPECT_EQ(bild.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(bild.pixelColor(bild.width() - 1, bild.height() - 1).alpha(), 0);
  EXPECT_EQ(bild.pixelColor(bild.width() / 2, 4), QColor("#13161E"));
  QImage knopf = box->knopf_senden->grab().toImage();
  EXPECT_EQ(knopf.pixelColor(knopf.width() / 2, 3), QColor("#1b4dff"));
  qApp->setStyleSheet({});
  theme::apply(nullptr);
}

}  // namespace
}  // namespace quorvel::ui::fehlerkasten
