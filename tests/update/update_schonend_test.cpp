#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data_folders.h"
#include "test_files.h"

#include "platform/presence.h"
#include "update/update_schonend.h"

namespace quorvel::update_schonend {
namespace {

double in_einer_stunde() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + 3600;
}

Stromlage akku(int prozent, bool sparen = false) { return {true, prozent, sparen, false}; }
const Stromlage NETZ{false, 100, false, false};

TEST(UpdateSchonend, TheFirstReasonAgainstFetching) {
  struct Fall {
    const char* modus;
    Stromlage strom;
    Vorbehalt vorbehalt;
    const char* grund;
  };
  const std::vector<Fall> faelle{
      {"auto", NETZ, {}, ""},
      {"auto", NETZ, {.pause_bis = in_einer_stunde()}, "pause"},
      {"manuell", NETZ, {.pause_bis = in_einer_stunde()}, "pause"},
      {"manuell", NETZ, {}, "laden-manuell"},
      {"netzstrom", akku(90), {}, "nur-netzstrom"},
      {"netzstrom", NETZ, {}, ""},
      {"irgendwas", akku(90, true), {}, "energiesparen"},
      {"auto", akku(29), {}, "akku-schwach"},
      {"auto", akku(30), {}, ""},
      {"auto", akku(49), {.akku_min_pct = 50}, "akku-schwach"},
      {"auto", akku(0), {.akku_min_pct = -5}, ""},
      {"auto", {true, std::nullopt, std::nullopt, std::nullopt}, {}, ""},
      {"auto", {false, 100, false, true}, {}, "getaktet"},
      {"manuell", akku(5, true), {.pause_bis = in_einer_stunde(), .kritisch = true}, ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.modus) + " -> " + f.grund);
    EXPECT_EQ(warum_nicht_laden(f.modus, f.strom, f.vorbehalt), f.grund);
  }
}

TEST(UpdateSchonend, TheFirstReasonAgainstApplying) {
  EXPECT_EQ(warum_nicht_einspielen(akku(14), {}), "akku-schwach");
  EXPECT_EQ(warum_nicht_einspielen(akku(15), {}), "");
  EXPECT_EQ(warum_nicht_einspielen(NETZ, {.pause_bis = in_einer_stunde()}), "pause");
  EXPECT_EQ(warum_nicht_einspielen(akku(3), {.pause_bis = in_einer_stunde(), .kritisch = true}), "");
}

TEST(UpdateSchonend, AnUnreadablePowerStateHoldsNothingBack) {
  platform::set_simulated_power_status(std::nullopt);
  const Stromlage s = stromlage();
  EXPECT_FALSE(s.auf_akku || s.prozent || s.sparmodus || s.getaktet);
  EXPECT_EQ(warum_nicht_laden("auto", s, {}), "");
  platform::set_simulated_power_status(platform::PowerStatus{true, 12, false});
  EXPECT_EQ(warum_nicht_einspielen(stromlage(), {}), "akku-schwach");
  platform::set_simulated_power_status(std::nullopt);
}

TEST(UpdateSchonendNetz, TheCostTypeWords) {
  const struct {
    std::optional<std::string> typ;
    std::optional<bool> getaktet;
  } faelle[] = {{"Fixed", true},     {" variable\r\n", true}, {"Unrestricted", false}, {"UNRESTRICTED", false},
                {"Unknown", std::nullopt}, {"", std::nullopt},  {std::nullopt, std::nullopt}, {"Fixed!", std::nullopt}};
  for (const auto& f : faelle) EXPECT_EQ(getaktet_aus_kosten(f.typ), f.getaktet) << f.typ.value_or("<none>");
}

