#include "app/start/installer_haken.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>

#include <unistd.h>

#include "app_test_support.h"
#include "core/config_appdata.h"
#include "core/paths.h"
#include "core/schreibsperre.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::start::installer {
namespace {

using J = nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::Not;

// Records every call; every part can be made to fail.
struct Aufzeichnung {
  std::vector<std::string> schritte;
  std::vector<std::string> zeilen;
  std::set<std::string> kaputt;
  J wahl = J{{"wahl", WAHL_BEHALTEN}};
  std::string andere, fremd;
  Fehlerliste gemeinsam_fehler;
  J raeum_fehler = J::array();
  bool mit_fenster = true;

  void schritt(const std::string& name) {
    schritte.push_back(name);
    if (kaputt.count(name)) throw std::runtime_error("kaputt");
  }
};

class Fenster final : public Deinstallanzeige {
 public:
  explicit Fenster(Aufzeichnung& a) : a_(a) {}
  void marke(double prozent, const std::string& schritt) override {
    a_.schritte.push_back(fmt::format("marke {} {}", prozent, schritt));
  }
  void pruefen(const std::vector<std::string>& orte) override {
    a_.schritt("pruefen " + ::testing::PrintToString(orte));
  }
  void uebrig(const std::vector<std::string>& pfade) override {
    a_.schritte.push_back("uebrig " + ::testing::PrintToString(pfade));
  }
  void ende(bool ok) override { a_.schritte.push_back(ok ? "ende ok" : "ende nicht ok"); }

 private:
  Aufzeichnung& a_;
};

Deinstallation teile(Aufzeichnung& a) {
  Deinstallation d;
  d.beim_deinstallieren = [&a](const std::filesystem::path&, const std::filesystem::path& appdata, const Protokoll&,
                               bool interaktiv) {
    a.schritt(std::string("wahl") + (interaktiv ? " interaktiv" : ""));
    EXPECT_EQ(appdata, config::appdata_dir());
    return a.wahl;
  };
  d.anzeige_oeffnen = [&a](bool behalten) -> std::unique_ptr<Deinstallanzeige> {
    a.schritt(behalten ? "fenster behalten" : "fenster loeschen");
    if (!a.mit_fenster) return nullptr;
    return std::make_unique<Fenster>(a);
  };
  const auto antwort = [&a](std::string name, std::string wert) {
    return [&a, name, wert] {
      a.schritt(name);
      return wert;
    };
  };
  d.eigene_wurzel = antwort("eigene", "/opt/quorvel");
  d.andere_installation = [&a](const std::string&) {
    a.schritt("andere");
    return a.andere;
  };
  d.gemeinsam_fremd = [&a](const std::string&) {
    a.schritt("fremd");
    return a.fremd;
  };
  d.pruefliste = [&a](const std::string& eigene, bool mit_gemeinsam, bool behalten) {
    a.schritt(fmt::format("pruefliste {} {}", mit_gemeinsam, behalten));
    return std::vector<std::string>{eigene, "/daten"};
  };
  d.prozesse_vorab = [&a](bool mit_gemeinsam) { a.schritt(fmt::format("prozesse {}", mit_gemeinsam)); };
  d.autostart_aufraeumen = antwort("autostart", "weg");
  d.launcher_aufraeumen = antwort("launcher", "{}");
  d.rechtsklick_aufraeumen = antwort("rechtsklick", "weg");
  d.paket_entfernen = antwort("paket", "nicht_da");
  d.gemeinsam_raeumen = [&a](bool trocken) {
    a.schritt(trocken ? "gemeinsam trocken" : "gemeinsam");
    return paths::RaeumBericht{"/shared", {}, {}, a.gemeinsam_fehler};
  };
  d.raeumen = [&a](Deinstallanzeige* anzeige, bool behalten) {
    a.schritt(fmt::format("raeumen {} {}", anzeige != nullptr, behalten));
    return J{{"fehler", a.raeum_fehler}};
  };
  d.bericht_ablegen = [&a](const J&) { a.schritt("bericht"); };
  d.protokoll = [&a](const std::string& zeile) { a.zeilen.push_back(zeile); };
  return d;
}

class InstallerHakenTest : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    ASSERT_TRUE(schreibsperre::ist_scharf());
  }
};

