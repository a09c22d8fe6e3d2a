#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "deinstall_umg.h"
#include "platform/clock.h"
#include "update/deinstall/waechter.h"

namespace quorvel::deinstall {
namespace {

using testing::DeinstallUmg;
namespace fs = std::filesystem;

constexpr auto W = Regeln::Windows;

// Windows' defaults, TEMP inside LOCALAPPDATA.
std::map<std::string, std::string> windows_umg() {
  return {{"LOCALAPPDATA", "C:\\Users\\x\\AppData\\Local"},
          {"APPDATA", "C:\\Users\\x\\AppData\\Roaming"},
          {"TEMP", "C:\\Users\\x\\AppData\\Local\\Temp"},
          {"PROGRAMDATA", "C:\\ProgramData"},
          {"USERPROFILE", "C:\\Users\\x"},
          {"SystemRoot", "C:\\Windows"}};
}

TEST(DeinstallWaechter, WindowsPathsAreJudgedByTheirTextAlone) {
  const Umg umg = windows_umg();
  const std::string basis_fehlt = "keine brauchbare Basis (LOCALAPPDATA, APPDATA, TEMP)";
  const std::string liegt_nicht = "liegt nicht in einem Quorvel-Ordner unter LOCALAPPDATA, APPDATA oder TEMP";
  struct Fall {
    std::string pfad;
    std::string grund;
  };
  const std::vector<Fall> faelle = {
      {"", "leerer Pfad"},
      {"   ", "leerer Pfad"},
      {"Quorvel", "nicht absolut oder ein Netzpfad"},
      {"C:Quorvel", "nicht absolut oder ein Netzpfad"},
      {"\\Quorvel", "nicht absolut oder ein Netzpfad"},
      {"\\\\server\\share\\Quorvel", "nicht absolut oder ein Netzpfad"},
      {"//server/share/Quorvel", "nicht absolut oder ein Netzpfad"},
      {"\\\\?\\C:\\Users\\x\\AppData\\Local\\Quorvel", "nicht absolut oder ein Netzpfad"},
      {"C:\\", "Laufwerkswurzel"},
      {"D:\\", "Laufwerkswurzel"},
      {"C:\\Users\\x\\AppData\\..\\..\\..\\..", "Laufwerkswurzel"},
      {"C:\\Users\\x", "das Benutzerprofil oder ein Ordner darüber"},
      {"C:\\Users", "das Benutzerprofil oder ein Ordner darüber"},
      {"C:\\Users\\x\\AppData\\Local\\Temp", "das ist die Basis selbst"},
      {"C:\\Users\\x\\AppData\\Local\\Temp\\", "das ist die Basis selbst"},
      {"C:\\Users\\x\\AppData\\Local\\Quorvel", ""},
      {"C:\\Users\\x\\AppData\\Local\\QUORVEL\\models\\x.bin", ""},
      {"c:/users/x/appdata/local/quorvel-konto", ""},
      {"C:\\ProgramData\\Quorvel", ""},
      {"C:\\Users\\x\\AppData\\Local\\Quorvel2", liegt_nicht},
      {"C:\\Users\\x\\AppData\\Local\\Andere\\Quorvel", liegt_nicht},
      // The platform's protection key must outlive every uninstall.
      {"C:\\Users\\x\\AppData\\Local\\QuorvelProtect\\user.key", liegt_nicht},
      {"C:\\Users\\x\\AppData\\Local\\Quorvel\\..\\QuorvelProtect", liegt_nicht},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(loeschen_verboten(f.pfad, umg, std::nullopt, W), f.grund) << f.pfad;
  }

  // Each base unusable in turn: none is left, whatever the path.
  for (const char* schlecht : {"", "Relativ", "C:\\", "C:\\Users\\x", "C:\\Users", "C:\\Windows\\Temp"}) {
    std::map<std::string, std::string> u = windows_umg();
    for (const char* b : BASIS_NAMEN) u[b] = schlecht;
    EXPECT_EQ(loeschen_verboten("C:\\Users\\x\\AppData\\Local\\Quorvel", u, std::nullopt, W), basis_fehlt) << schlecht;
  }
  EXPECT_EQ(basis_taugt("C:\\Users\\x", umg, W), "das Benutzerprofil selbst");
  EXPECT_EQ(basis_taugt("c:\\users", umg, W), "der Ordner aller Benutzerprofile");
  EXPECT_EQ(basis_taugt("C:\\Windows\\Temp", umg, W), "liegt in Windows");

  // Listed names: only entries directly under a base.
  const std::vector<std::string> rettung{"Quorvel Rettung"};
  EXPECT_EQ(loeschen_verboten("C:\\Users\\x\\AppData\\Local\\Temp\\Quorvel Rettung", umg, rettung, W), "");
  EXPECT_EQ(loeschen_verboten("C:\\Users\\x\\AppData\\Roaming\\Quorvel Rettung", umg, rettung, W), "");
  EXPECT_EQ(loeschen_verboten("C:\\Users\\x\\AppData\\Local\\Temp\\Quorvel Rettung\\a.wav", umg, rettung, W),
            liegt_nicht);
  EXPECT_EQ(loeschen_verboten("C:\\Users\\x\\AppData\\Local\\Temp\\Quorvel Rettung", umg,
                              std::vector<std::string>{}, W),
            liegt_nicht);
}

TEST(DeinstallWaechter, ATestRunTouchesOnlyWhatLiesStrictlyBelowItsRoot) {
  const std::string pfad = "C:\\Users\\x\\AppData\\Local\\Quorvel";
  const std::string unbrauchbar = "Testkennung gesetzt, aber keine brauchbare QUORVEL_DEINSTALL_TESTWURZEL";
  const std::string ausserhalb = "Testkennung gesetzt und der Pfad liegt nicht unter dem Testordner";
  struct Fall {
    std::map<std::string, std::string> dazu;
    std::string grund;
  };
  const std::vector<Fall> faelle = {
      {{{"QUORVEL_TESTMODUS", "0"}}, unbrauchbar},
      {{{"QUORVEL_LIVE", " "}, {TESTWURZEL, "relativ"}}, unbrauchbar},
      {{{"QUORVEL_SETUP_TEST", "1"}, {TESTWURZEL, "\\\\server\\probe"}}, unbrauchbar},
      {{{TESTWURZEL, pfad}}, ausserhalb},
      {{{TESTWURZEL, "C:\\Users\\x\\AppData\\Roaming"}}, ausserhalb},
      {{{TESTWURZEL, "C:\\Users\\x\\AppData"}}, ""},
      {{{"QUORVEL_PROBIERSTAND", "1"}, {TESTWURZEL, " C:\\Users\\x\\AppData\\ "}}, ""},
  };
  for (const auto& f : faelle) {
    auto u = windows_umg();
    for (const auto& [k, v] : f.dazu) u[k] = v;
    EXPECT_EQ(loeschen_verboten(pfad, u, std::nullopt, W), f.grund);
  }
  EXPECT_FALSE(testmodus(windows_umg()));
}

TEST(DeinstallWaechter, PathFormsAndTemporaryNames) {
  EXPECT_FALSE(liegt_in("C:\\Daten2", "C:\\Daten", W));
  EXPECT_TRUE(liegt_in("C:\\DATEN\\", "c:/daten", W));
  EXPECT_EQ(flach("C:\\", W), "c:");
  EXPECT_EQ(flach("C:/A//b/./c/../D/", W), "c:\\a\\b\\d");
  // This system's rules: one leading "/", names exactly as written.
  EXPECT_FALSE(liegt_in("/home/a/Quorvel", "/home/a/quorvel"));
  EXPECT_TRUE(liegt_in("/home/a//Quorvel/x/", "/home/a/Quorvel"));
  EXPECT_FALSE(absolut("//host/share"));
  EXPECT_TRUE(laufwerkswurzel("/tmp/../.."));
  for (const char* gut : {"Quorvel-Setup-1", "Quorvel-Entfernen-4294967295"}) EXPECT_TRUE(temp_muster(gut)) << gut;
  for (const char* schlecht : {"Quorvel-Setup-", "Quorvel-Setup-12345678901", "quorvel-setup-1", "Quorvel-Setup-1x"}) {
    EXPECT_FALSE(temp_muster(schlecht)) << schlecht;
  }
}

class DeinstallEntfernen : public DeinstallUmg {
 protected:
  void TearDown() override {
    set_entfernfehler({});
    DeinstallUmg::TearDown();
  }
};

TEST_F(DeinstallEntfernen, OnTheRealDiskTheGuardHoldsAndLinksAreNeverEntered) {
  const fs::path lokal = root() / "localappdata" / "Quorvel";
  const fs::path draussen = root() / "draussen";
  datei(draussen / "wert.txt", "bleibt");
  datei(lokal / "models" / "m.bin");
  fs::create_directory_symlink(draussen, lokal / "models" / "verweis");
  fs::create_directory_symlink(draussen, lokal / "direkt");
  // A read-only file in a read-only folder.
  datei(lokal / "fest" / "nur-lesen.txt");
  ::chmod((lokal / "fest" / "nur-lesen.txt").c_str(), 0400);
  ::chmod((lokal / "fest").c_str(), 0500);

  EXPECT_TRUE(ist_verknuepfung((lokal / "direkt").string()));
  EXPECT_FALSE(ist_verknuepfung((lokal / "fehlt").string()));
  EXPECT_EQ(eintrag_weg((lokal / "direkt").string(), umg), "");
  EXPECT_FALSE(da(lokal / "direkt"));
  EXPECT_EQ(eintrag_weg(lokal.string(), umg), "");
  EXPECT_FALSE(da(lokal));
  EXPECT_EQ(testing::DeinstallUmg::da(draussen / "wert.txt"), true);
  EXPECT_EQ(eintrag_weg(lokal.string(), umg), "");  // already gone

  EXPECT_EQ(eintrag_weg((root() / "localappdata").string(), umg), "verweigert: das ist die Basis selbst");
  EXPECT_EQ(eintrag_weg("/", umg), "verweigert: Laufwerkswurzel");
  EXPECT_EQ(eintrag_weg(draussen.string(), umg),
            "verweigert: liegt nicht in einem Quorvel-Ordner unter LOCALAPPDATA, APPDATA oder TEMP");
  EXPECT_TRUE(da(draussen));
}

TEST_F(DeinstallEntfernen, AnEntryThatStaysHeldGetsThreeAttemptsAndTheLastError) {
  const fs::path datei_pfad = root() / "appdata" / "Quorvel" / "gehalten.txt";
  datei(datei_pfad);
  set_entfernfehler([&](const std::string& p) { return p == datei_pfad.string() ? EBUSY : 0; });
  auto uhr = std::make_shared<platform::VirtualClock>();
  const Frist frist(uhr, 30.0);
  const std::string grund = eintrag_weg(datei_pfad.string(), umg, std::nullopt, &frist);
  EXPECT_TRUE(grund.starts_with("Belegt: ")) << grund;
  EXPECT_NE(grund.find(datei_pfad.string()), std::string::npos) << grund;
  // 0.3 + 0.6 + 0.9 s of waiting, on the hook's clock.
  EXPECT_EQ(uhr->now(), platform::Micros(1'800'000));
  EXPECT_TRUE(da(datei_pfad));

  // The waits never outlast the hook's time.
  auto knapp = std::make_shared<platform::VirtualClock>();
  const Frist wenig(knapp, 0.5);
  eintrag_weg(datei_pfad.string(), umg, std::nullopt, &wenig);
  EXPECT_EQ(knapp->now(), platform::Micros(500'000));
}

}  // namespace
}  // namespace quorvel::deinstall
