#include "app/start/einstieg.h"

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "core/hauptmodul.h"
#include "dictation/triggers/hotkeys/protokoll.h"

namespace quorvel::start {
namespace {

class EinstiegTest : public testing::StartTest {
 protected:
  int starten(std::vector<std::string> argumente) {
    argumente.insert(argumente.begin(), "Quorvel-Daza");
    std::vector<char*> zeiger;
    for (auto& a : argumente) zeiger.push_back(a.data());
    zeiger.push_back(nullptr);
    int argc = static_cast<int>(argumente.size());
    return einstieg(argc, zeiger.data());
  }
};

TEST_F(EinstiegTest, OnlyTheFirstArgumentExactlyAsWrittenChoosesARole) {
  EXPECT_EQ(zweig({"--launcher"}), "--launcher");
  EXPECT_EQ(zweig({"--launcher-paket", "p-123abc"}), "--launcher-paket");
  EXPECT_EQ(zweig({"datei.wav", "--launcher"}), std::nullopt);
  EXPECT_EQ(zweig({"--LAUNCHER"}), std::nullopt);
  EXPECT_EQ(zweig({"--launcherx"}), std::nullopt);
  EXPECT_EQ(zweig({}), std::nullopt);
}

TEST_F(EinstiegTest, ARoleGetsItsArgumentsAndGivesTheStatus) {
  std::vector<std::string> gesehen;
  auto& rollen = verdrahtung::nachbarn::alle().rollen.rollen;
  rollen["--ton-waechter"] = [&](const std::vector<std::string>& a) {
    gesehen = a;
    return 2;
  };
  rollen["--extern"] = [&](const std::vector<std::string>& a) {
    gesehen = a;
    return 0;
  };
  EXPECT_EQ(starten({"--ton-waechter", "starter"}), 2);
  EXPECT_EQ(gesehen, (std::vector<std::string>{"--ton-waechter", "starter"}));
  EXPECT_EQ(starten({"--extern", "toggle"}), 0);
  EXPECT_EQ(gesehen, (std::vector<std::string>{"toggle"}));
  EXPECT_EQ(starten({"--launcher"}), 1);  // not part of this build
  EXPECT_NE(hauptmodul::hauptmodul<Startmodul>(), nullptr);
  rollen["--sitzung-kind"] = [](const std::vector<std::string>&) -> int { throw std::runtime_error("kaputt"); };
  EXPECT_EQ(starten({"--sitzung-kind"}), 1);
}

TEST_F(EinstiegTest, InstallerHooksRunTheirWorkAndAlwaysEndWithZero) {
  std::vector<std::string> schritte;
  auto& r = verdrahtung::nachbarn::alle().rollen;
  r.deinstallation_aufraeumen = [&] { schritte.push_back("aufraeumen"); };
  r.kasten_still = [&] { schritte.push_back("still"); };
  r.rechtsklick_nach_installation = [&](const std::string& s) { schritte.push_back("rechtsklick " + s); };
  r.framework_haken = [&](const std::string& s) {
    schritte.push_back("framework " + s);
    if (s == "--installer-uninstall") throw std::runtime_error("kaputt");
  };
  EXPECT_EQ(starten({"--installer-uninstall"}), 0);
  EXPECT_EQ(starten({"--installer-updated"}), 0);
  EXPECT_EQ(starten({"--installer-unbekannt"}), 0);
  EXPECT_EQ(schritte, (std::vector<std::string>{"aufraeumen", "framework --installer-uninstall", "still",
                                                "rechtsklick --installer-updated", "framework --installer-updated",
                                                "framework --installer-unbekannt"}));
}

TEST_F(EinstiegTest, ARefusedSelfTestRunsNothing) {
  bool gelaufen = false;
  verdrahtung::nachbarn::alle().rollen.rollen["--ton-waechter"] = [&](const std::vector<std::string>&) {
    gelaufen = true;
    return 0;
  };
  EXPECT_EQ(starten({"--ton-waechter", "--legal-product-probe=/tmp/x"}), 2);
  EXPECT_FALSE(gelaufen);
}

TEST_F(EinstiegTest, TheStartLogKeepsTheKindOfAHookErrorAsTheHookGaveIt) {
  verdrahtung::nachbarn::alle().dienste.hotkeys_protokoll(hook_fehler_schreiben);
  hotkeys::_melde("hotkey_druck", std::make_exception_ptr(std::invalid_argument("geheim")));
  hotkeys::setze_protokoll({});
  std::string log = testing::datei_lesen(config::appdata_dir() / "quorvel.log");
  EXPECT_EQ(testing::vorkommen(log, "] hotkey_druck: std::invalid_argument\n"), 1u) << log;
  EXPECT_EQ(log.find("runtime_error"), std::string::npos) << log;
  EXPECT_EQ(log.find("geheim"), std::string::npos) << log;
}

}  // namespace
}  // namespace quorvel::start