TEST_F(InstallerHakenTest, TheDataGoOnlyWhenBothFoldersReachedTheBin) {
  struct Fall {
    const char* name;
    J bericht;
    bool behalten;
  };
  const J ok{{"ok", true}, {"grund", ""}};
  const J nicht{{"ok", false}, {"grund", "gesperrt"}};
  for (const auto& f : std::vector<Fall>{
           {"keep", J{{"wahl", WAHL_BEHALTEN}, {"geloescht", nullptr}, {"konto", nullptr}}, true},
           {"delete, no account folder", J{{"wahl", WAHL_LOESCHEN}, {"geloescht", ok}, {"konto", nullptr}}, false},
           {"delete, both gone", J{{"wahl", WAHL_LOESCHEN}, {"geloescht", ok}, {"konto", ok}}, false},
           {"delete, account folder stayed", J{{"wahl", WAHL_LOESCHEN}, {"geloescht", ok}, {"konto", nicht}}, true},
           {"delete, data folder stayed", J{{"wahl", WAHL_LOESCHEN}, {"geloescht", nicht}, {"konto", nullptr}}, true},
           {"delete without a data report", J{{"wahl", WAHL_LOESCHEN}}, true},
           {"ok that is no boolean", J{{"wahl", WAHL_LOESCHEN}, {"geloescht", {{"ok", 1}}}}, true},
       }) {
    Aufzeichnung a;
    a.wahl = f.bericht;
    EXPECT_EQ(deinstall_wahl_ausfuehren(teile(a)), f.behalten) << f.name;
    EXPECT_EQ(a.schritte, std::vector<std::string>{"wahl"}) << "a test run asks no window";
  }
  Aufzeichnung a;
  a.kaputt = {"wahl interaktiv"};
  testing::ScopedEnv echter_lauf(std::string(paths::TESTLAUF_MARKE), std::string());
  EXPECT_TRUE(deinstall_wahl_ausfuehren(teile(a)));
  EXPECT_EQ(a.zeilen, std::vector<std::string>{"Wahl beim Deinstallieren nicht moeglich (std::runtime_error: kaputt)"});
}

TEST_F(InstallerHakenTest, TheCleanUpKeepsItsOrderAndTellsTheWindowWhatIsLeft) {
  Aufzeichnung a;
  a.wahl = J{{"wahl", WAHL_LOESCHEN}, {"geloescht", {{"ok", true}}}, {"konto", nullptr}};
  a.gemeinsam_fehler = {{"/shared/models", "busy"}};
  a.raeum_fehler = J::array({J::array({"/home/u/.quorvel", "busy"}), J::array({"relativ/rest", "busy"})});
  deinstallation_aufraeumen(teile(a));
  EXPECT_EQ(a.schritte, (std::vector<std::string>{
                            "wahl", "fenster loeschen", "eigene", "andere", "fremd", "pruefliste true false",
                            "pruefen { \"/opt/quorvel\", \"/daten\" }", "prozesse true", "marke 8 autostart",
                            "autostart", "launcher", "rechtsklick", "paket", "marke 14 models", "gemeinsam",
                            "marke 34 models", "raeumen true false", "bericht",
                            "uebrig { \"/shared/models\", \"/home/u/.quorvel\" }", "ende nicht ok"}));
  EXPECT_EQ(a.zeilen, (std::vector<std::string>{"Autostart weg", "Launcher {}", "Rechtsklick-Eintrag weg",
                                                "Windows-11-Menue nicht_da",
                                                "gemeinsamer Ordner {wurzel: da, geraeumt: 0, stehengelassen: 0, "
                                                "fehler: 1}"}));
}

TEST_F(InstallerHakenTest, AnotherInstallationOrUserKeepsTheSharedFolderAndNoWindowGetsNothing) {
  Aufzeichnung andere;
  andere.andere = "C:/Andere";
  deinstallation_aufraeumen(teile(andere));
  EXPECT_THAT(andere.schritte, ::testing::IsSupersetOf({std::string("pruefen { \"/opt/quorvel\" }"),
                                                        std::string("prozesse true"), std::string("gemeinsam")}));

  Aufzeichnung fremd;
  fremd.fremd = "anna";
  fremd.mit_fenster = false;
  deinstallation_aufraeumen(teile(fremd));
  EXPECT_EQ(fremd.schritte, (std::vector<std::string>{"wahl", "fenster behalten", "eigene", "andere", "fremd",
                                                      "prozesse false", "autostart", "launcher", "rechtsklick",
                                                      "paket", "gemeinsam trocken", "raeumen false true",
                                                      "bericht"}));
  EXPECT_EQ(fremd.zeilen.back(),
            "gemeinsamer Ordner bleibt stehen, Benutzer 'anna' hat Quorvel noch: {wurzel: da, geraeumt: 0, "
            "stehengelassen: 0, fehler: 0}");
}

