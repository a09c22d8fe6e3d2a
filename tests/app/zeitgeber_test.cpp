#include "app/verdrahtung/zeitgeber.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <chrono>

#include "app_test_support.h"

namespace quorvel::start {
namespace {

// Turns the event loop until `fertig` holds (bounded generously; no timing
// is asserted).
template <typename F>
bool warte_bis(F fertig) {
  auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fertig() && std::chrono::steady_clock::now() < bis) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return fertig();
}

TEST(QtZeitgeber, CallsAndTimersRunOnTheLoopAndNeverAfterTheyAreGone) {
  testing::widget_app();
  auto kontext = std::make_unique<QObject>();
  auto zg = verdrahtung::qt_zeitgeber(*kontext);
  std::vector<std::string> spur;
  auto weg = zg->takt(0, false, [&] { spur.push_back("weg"); });
  weg->start();
  weg.reset();
  auto einmal = zg->takt(0, false, [&] { spur.push_back("einmal"); });
  einmal->start();
  zg->spaeter(0, [&] { spur.push_back("spaeter"); });
  ASSERT_TRUE(warte_bis([&] { return spur.size() >= 2; }));
  EXPECT_FALSE(einmal->aktiv());
  zg->spaeter(0, [&] { spur.push_back("zu spaet"); });
  auto wiederholt = zg->takt(0, true, [&] { spur.push_back("takt"); });
  wiederholt->start();
  kontext.reset();  // takes its timers and pending calls with it
  EXPECT_FALSE(wiederholt->aktiv());
  wiederholt->start();
  QCoreApplication::processEvents();
  std::sort(spur.begin(), spur.end());
  EXPECT_EQ(spur, (std::vector<std::string>{"einmal", "spaeter"}));
}

}  // namespace
}  // namespace quorvel::start
