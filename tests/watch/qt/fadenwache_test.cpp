#include "watch/qt/fadenwache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <pthread.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/logdatei.h"
#include "data_folders.h"
#include "widgets_app.h"

namespace quorvel::fadenwache {
namespace {

std::string lies(const std::filesystem::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A worker thread with a name of its own, as the program's threads have.
template <class F>
void im_arbeiter(F&& arbeit) {
  std::thread([&] {
    pthread_setname_np(pthread_self(), "arbeiter");
    arbeit();
  }).join();
}

class Fadenwache : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    logdatei::vergessen();
    log = work() / "quorvel.log";
  }
  std::filesystem::path log;
};

// Runs first: no bridge may stand yet in this process.
TEST_F(Fadenwache, WithoutABridgeAForeignCallIsLoggedAndRunsWhereItArrived) {
  quorvel::testing::widgets_app();
  bool eingerichtet = true;
  im_arbeiter([&] { eingerichtet = einrichten(log); });
  EXPECT_FALSE(eingerichtet);
  QObject ziel;
  bool hier = false;
  im_arbeiter([&] { hier = im_gui_faden("Probe.direkt", &ziel, [] { ADD_FAILURE() << "nothing to queue"; }); });
  EXPECT_TRUE(hier);
  EXPECT_NE(lies(log).find("[W-101] faden: Probe.direkt aus arbeiter"), std::string::npos);
}

TEST_F(Fadenwache, OnTheInterfaceThreadTheCallGoesThroughAndWritesNothing) {
  quorvel::testing::widgets_app();
  ASSERT_TRUE(einrichten(log));
  EXPECT_TRUE(einrichten(log));
  EXPECT_TRUE(im_gui_faden());
  QObject ziel;
  EXPECT_TRUE(im_gui_faden("Probe.setze", &ziel, [] { ADD_FAILURE() << "runs in place, not queued"; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(Fadenwache, AForeignCallIsLoggedAndRunsLaterOnTheInterfaceThread) {
  quorvel::testing::widgets_app();
  ASSERT_TRUE(einrichten(log));
  QObject ziel;
  std::string erhalten;
  std::thread::id wo;
  bool sofort = true;
  bool faden_fragt = true;
  im_arbeiter([&] {
    faden_fragt = im_gui_faden();
    std::string wert = "glass";
    sofort = im_gui_faden("Probe.setze", &ziel, [&erhalten, &wo, wert] {
      erhalten = wert;
      wo = std::this_thread::get_id();
    });
  });
  EXPECT_FALSE(faden_fragt);
  EXPECT_FALSE(sofort);
  EXPECT_EQ(erhalten, "");
  EXPECT_NE(lies(log).find("[W-101] faden: Probe.setze aus arbeiter"), std::string::npos);
  QCoreApplication::processEvents();
  EXPECT_EQ(erhalten, "glass");
  EXPECT_EQ(wo, std::this_thread::get_id());
}

TEST_F(Fadenwache, AQueuedCallForATargetThatIsGoneIsDropped) {
  quorvel::testing::widgets_app();
  ASSERT_TRUE(einrichten(log));
  auto ziel = std::make_unique<QObject>();
  bool gelaufen = false;
  im_arbeiter([&] { im_gui_faden("Probe.setze", ziel.get(), [&] { gelaufen = true; }); });
  ziel.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(gelaufen);
}

}  // namespace
}  // namespace quorvel::fadenwache
