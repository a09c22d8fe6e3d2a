#include "platform/qt/qt_message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "scoped_env.h"
#include "widgets_app.h"

namespace quorvel::platform::qt {
namespace {

struct Gesehen {
  QString titel, text;
  QMessageBox::Icon bild = QMessageBox::NoIcon;
  bool oben = false;
  QStringList knoepfe;
};

// Presses `knopf` of the modal box once it stands, noting what it showed.
void druecke_wenn_offen(QMessageBox::StandardButton knopf, Gesehen& gesehen) {
  auto* zeitgeber = new QTimer(qApp);
  QObject::connect(zeitgeber, &QTimer::timeout, [zeitgeber, knopf, &gesehen] {
    auto* kasten = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (kasten == nullptr) return;
    zeitgeber->stop();
    zeitgeber->deleteLater();
    gesehen = {kasten->windowTitle(), kasten->text(), kasten->icon(),
               kasten->windowFlags().testFlag(Qt::WindowStaysOnTopHint), {}};
    for (auto* b : kasten->buttons()) gesehen.knoepfe << b->text();
    kasten->button(knopf)->click();
  });
  zeitgeber->start(1);
}

TEST(QtMessageBoxTest, TheBoxShowsTheTextAsItIsAndAnswersTheButtonPressed) {
  if (QCoreApplication::instance() && !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    GTEST_SKIP() << "this process already has an application without widgets";
  }
  testing::widgets_app();
  struct Fall {
    std::uint32_t typ;
    QMessageBox::StandardButton knopf;
    int antwort;
    QMessageBox::Icon bild;
    bool oben;
    int knoepfe;
  };
  const Fall faelle[] = {
      {MB_ICONERROR | MB_OK, QMessageBox::Ok, IDOK, QMessageBox::Critical, false, 1},
      {0x50030, QMessageBox::Ok, IDOK, QMessageBox::Warning, true, 1},
      {MB_ICONQUESTION | MB_YESNO, QMessageBox::No, IDNO, QMessageBox::Question, false, 2},
      {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL, QMessageBox::NoIcon, false, 2},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.typ);
    Gesehen gesehen;
    druecke_wenn_offen(f.knopf, gesehen);
    const auto antwort = show_message_box({"<b>Kein</b> Speicher & kein Ordner", "Quorvel startet nicht", f.typ});
    EXPECT_EQ(antwort, std::optional<int>(f.antwort));
    EXPECT_EQ(gesehen.titel, QStringLiteral("Quorvel startet nicht"));
    EXPECT_EQ(gesehen.text, QStringLiteral("<b>Kein</b> Speicher & kein Ordner"));
    EXPECT_EQ(gesehen.bild, f.bild);
    EXPECT_EQ(gesehen.oben, f.oben);
    EXPECT_EQ(gesehen.knoepfe.size(), f.knoepfe);
  }
}

// Told the platform, the answer does not depend on whether this process has
// made its application yet, so the table runs beside every other test.
TEST(QtMessageBoxTest, ADisplayIsPresentOnlyWhereTheBoxCanBeSeen) {
  testing::EnvRestore zurueck({"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
  struct Fall {
    const char* plattform;
    const char* display;
    const char* wayland;
    bool da;
  };
  const Fall faelle[] = {
      {"offscreen", ":5", nullptr, false}, {"minimal", ":5", nullptr, false}, {"xcb", ":5", nullptr, true},
      {"xcb", nullptr, "wayland-0", false}, {"", nullptr, "wayland-0", true}, {"", nullptr, nullptr, false},
      {"wayland", nullptr, "wayland-0", true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.plattform) + " " + (f.display ? f.display : "-"));
    for (const auto& [name, wert] : {std::pair{"DISPLAY", f.display}, {"WAYLAND_DISPLAY", f.wayland}}) {
      wert ? ::setenv(name, wert, 1) : ::unsetenv(name);
    }
    EXPECT_EQ(display_present(QString::fromLatin1(f.plattform)), f.da);
  }
  // Before an application exists, the platform is the one the variable names.
  if (!QCoreApplication::instance()) {
    ::setenv("DISPLAY", ":5", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_FALSE(display_present());
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    EXPECT_TRUE(display_present());
  }
}

}  // namespace
}  // namespace quorvel::platform::qt
