#include "app/nachbarn.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <thread>

#include "app_test_support.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::start::nachbarn {
namespace {

class NachbarnTest : public testing::StartTest {};

// From then on a worker's call to an interface object waits for the
// interface thread instead of running on the worker.
TEST_F(NachbarnTest, TheStartsThreadGuardBuildsTheBridge) {
  testing::widget_app();
  alle().dienste.fadenwache(work() / "quorvel.log");
  QObject ziel;
  bool sofort = true;
  bool gelaufen = false;
  std::thread([&] { sofort = fadenwache::im_gui_faden("Probe.setze", &ziel, [&] { gelaufen = true; }); }).join();
  EXPECT_FALSE(sofort);
  EXPECT_FALSE(gelaufen);
  QCoreApplication::processEvents();
  EXPECT_TRUE(gelaufen);
}

}  // namespace
}  // namespace quorvel::start::nachbarn
