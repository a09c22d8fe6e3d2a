// The readiness rows: the service's own answer when it gives four, else the
// bridge's replacement; computed once per change; and the progress line.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <fstream>

#include "bruecke_fixture.h"
#include "data_folders.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testhilfe::app;
using testhilfe::Kern;
using testhilfe::Lebendig;
using testhilfe::Spur;
using testhilfe::Voll;

QVariantMap zeile(const SprachnotizenBruecke& b, int i) { return b.pruefungen().value(i).toMap(); }

ordered_json antwort(std::initializer_list<ordered_json> staende) {
  ordered_json a = ordered_json::array();
  int n = 0;
  for (const auto& s : staende) a.push_back({{"stand", s}, {"text", "Zeile " + std::to_string(++n)}, {"handlung", 0}});
  return a;
}

struct Bereitschaft : testing::DataFolderTest {
  void SetUp() override {
    DataFolderTest::SetUp();
    app();
  }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<std::vector<std::string>> gebaut = std::make_shared<std::vector<std::string>>();
  SprachnotizenBruecke::Optionen mit(std::shared_ptr<NotizDienst> d) {
    return testhilfe::virtuell(uhr, [d] { return d; }, gebaut);
  }
};

TEST_F(Bereitschaft, BeforeTheServiceNothingIsKnown) {
  SprachnotizenBruecke b(nullptr, mit(std::make_shared<Lebendig>(spur)));
  EXPECT_TRUE(b.pruefungen().isEmpty());
  EXPECT_FALSE(b.bereitschaftBekannt());
  EXPECT_FALSE(b.allesBereit());
  EXPECT_FALSE(b.mikrofonFehlt());
  EXPECT_EQ(b.fortschrittText(), "");
  EXPECT_EQ(b.fortschrittAnteil(), -1.0);
  EXPECT_FALSE(b.modellLaedt());
}

// Four rows as the service gave them; any other answer, a failing one
// included, shows the replacement instead.
TEST_F(Bereitschaft, TheServicesFourRowsAreShownAndAnythingElseIsReplaced) {
  struct Fall {
    const char* was;
    ordered_json antwort;
    bool wirft;
    int zeilen;
    bool ersatz;
    bool alles;
    bool fehlt;
  };
  ordered_json mit_fremdem = antwort({0, 0, 0, 0});
  mit_fremdem[2] = "keine Zeile";
  for (const Fall& f : {Fall{"alle gut", antwort({0, 0, 0, 0}), false, 4, false, true, false},
                        Fall{"Warnung", antwort({0, 0, 2, 0}), false, 4, false, false, false},
                        Fall{"Mikrofon weg", antwort({3, 0, 0, 0}), false, 4, false, false, true},
                        Fall{"Stand kein Wert", antwort({"x", 0, 0, 0}), false, 4, false, false, true},
                        Fall{"Stand leer", antwort({nullptr, 0, 0, 0}), false, 4, false, true, false},
                        Fall{"eine keine Zeile", mit_fremdem, false, 3, false, true, false},
                        Fall{"drei", antwort({0, 0, 0}), false, 4, true, true, false},
                        Fall{"kein Feld", ordered_json::object(), false, 4, true, true, false},
                        Fall{"wirft", antwort({0, 0, 0, 0}), true, 4, true, true, false}}) {
    auto d = std::make_shared<Lebendig>(spur, work());
    d->antwort = f.antwort;
    d->bereitschaft_wirft = f.wirft;
    SprachnotizenBruecke b(nullptr, mit(d));
    b.aktivieren();
    ASSERT_EQ(b.pruefungen().size(), f.zeilen) << f.was;
    EXPECT_TRUE(b.bereitschaftBekannt()) << f.was;
    EXPECT_EQ(zeile(b, 0).value("schluessel").toString().isEmpty(), !f.ersatz) << f.was;
    if (!f.ersatz) {
      EXPECT_EQ(zeile(b, 0).value("text"), "Zeile 1") << f.was;
    }
    EXPECT_EQ(b.allesBereit(), f.alles) << f.was;
    EXPECT_EQ(b.mikrofonFehlt(), f.fehlt) << f.was;
  }
}