TEST_F(InstallerHakenTest, EachFailingSectionLogsItsLineAndTheNextOnesStillRun) {
  struct Fall {
    std::string teil;
    std::optional<std::string> zeile;  // none: dropped silently
  };
  const std::vector<Fall> faelle = {
      {"fenster loeschen", std::nullopt},
      {"eigene", "Lage nicht pruefbar (std::runtime_error: kaputt)"},
      {"fremd", "Lage nicht pruefbar (std::runtime_error: kaputt)"},
      {"pruefliste true false", std::nullopt},
      {"prozesse true", "Prozesse nicht beendbar (std::runtime_error: kaputt)"},
      {"autostart", "Autostart nicht raeumbar (std::runtime_error: kaputt)"},
      {"launcher", "Launcher nicht raeumbar (std::runtime_error: kaputt)"},
      {"rechtsklick", "Rechtsklick-Eintrag nicht raeumbar (std::runtime_error: kaputt)"},
      {"paket", "Windows-11-Menue nicht raeumbar (std::runtime_error: kaputt)"},
      {"gemeinsam", "gemeinsamer Ordner nicht raeumbar (std::runtime_error: kaputt)"},
      {"raeumen true false", std::nullopt},
      {"bericht", std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.teil);
    Aufzeichnung a;
    a.wahl = J{{"wahl", WAHL_LOESCHEN}, {"geloescht", {{"ok", true}}}, {"konto", nullptr}};
    a.kaputt = {f.teil};
    deinstallation_aufraeumen(teile(a));
    const auto& z = a.zeilen;
    EXPECT_EQ(std::count(z.begin(), z.end(), f.zeile.value_or("")), f.zeile ? 1 : 0);
    EXPECT_EQ(std::count_if(z.begin(), z.end(), [](const std::string& s) { return s.ends_with("kaputt)"); }),
              f.zeile ? 1 : 0);
    // The sections after the failing one ran all the same.
    EXPECT_THAT(a.schritte, ::testing::Contains("paket"));
    EXPECT_THAT(a.schritte, ::testing::Contains(HasSubstr("raeumen")));
    if (f.teil != "fenster loeschen") {
      EXPECT_THAT(a.schritte, ::testing::Contains(HasSubstr("ende")));
    }
  }
}

TEST_F(InstallerHakenTest, WithTheBuildsOwnPartsTheUninstallRunsThroughAndKeepsTheData) {
  auto d = deinstallation_vorgabe();
  std::vector<std::string> zeilen;
  d.protokoll = [&](const std::string& z) { zeilen.push_back(z); };
  deinstallation_aufraeumen(d);
  // No window to ask in and no choice in the settings: the data stay.
  EXPECT_THAT(zeilen, ::testing::Contains(::testing::StartsWith("Deinstallation: Wahl behalten (standard), gerettet: ")));
  // The autostart module clears its traces itself and reports what stands.
  EXPECT_THAT(zeilen, ::testing::Contains(::testing::StartsWith("Autostart soll=aus ist=aus")));
  EXPECT_THAT(zeilen, ::testing::Contains(HasSubstr("gemeinsamer Ordner ")));
}

// A trial run whose shared folder lies outside the trial's own root must
// never clear the machine's real one, although this build cannot tell its
// own installation folder.
TEST_F(InstallerHakenTest, WithTheBuildsOwnPartsATrialRunKeepsTheMachinesSharedFolder) {
  namespace fs = std::filesystem;
  const fs::path programmdaten = fs::path("/tmp") / ("quorvel-programmdaten-" + std::to_string(::getpid()));
  const fs::path modell = programmdaten / "Quorvel" / "models" / "m.bin";
  fs::create_directories(modell.parent_path());
  testing::write_file(modell, "x");
  paths::set_frozen_for_tests(true);
  {
    testing::ScopedEnv pd("PROGRAMDATA", programmdaten.string());
    testing::ScopedEnv setup("QUORVEL_SETUP_TEST", "1");
    auto d = deinstallation_vorgabe();
    std::vector<std::string> zeilen;
    d.protokoll = [&](const std::string& z) { zeilen.push_back(z); };
    deinstallation_aufraeumen(d);
  }
  paths::set_frozen_for_tests(std::nullopt);
  EXPECT_TRUE(fs::exists(modell));
  fs::remove_all(programmdaten);
}

