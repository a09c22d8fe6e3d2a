#include "watch/qt/diagnose_versand.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <thread>

#include "widgets_app.h"

namespace quorvel::diagnose_versand {
namespace {

TEST(DiagnoseVersandZustand, OneSendAtATimeAndAPauseAfterASuccess) {
  double jetzt = 100;
  Zustand z([&] { return jetzt; });
  EXPECT_EQ(z.beginnen(), 1);
  EXPECT_EQ(z.beginnen(), 0) << "a send runs";
  EXPECT_FALSE(z.abschliessen(7, true, "")) << "another job";
  ASSERT_TRUE(z.abschliessen(1, true, ""));
  EXPECT_FALSE(z.abschliessen(1, false, "x")) << "a second end";
  EXPECT_EQ(z.stand(), (Stand{"gesendet", "", 30}));
  jetzt += 29.9;
  EXPECT_EQ(z.beginnen(), 0);
  EXPECT_TRUE(z.aktualisieren());
  EXPECT_EQ(z.stand().rest, 1);
  EXPECT_FALSE(z.aktualisieren()) << "the same whole second";
  jetzt += 0.1;
  EXPECT_TRUE(z.aktualisieren());
  EXPECT_EQ(z.stand(), (Stand{"", "", 0}));
  EXPECT_EQ(z.beginnen(), 2);
  ASSERT_TRUE(z.abschliessen(2, false, ""));
  EXPECT_EQ(z.stand(), (Stand{"fehler", "konto.err.offline", 0}));
  EXPECT_EQ(z.beginnen(), 3) << "a failure starts no pause";
  z.abschliessen(3, false, "konto.err.not_logged_in");
  EXPECT_EQ(z.stand().fehler, "konto.err.not_logged_in");
  EXPECT_EQ(z.beginnen(), 4);
  EXPECT_EQ(z.stand().fehler, "");

  Zustand kurz([&] { return jetzt; }, 2.5);
  kurz.abschliessen(kurz.beginnen(), true, "");
  EXPECT_EQ(kurz.stand().rest, 3);
}

TEST(DiagnoseVersand, AnEndFromAWorkerLandsOnTheObjectsThreadAndTheCountdownStopsAtZero) {
  testing::widgets_app();
  double jetzt = 0;
  DiagnoseVersand v(nullptr, [&] { return jetzt; });
  QSignalSpy geaendert(&v, &DiagnoseVersand::changed);
  const auto auftrag = v.beginnen();
  ASSERT_EQ(auftrag, 1);
  EXPECT_EQ(geaendert.count(), 1);
  std::thread([&] { v.abschliessen(auftrag, true); }).join();
  EXPECT_EQ(v.status(), "sendet") << "applied only by the event loop";
  QCoreApplication::processEvents();
  EXPECT_EQ(v.status(), "gesendet");
  EXPECT_EQ(v.rest(), 30);
  EXPECT_TRUE(v.zaehlt());
  EXPECT_EQ(geaendert.count(), 2);
  v.aktualisieren();
  EXPECT_EQ(geaendert.count(), 2) << "the same whole second";
  jetzt = 30;
  v.aktualisieren();
  EXPECT_EQ(v.status(), "");
  EXPECT_FALSE(v.zaehlt());
  EXPECT_EQ(geaendert.count(), 3);
}

}  // namespace
}  // namespace quorvel::diagnose_versand
