#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "deinstall_umg.h"
#include "update/deinstall/deinstall.h"
#include "update/deinstall/raeumen.h"

namespace quorvel::deinstall {
namespace {

using ::testing::ElementsAre;
using testing::DeinstallUmg;
namespace fs = std::filesystem;

// A registry layer of the test's own.
class FakeRegistry : public Registry {
 public:
  std::optional<std::string> lesen(const std::string& k, const std::string& w) override {
    if (kaputt) throw std::runtime_error("kaputt");
    auto it = werte.find(k + "|" + w);
    if (it == werte.end()) return std::nullopt;
    return it->second;
  }
  void schreiben(const std::string& k, const std::string& w, const std::string& inhalt) override {
    werte[k + "|" + w] = inhalt;
  }
  bool schluessel_weg(const std::string& k) override {
    weg.push_back(k);
    return true;
  }
  std::map<std::string, std::string> werte;
  std::vector<std::string> weg;
  bool kaputt = false;
};

class DeinstallRaeumen : public DeinstallUmg {
 protected:
  fs::path ad(const std::string& n) const { return root() / "appdata" / n; }
  fs::path lad(const std::string& n) const { return root() / "localappdata" / n; }
  std::vector<std::string> pfade(const std::vector<std::pair<std::string, std::string>>& z) {
    std::vector<std::string> aus;
    for (auto& [p, art] : z) aus.push_back(fs::relative(p, root()).string() + " " + art);
    return aus;
  }
  Raeumauftrag auftrag() {
    Raeumauftrag a;
    a.argv = {"Quorvel-Daza", HAKEN};
    a.umg = umg;
    a.exe = "/nirgends/Quorvel-Daza";
    a.frist = &frist;
    return a;
  }
  Frist frist{std::make_shared<platform::VirtualClock>(), 30.0};
};

TEST_F(DeinstallRaeumen, TheInventoryIsAFixedListAndTheCheckListWhatExistsOfIt) {
  for (const char* n : {"Quorvel-Setup-12", "Quorvel-Entfernen-7", "Quorvel-Entfernen-3", "quorvel-setup-12",
                        "Quorvel-Setup-", "Quorvel-Setup-12345678901", "Andere"}) {
    fs::create_directories(temp() / n);
  }
  (*umg)[STAND_VAR] = (temp() / "QUORVEL-ENTFERNEN-7" / "stand.txt").string();
  auto alle = pfade(ziele(umg));
  ASSERT_EQ(alle.size(), 9u);
  EXPECT_THAT(std::vector(alle.begin(), alle.begin() + 6),
              ElementsAre("appdata/Quorvel ordner", "appdata/Quorvel-Konto ordner", "localappdata/Quorvel ordner",
                          "localappdata/Quorvel-Konto ordner", "temp/Quorvel Rettung temp",
                          "temp/QuorvelDiscordF24.lock temp"));
  EXPECT_EQ(alle[6], "temp/Quorvel Rettung-" + std::to_string(::geteuid()) + " temp");
  EXPECT_THAT(std::vector(alle.begin() + 7, alle.end()),
              ::testing::UnorderedElementsAre("temp/Quorvel-Setup-12 temp", "temp/Quorvel-Entfernen-3 temp"));
  EXPECT_THAT(pfade(ziele(umg, true)), ::testing::IsSupersetOf({"appdata/Quorvel-Konto ordner",
                                                               "localappdata/Quorvel ordner"}));
  EXPECT_EQ(pfade(ziele(umg, true)).size(), 7u);

  auto ohne_temp = *umg;
  ohne_temp["TEMP"] = "relativ";
  EXPECT_EQ(pfade(ziele(ohne_temp)).size(), 4u);

  // The check list: what exists, the shared places, the own root once.
  fs::create_directories(ad("Quorvel"));
  fs::create_directories(lad("Quorvel"));
  fs::create_directories(root() / "programdata" / "Quorvel" / "models");
  fs::create_directories(root() / "programdata" / "Quorvel" / "parakeet-laufzeit");
  fs::create_directories(root() / "programdata" / "Quorvel" / "fremd");
  const std::string eigene = (lad("Quorvel") / "").string();
  auto liste = pruefliste(umg, eigene, true, false);
  std::vector<std::string> rel;
  for (auto& p : liste) rel.push_back(fs::relative(p, root()).string());
  EXPECT_THAT(rel, ElementsAre("appdata/Quorvel", "localappdata/Quorvel", "temp/Quorvel-Setup-12",
                               "temp/Quorvel-Entfernen-3", "programdata/Quorvel/models",
                               "programdata/Quorvel/parakeet-laufzeit"))
      << ::testing::PrintToString(rel);
  EXPECT_EQ(pruefliste(umg, eigene, false, true).size(), 3u);
}

TEST_F(DeinstallRaeumen, TheSharedFolderIsATrialsOwnOnlyStrictlyBelowItsRoot) {
  struct Fall {
    std::optional<std::string> wurzel, programmdaten;
    bool eigen;
  };
  const std::string r = root().string();
  const std::vector<Fall> faelle = {
      {r, r, false},
      {r, r + "/programdata", true},
      {" " + r + " ", " " + r + "/programdata ", true},
      {r, "programdata", false},
      {std::nullopt, r + "/programdata", false},
      {r, std::nullopt, false},
  };
  for (const auto& f : faelle) {
    std::map<std::string, std::string> u;
    if (f.wurzel) u[TESTWURZEL] = *f.wurzel;
    if (f.programmdaten) u["PROGRAMDATA"] = *f.programmdaten;
    EXPECT_EQ(gemeinsam_in_testwurzel(u), f.eigen) << f.wurzel.value_or("-") << " " << f.programmdaten.value_or("-");
  }
}

TEST_F(DeinstallRaeumen, AnotherInstallationIsFoundByItsLayoutAndKeepsEverything) {
  const fs::path standard = lad("Quorvel");
  const fs::path eigen = root() / "eigen" / "Quorvel";
  for (const auto& w : {standard, eigen}) {
    datei(w / "Update.exe");
    fs::create_directories(w / "current");
  }
  EXPECT_EQ(andere_installation(eigen.string(), umg), standard.string());
  EXPECT_EQ(andere_installation(standard.string() + "/", umg), "");
  EXPECT_EQ(andere_installation("", umg), standard.string());

  fs::remove_all(standard / "current");
  FakeRegistry reg;
  reg.werte[std::string(UNINSTALL_PREFIX) + "Quorvel|InstallLocation"] = eigen.string();
  EXPECT_EQ(andere_installation("", umg, &reg), eigen.string());
  // Without a layer handed in, a test run takes no location from outside.
  EXPECT_EQ(andere_installation("", umg), "");
  reg.kaputt = true;
  datei(standard / "current" / "x");
  EXPECT_EQ(andere_installation("", umg, &reg), standard.string());

  auto a = auftrag();
  a.exe = (eigen / "current" / "Quorvel-Daza").string();
  datei(ad("Quorvel") / "config.json");
  const Json b = raeumen(a);
  EXPECT_EQ(b["gelaufen"], true);
  EXPECT_EQ(b["andere"], standard.string());
  EXPECT_EQ(b["hinweise"], Json::array({"eine andere Installation benutzt dieselben Daten, sie bleiben stehen: " +
                                        standard.string()}));
  EXPECT_TRUE(b["geraeumt"].empty());
  EXPECT_TRUE(da(ad("Quorvel") / "config.json"));
}

TEST_F(DeinstallRaeumen, WithoutTheHookSwitchFirstNothingHappens) {
  datei(ad("Quorvel") / "config.json");
  for (const auto& argv : std::vector<std::vector<std::string>>{{"q"}, {"q", "--x", HAKEN}}) {
    auto a = auftrag();
    a.argv = argv;
    const Json b = raeumen(a);
    EXPECT_EQ(b["gelaufen"], false);
    EXPECT_EQ(b["hinweise"], Json::array({"kein Deinstallations-Haken, nichts getan"}));
  }
  EXPECT_TRUE(da(ad("Quorvel") / "config.json"));
}

TEST_F(DeinstallRaeumen, TheRunClearsTheListAndLeavesTheFrameworksOwnFiles) {
  const fs::path wurzel = lad("Quorvel");
  for (const char* n : {"Update.exe", "current/Quorvel-Daza", "packages/p.nupkg", "Quorvel.EXE"}) datei(wurzel / n);
  datei(wurzel / "models" / "m.bin");
  datei(wurzel / "logs" / "a.log");
  datei(ad("Quorvel") / "config.json");
  datei(ad("Quorvel-Konto") / "sitzung");
  datei(temp() / "Quorvel Rettung" / "a.wav");
  fs::create_directories(temp() / "Quorvel-Setup-5");
  datei(root() / "draussen" / "bleibt");
  fs::create_directory_symlink(root() / "draussen", ad("Quorvel") / "verweis");

  auto a = auftrag();
  a.exe = (wurzel / "current" / "Quorvel-Daza").string();
  FakeRegistry reg;
  a.registry = &reg;
  const Json b = raeumen(a);
  std::vector<std::string> weg;
  for (auto& p : b["geraeumt"]) weg.push_back(fs::relative(p.get<std::string>(), root()).string());
  EXPECT_THAT(weg, ElementsAre("localappdata/Quorvel/models", "localappdata/Quorvel/logs", "appdata/Quorvel",
                               "appdata/Quorvel-Konto", "temp/Quorvel Rettung", "temp/Quorvel-Setup-5"));
  std::vector<std::string> rahmen;
  for (auto& p : b[RAHMEN_SCHLUESSEL]) rahmen.push_back(fs::path(p.get<std::string>()).filename().string());
  EXPECT_THAT(rahmen, ::testing::UnorderedElementsAre("Update.exe", "current", "packages", "Quorvel.EXE"));
  EXPECT_TRUE(b["fehler"].empty()) << b.dump();
  EXPECT_TRUE(da(wurzel / "Update.exe"));
  EXPECT_TRUE(da(root() / "draussen" / "bleibt"));
  EXPECT_THAT(reg.weg, ElementsAre(std::string(WER_SCHLUESSEL) + "\\Quorvel-Daza.exe",
                                   std::string(WER_SCHLUESSEL) + "\\Quorvel.exe"));
  EXPECT_EQ(b["registry"][0], "HKCU\\" + std::string(WER_SCHLUESSEL) + "\\Quorvel-Daza.exe");
  std::vector<std::string> schluessel;
  for (auto it = b.begin(); it != b.end(); ++it) schluessel.push_back(it.key());
  EXPECT_THAT(schluessel, ElementsAre("gelaufen", "geraeumt", "fehler", RAHMEN_SCHLUESSEL, "registry", "hinweise",
                                      "prozesse", "andere"));

  // Again over a clean machine: nothing to report; without a layer the
  // test run leaves the registry alone.
  a.registry = nullptr;
  const Json zweiter = raeumen(a);
  EXPECT_TRUE(zweiter["geraeumt"].empty());
  EXPECT_TRUE(zweiter["fehler"].empty());
  EXPECT_EQ(zweiter["hinweise"], Json::array({"Testkennung: Registry nicht angefasst"}));
}

TEST_F(DeinstallRaeumen, WithAWindowTheLocalFoldersMoveTheProgressByWeight) {
  const fs::path stand = temp() / "Quorvel-Entfernen-1" / "stand.txt";
  datei(stand, "");
  (*umg)[STAND_VAR] = stand.string();
  Anzeige anzeige(stand.string(), umg);
  ASSERT_TRUE(anzeige.aktiv());
  for (const char* n : {"models", "whisper", "cache", "logs"}) datei(lad("Quorvel") / n / "x");
  fs::create_directories(ad("Quorvel"));
  auto a = auftrag();
  a.anzeige = &anzeige;
  const Json b = raeumen(a);
  EXPECT_TRUE(b["fehler"].empty()) << b.dump();
  std::ifstream in(stand);
  const std::string z(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(z, "p|34.0|models\np|50.0|models\np|66.0|downloads\np|68.0|downloads\np|70.0|downloads\n"
               "p|86.0|data\np|88.0|data\np|90.0|data\n");
}

TEST_F(DeinstallRaeumen, FailuresAreReportedAndValuesWhoseRescueFailedStay) {
  const fs::path wurzel = lad("Quorvel");
  datei(wurzel / "ki-keys" / "a.key");
  datei(wurzel / "cache" / "c");
  datei(ad("Quorvel") / "gehalten");
  set_entfernfehler([&](const std::string& p) { return p == (ad("Quorvel") / "gehalten").string() ? EBUSY : 0; });
  auto a = auftrag();
  a.bleibt = {(wurzel / "ki-keys").string()};
  const Json b = raeumen(a);
  set_entfernfehler({});
  EXPECT_TRUE(da(wurzel / "ki-keys" / "a.key"));
  EXPECT_FALSE(da(wurzel / "cache"));
  ASSERT_EQ(b["fehler"].size(), 2u) << b.dump();
  EXPECT_EQ(b["fehler"][0], Json::array({(wurzel / "ki-keys").string(), GRUND_BLEIBT}));
  EXPECT_EQ(b["fehler"][1][0], ad("Quorvel").string());
  EXPECT_TRUE(b["fehler"][1][1].get<std::string>().starts_with("Belegt: "));

  // The report file: asked for, or left when something remained.
  bericht_ablegen(b, umg);
  bericht_ablegen(b, umg);
  std::ifstream in(temp() / "Quorvel-Deinstallation.log");
  std::string z1, z2, z3;
  std::getline(in, z1);
  std::getline(in, z2);
  EXPECT_FALSE(std::getline(in, z3));
  EXPECT_EQ(z1, z2);
  EXPECT_TRUE(z1.starts_with("{\"gelaufen\": true, \"geraeumt\": [\"")) << z1;
  EXPECT_EQ(Json::parse(z1), b);

  Json sauber = b;
  sauber["fehler"] = Json::array();
  sauber["hinweise"] = Json::array({"Grüße"});
  auto u = *umg;
  u["TEMP"] = (root() / "leer").string();
  fs::create_directories(root() / "leer");
  bericht_ablegen(sauber, u);
  EXPECT_TRUE(fs::is_empty(root() / "leer"));
  u["QUORVEL_DEINSTALL_BERICHT"] = "  " + (root() / "bericht.log").string() + " ";
  bericht_ablegen(sauber, u);
  std::ifstream b2(root() / "bericht.log");
  std::string zeile;
  std::getline(b2, zeile);
  EXPECT_NE(zeile.find("\"hinweise\": [\"Grüße\"]"), std::string::npos) << zeile;
}

}  // namespace
}  // namespace quorvel::deinstall
