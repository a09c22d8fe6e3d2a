#include "update/sperrfenster.h"

#include <gtest/gtest.h>

#include <fstream>

#include "account/signatur_ring.h"
#include "config_folder.h"
#include "core/config.h"
#include "core/paths.h"
#include "fake_server/konto_server.h"
#include "update/aktualisierer.h"
#include "update/killswitch.h"

namespace quorvel::sperrfenster {
namespace {

TEST(SperrFehlerart, PermissionBeforeNetworkBeforeFeed) {
  const std::pair<const char*, const char*> faelle[] = {
      {"", FEHLER_ABBRUCH},
      {"PermissionError: [Errno 13] Permission denied", FEHLER_KEIN_SCHREIBRECHT},
      {"access denied while getaddrinfo ran", FEHLER_KEIN_SCHREIBRECHT},
      {"getaddrinfo failed: HTTPError", FEHLER_KEIN_NETZ},
      {"URLError: <urlopen error timed out>", FEHLER_KEIN_NETZ},
      {"The read operation timed out", FEHLER_FEED},
      {"host unreachable", FEHLER_KEIN_NETZ},
      {"HTTP Error 404: Not Found", FEHLER_FEED},
      {"status=404", FEHLER_ABBRUCH},
      {"code 9911001x", FEHLER_KEIN_NETZ},
      {"Couldn't resolve host name", FEHLER_ABBRUCH},
      {"SSL certificate problem", FEHLER_FEED},
      {"KEINE INTERNETVERBINDUNG", FEHLER_KEIN_NETZ},
  };
  for (const auto& [text, art] : faelle) EXPECT_EQ(fehlerart(text), art) << text;
}

class SperrOrte : public testing::ConfigFolderTest {
 protected:
  void TearDown() override {
    paths::set_frozen_for_tests(std::nullopt);
    update::setze_programmordner(std::nullopt);
    ConfigFolderTest::TearDown();
  }
};

TEST_F(SperrOrte, TheWriteProbeAnswersOnlyWhatItKnows) {
  EXPECT_FALSE(schreibrecht_fehlt(""));
  EXPECT_FALSE(schreibrecht_fehlt((work() / "gibt-es-nicht").string()));
  std::filesystem::create_directories(work() / "frei");
  EXPECT_FALSE(schreibrecht_fehlt((work() / "frei").string()));
  EXPECT_FALSE(std::filesystem::exists(work() / "frei" / PROBE_DATEI)) << "the probe is removed";
  std::ofstream(work() / "datei") << "x";
  EXPECT_TRUE(schreibrecht_fehlt((work() / "datei").string()));
  // A folder where the probe cannot be created (a folder stands in its
  // place: this fails for every user, root included).
  std::filesystem::create_directories(work() / "zu" / PROBE_DATEI);
  EXPECT_TRUE(schreibrecht_fehlt((work() / "zu").string()));
}

TEST_F(SperrOrte, TheInstallationProbeRunsOnlyInThePackagedProgram) {
  const auto current = work() / "Quorvel" / "Current";
  std::filesystem::create_directories(current);
  update::setze_programmordner(current);
  EXPECT_EQ(update::installations_wurzel(), (work() / "Quorvel").string()) << "the parent of a current folder";
  std::filesystem::create_directories(work() / "Quorvel" / PROBE_DATEI);
  paths::set_frozen_for_tests(false);
  EXPECT_FALSE(installations_schreibrecht_fehlt()) << "a development run never probes";
  paths::set_frozen_for_tests(true);
  EXPECT_TRUE(installations_schreibrecht_fehlt());
  std::filesystem::remove(work() / "Quorvel" / PROBE_DATEI);
  EXPECT_FALSE(installations_schreibrecht_fehlt());
  EXPECT_EQ(update::installations_wurzel_von(work() / "Quorvel" / "app"), (work() / "Quorvel" / "app").string());
  EXPECT_EQ(update::installations_wurzel_von(""), "");
  update::setze_programmordner(work() / "leer");
  paths::set_frozen_for_tests(true);
  EXPECT_FALSE(installations_schreibrecht_fehlt()) << "a root that does not exist";
}

TEST_F(SperrOrte, ATargetIsBlockedWhenEitherSourceNamesIt) {
  testing::TestRing ring;
  signatur_ring::speicher_leeren();
  signatur_ring::setze_schluessel({ring.public_b64()});
  config::Config cfg;
  EXPECT_FALSE(ziel_ist_gesperrt("1.0.70", &cfg)) << "no sources at all";
  killswitch::_set_watermark(cfg, 1, {"1.0.70"});
  const std::string token = ring.token_roh(R"({"purpose":"killswitch","shattered":["1.0.71"]})");
  std::ofstream(killswitch::_cache_pfad())
      << nlohmann::json{{"payload", token.substr(0, token.find('.'))}, {"sig", token.substr(token.find('.') + 1)}}.dump();
  const std::pair<const char*, bool> faelle[] = {
      {"", false}, {"   ", false}, {"1.0.70", true}, {" 1.0.70\n", true}, {"1.0.71", true}, {"1.0.072", false},
      {"1.0.7", false},
  };
  for (const auto& [ziel, gesperrt] : faelle) EXPECT_EQ(ziel_ist_gesperrt(ziel, &cfg), gesperrt) << ziel;
  // Without settings the protected file still counts.
  EXPECT_TRUE(ziel_ist_gesperrt("1.0.70", nullptr));
  std::filesystem::remove(killswitch::_cache_pfad());
  EXPECT_FALSE(ziel_ist_gesperrt("1.0.71", &cfg));
  signatur_ring::setze_schluessel({});
  signatur_ring::speicher_leeren();
}

}  // namespace
}  // namespace quorvel::sperrfenster
