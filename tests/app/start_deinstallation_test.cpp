#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "app/start/installer_haken.h"
#include "app_test_support.h"
#include "scoped_env.h"

namespace quorvel::start::installer {
namespace {

namespace fs = std::filesystem;
using ::quorvel::testing::ScopedEnv;

class Deinstallation : public ::quorvel::testing::StartTest {
 protected:
  // A profile folder; with `programm` it holds the framework's `current`
  // folder of the program, with `nur_produkt` only the product folder.
  fs::path profil(const std::string& name, bool programm, bool nur_produkt = false) {
    const fs::path p = work() / "Users" / name;
    fs::create_directories(p);
    if (programm || nur_produkt) fs::create_directories(p / "AppData" / "Local" / "Quorvel");
    if (programm) fs::create_directories(p / "AppData" / "Local" / "Quorvel" / "current");
    return p;
  }
};

TEST_F(Deinstallation, OnlyAnotherUsersRealInstallationCounts) {
  {
    ScopedEnv ohne("USERPROFILE", std::nullopt);
    profil("Anna", true);
    EXPECT_EQ(fremde_installation(), "") << "without an own profile nothing can be told";
  }
  profil("Ich", true);
  profil("Bert", false, true);
  const std::string eigenes = (work() / "Users" / "ICH").string();
  ScopedEnv ich("USERPROFILE", eigenes);
  EXPECT_EQ(fremde_installation(), "Anna");
  fs::remove_all(work() / "Users" / "Anna");
  EXPECT_EQ(fremde_installation(), "") << "the own profile is never reported, whatever its case, and a product "
                                          "folder without `current` is no installation";
}

TEST_F(Deinstallation, TheSharedFolderStaysForAnyoneElseAndForATrialOnTheRealOne) {
  profil("Ich", true);
  profil("Anna", true);
  ScopedEnv ich("USERPROFILE", (work() / "Users" / "Ich").string());
  const auto keine = [](const std::string&) { return std::string(); };
  const auto zweite = [](const std::string& eigene) { return eigene == "C:/Q" ? std::string("D:/Zweit") : ""; };
  const auto ja = [] { return true; };
  const auto nein = [] { return false; };
  struct Fall {
    const char* name;
    std::optional<std::string> probe;
    std::function<bool()> testwurzel;
    std::string eigene;
    std::function<std::string(const std::string&)> andere;
    bool anna;
    std::string antwort;
  };
  const std::vector<Fall> faelle{
      {"another user", std::nullopt, nein, "C:/Q", zweite, true, "Anna"},
      {"another installation of mine", std::nullopt, nein, "C:/Q", zweite, false, "D:/Zweit"},
      {"nobody", std::nullopt, nein, "", zweite, false, ""},
      {"trial in its test root ignores profiles", "1", ja, "", keine, true, ""},
      {"trial on the real folder", "1", nein, "", keine, false, "Probe"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    if (!f.anna) fs::remove_all(work() / "Users" / "Anna");
    if (f.anna) profil("Anna", true);
    ScopedEnv probe("QUORVEL_SETUP_TEST", f.probe);
    ScopedEnv stand("QUORVEL_PROBIERSTAND", std::nullopt);
    EXPECT_EQ(gemeinsam_fremd(f.eigene, f.testwurzel, f.andere), f.antwort);
  }
  EXPECT_THROW(gemeinsam_fremd("C:/Q", nein, [](const std::string&) -> std::string { throw std::runtime_error("x"); }),
               std::runtime_error)
      << "the caller logs that the situation could not be checked";
}

class Fenster final : public Deinstallanzeige {
 public:
  Fenster(std::vector<std::string>& spur, bool aktiv, std::string kaputt)
      : spur_(spur), aktiv_(aktiv), kaputt_(std::move(kaputt)) {}
  bool aktiv() const override { return aktiv_; }
  void worte(bool daten_behalten) override { schritt(daten_behalten ? "worte behalten" : "worte loeschen"); }
  void marke(double prozent, const std::string& schritt_name) override {
    schritt("marke " + std::to_string(static_cast<int>(prozent)) + " " + schritt_name);
  }
  void pruefen(const std::vector<std::string>&) override {}
  void uebrig(const std::vector<std::string>&) override {}
  void ende(bool) override {}

 private:
  void schritt(const std::string& was) {
    spur_.push_back(was);
    if (was.starts_with(kaputt_) && !kaputt_.empty()) throw std::runtime_error("kaputt");
  }
  std::vector<std::string>& spur_;
  bool aktiv_;
  std::string kaputt_;
};

TEST_F(Deinstallation, TheWindowGetsItsWordsFirstOrTheCleanUpRunsWithoutIt) {
  struct Fall {
    const char* name;
    bool da, aktiv;
    std::string kaputt;
    bool verbunden;
    std::vector<std::string> spur;
  };
  const std::vector<Fall> faelle{
      {"no window", false, false, "", false, {}},
      {"no valid progress file", true, false, "", false, {}},
      {"words fail", true, true, "worte", false, {"worte behalten"}},
      {"first mark fails", true, true, "marke", false, {"worte behalten", "marke 1 prepare"}},
      {"connected", true, true, "", true, {"worte behalten", "marke 1 prepare"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    std::vector<std::string> spur;
    auto anzeige = anzeige_oeffnen(true, [&]() -> std::unique_ptr<Deinstallanzeige> {
      if (!f.da) return nullptr;
      return std::make_unique<Fenster>(spur, f.aktiv, f.kaputt);
    });
    EXPECT_EQ(anzeige != nullptr, f.verbunden);
    EXPECT_EQ(spur, f.spur);
  }
}

}  // namespace
}  // namespace quorvel::start::installer
