// The notes settings: what the bridge loads at its start on either path,
// that every change is saved and handed on, the folder switch, the language
// and path choices, and the self start shortly after the program's start.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "bruecke_fixture.h"
#include "core/atomic_file.h"
#include "core/config.h"
#include "data_folders.h"
#include "notes/bruecke/konstanten.h"
#include "notes/dashboard/notiz_dashboard.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testhilfe::app;
using testhilfe::Kern;
using testhilfe::Lebendig;
using testhilfe::Spur;

void schreiben(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

nlohmann::ordered_json lesen(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return nlohmann::ordered_json::parse(s.str());
}

// Notes where its closing ran, so a test sees which thread waited for it.
class Schliesser final : public Kern {
 public:
  using Kern::Kern;
  void schliessen() override {
    const std::lock_guard l(m);
    faden = std::this_thread::get_id();
    zu = true;
  }
  bool geschlossen() {
    const std::lock_guard l(m);
    return zu;
  }
  std::mutex m;
  std::thread::id faden;
  bool zu = false;
};

struct Einstellungen : testing::DataFolderTest {
  void SetUp() override {
    DataFolderTest::SetUp();
    app();
  }
  fs::path daten() const { return work() / "Sprachnotizen"; }
  fs::path datei() const { return daten() / "einstellungen.json"; }
  SprachnotizenBruecke::Optionen optionen() {
    auto o = testhilfe::virtuell(uhr, [this] {
      auto d = std::make_shared<Lebendig>(spur, "/notizen");
      dienste.push_back(d);
      return std::shared_ptr<NotizDienst>(d);
    }, gebaut);
    o.daten = daten();
    o.config = &cfg;
    return o;
  }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<std::vector<std::string>> gebaut = std::make_shared<std::vector<std::string>>();
  std::vector<std::shared_ptr<Lebendig>> dienste;
  config::Config cfg{nlohmann::ordered_json{{"language", "en"}}};
};

// Where the settings come from at the start, on the notes service's own
// settings code and on the page's rule, for a broken file, the older app's
// file and a first start.
TEST_F(Einstellungen, TheStartLoadsBrokenTakenOverAndNewSettingsAsEachPathSays) {
  struct Fall {
    bool bauteil;
    const char* lage;
    bool weckwort;
    const char* sprache;
    const char* meldung;  // the start of the message line
    bool datei_danach;
  };
  int nr = 0;
  for (const Fall& f : {Fall{false, "kaputt", false, "de", "", true}, Fall{false, "alt", true, "fr", "", true},
                        Fall{false, "neu", true, "en", "", false},
                        Fall{true, "kaputt", true, "de", "Einstellungen waren beschädigt, gesichert als ", true},
                        Fall{true, "alt", true, "fr", "", true}, Fall{true, "neu", true, "en", "", false}}) {
    const fs::path d = work() / std::to_string(++nr);
    auto o = optionen();
    o.daten = d;
    o.alte_einstellungen = work() / "alt" / std::to_string(nr);
    if (f.bauteil) o.fabrik = nullptr;
    if (f.lage == std::string("kaputt")) schreiben(d / "einstellungen.json", "{kaputt");
    if (f.lage == std::string("alt")) schreiben(*o.alte_einstellungen, R"({"sprache": "fr", "weckwort_an": true})");
    if (f.lage == std::string("neu")) {
      ASSERT_EQ(notiz_dashboard::stand_sichern(d, true, {}), std::nullopt);
    }
    SprachnotizenBruecke b(nullptr, o);
    const std::string was = std::string(f.bauteil ? "Bauteil " : "eigen ") + f.lage;
    EXPECT_EQ(b.weckwortAn(), f.weckwort) << was;
    EXPECT_EQ(b.zuhoeren(), f.weckwort) << was;
    EXPECT_EQ(b.einstellungen().value("sprache"), f.sprache) << was;
    EXPECT_TRUE(b.meldungText().startsWith(QString::fromUtf8(f.meldung))) << was;
    if (std::string(f.meldung).empty()) {
      EXPECT_EQ(b.meldungText(), "") << was;
    }
    EXPECT_EQ(fs::exists(d / "einstellungen.json"), f.datei_danach) << was;
    if (f.lage == std::string("alt")) {
      EXPECT_EQ(lesen(d / "einstellungen.json").value("sprache", ""), "fr") << was;
    }
    b.schliessen();
  }
}

// A first start's language is the program's when the notes know it.
TEST_F(Einstellungen, AFirstStartTakesTheProgramsLanguageWhenItIsANotesLanguage) {
  struct Fall {
    nlohmann::ordered_json sprache;
    const char* erwartet;
  };
  int nr = 0;
  for (const Fall& f : {Fall{" EN ", "en"}, Fall{"auto", "auto"}, Fall{"xx", "de"}, Fall{"", "de"},
                        Fall{nullptr, "de"}, Fall{7, "de"}}) {
    config::Config c{f.sprache.is_null() ? nlohmann::ordered_json::object()
                                         : nlohmann::ordered_json{{"language", f.sprache}}};
    auto o = optionen();
    o.daten = work() / ("s" + std::to_string(++nr));
    o.config = &c;
    SprachnotizenBruecke b(nullptr, o);
    EXPECT_EQ(b.einstellungen().value("sprache"), f.erwartet) << f.sprache.dump();
  }
}

TEST_F(Einstellungen, WithoutAWorkFolderNothingIsReadOrWrittenAndNothingStartsByItself) {
  config::Config c{nlohmann::ordered_json{{"language", "fr"}}};
  auto o = optionen();
  o.daten.reset();
  o.config = &c;
  SprachnotizenBruecke b(nullptr, o);
  EXPECT_EQ(b.einstellungen().value("sprache"), "fr");
  EXPECT_FALSE(b.weckwortAn());
  b.zuhoeren_setzen(true);
  b.pfad_setzen(1, "/m/haupt.bin");
  EXPECT_EQ(b.einstellungen().value("modell_haupt"), "/m/haupt.bin");
  EXPECT_EQ(b.meldungText(), "");
  EXPECT_TRUE(fs::is_empty(work()));
  gebaut->clear();
  uhr->advance(10s);
  EXPECT_TRUE(gebaut->empty());
}

TEST_F(Einstellungen, ATakeoverHappensOnceTheNextStartReadsTheOwnFile) {
  auto o = optionen();
  o.alte_einstellungen = work() / "alt.json";
  schreiben(*o.alte_einstellungen, R"({"sprache": "fr"})");
  { SprachnotizenBruecke b(nullptr, o); }
  schreiben(*o.alte_einstellungen, R"({"sprache": "it"})");
  SprachnotizenBruecke b(nullptr, o);
  EXPECT_EQ(b.einstellungen().value("sprache"), "fr");
}

// Both paths write what the page holds; a change that alters nothing is
// written and announced all the same.
TEST_F(Einstellungen, EveryChangeIsSavedAndAnnouncedAlsoWhenNothingChanged) {
  for (const bool bauteil : {false, true}) {
    fs::remove_all(daten());
    auto o = optionen();
    if (bauteil) o.fabrik = nullptr;
    SprachnotizenBruecke b(nullptr, o);
    QSignalSpy geaendert(&b, &SprachnotizenBruecke::einstellungenChanged);
    b.pfad_setzen(1, "/modelle/haupt.bin");
    ASSERT_TRUE(fs::exists(datei())) << bauteil;
    EXPECT_EQ(lesen(datei()).value("modell_haupt", ""), "/modelle/haupt.bin") << bauteil;
    fs::remove(datei());
    b.pfad_setzen(1, "/modelle/haupt.bin");
    EXPECT_TRUE(fs::exists(datei())) << bauteil;
    EXPECT_EQ(geaendert.count(), 2);
    EXPECT_EQ(b.meldungText(), "") << bauteil;
    b.schliessen();
  }
}

struct Stoerung {
  Stoerung() {
    atomic_file::set_fault_injector([](atomic_file::Step, const fs::path&) {
      return std::make_error_code(std::errc::no_space_on_device);
    });
  }
  ~Stoerung() { atomic_file::set_fault_injector(nullptr); }
};

TEST_F(Einstellungen, AFailedSaveShowsInTheMessageLineAndTheChangeStays) {
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy geaendert(&b, &SprachnotizenBruecke::einstellungenChanged);
  {
    Stoerung s;
    b.pfad_setzen(0, "/engine");
  }
  EXPECT_FALSE(b.meldungText().isEmpty());
  EXPECT_EQ(b.einstellungen().value("engine_ordner"), "/engine");
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_FALSE(fs::exists(datei()));
}

TEST_F(Einstellungen, APathIsStoredTrimmedAndNothingElseIsTouched) {
  struct Fall {
    int feld;
    const char* pfad;
    const char* name;  // none: nothing changes
    const char* wert;
  };
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  for (const Fall& f : {Fall{4, "/a", nullptr, ""}, Fall{-1, "/a", nullptr, ""}, Fall{3, "", nullptr, ""},
                        Fall{3, "   ", nullptr, ""}, Fall{0, "/engine", "engine_ordner", "/engine"},
                        Fall{1, " /m/haupt.bin\t", "modell_haupt", "/m/haupt.bin"},
                        Fall{2, "/m/weck.bin", "modell_weckwort", "/m/weck.bin"}}) {
    QSignalSpy geaendert(&b, &SprachnotizenBruecke::einstellungenChanged);
    const QVariantMap vorher = b.einstellungen();
    b.pfad_setzen(f.feld, f.pfad);
    EXPECT_EQ(geaendert.count(), f.name ? 1 : 0) << f.feld << f.pfad;
    QVariantMap erwartet = vorher;
    if (f.name) erwartet[f.name] = f.wert;
    EXPECT_EQ(b.einstellungen(), erwartet) << f.feld << f.pfad;
  }
  EXPECT_EQ(*gebaut, std::vector<std::string>{""});  // no folder switch
}

// The old service closes on the listening worker: an evaluation under way
// can keep it for seconds, and the page must not freeze meanwhile.
TEST_F(Einstellungen, ANewFolderRebuildsTheServiceAndClosesTheOldOneOffTheInterfaceThread) {
  auto o = optionen();
  o.synchron = false;
  std::vector<std::shared_ptr<Schliesser>> gebaute;
  o.fabrik = [&](const std::optional<fs::path>& ordner, Rueckrufe) {
    gebaute.push_back(std::make_shared<Schliesser>(spur, ordner.value_or("")));
    return std::shared_ptr<NotizDienst>(gebaute.back());
  };
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  ASSERT_EQ(gebaute.size(), 1u);
  b.pfad_setzen(3, "  /notizen/neu  ");
  ASSERT_EQ(gebaute.size(), 2u);
  EXPECT_EQ(b._dienst_jetzt(), gebaute[1].get());
  EXPECT_EQ(b.ordnerRoh(), "/notizen/neu");
  EXPECT_EQ(b.ordner(), "/notizen/neu");
  QTRY_VERIFY_WITH_TIMEOUT(gebaute[0]->geschlossen(), 60000);
  EXPECT_NE(gebaute[0]->faden, std::this_thread::get_id());
  EXPECT_FALSE(gebaute[1]->geschlossen());
  b.pfad_setzen(3, "/notizen/neu");
  EXPECT_EQ(gebaute.size(), 2u);
  b.schliessen();
}

// The folder is compared as written: the same place spelt differently
// still moves the service, and listening resumes on the new one.
TEST_F(Einstellungen, AFolderChangeWhileListeningListensOnTheNewService) {
  schreiben(datei(), R"({"weckwort_an": true})");
  SprachnotizenBruecke b(nullptr, optionen());
  ASSERT_TRUE(b.zuhoeren());
  b.aktivieren();
  b.pfad_setzen(3, "/notizen");
  b.pfad_setzen(3, "/notizen/");
  EXPECT_EQ(*gebaut, (std::vector<std::string>{"", "/notizen", "/notizen/"}));
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"schliessen", "einstellungen", "zuhoeren an", "einstellungen",
                                                    "schliessen", "einstellungen", "zuhoeren an", "einstellungen"}));
}

