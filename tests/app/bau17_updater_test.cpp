#include <thread>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "controller_fixture.h"
#include "watch/qt/fadenwache.h"
#include "faden_nachsicht.h"

// The update display checks through the controller's own updater, which the
// bridge receives at construction.
namespace quorvel::start::testing_ctl {
namespace {

class UpdaterAnBruecke : public ControllerFixture {};

TEST_F(UpdaterAnBruecke, TheBridgeHoldsTheUpdaterOfTheConstruction) {
  auto updater = std::make_shared<update::Aktualisierer>();
  b.updater = [updater](config::Config&) { return updater; };
  auto c = bauen();
  EXPECT_EQ(c->window()->backend()->updater(), updater);
}

TEST_F(UpdaterAnBruecke, WithoutAnUpdaterTheBridgeHoldsNone) {
  b.updater = nullptr;
  auto c = bauen();
  EXPECT_EQ(c->window()->backend()->updater(), nullptr);
}

// A worker's hand-over waits for the interface thread.
TEST_F(UpdaterAnBruecke, AHandOverFromAWorkerTakesEffectOnTheInterfaceThread) {
  // The guard needs the application, which a test run alone has not made yet.
  ::quorvel::testing::widget_app();
  ::quorvel::testing::FadenNachsicht nachsicht;  // the carrying itself is under test
  ASSERT_TRUE(fadenwache::einrichten());
  b.updater = nullptr;
  auto c = bauen();
  fenster::Hauptbruecke& bruecke = *c->window()->backend();
  auto updater = std::make_shared<update::Aktualisierer>();
  std::thread([&] { bruecke.set_updater(updater); }).join();
  EXPECT_EQ(bruecke.updater(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(bruecke.updater(), updater);
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
