#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/papierkorb.h"
#include "scoped_env.h"
#include "update/deinstall/deinstall_wahl.h"

namespace quorvel::deinstall_wahl {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class DeinstallWahl : public datensicherung::testing::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // As on Windows, the data folders lie inside the user's profile.
    ::setenv("USERPROFILE", root().c_str(), 1);
    sim.ablage = work() / "Papierkorb";
    platform::papierkorb::simulieren(sim);
    schreiben(lokal() / "ki-keys" / "a.key", "schluessel");
    schreiben(lokal() / "ki-keys" / "b.tmp", "arbeit");
    schreiben(lokal() / "vorlagen" / "v" / "x.json", "{}");
    schreiben(lokal() / "current" / "Quorvel.exe", "MZ");
    schreiben(daten() / "config.json", "{}");
  }
  void TearDown() override {
    platform::papierkorb::simulieren(std::nullopt);
    Fixture::TearDown();
  }
  quorvel::testing::EnvRestore profil_{{"USERPROFILE"}};
  platform::papierkorb::Simulation sim;
  std::vector<std::string> zeilen;
  Protokoll protokoll = [this](const std::string& z) { zeilen.push_back(z); };
};

TEST_F(DeinstallWahl, TheChoiceComesFromTheSettingsThenTheQuestionElseTheDataStay) {
  struct Fall {
    std::string config;
    bool interaktiv;
    std::function<std::string()> antwort;
    std::string wahl;
    std::string quelle;
  };
  const std::vector<Fall> faelle = {
      {R"({"deinstall_daten": " LOESCHEN "})", true, [] { return "behalten"; }, "loeschen", "gespeichert"},
      {R"({"deinstall_daten": "vielleicht"})", true, [] { return " Loeschen "; }, "loeschen", "gefragt"},
      {R"({})", true, [] { return "ja"; }, "behalten", "standard"},
      {R"({})", true, [] { return ""; }, "behalten", "standard"},
      {R"({})", true, []() -> std::string { throw std::runtime_error("kein Fenster"); }, "behalten", "standard"},
      {R"({})", false, [] { return "loeschen"; }, "behalten", "standard"},
      {"kaputt", true, {}, "behalten", "standard"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.config);
    schreiben(daten() / "config.json", f.config);
    fs::remove_all(daten() / RETTUNG_ORDNER);
    // Each case starts with its data in place.
    if (!fs::exists(daten())) schreiben(daten() / "config.json", f.config);
    const Json b = beim_deinstallieren(lokal(), daten(), f.antwort, protokoll, f.interaktiv);
    EXPECT_EQ(b["wahl"], f.wahl);
    EXPECT_EQ(b["quelle"], f.quelle);
    EXPECT_EQ(fs::exists(daten()), f.wahl == "behalten");
    if (f.wahl == "loeschen") {
      EXPECT_EQ(b["geloescht"], (Json{{"ok", true}, {"grund", ""}}));
      EXPECT_EQ(b["gerettet"], Json::array());
      EXPECT_TRUE(fs::exists(work() / "Papierkorb" / "Quorvel" / RETTUNG_ORDNER / "ki-keys" / "a.key"));
      fs::remove_all(work() / "Papierkorb");
      fs::create_directories(daten());
    } else {
      EXPECT_EQ(b["gerettet"], Json::array({"ki-keys/a.key", "vorlagen/v/x.json"}));
      EXPECT_EQ(lesen_datei(daten() / RETTUNG_ORDNER / "ki-keys" / "a.key"), "schluessel");
      EXPECT_EQ(zeilen.back(), "Deinstallation: Wahl behalten (standard), gerettet: 2");
    }
  }
  EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(),
                       "Frage nicht moeglich (std::runtime_error: kein Fenster), es bleibt beim Behalten"),
            1);
}