TEST(UpdateSchonendNetz, AnAnswerIsKeptTenMinutesAlsoAFailedOne) {
  while (_netz_frage_laeuft_for_tests()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  _netz_merk_vergessen_for_tests();
  int gefragt = 0;
  std::optional<std::string> antwort = "Fixed";
  const Kostenquelle quelle = [&]() -> std::optional<std::string> {
    ++gefragt;
    if (!antwort) throw std::runtime_error("kaputt");
    return antwort;
  };
  EXPECT_EQ(netz_getaktet(1000, quelle), true);
  antwort = "Unrestricted";
  EXPECT_EQ(netz_getaktet(1599.9, quelle), true) << "from memory";
  EXPECT_EQ(gefragt, 1);
  EXPECT_EQ(netz_getaktet(1600, quelle), false) << "ten minutes on: asked again";
  EXPECT_EQ(netz_getaktet(1500, quelle), false) << "a stored time in the future is stale";
  EXPECT_EQ(gefragt, 3);
  antwort.reset();
  EXPECT_EQ(netz_getaktet(5000, quelle), std::nullopt) << "a failing source is undetermined";
  EXPECT_EQ(netz_getaktet(5599, quelle), std::nullopt);
  EXPECT_EQ(gefragt, 4) << "and not asked again within ten minutes";
  // Undetermined never brakes a download.
  Stromlage lage{false, 100, false, netz_getaktet(5599, quelle)};
  EXPECT_EQ(warum_nicht_laden("auto", lage, {}), "");
  _netz_merk_vergessen_for_tests();
}

// The system shell's answer, with a shell of the test's own first on the
// search path.
class NetzProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    alt_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ordner_ = testing::fresh_directory("netzkosten");
  }
  void TearDown() override {
    ::setenv("PATH", alt_.c_str(), 1);
    _netz_merk_vergessen_for_tests();
  }
  void shell(const std::string& rumpf) {
    const auto p = ordner_ / "powershell";
    testing::write_file(p, "#!/bin/sh\n" + rumpf + "\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    ::setenv("PATH", (ordner_.string() + ":" + alt_).c_str(), 1);
  }
  std::string alt_;
  std::filesystem::path ordner_;
};

TEST_F(NetzProbe, TheShellsWordOrNothing) {
  struct Fall {
    const char* was;
    std::string rumpf;
    std::optional<std::string> typ;
  };
  const std::vector<Fall> faelle = {
      {"a word", "printf '  Fixed\\r\\n'", "Fixed"},
      {"unrestricted", "echo Unrestricted", "Unrestricted"},
      {"no connection", "true", std::nullopt},
      {"a failure", "echo Fixed; exit 3", std::nullopt},
      {"hanging", "exec sleep 30", std::nullopt},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    shell(f.rumpf);
    EXPECT_EQ(_frage_netzkosten(std::chrono::milliseconds(300)), f.typ);
  }
  shell("printf '%s\\n' \"$@\" > \"" + (ordner_ / "argv").string() + "\"; echo Variable");
  EXPECT_EQ(getaktet_aus_kosten(_frage_netzkosten()), true);
  EXPECT_EQ(testing::read_file(ordner_ / "argv"),
            std::string("-NoProfile\n-NonInteractive\n-Command\n") + PS_KOSTEN + "\n");
  ::setenv("PATH", "", 1);
  EXPECT_EQ(_frage_netzkosten(), std::nullopt) << "no shell at all";
}

TEST_F(NetzProbe, TheFirstQuestionAnswersAtOnceAndTheProbeFillsTheMemory) {
  shell("echo Fixed");
  // A probe an earlier power reading started ends first.
  while (_netz_frage_laeuft_for_tests()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  _netz_merk_vergessen_for_tests();
  EXPECT_EQ(netz_getaktet(1000), std::nullopt) << "undetermined while the probe runs";
  while (_netz_frage_laeuft_for_tests()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(netz_getaktet(1001), true);
  EXPECT_EQ(warum_nicht_laden("auto", {false, 100, false, netz_getaktet(1002)}, {}), "getaktet");
  EXPECT_EQ(warum_nicht_einspielen({false, 100, false, netz_getaktet(1002)}, {}), "") << "applying stays allowed";
}

}  // namespace
}  // namespace quorvel::update_schonend
