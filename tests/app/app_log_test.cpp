#include "app/verdrahtung/app_log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "app_test_support.h"
#include "core/call_stack.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"

namespace quorvel::start {
namespace {

class AppLogTest : public testing::StartTest {
 protected:
  void TearDown() override {
    logdatei::set_fault_injector(nullptr);
    log_schwaerzen::vergessen();
    StartTest::TearDown();
  }
  static std::string log() { return testing::datei_lesen(config::appdata_dir() / "quorvel.log"); }
};

// One place that catches, so both failures have the same catching frames.
std::string fange(std::string_view kontext, const std::string& nachricht) {
  try {
    throw std::invalid_argument(nachricht);
  } catch (...) {
    return verdrahtung::log_internal(kontext, std::current_exception());
  }
}

// Reference values from an independent BLAKE2s with a 3-byte digest (a cut
// 32-byte digest gives e4455c and 9b077d).
TEST(FehlerKennung, IsTheShortDigestOfContextTypeAndLocations) {
  struct Fall {
    std::string kontext, art;
    std::vector<std::string> orte;
    std::string kennung;
  };
  for (const Fall& f : {Fall{"discord_hinweis", "std::runtime_error", {}, "4088d0"},
                        Fall{"ctx", "std::logic_error", {"a.cpp:3:f()", "b.cpp:9:g(int)"}, "f2ef04"}}) {
    EXPECT_EQ(verdrahtung::fehler_kennung(f.kontext, f.art, f.orte), f.kennung) << f.kontext;
  }
}

TEST_F(AppLogTest, TheRecordHoldsTypeAndLocationsButNeverTheMessage) {
  std::string kennung = fange("discord_hinweis", "geheimer Diktattext");
  ASSERT_EQ(kennung.size(), 6u);
  std::string text = log();
  EXPECT_EQ(text.find("geheimer"), std::string::npos) << text;
  ASSERT_EQ(text.rfind("[" + kennung + "] discord_hinweis: std::invalid_argument\n", 0), 0u) << text;
  // The catching frame comes first, then the empty line closes the record.
  ASSERT_NE(text.find("\n  app_log_test.cpp:"), std::string::npos) << text;
  EXPECT_EQ(text.find("\n  "), text.find("\n  app_log_test.cpp:")) << text;
  EXPECT_TRUE(text.ends_with("\n\n")) << text;
  EXPECT_EQ(testing::vorkommen(text, "\n\n"), 1u) << text;
}

// The place comes from the compiler: an ordinary failure leaves the debug
// information unread (its pages and tables would stay for the whole run).
TEST_F(AppLogTest, AnOrdinaryFailureIsRecordedWithoutReadingTheDebugInformation) {
  ASSERT_FALSE(call_stack::symbolised()) << "something before this test read the debug information";
  const std::string kennung = fange("model_download", "x");
  EXPECT_FALSE(call_stack::symbolised());
  const std::string text = log();
  EXPECT_NE(text.find("[" + kennung + "] model_download: std::invalid_argument\n  app_log_test.cpp:"),
            std::string::npos) << text;
  EXPECT_NE(text.find("fange("), std::string::npos) << text;
}

// The location is the catching place, so a repeated failure is one caught at
// the same place: here, the same call in a loop.
TEST_F(AppLogTest, TheIdentifierDependsOnPlaceTypeAndContextNotOnTheMessage) {
  std::vector<std::string> kennungen;
  for (const char* kontext : {"discord_hinweis", "discord_hinweis", "discord_aufnahme_start"}) {
    kennungen.push_back(fange(kontext, "Nachricht " + std::to_string(kennungen.size())));
  }
  EXPECT_EQ(kennungen[0], kennungen[1]);
  EXPECT_NE(kennungen[0], kennungen[2]);
  std::string andere_art;
  try {
    throw std::system_error(std::make_error_code(std::errc::io_error));
  } catch (...) {
    andere_art = verdrahtung::log_internal("discord_hinweis", std::current_exception());
  }
  EXPECT_NE(andere_art, kennungen[0]);
}

TEST_F(AppLogTest, APlainLineIsRedacted) {
  log_schwaerzen::merken("mein geheimes Diktat");
  verdrahtung::log_zeile("discord", "vorher mein geheimes Diktat nachher");
  std::string text = log();
  EXPECT_EQ(text.find("geheimes"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("[----] discord: vorher ", 0), 0u) << text;
}

TEST_F(AppLogTest, AnUnwritableLogStillGivesTheIdentifier) {
  std::vector<std::string> kennungen;
  for (int runde = 0; runde < 2; ++runde) {
    if (runde == 1) {
      std::filesystem::remove(config::appdata_dir() / "quorvel.log");
      logdatei::set_fault_injector([](logdatei::Schritt, const std::filesystem::path&) {
        return std::make_error_code(std::errc::permission_denied);
      });
      verdrahtung::log_zeile("discord", "text");
    }
    kennungen.push_back(fange("discord_hinweis", "x"));
  }
  EXPECT_EQ(kennungen[1], kennungen[0]);
  EXPECT_FALSE(std::filesystem::exists(config::appdata_dir() / "quorvel.log"));
}

}  // namespace
}  // namespace quorvel::start