TEST_F(Bereitschaft, ThePageReadingOftenAsksTheServiceOncePerChange) {
  auto d = std::make_shared<Lebendig>(spur);
  d->antwort = antwort({0, 0, 0, 0});
  SprachnotizenBruecke b(nullptr, mit(d));
  b.aktivieren();
  for (int i = 0; i < 3; ++i) {
    b.pruefungen();
    b.allesBereit();
    b.mikrofonFehlt();
    b.bereitschaftBekannt();
  }
  EXPECT_EQ(d->bereitschaft_rufe, 1);
  const int eins = d->bereitschaft_rufe;
  b._dienst_meldung("bereitschaft", "");
  b._dienst_meldung("bereitschaft", "");
  EXPECT_EQ(d->bereitschaft_rufe, eins);
  b.pruefungen();
  b.mikrofonFehlt();
  EXPECT_EQ(d->bereitschaft_rufe, eins + 1);
}

// What the bridge can say for sure without the service's own checks.
TEST_F(Bereitschaft, TheReplacementSaysWhatIsCertain) {
  struct Fall {
    const char* was;
    bool weckwort;
    const char* zustand;
    bool verfuegbar;
    const char* grund;
    const char* mikro;  // key, or the literal text of the error row
    int mikro_stand;
    const char* erkennung;
    int erkennung_stand;
  };
  for (const Fall& f : {Fall{"aus", false, "fehler", true, "", "nd.pruef.zuhoeren_aus", 0, "nd.pruef.erkennung_bereit", 0},
                        Fall{"hört nicht", true, "fehler", true, "", "Kein Mikrofon hört", 3, "nd.pruef.erkennung_bereit", 0},
                        Fall{"lädt", true, "laedt", true, "", "nd.pruef.mikro_diktat", 0, "nd.pruef.erkennung_startet", 1},
                        Fall{"ohne Engine", true, "aus", false, "engine", "nd.pruef.mikro_diktat", 0,
                             "nd.pruef.erkennung_engine", 3},
                        Fall{"ohne Modell", true, "fehler", false, "modell", "nd.pruef.mikro_diktat", 0,
                             "nd.pruef.erkennung_modell", 3},
                        Fall{"ohne Grund", true, "aus", false, "", "nd.pruef.mikro_diktat", 0,
                             "nd.pruef.erkennung_startet", 1}}) {
    const fs::path daten = work() / f.was;
    fs::create_directories(daten);
    std::ofstream(daten / "einstellungen.json") << (f.weckwort ? R"({"weckwort_an": true})" : "{}");
    auto d = std::make_shared<Voll>(spur, work() / "Notizen");
    d->verfuegbar = f.verfuegbar;
    d->grund = f.grund;
    auto o = mit(d);
    o.daten = daten;
    SprachnotizenBruecke b(nullptr, o);
    b.aktivieren();
    b._zustand_da(f.zustand);
    const QVariantMap mikro = zeile(b, 0);
    EXPECT_EQ(mikro.value("stand"), f.mikro_stand) << f.was;
    if (f.mikro_stand == 3) {
      EXPECT_EQ(mikro.value("text"), QString::fromUtf8(f.mikro)) << f.was;
      EXPECT_EQ(mikro.value("schluessel"), "");
      EXPECT_EQ(mikro.value("handlung"), 1);
      EXPECT_TRUE(b.mikrofonFehlt());
    } else {
      EXPECT_EQ(mikro.value("schluessel"), f.mikro) << f.was;
    }
    EXPECT_EQ(zeile(b, 1).value("schluessel"), f.erkennung) << f.was;
    EXPECT_EQ(zeile(b, 1).value("stand"), f.erkennung_stand) << f.was;
    EXPECT_EQ(zeile(b, 2).value("schluessel"), "nd.pruef.titel_regel");
    EXPECT_EQ(zeile(b, 2).value("stand"), 0);
    b.schliessen();
  }
}

