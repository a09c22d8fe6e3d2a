#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QSemaphore>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "ui/widgets/worker_keepalive.h"
#include "ui/widgets/zentriere.h"
#include "widgets_app.h"

namespace quorvel::ui {
namespace {

class Arbeiter : public QThread {
  Q_OBJECT
 public:
  QSemaphore los;

 Q_SIGNALS:
  void done(int ergebnis);
  void fortschritt(int prozent);

 protected:
  void run() override { los.acquire(); }
};

bool gehalten(QThread* w) {
  auto l = worker_keepalive::live();
  return std::find(l.begin(), l.end(), w) != l.end();
}

TEST(WorkerKeepalive, NullAndEndedWorkersAreNotKept) {
  testing::widgets_app();
  worker_keepalive::release_on_close(nullptr);
  Arbeiter fertig;
  int gehoert = 0;
  QObject::connect(&fertig, &Arbeiter::done, [&](int) { ++gehoert; });
  worker_keepalive::release_on_close(&fertig);
  EXPECT_TRUE(worker_keepalive::live().empty());
  Q_EMIT fertig.done(1);
  EXPECT_EQ(gehoert, 1);
}

TEST(WorkerKeepalive, RunningWorkerIsCutFromTheDialogAndFreedAfterItsEnd) {
  testing::widgets_app();
  auto* w = new Arbeiter;
  QPointer<Arbeiter> beobachter(w);
  QObject dialog;
  int fertig = 0, fortschritt = 0;
  QObject::connect(w, &Arbeiter::done, &dialog, [&](int) { ++fertig; });
  QObject::connect(w, &Arbeiter::fortschritt, &dialog, [&](int) { ++fortschritt; });
  w->start();
  worker_keepalive::release_on_close(w, {"gibt_es_nicht", "done"});
  EXPECT_TRUE(gehalten(w));
  Q_EMIT w->done(7);
  Q_EMIT w->fortschritt(50);
  EXPECT_EQ(fertig, 0);
  EXPECT_EQ(fortschritt, 1);
  w->los.release();
  while (gehalten(w)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(beobachter.isNull());
}

TEST(Zentriere, HalfSumsAreCutTowardZero) {
  struct Fall {
    QRect area;
    int w, h;
    QPoint erwartet;
  };
  const Fall faelle[] = {
      {QRect(0, 0, 1920, 1040), 800, 600, QPoint(560, 220)},
      {QRect(0, 0, 1920, 1040), 801, 600, QPoint(559, 220)},
      {QRect(0, 0, 1920, 1040), 2001, 600, QPoint(-40, 220)},
      {QRect(100, 0, 1920, 1040), 2001, 600, QPoint(59, 220)},
      {QRect(0, 40, 1920, 1040), 800, 600, QPoint(560, 260)},
  };
  for (const Fall& f : faelle) EXPECT_EQ(zentriere::mitte(f.area, f.w, f.h), f.erwartet) << f.w;
  EXPECT_FALSE(zentriere::mitte(QRect(0, 0, 1920, 1040), 0, 600));
  EXPECT_FALSE(zentriere::mitte(QRect(0, 0, 1920, 1040), 800, -1));
}

TEST(Zentriere, PlacesWidgetsAndWindowsOnThePrimaryWorkArea) {
  testing::widgets_app();
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget fenster;
  fenster.resize(200, 100);
  zentriere::zentriere(&fenster);
  EXPECT_EQ(fenster.pos(), *zentriere::mitte(area, 200, 100));
  QWindow qml_artig;
  qml_artig.resize(300, 120);
  zentriere::zentriere(&qml_artig);
  EXPECT_EQ(qml_artig.position(), *zentriere::mitte(area, 300, 120));
  QWidget ohne_groesse;
  ohne_groesse.move(7, 9);
  ohne_groesse.resize(0, 0);
  zentriere::zentriere(&ohne_groesse);
  EXPECT_EQ(ohne_groesse.pos(), QPoint(7, 9));
  zentriere::zentriere(static_cast<QWidget*>(nullptr));
}

}  // namespace
}  // namespace quorvel::ui

#include "dialog_helfer_test.moc"