TEST_F(Einstellungen, ALanguageIsStoredOnlyWhenItChanges) {
  // A first start takes the program's language, "en" here.
  SprachnotizenBruecke b(nullptr, optionen());
  ASSERT_EQ(b.sprachen().value(1), "en");
  ASSERT_EQ(b.spracheWahl(), 1);
  QSignalSpy geaendert(&b, &SprachnotizenBruecke::einstellungenChanged);
  b.sprache_gewaehlt(1);
  b.sprache_gewaehlt(99);
  EXPECT_EQ(geaendert.count(), 0);
  b.sprache_gewaehlt(0);
  EXPECT_EQ(b.einstellungen().value("sprache"), "de");
  EXPECT_EQ(b.spracheWahl(), 0);
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(lesen(datei()).value("sprache", ""), "de");
}

TEST_F(Einstellungen, AnUnknownStoredLanguageIsListedLastAndChoosingItChangesNothing) {
  schreiben(datei(), R"({"sprache": "xx"})");
  SprachnotizenBruecke b(nullptr, optionen());
  const QVariantList sprachen = b.sprachen();
  ASSERT_EQ(sprachen.size(), 11);
  EXPECT_EQ(sprachen.last(), "xx");
  EXPECT_EQ(b.spracheWahl(), 10);
  QSignalSpy geaendert(&b, &SprachnotizenBruecke::einstellungenChanged);
  b.sprache_gewaehlt(10);
  EXPECT_EQ(geaendert.count(), 0);
}