TEST_F(Bereitschaft, TheFallbackStoreShowsRecognitionMissing) {
  auto o = mit(nullptr);
  o.fabrik = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("kein Dienst"); };
  o.notdienst = [this](const auto&, Rueckrufe) { return std::make_shared<Lebendig>(spur, work()); };
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  ASSERT_TRUE(b._ist_notdienst());
  EXPECT_EQ(zeile(b, 1).value("schluessel"), "nd.pruef.erkennung_engine");
  EXPECT_EQ(zeile(b, 1).value("stand"), 3);
  b.titel_modell_vorladen();
  EXPECT_TRUE(spur->alle().empty());
}

TEST_F(Bereitschaft, TheStorageRowTestsTheFolderOrWhereItWouldBeMade) {
  struct Fall {
    fs::path ordner;
    const char* schluessel;
    QVariantMap werte;
    int handlung;
  };
  for (const Fall& f : {Fall{work() / "Neu", "nd.pruef.ablage_ok", {{"ordner", "Neu"}}, 0},
                        Fall{work() / "Da/", "nd.pruef.ablage_ok", {{"ordner", "Da"}}, 0},
                        Fall{work() / "fehlt" / "auch" / "Neu", "nd.pruef.ablage_fehler", {}, 7}}) {
    fs::create_directories(work() / "Da");
    auto d = std::make_shared<Voll>(spur, f.ordner);
    SprachnotizenBruecke b(nullptr, mit(d));
    b.aktivieren();
    const QVariantMap z = zeile(b, 3);
    EXPECT_EQ(z.value("schluessel"), f.schluessel) << f.ordner;
    EXPECT_EQ(z.value("werte").toMap(), f.werte) << f.ordner;
    EXPECT_EQ(z.value("handlung"), f.handlung) << f.ordner;
    EXPECT_EQ(z.value("stand"), f.handlung ? 3 : 0);
  }
}

TEST_F(Bereitschaft, TheProgressLineShowsTextAndAClampedShare) {
  struct Fall {
    std::optional<std::pair<std::string, std::optional<double>>> f;
    const char* text;
    double anteil;
  };
  auto d = std::make_shared<Lebendig>(spur);
  SprachnotizenBruecke b(nullptr, mit(d));
  b.aktivieren();
  for (const Fall& f : {Fall{std::pair<std::string, std::optional<double>>{"Lade", 1.7}, "Lade", 1.0},
                        Fall{std::pair<std::string, std::optional<double>>{"Lade", std::nullopt}, "Lade", -1.0},
                        Fall{std::pair<std::string, std::optional<double>>{"  ", 0.5}, "", 0.5},
                        Fall{std::pair<std::string, std::optional<double>>{" Lade ", -0.3}, " Lade ", 0.0},
                        Fall{std::nullopt, "", -1.0}}) {
    d->fortschritt_wert = f.f;
    EXPECT_EQ(b.fortschrittText(), f.text);
    EXPECT_EQ(b.fortschrittAnteil(), f.anteil);
  }
  d->laedt = true;
  EXPECT_TRUE(b.modellLaedt());
}

TEST_F(Bereitschaft, TheTitleModelSlotsOnlyTellTheService) {
  auto d = std::make_shared<Lebendig>(spur);
  SprachnotizenBruecke b(nullptr, mit(d));
  b.modell_laden_abbrechen();
  EXPECT_TRUE(gebaut->empty());
  b.titel_modell_vorladen();
  EXPECT_EQ(gebaut->size(), 1u);
  b.modell_laden_abbrechen();
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"vorladen", "abbrechen"}));
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
