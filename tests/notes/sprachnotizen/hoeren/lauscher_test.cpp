#include "notes/sprachnotizen/hoeren/lauscher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

namespace quorvel::sprachnotizen::hoeren {
namespace {

constexpr double LEISE = -70.0;
constexpr double LAUT = -30.0;

// A checker the test scripts: it records every job and answers with the
// text the script gives for it, on the next collection.
class SkriptPruefer final : public Pruefer {
 public:
  bool frei() override { return frei_; }
  void anstossen(Auftrag a) override {
    Antwort antwort{a.art, a.fenster, a.nach_pause, {}, {}, a.mikro, a.gestellt, a.still_s};
    if (skript) {
      auto [text, fehler] = skript(a);
      antwort.text = text;
      antwort.fehler = fehler;
    }
    offen_.push_back({antwort, verzoegerung});
    auftraege.push_back(std::move(a));
  }
  // An answer comes back once `verzoegerung` collections have passed, as a
  // recognition on its own thread would.
  std::vector<Antwort> antworten() override {
    std::vector<Antwort> aus;
    while (!offen_.empty() && offen_.front().second == 0) {
      aus.push_back(offen_.front().first);
      offen_.pop_front();
    }
    for (auto& [antwort, rest] : offen_) --rest;
    return aus;
  }
  void schliessen() override {}

  bool frei_ = true;
  std::function<std::pair<std::string, std::optional<std::string>>(const Auftrag&)> skript;
  std::vector<Auftrag> auftraege;
  int verzoegerung = 0;

 private:
  std::deque<std::pair<Antwort, int>> offen_;
};

// The listener on a virtual clock, fed 20 ms blocks with a tick after each.
class NotizLauscher : public ::testing::Test {
 protected:
  void bauen(LauschKonfig k = {}) {
    Rueckrufe r;
    r.bei_phase = [this](const std::string& p) { ereignisse.push_back("phase " + p); };
    r.bei_ende = [this](const std::string& g) { ereignisse.push_back("ende " + g); };
    r.bei_spuren = [this](const std::vector<std::pair<std::string, Audio>>& s) {
      ereignisse.push_back("spuren " + std::to_string(s.size()));
      geliefert = s;
    };
    r.bei_fehler = [this](const std::string& m) { ereignisse.push_back("fehler " + m); };
    r.bei_weckwort = [this] { ereignisse.push_back("weckwort"); };
    r.bei_weckwort_mikro = [this](const std::string& n) { ereignisse.push_back("weckwort_mikro " + n); };
    r.bei_stoppfenster = [this](const std::string& t, bool g, bool p) {
      ereignisse.push_back("stoppfenster " + t + (g ? " ja" : " nein") + (p ? " pause" : ""));
    };
    l = std::make_unique<Lauscher>(k, pruefer, [this] { return jetzt; }, r);
  }
  // `sekunden` of 20 ms blocks at `db` on the given tracks, ticking after each pass.
  void speisen(double sekunden, double db, std::vector<std::size_t> spuren = {0}) {
    const auto amp = static_cast<float>(std::pow(10.0, db / 20.0));
    const int bloecke = static_cast<int>(std::lround(sekunden * 50));
    for (int b = 0; b < bloecke; ++b) {
      for (std::size_t s : spuren) l->block(Audio(320, b % 2 ? amp : -amp), s);
      jetzt += 0.02;
      l->takt();
    }
  }
  void warten(double sekunden) {
    for (int b = 0; b < static_cast<int>(std::lround(sekunden * 50)); ++b) {
      jetzt += 0.02;
      l->takt();
    }
  }
  std::size_t anzahl(const std::string& ereignis) const {
    return static_cast<std::size_t>(std::count(ereignisse.begin(), ereignisse.end(), ereignis));
  }