TEST_F(Einstellungen, TheDefaultFolderShowsButIsNotStored) {
  auto o = optionen();
  o.ordner = work() / "Notizen";
  SprachnotizenBruecke b(nullptr, o);
  EXPECT_EQ(b.ordnerRoh(), "");
  EXPECT_EQ(b.ordner(), QString::fromStdString((work() / "Notizen").string()));
  SprachnotizenBruecke c(nullptr, optionen());
  EXPECT_TRUE(c.ordner().endsWith("Documents/Quorvel Notizen")) << c.ordner().toStdString();
}

// The self start runs once, 4000 ms after the start, and never once the
// bridge was closed.
TEST_F(Einstellungen, TheSelfStartListensOnceAfterFourSecondsAndNeverAfterClosing) {
  schreiben(datei(), R"({"weckwort_an": true})");
  {
    SprachnotizenBruecke b(nullptr, optionen());
    uhr->advance(std::chrono::milliseconds(SELBSTSTART_MS - 1));
    EXPECT_TRUE(gebaut->empty());
    uhr->advance(1ms);
    EXPECT_EQ(gebaut->size(), 1u);
    EXPECT_EQ(spur->alle(), (std::vector<std::string>{"einstellungen", "zuhoeren an"}));
    uhr->advance(10s);
    EXPECT_EQ(gebaut->size(), 1u);
  }
  gebaut->clear();
  SprachnotizenBruecke b(nullptr, optionen());
  uhr->advance(1s);
  b.schliessen();
  uhr->advance(10s);
  EXPECT_TRUE(gebaut->empty());
}

TEST_F(Einstellungen, AKeptRecordingBuildsTheServiceWithoutSwitchingListeningOn) {
  schreiben(daten() / "unverarbeitet" / "a.wav", "RIFF");
  SprachnotizenBruecke b(nullptr, optionen());
  uhr->advance(std::chrono::milliseconds(SELBSTSTART_MS));
  EXPECT_EQ(gebaut->size(), 1u);
  EXPECT_TRUE(spur->alle().empty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
