#include "app/controller/beenden_uhr.h"

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "core/logdatei.h"

namespace quorvel::start {
namespace {

class BeendenUhrTest : public testing::StartTest {
 protected:
  void TearDown() override {
    logdatei::set_fault_injector(nullptr);
    StartTest::TearDown();
  }
  static std::string log() { return testing::datei_lesen(config::appdata_dir() / "quorvel.log"); }
  void schritt(controller::BeendenUhr& b, int ms, const char* name) {
    uhr->advance(std::chrono::milliseconds(ms));
    b.marke(name);
  }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
};

TEST_F(BeendenUhrTest, OnlyStepsOverTheLimitAreLoggedEachFromThePreviousMark) {
  controller::BeendenUhr b(uhr);
  schritt(b, 400, "schnell");
  schritt(b, 1260, "aufnahme");
  schritt(b, 1000, "genau_eins");
  schritt(b, 2049, "konto_upload");
  const std::string text = log();
  EXPECT_NE(text.find("beenden: Schritt aufnahme dauerte 1.3 s"), std::string::npos) << text;
  EXPECT_NE(text.find("beenden: Schritt konto_upload dauerte 2.0 s"), std::string::npos) << text;
  EXPECT_EQ(text.find("Schritt schnell"), std::string::npos) << "measured from the fast step's mark, not the start";
  EXPECT_EQ(text.find("Schritt genau_eins"), std::string::npos) << "exactly the limit is not slow";
}

TEST_F(BeendenUhrTest, AFailingLogDoesNotStopTheQuit) {
  logdatei::set_fault_injector([](logdatei::Schritt, const std::filesystem::path&) {
    return std::make_error_code(std::errc::permission_denied);
  });
  controller::BeendenUhr b(uhr);
  schritt(b, 3000, "woerter_waage");
  logdatei::set_fault_injector(nullptr);
  schritt(b, 1500, "danach");
  EXPECT_NE(log().find("Schritt danach dauerte 1.5 s"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::start