  double jetzt = 100.0;
  SkriptPruefer pruefer;
  std::unique_ptr<Lauscher> l;
  std::vector<std::string> ereignisse;
  std::vector<std::pair<std::string, Audio>> geliefert;
};

TEST(NotizRing, KeepsTheNewestSamples) {
  Ring r(5);
  EXPECT_EQ(r.laenge(), 0u);
  EXPECT_TRUE(r.letzte(5).empty());
  r.anhaengen(Audio{1, 2, 3});
  r.anhaengen(Audio{4, 5, 6, 7});
  EXPECT_EQ(r.laenge(), 5u);
  EXPECT_EQ(r.letzte(5), (Audio{3, 4, 5, 6, 7}));
  EXPECT_EQ(r.letzte(2), (Audio{6, 7}));
  EXPECT_EQ(r.letzte(9), (Audio{3, 4, 5, 6, 7}));
  EXPECT_TRUE(r.letzte(-1).empty());
  Audio fenster = r.letzte(3);
  r.anhaengen(Audio{});
  r.anhaengen(Audio{8, 9, 10, 11, 12, 13, 14});
  EXPECT_EQ(fenster, (Audio{5, 6, 7}));
  EXPECT_EQ(r.letzte(5), (Audio{10, 11, 12, 13, 14}));
  r.anhaengen(Audio{15});
  EXPECT_EQ(r.letzte(2), (Audio{14, 15}));
  r.leeren();
  EXPECT_EQ(r.laenge(), 0u);
  r.anhaengen(Audio{16});
  EXPECT_EQ(r.letzte(5), (Audio{16}));
}

TEST(NotizLauschKonfig, Clamping) {
  const LauschKonfig standard;
  const LauschKonfig b = standard.begrenzt();
  EXPECT_EQ(b.stille_ende_s, 5.0);
  EXPECT_EQ(b.hoechstdauer_s, 900);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Fall {
    double stille, hoechst, stille_aus, hoechst_aus;
  };
  for (const Fall& f : {Fall{0.1, 2, 0.5, 5}, Fall{45, 10000, 30.0, 3600}, Fall{nan, 7.9, 5.0, 7},
                        Fall{inf, nan, 5.0, 900}, Fall{-inf, inf, 5.0, 900}}) {
    LauschKonfig k;
    k.stille_ende_s = f.stille;
    k.hoechstdauer_s = f.hoechst;
    k.takt_s = -1;
    k.modus = "Eine";
    const LauschKonfig g = k.begrenzt();
    EXPECT_EQ(g.stille_ende_s, f.stille_aus) << f.stille;
    EXPECT_EQ(g.hoechstdauer_s, f.hoechst_aus) << f.hoechst;
    EXPECT_EQ(g.takt_s, -1);
    EXPECT_EQ(g.modus, "Eine");
  }
}

TEST_F(NotizLauscher, TracksRegisterOnTheirFirstBlock) {
  bauen();
  EXPECT_EQ(l->pegel(), 0.0);
  EXPECT_EQ(l->anzahl_mikros(), 0u);
  l->block(Audio(320, 0.1f), 2);
  ASSERT_EQ(l->anzahl_mikros(), 3u);
  EXPECT_EQ(l->mikro(0).name, "Mikrofon");
  EXPECT_EQ(l->mikro(1).name, "Mikrofon 2");
  EXPECT_EQ(l->mikro(2).name, "Mikrofon 3");
  EXPECT_EQ(l->mikro(2).gesamt, 320);
  const std::size_t neu = l->mikro_anmelden("USB", ART_MIX, false);
  EXPECT_FALSE(l->mikro(neu).lebt);
  EXPECT_TRUE(l->mikro(neu).aktiv());
  EXPECT_EQ(l->oeffnende(), 1u);
  l->block(Audio{}, neu);
  EXPECT_EQ(l->mikro(neu).stand, OEFFNET);
  l->block(Audio(10, 0.1f), neu);
  EXPECT_EQ(l->mikro(neu).stand, OFFEN);
  EXPECT_EQ(l->lebende(), 4u);
}

TEST_F(NotizLauscher, ManualRecordingDeliversInCallbackOrder) {
  bauen();
  pruefer.frei_ = false;
  l->manuell_starten();
  EXPECT_EQ(l->phase(), HOERT_ZU);
  const auto bisher = l->aufnahme_bisher();
  ASSERT_TRUE(bisher);
  EXPECT_EQ(bisher->anzahl(), 0u);
  speisen(0.2, LEISE);
  speisen(0.5, LAUT);
  EXPECT_EQ(bisher->anzahl(), 35u);
  l->aufnahme_beenden();
  EXPECT_EQ(ereignisse, (std::vector<std::string>{"phase hoert_zu", "ende Knopf", "phase wertet", "spuren 1"}));
  ASSERT_EQ(geliefert.size(), 1u);
  EXPECT_EQ(geliefert[0].first, "Mikrofon");
  EXPECT_EQ(geliefert[0].second.size(), 35u * 320);
  // The holder of the growing list keeps the whole first track.
  EXPECT_EQ(bisher->anzahl(), 35u);
  EXPECT_FALSE(l->aufnahme_bisher());
  l->auswertung_fertig();
  EXPECT_EQ(l->phase(), LAUSCHT);
  l->auswertung_fertig();
  EXPECT_EQ(anzahl("phase lauscht"), 1u);
}

TEST_F(NotizLauscher, ManualStartWaitsForAnOpeningTrack) {
  bauen();
  l->mikro_anmelden("USB", ART_MIKROFON, false);
  l->manuell_starten();
  EXPECT_EQ(l->phase(), LAUSCHT);
  warten(1.0);
  l->block(Audio(320, 0.01f), 0);
  l->takt();
  EXPECT_EQ(l->phase(), HOERT_ZU);

  ereignisse.clear();
  bauen();
  l->mikro_anmelden("USB", ART_MIKROFON, false);
  l->manuell_starten();
  warten(6.0);
  EXPECT_TRUE(ereignisse.empty());
  warten(0.04);
  EXPECT_EQ(ereignisse, (std::vector<std::string>{"fehler Kein Mikrofon hört gerade, Diktieren geht nicht"}));
}

TEST_F(NotizLauscher, SilenceEndsLaterBeforeTheFirstSentenceAndTrims) {
  bauen();
  speisen(0.5, LEISE);
  l->manuell_starten();
  speisen(0.5, LAUT);  // less than 1 s of speech: the limit is 10 s
  speisen(9.0, LEISE);
  EXPECT_EQ(l->phase(), HOERT_ZU);
  speisen(1.5, LEISE);
  EXPECT_EQ(anzahl("ende Stille"), 1u);
  ASSERT_EQ(geliefert.size(), 1u);
  // The speech, then half a second of the silence after its last speech frame.
  const double sekunden = static_cast<double>(geliefert[0].second.size()) / 16000;
  EXPECT_NEAR(sekunden, 0.5 + 0.5, 0.021);

  ereignisse.clear();
  bauen();
  speisen(0.5, LEISE);
  l->manuell_starten();
  speisen(1.2, LAUT);  // one full sentence: 5 s of silence end it
  speisen(5.4, LEISE);
  EXPECT_EQ(anzahl("ende Stille"), 1u);
}

TEST_F(NotizLauscher, MaximumLengthBySamplesAndByWallClock) {
  LauschKonfig k;
  k.hoechstdauer_s = 5;
  bauen(k);
  speisen(0.5, LEISE);
  l->manuell_starten();
  for (int i = 0; i < 7; ++i) {
    speisen(0.5, LAUT);
    speisen(0.3, LEISE);
  }
  EXPECT_EQ(anzahl("ende Höchstdauer erreicht"), 1u);
  ASSERT_EQ(geliefert.size(), 1u);
  EXPECT_EQ(geliefert[0].second.size(), 5u * 16000);

  ereignisse.clear();
  bauen(k);
  l->manuell_starten();
  warten(15.0);
  EXPECT_EQ(l->phase(), HOERT_ZU);
  warten(0.04);
  // No sample came: the end is reported and nothing is delivered.
  EXPECT_EQ(ereignisse, (std::vector<std::string>{"phase hoert_zu", "ende Höchstdauer erreicht", "phase lauscht"}));
}

TEST_F(NotizLauscher, WakeWindowIsPaddedAndTheRecordingStartsAtItsFirstSample) {
  bauen();
  pruefer.skript = [](const Auftrag&) { return std::pair{std::string("Hey Quorvel"), std::optional<std::string>{}}; };
  speisen(0.1, LEISE);
  speisen(0.4, LAUT);
  ASSERT_EQ(pruefer.auftraege.size(), 1u);
  EXPECT_EQ(l->phase(), LAUSCHT);
  // The answer is collected by the next tick, one block later.
  speisen(0.02, LAUT);
  const Auftrag& a = pruefer.auftraege[0];
  EXPECT_EQ(a.art, "weck");
  EXPECT_EQ(a.fenster, 8000);
  ASSERT_EQ(a.audio.size(), 20800u);
  EXPECT_TRUE(std::all_of(a.audio.begin(), a.audio.begin() + 12800, [](float v) { return v == 0.0f; }));
  EXPECT_NE(a.audio[12800], 0.0f);
  EXPECT_EQ(l->phase(), HOERT_ZU);
  EXPECT_EQ(ereignisse, (std::vector<std::string>{"weckwort_mikro Mikrofon", "weckwort", "phase hoert_zu"}));
  const auto bisher = l->aufnahme_bisher()->bisher();
  ASSERT_FALSE(bisher.empty());
  EXPECT_EQ(bisher[0]->size(), 8000u + 320);
}

TEST_F(NotizLauscher, WindowGrowsWhenTheCheckerFellBehind) {
  struct Fall {
    bool nachziehen;
    double sprechen_s;
    std::size_t fenster;
  };
  for (const Fall& f : {Fall{true, 1.0, 40000}, Fall{true, 4.0, 80000}, Fall{false, 1.0, 32000}}) {
    LauschKonfig k;
    k.nachziehen = f.nachziehen;
    pruefer = SkriptPruefer{};
    bauen(k);
    speisen(1.5, LEISE);
    pruefer.frei_ = false;
    speisen(f.sprechen_s, LAUT);
    pruefer.frei_ = true;
    l->takt();
    ASSERT_EQ(pruefer.auftraege.size(), 1u);
    EXPECT_EQ(pruefer.auftraege[0].audio.size(), f.fenster) << f.sprechen_s;
  }
}

TEST_F(NotizLauscher, NobodySpeakingPostsNothing) {
  bauen();
  speisen(20.0, LEISE);
  EXPECT_TRUE(pruefer.auftraege.empty());
}

TEST_F(NotizLauscher, StopPhraseAndTheLoneStopAfterAPause) {
  bauen();
  std::deque<std::string> texte{"Hey Quorvel", "Milch kaufen", "Quorvel stopp"};
  pruefer.skript = [&](const Auftrag&) {
    std::string t = texte.empty() ? "" : texte.front();
    if (!texte.empty()) texte.pop_front();
    return std::pair{t, std::optional<std::string>{}};
  };
  speisen(0.1, LEISE);
  speisen(0.42, LAUT);
  ASSERT_EQ(l->phase(), HOERT_ZU);
  speisen(0.8, LAUT);
  EXPECT_EQ(anzahl("stoppfenster Milch kaufen nein"), 1u);
  speisen(0.4, LAUT);
  EXPECT_EQ(anzahl("ende Quorvel stopp"), 1u);
  EXPECT_EQ(l->phase(), WERTET);

  // A lone "Stopp" after a pause waits for 0.8 s of silence; speech withdraws it.
  ereignisse.clear();
  bauen();
  texte = {"Hey Quorvel"};
  speisen(0.1, LEISE);
  speisen(0.42, LAUT);
  ASSERT_EQ(l->phase(), HOERT_ZU);
  speisen(1.0, LAUT);
  speisen(1.0, LEISE);
  pruefer.skript = [](const Auftrag& a) {
    return std::pair{std::string(a.nach_pause ? "Stopp" : "weiter"), std::optional<std::string>{}};
  };
  // Answered 0.2 s after posting: the gate's hold time is over by then.
  pruefer.verzoegerung = 10;
  speisen(0.6, LAUT);   // a short second section
  speisen(0.5, LEISE);  // ten silent frames post the section-end check
  EXPECT_EQ(anzahl("stoppfenster Stopp ja pause"), 1u);
  EXPECT_EQ(l->phase(), HOERT_ZU);
  speisen(0.4, LEISE);
  EXPECT_EQ(anzahl("ende Quorvel stopp"), 1u);
}

TEST_F(NotizLauscher, CheckFailuresAreReportedOncePerText) {
  bauen();
  std::deque<std::optional<std::string>> fehler{"Server weg", "Server weg", std::nullopt, "Server weg"};
  pruefer.skript = [&](const Auftrag&) {
    auto f = fehler.empty() ? std::optional<std::string>{} : fehler.front();
    if (!fehler.empty()) fehler.pop_front();
    return std::pair{std::string("nichts"), f};
  };
  speisen(0.1, LEISE);
  speisen(2.0, LAUT);
  EXPECT_GE(pruefer.auftraege.size(), 4u);
  EXPECT_EQ(anzahl("fehler Erkennung (Weckwort): Server weg"), 2u);
  EXPECT_EQ(l->phase(), LAUSCHT);
}

TEST_F(NotizLauscher, AFailingTrackLeavesTheOthersRecording) {
  bauen();
  l->mikro_anmelden("A");
  l->mikro_anmelden("B");
  speisen(0.2, LEISE, {0, 1});
  l->manuell_starten();
  speisen(0.4, LAUT, {0, 1});
  l->mikro_problem(0, KAPUTT, "Gerät weg");
  EXPECT_EQ(l->phase(), HOERT_ZU);
  speisen(0.2, LAUT, {0, 1});
  l->mikro_problem(5, KAPUTT, "");
  EXPECT_EQ(l->mikro(0).ring.laenge(), 0u);
  l->mikro_problem(1, KAPUTT, "Gerät weg");
  EXPECT_EQ(anzahl("ende Mikrofon weg"), 1u);
  ASSERT_EQ(geliefert.size(), 1u);
  EXPECT_EQ(geliefert[0].first, "B");
  EXPECT_EQ(geliefert[0].second.size(), 30u * 320);
}

TEST_F(NotizLauscher, StatusRows) {
  bauen();
  EXPECT_TRUE(l->mikrofone().empty());
  const std::vector<std::pair<std::string, std::string>> geraete{{"A", "mikrofon"}, {"Pult", "mix"}, {"C", "mikrofon"}};
  EXPECT_EQ(l->mikrofone(geraete)[1], (StatusZeile{"Pult", true, "ungenutzt", 0.0, false, ""}));
  l->mikro_anmelden("A");
  l->mikro_anmelden("Pult", ART_MIX, false);
  l->mikro_anmelden("Extra");
  l->mikro_problem(2, STUMM, "kein Ton");
  auto zeilen = l->mikrofone(geraete);
  ASSERT_EQ(zeilen.size(), 4u);
  EXPECT_EQ(zeilen[0].rolle, "fuehrend");
  EXPECT_EQ(zeilen[1].rolle, "bereit");
  EXPECT_EQ(zeilen[2].rolle, "ungenutzt");
  EXPECT_EQ(zeilen[3], (StatusZeile{"Extra", false, "stumm", 0.0, false, "kein Ton"}));
  // A device opened again shows its newest track.
  l->mikro_problem(0, KAPUTT, "weg");
  EXPECT_EQ(l->mikrofone(geraete)[0].rolle, "fehler");
  l->mikro_anmelden("A");
  EXPECT_NE(l->mikrofone(geraete)[0].rolle, "fehler");
  l->manuell_starten();
  EXPECT_EQ(l->mikrofone(geraete)[0].rolle, "nimmt_auf");
}

TEST_F(NotizLauscher, LeadChangesOnlyBeyondTheMargin) {
  bauen();
  l->mikro_anmelden("A");
  l->mikro_anmelden("B");
  // A at 20 dB over the floor, B at 22 dB: A keeps the lead; B at 25 dB takes it.
  pruefer.frei_ = false;
  for (int i = 0; i < 10; ++i) {
    l->block(Audio(320, std::pow(10.0f, -70 / 20.0f)), 0);
    l->block(Audio(320, std::pow(10.0f, -70 / 20.0f)), 1);
  }
  for (int i = 0; i < 10; ++i) {
    l->block(Audio(320, std::pow(10.0f, -50 / 20.0f)), 0);
    l->block(Audio(320, std::pow(10.0f, -48 / 20.0f)), 1);
    l->takt();
  }
  EXPECT_EQ(l->fuehrend(), 0u);
  for (int i = 0; i < 10; ++i) {
    l->block(Audio(320, std::pow(10.0f, -50 / 20.0f)), 0);
    l->block(Audio(320, std::pow(10.0f, -40 / 20.0f)), 1);
    l->takt();
  }
  EXPECT_EQ(l->fuehrend(), 1u);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::hoeren