TEST_F(DeinstallWahl, OnlyTheUsersOwnNamedFoldersGoAndOnlyIntoTheBin) {
  const std::string profil = std::getenv("USERPROFILE");
  const std::vector<std::pair<fs::path, std::string>> faelle = {
      {daten(), ""},
      {"relativ/Quorvel", "gestalt: nicht-absolut"},
      {"/", "Laufwerks- oder Freigabewurzel"},
      {daten().parent_path() / "Quorvel2", "der Ordner heisst nicht Quorvel"},
      {daten().parent_path() / "quorvel", "der Ordner heisst nicht Quorvel"},
      {"/opt/Quorvel", "liegt nicht im Profil dieses Windows-Benutzers"},
      {fs::path(profil), "der Ordner heisst nicht Quorvel"},
      {fs::path(profil) / "Quorvel", ""},
  };
  for (const auto& [ordner, grund] : faelle) {
    EXPECT_EQ(datenordner_sicher(ordner), grund) << ordner;
  }
  {
    quorvel::testing::EnvRestore env({"USERPROFILE"});
    ::setenv("USERPROFILE", (fs::path(profil) / "Quorvel").c_str(), 1);
    EXPECT_EQ(datenordner_sicher(fs::path(profil) / "Quorvel"), "liegt nicht im Profil dieses Windows-Benutzers");
  }
  // The protection key that opens backups is never among the folders.
  EXPECT_NE(datenordner_sicher(platform::dpapi::key_file_path().parent_path()), "");

  // The account folder goes beside the data folder; a refusing bin keeps both.
  schreiben(localappdata() / "Quorvel-Konto" / "account.bin", "x");
  sim.code = 5;
  platform::papierkorb::simulieren(sim);
  const Json b = beim_deinstallieren(lokal(), daten(), [] { return "loeschen"; }, protokoll);
  EXPECT_EQ(b["geloescht"], (Json{{"ok", false}, {"grund", "Papierkorb nicht erreichbar"}}));
  EXPECT_EQ(b["konto"], (Json{{"ok", false}, {"grund", "Papierkorb nicht erreichbar"}}));
  EXPECT_EQ(b["gerettet"].size(), 2u);
  EXPECT_TRUE(fs::exists(daten() / "config.json"));
  EXPECT_TRUE(fs::exists(localappdata() / "Quorvel-Konto" / "account.bin"));
  EXPECT_TRUE(zeilen.back().starts_with("Deinstallation: Wahl loeschen (gefragt), [")) << zeilen.back();
}

TEST_F(DeinstallWahl, RescuedValuesComeBackAfterAReinstallWhereMissing) {
  EXPECT_EQ(nutzerwerte_retten(lokal(), daten()), (std::vector<std::string>{"ki-keys/a.key", "vorlagen/v/x.json"}));
  // A second rescue neither overwrites nor lists again.
  schreiben(lokal() / "ki-keys" / "a.key", "neuer");
  EXPECT_TRUE(nutzerwerte_retten(lokal(), daten()).empty());
  EXPECT_EQ(lesen_datei(daten() / RETTUNG_ORDNER / "ki-keys" / "a.key"), "schluessel");

  // The installer removes the install folder; a new one has only its own file.
  fs::remove_all(lokal());
  schreiben(lokal() / "vorlagen" / "v" / "x.json", "neu installiert");
  EXPECT_EQ(nach_neuinstallation_zurueck(lokal(), daten()), (std::vector<std::string>{"ki-keys/a.key"}));
  EXPECT_EQ(lesen_datei(lokal() / "ki-keys" / "a.key"), "schluessel");
  EXPECT_EQ(lesen_datei(lokal() / "vorlagen" / "v" / "x.json"), "neu installiert");
  EXPECT_FALSE(fs::exists(daten() / RETTUNG_ORDNER / "vorlagen" / "v" / "x.json"));
  EXPECT_TRUE(nach_neuinstallation_zurueck(lokal(), daten()).empty());
  EXPECT_TRUE(nach_neuinstallation_zurueck(lokal(), work() / "ohne").empty());
}

}  // namespace
}  // namespace quorvel::deinstall_wahl