TEST_F(InstallerHakenTest, TheUninstallLogGoesToTheCrashLogAndTheTrialMirror) {
  const auto spiegel = work() / "spiegel.log";
  std::filesystem::create_directories(work());
  {
    testing::ScopedEnv datei("QUORVEL_DEINSTALL_PROTOKOLL", spiegel.string());
    testing::ScopedEnv probe("QUORVEL_PROBIERSTAND", std::nullopt);
    testing::ScopedEnv setup("QUORVEL_SETUP_TEST", std::nullopt);
    deinstall_protokoll("erste Zeile");
    EXPECT_FALSE(std::filesystem::exists(spiegel));
    testing::ScopedEnv jetzt("QUORVEL_SETUP_TEST", "1");
    deinstall_protokoll("zweite Zeile");
  }
  const auto crash = testing::datei_lesen(config::appdata_dir() / "crash.log");
  EXPECT_THAT(crash, ::testing::MatchesRegex("\n[0-9-]{10} [0-9:]{8}  Deinstallation: erste Zeile\n\n"
                                             "[0-9-]{10} [0-9:]{8}  Deinstallation: zweite Zeile\n"));
  EXPECT_THAT(testing::datei_lesen(spiegel), ::testing::MatchesRegex("[0-9:]{8}  zweite Zeile\n"));
}

// The build's own right-click parts reach the menu: in a test run it
// refuses the user's real classes instead of answering "switched off", and
// the uninstall clean-up reports instead of raising.
TEST_F(InstallerHakenTest, TheBuildsOwnRightClickPartsReachTheMenu) {
  const auto befund = rechtsklick_vorgabe("--installer-install").nach_installation();
  ASSERT_TRUE(befund.has_value());
  EXPECT_FALSE(befund->ok);
  EXPECT_EQ(befund->zeile, "ok=False geschrieben=0 geloescht=0 fehler=0 grund=test_echte_registry");
  auto d = deinstallation_vorgabe();
  EXPECT_THAT(d.rechtsklick_aufraeumen(), ::testing::StartsWith("ok=False geschrieben=0 geloescht=0 fehler=1 grund="));
  EXPECT_EQ(d.paket_entfernen(), "nicht_da");
}

TEST_F(InstallerHakenTest, TheRightClickSetUpLogsOnlyWhatWentWrong) {
  struct Fall {
    const char* name;
    std::function<std::optional<Rechtsklickbefund>()> arbeit;
    std::vector<std::string> zeilen;
  };
  const std::vector<Fall> faelle = {
      {"switched off", [] { return std::optional<Rechtsklickbefund>(); }, {}},
      {"set up", [] { return std::optional(Rechtsklickbefund{true, "eingerichtet"}); }, {}},
      {"refused", [] { return std::optional(Rechtsklickbefund{false, "kein Zugriff"}); },
       {"Rechtsklick-Eintrag bei --installer-updated: kein Zugriff"}},
      {"raises", []() -> std::optional<Rechtsklickbefund> { throw std::runtime_error("Kodierer"); },
       {"Rechtsklick-Eintrag bei --installer-updated nicht eingerichtet (std::runtime_error: Kodierer)"}},
  };
  for (const auto& f : faelle) {
    auto zeilen = std::make_shared<std::vector<std::string>>();
    Rechtsklick r{f.arbeit, [zeilen](const std::string& z) { zeilen->push_back(z); }, "--installer-updated"};
    EXPECT_TRUE(rechtsklick_nach_installation(r)) << f.name;
    EXPECT_EQ(*zeilen, f.zeilen) << f.name;
  }
  EXPECT_EQ(haken_beenden(0), 0);
}

// The set-up hangs (the media encoders of fresh files): the hook gives up
// after its limit, and the process then ends without static destructors.
[[noreturn]] void haengender_haken() {
  std::atexit([] { std::fputs("statische Aufraeumer liefen\n", stderr); });
  static std::promise<void> nie;
  auto uhr = std::make_shared<platform::VirtualClock>();
  Rechtsklick r{[f = nie.get_future().share()] {
                  f.wait();
                  return std::optional<Rechtsklickbefund>();
                },
                [](const std::string& z) { std::fprintf(stderr, "%s\n", z.c_str()); }, "--installer-install", uhr};
  const bool rechtzeitig = rechtsklick_nach_installation(r);
  std::fprintf(stderr, "rechtzeitig %d nach %.1f s\n", rechtzeitig, uhr->seconds());
  std::exit(haken_beenden(0));
}

TEST_F(InstallerHakenTest, AHangingSetUpIsLeftBehindAndTheHookEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(haengender_haken(), ::testing::ExitedWithCode(0),
              ::testing::AllOf(HasSubstr("Rechtsklick-Eintrag bei --installer-install: nach 10 s abgebrochen, der "
                                         "App-Start holt es nach"),
                               HasSubstr("rechtzeitig 0 nach 10.0 s"), Not(HasSubstr("statische Aufraeumer liefen"))));
}

}  // namespace
}  // namespace quorvel::start::installer
