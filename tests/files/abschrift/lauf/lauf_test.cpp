#include "files/abschrift/lauf/lauf.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "files/abschrift/sitzung_datei.h"
#include "sessions/sitzung_erkennung/diktatweg.h"
#include "test_files.h"
#include "../ton_wav.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace quorvel::abschrift::lauf {
namespace {

namespace sd = sitzung_datei;
using fehler::AbschriftFehler;
using testing::ton_wav;

// A recognition that finishes one section per round and then writes its
// result, as the sessions recognition does.
struct Skript : Erkennungslauf {
  fs::path ordner;
  int abschnitte = 2;
  Json saetze = Json::array();
  std::vector<int> fehl;         // fail on the first pass
  std::vector<int> fehl_wieder;  // fail again on the retry
  bool endet_im_fehler = false;
  std::function<void(Skript&)> je_runde;

  std::string z = "bereit";
  int fertig = 0;
  int starts = 0;
  int nochmal = 0;
  std::vector<int> fehlend;

  void vorbereiten(const std::function<void(double)>& f, const std::function<bool()>& abbruch) override {
    if (f) f(1.0);
    if (abbruch && abbruch()) throw fehler::KonverterAbbruch();
  }
  Json stand() override {
    return {{"zustand", z},
            {"abschnitte", abschnitte},
            {"fertig", fertig},
            {"anteil", static_cast<double>(fertig) / abschnitte},
            {"rest_s", 90.0 * (abschnitte - fertig)},
            {"wartet_auf_diktat", false}};
  }
  void start() override {
    if (z != "fertig") z = "laeuft";
    ++starts;
  }
  bool warte(double) override {
    if (je_runde) je_runde(*this);
    if (z != "laeuft") return true;
    if (fertig < abschnitte) ++fertig;
    if (fertig == abschnitte) {
      z = endet_im_fehler ? "fehler" : "fertig";
      if (z == "fertig") {
        if (nochmal == 0) fehlend = fehl;
        Json e = {{"version", 1}, {"datei", "x"}, {"fehler_stellen", fehlend.size()}, {"saetze", saetze}};
        testing::write_file(ordner / "erkennung" / "ergebnis.json", e.dump());
      }
    }
    return z != "laeuft";
  }
  void pause() override {
    if (z == "laeuft") z = "pause";
  }
  int noch_einmal() override {
    const int n = static_cast<int>(fehlend.size());
    ++nochmal;
    fehlend = fehl_wieder;
    fertig = abschnitte - n;
    z = "laeuft";
    return n;
  }
  std::string zustand() override { return z; }
  std::string fehler() override { return "Engine weg"; }
  Json fehler_stellen() override {
    Json l = Json::array();
    for (int nr : fehlend) l.push_back({{"nr", nr}});
    return l;
  }
  bool soll_halten() override { return z != "laeuft"; }
};

Json satz(double start, const std::string& text) { return {{"spur", "datei"}, {"start_s", start}, {"ende_s", start + 1}, {"text", text}}; }

class Lauf : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quelle = work() / "Besprechung.wav";
    ton_wav(quelle, 16000, 1, 1.0);
    o.erkennung_fabrik = [this](const fs::path&, const fs::path& ordner) {
      ++fabriken;
      auto s = std::make_shared<Skript>(vorlage);
      s->ordner = ordner;
      letztes = s;
      return s;
    };
    o.weg.erkenne = [](const std::vector<float>&) { return Json("x"); };
    o.melde = Melde{[this](double w) { werte.push_back(w); }, [this](const T& p) { phasen.push_back(p.k()); }};
    o.uhr = [this] { return uhr += 1.0; };
  }
  fs::path basis() const { return work() / "sitzungen"; }
  AbschriftErgebnis los(std::vector<fs::path> q = {}) { return schreibe_ab(q.empty() ? std::vector{quelle} : q, basis(), "konto", o); }
  Json kopf(const AbschriftErgebnis& r) const { return *sd::lies(r.ordner); }

  fs::path quelle;
  Skript vorlage;
  Optionen o;
  int fabriken = 0;
  std::shared_ptr<Skript> letztes;
  std::vector<double> werte;
  std::vector<std::string> phasen;
  double uhr = 0.0;
};

std::string fehler_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const AbschriftFehler& e) {
    return e.code + "|" + e.technisch;
  } catch (const std::invalid_argument& e) {
    return std::string("invalid|") + e.what();
  }
  return "kein Fehler";
}

TEST_F(Lauf, ANewFileBecomesAFinishedRecordingWithCleanSentences) {
  vorlage.saetze = {satz(0.0, "  Guten \n  Morgen  "), satz(1.0, "   "), satz(2.0, "weg"), satz(3.0, "Tschüss")};
  o.nachbearbeite = [](const std::string& s) -> std::optional<std::string> {
    if (s == "weg") return std::nullopt;
    if (s == "Tschüss") throw std::runtime_error("Wörterbuch kaputt");
    return s + "!";
  };
  const AbschriftErgebnis r = los();
  EXPECT_EQ(r.kennung.size(), 32u);
  EXPECT_EQ(r.ordner, basis() / r.kennung);
  EXPECT_EQ(r.saetze, 2);
  EXPECT_FALSE(r.schon_fertig);
  EXPECT_TRUE(r.hinweise.empty());
  EXPECT_NEAR(r.dauer_s, 1.0, 0.01);

  const Json k = kopf(r);
  EXPECT_EQ(k["herkunft"], "datei");
  EXPECT_EQ(k["titel"], "Besprechung");
  EXPECT_EQ(k["abschrift"]["zustand"], "fertig");
  EXPECT_EQ(k["abschrift"]["saetze"], 2);
  EXPECT_EQ(k["abschrift"]["anteil"], 1.0);
  EXPECT_EQ(k["erkennung_datei"], (r.ordner / "ton16k.wav").string());
  EXPECT_EQ(k["rate"], 16000);
  EXPECT_FALSE(k.contains("teile"));

  const auto erg = *sd::lies_ergebnis(r.ordner);
  EXPECT_EQ(erg["woerterbuch"], true);
  EXPECT_EQ(erg["saetze"], Json::parse(R"([{"spur": "datei", "start_s": 0.0, "ende_s": 1.0, "text": "Guten Morgen!"},
                                           {"spur": "datei", "start_s": 3.0, "ende_s": 4.0, "text": "Tschüss"}])"));
  EXPECT_EQ(erg["version"], 1);

  ASSERT_GE(werte.size(), 5u);
  EXPECT_EQ(werte.front(), 0.0);
  EXPECT_EQ(werte.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(werte.begin(), werte.end()));
  EXPECT_EQ(phasen.front(), "abschrift.phase.ton");
  EXPECT_EQ(phasen.back(), "abschrift.phase.fertig");
  EXPECT_NE(std::find(phasen.begin(), phasen.end(), "abschrift.phase.plan"), phasen.end());
  EXPECT_NE(std::find(phasen.begin(), phasen.end(), "abschrift.phase.restSek"), phasen.end());
}

TEST_F(Lauf, AFinishedTranscriptComesBackAtOnceAndWritesNothing) {
  vorlage.saetze = {satz(0.0, "eins"), satz(1.0, "zwei")};
  const AbschriftErgebnis erst = los();
  const std::string kopf_vorher = testing::read_file(erst.ordner / "sitzung.json");
  const auto zeit = fs::last_write_time(erst.ordner / "sitzung.json");
  werte.clear();
  phasen.clear();
  const AbschriftErgebnis zweit = los();
  EXPECT_TRUE(zweit.schon_fertig);
  EXPECT_EQ(zweit.saetze, 2);
  EXPECT_EQ(zweit.dauer_s, kopf(erst)["dauer_s"].get<double>());
  EXPECT_EQ(fabriken, 1);
  EXPECT_EQ(werte, std::vector<double>{1.0});
  EXPECT_EQ(phasen, std::vector<std::string>{"abschrift.phase.fertig"});
  EXPECT_EQ(testing::read_file(erst.ordner / "sitzung.json"), kopf_vorher);
  EXPECT_EQ(fs::last_write_time(erst.ordner / "sitzung.json"), zeit);

  fs::remove(erst.ordner / "erkennung" / "ergebnis.json");
  EXPECT_FALSE(los().schon_fertig);
  EXPECT_EQ(fabriken, 2);
}

TEST_F(Lauf, BadCallsFailBeforeAnyFolderExists) {
  const fs::path zweite = work() / "zweite.wav";
  EXPECT_EQ(fehler_von([&] { schreibe_ab({}, basis(), "konto", o); }), "A-LEER|");
  EXPECT_EQ(fehler_von([&] { schreibe_ab({quelle, quelle}, basis(), "konto", o); }),
            "invalid|mehrere Dateien nur als gemeinsamer Verlauf (verlauf=True)");
  o.verlauf = true;
  EXPECT_EQ(fehler_von([&] { schreibe_ab({quelle, zweite}, basis(), "konto", o); }), "A-DATEI-FEHLT|Quelle 2") << "the log never names a file";
  EXPECT_EQ(fehler_von([&] { schreibe_ab({quelle}, basis(), "", o); }), "A-KONTO|");
  EXPECT_FALSE(fs::exists(basis()));
}

TEST_F(Lauf, AJointHistoryNamesItsPartsAndGivesEachSentenceItsPart) {
  const fs::path a = work() / "PTT-20260101-WA0003.wav";
  const fs::path b = work() / "PTT-20260101-WA0004.wav";
  const fs::path c = work() / "PTT-20260101-WA0005.wav";
  ton_wav(a, 16000, 1, 2.0);
  ton_wav(b, 16000, 1, 3.5);
  ton_wav(c, 16000, 1, 2.0);
  vorlage.saetze = {satz(2.998, "null"), satz(2.9995, "eins"), satz(9.0, "zwei")};
  o.verlauf = true;
  const AbschriftErgebnis r = los({c, a, b});
  const Json k = kopf(r);
  EXPECT_EQ(k["titel"], "PTT-20260101-WA0003 (+2)");
  EXPECT_EQ(k["datei"], (r.ordner / "ton16k.wav").string());
  EXPECT_EQ(k["video"], "");
  ASSERT_EQ(k["teile"].size(), 3u);
  EXPECT_EQ(k["teile"][0]["name"], "PTT-20260101-WA0003.wav");
  EXPECT_EQ(k["teile"][1]["versatz_s"], 3.0);
  EXPECT_EQ(k["teile"][2]["versatz_s"], 7.5);
  EXPECT_EQ(k["teile"][2]["abgeschnitten"], false);
  const auto saetze = sd::lies_saetze(r.ordner);
  ASSERT_EQ(saetze.size(), 3u);
  EXPECT_EQ(saetze[0]["teil"], 0);
  EXPECT_EQ(saetze[1]["teil"], 1);
  EXPECT_EQ(saetze[2]["teil"], 2);
}

TEST_F(Lauf, ACancelDuringRecognitionResumesWithoutDecodingAgain) {
  vorlage.abschnitte = 4;
  vorlage.saetze = {satz(0.0, "eins")};
  std::atomic<bool> stopp{false};
  o.abbruch = std::function<bool()>([&] { return stopp.load(); });
  vorlage.je_runde = [&](Skript& s) {
    if (s.fertig == 2) stopp = true;
  };
  EXPECT_THROW(los(), fehler::KonverterAbbruch);
  const fs::path ordner = letztes->ordner;
  const Json k = *sd::lies(ordner);
  EXPECT_EQ(k["abschrift"]["zustand"], "abgebrochen");
  EXPECT_TRUE(k["abschrift"].contains("aktiv_um"));
  EXPECT_EQ(letztes->z, "pause");
  struct stat vorher{};
  ASSERT_EQ(::stat((ordner / "ton16k.wav").c_str(), &vorher), 0);

  stopp = false;
  vorlage.je_runde = {};
  werte.clear();
  phasen.clear();
  const AbschriftErgebnis r = los();
  struct stat nachher{};
  ASSERT_EQ(::stat((ordner / "ton16k.wav").c_str(), &nachher), 0);
  EXPECT_EQ(vorher.st_ino, nachher.st_ino);
  EXPECT_EQ(vorher.st_mtim.tv_nsec, nachher.st_mtim.tv_nsec);
  EXPECT_EQ(r.saetze, 1);
  // The audio is found ready: no decoding from 0.0.
  EXPECT_EQ(werte.front(), ANTEIL_TON);
  EXPECT_EQ(phasen.front(), "abschrift.phase.ton");
  EXPECT_EQ(std::count(werte.begin(), werte.end(), 0.0), 0);
}

TEST_F(Lauf, ACancelBeforeTheRunLeavesANewHeadCancelledWithoutSignOfLife) {
  fehler::Abbruch token;
  token.setzen();
  o.abbruch = token;
  EXPECT_THROW(los(), fehler::KonverterAbbruch);
  const auto eintraege = std::distance(fs::directory_iterator(basis()), fs::directory_iterator());
  ASSERT_EQ(eintraege, 1);
  const Json k = *sd::lies(fs::directory_iterator(basis())->path());
  EXPECT_EQ(k["abschrift"], Json::parse(R"({"zustand": "abgebrochen"})"));
}

TEST_F(Lauf, TheRecognitionsErrorStateAndAllSectionsFailedEndInItsError) {
  vorlage.endet_im_fehler = true;
  EXPECT_EQ(fehler_von([&] { los(); }), "A-ERKENNUNG|Engine weg");
  Json k = *sd::lies(letztes->ordner);
  EXPECT_EQ(k["abschrift"]["zustand"], "fehler");
  EXPECT_EQ(k["abschrift"]["fehler"], "Die Spracherkennung ist gerade nicht bereit. Versuche es gleich noch einmal.");
  EXPECT_EQ(k["abschrift"]["code"], "A-ERKENNUNG");

  vorlage.endet_im_fehler = false;
  vorlage.fehl = {0, 1};
  vorlage.fehl_wieder = {0, 1};
  EXPECT_EQ(fehler_von([&] { los(); }), "A-ERKENNUNG|alle Abschnitte misslungen");
  EXPECT_FALSE(fs::exists(letztes->ordner / "erkennung"));
  EXPECT_EQ(letztes->nochmal, 1);
}

TEST_F(Lauf, FailedSectionsAreRetriedOnceAndWhatStaysFailedIsNoted) {
  vorlage.abschnitte = 4;
  vorlage.fehl = {1, 2};
  vorlage.fehl_wieder = {2};
  vorlage.saetze = {satz(0.0, "eins")};
  const AbschriftErgebnis r = los();
  EXPECT_EQ(letztes->nochmal, 1);
  EXPECT_EQ(r.fehler_stellen, 1);
  ASSERT_EQ(r.hinweise.size(), 1u);
  EXPECT_EQ(r.hinweise[0].k(), "abschrift.h.stellen");
  EXPECT_EQ(r.hinweise[0].text(), "An 1 Stellen konnte kein Text erkannt werden.");
  EXPECT_EQ(kopf(r)["abschrift"]["fehler_stellen"], 1);
  EXPECT_FALSE(los().schon_fertig) << "failed places make the next call work again";
}

TEST_F(Lauf, AResultWithoutSentencesStillFinishesWithItsNote) {
  const AbschriftErgebnis r = los();
  EXPECT_EQ(r.saetze, 0);
  ASSERT_EQ(r.hinweise.size(), 1u);
  EXPECT_EQ(r.hinweise[0].text(), "In dieser Datei wurde keine Sprache erkannt.");
  EXPECT_EQ(kopf(r)["abschrift"]["zustand"], "fertig");
}

TEST_F(Lauf, AnUnexpectedErrorIsStoredByKindAndRaisedAsUnknown) {
  o.erkennung_fabrik = [](const fs::path&, const fs::path&) -> std::shared_ptr<Erkennungslauf> {
    throw std::logic_error("kaputt");
  };
  o.melde = Melde{[](double) { throw std::runtime_error("melder kaputt"); }, {}};
  try {
    los();
    FAIL();
  } catch (const AbschriftFehler& f) {
    EXPECT_EQ(f.code, "A-UNBEKANNT");
    EXPECT_EQ(f.technisch, "std::logic_error");
    EXPECT_TRUE(f.ursache);
  }
  const fs::path ordner = fs::directory_iterator(basis())->path();
  const Json a = (*sd::lies(ordner))["abschrift"];
  EXPECT_EQ(a["zustand"], "fehler");
  EXPECT_EQ(a["fehler"], "std::logic_error: kaputt");
  EXPECT_EQ(a["code"], "");
}

TEST_F(Lauf, RunsOnTheSameSourcesTakeTurns) {
  vorlage.abschnitte = 3;
  vorlage.saetze = {satz(0.0, "eins")};
  std::atomic<int> aktiv{0};
  std::atomic<int> hoechst{0};
  vorlage.je_runde = [&](Skript& s) {
    if (s.fertig == 0) {
      hoechst = std::max(hoechst.load(), ++aktiv);
      std::this_thread::yield();
    }
    if (s.fertig == s.abschnitte - 1) --aktiv;
  };
  o.melde = {};
  AbschriftErgebnis r1, r2;
  std::thread t1([&] { r1 = los(); });
  std::thread t2([&] { r2 = los(); });
  t1.join();
  t2.join();
  EXPECT_EQ(hoechst.load(), 1);
  EXPECT_EQ(fabriken, 1);
  EXPECT_NE(r1.schon_fertig, r2.schon_fertig);
}

TEST_F(Lauf, TheSignOfLifeIsWrittenAtMostEveryFiveSeconds) {
  vorlage.abschnitte = 12;
  std::vector<double> lebenszeichen;
  double wand = 1000.0;
  o.wanduhr = [&] { return wand += 0.5; };
  o.uhr = [this] { return uhr; };
  vorlage.je_runde = [&](Skript& s) {
    uhr += 2.0;
    const Json a = (*sd::lies(s.ordner))["abschrift"];
    if (a.contains("aktiv_um") &&
        (lebenszeichen.empty() || lebenszeichen.back() != a["aktiv_um"].get<double>())) {
      lebenszeichen.push_back(a["aktiv_um"].get<double>());
    }
  };
  los();
  // The start, then one write per three rounds of two seconds.
  EXPECT_GE(lebenszeichen.size(), 4u);
  EXPECT_LE(lebenszeichen.size(), 6u);
}

TEST_F(Lauf, ALongDecodeStillShowsASignOfLife) {
  testing::ton_wav(quelle, 16000, 1, 20.0);
  std::vector<double> beim_dekodieren;
  std::string ordner_name;
  o.uhr = [this] { return uhr += 2.0; };
  o.wanduhr = [this] { return 5000.0 + uhr; };
  o.melde.wert = [&](double w) {
    if (w <= 0.0 || w >= ANTEIL_TON || !fs::exists(basis())) return;
    for (const auto& e : fs::directory_iterator(basis())) {
      const Json a = (*sd::lies(e.path()))["abschrift"];
      if (a.contains("aktiv_um") && (beim_dekodieren.empty() || beim_dekodieren.back() != a["aktiv_um"])) {
        beim_dekodieren.push_back(a["aktiv_um"].get<double>());
      }
    }
  };
  los();
  EXPECT_GE(beim_dekodieren.size(), 2u) << "the start's sign of life and at least one from the decoding";
}

TEST_F(Lauf, ARecognitionStillInTheEngineAtTheEndIsKeptForTheQuit) {
  vorlage.abschnitte = 4;
  int nachher = 0;
  std::atomic<bool> stopp{false};
  o.abbruch = std::function<bool()>([&] { return stopp.load(); });
  vorlage.je_runde = [&](Skript& s) {
    if (s.fertig == 1) stopp = true;
    // After the pause the engine still holds the thread for two more waits.
    if (s.z == "pause" && ++nachher <= 2) s.z = "laeuft";
  };
  EXPECT_THROW(los(), fehler::KonverterAbbruch);
  const std::weak_ptr<Skript> weg = letztes;
  letztes.reset();
  EXPECT_FALSE(weg.expired()) << "kept alive, not left to a thread nobody joins";
  EXPECT_EQ(beende_nachlaeufer(10.0), 0u);
  EXPECT_TRUE(weg.expired());
}

class Nie : public sitzung_erkennung::Nebensperre {
 public:
  std::shared_ptr<void> versuche() override { return nullptr; }
  bool besetzt() override { return true; }
};

TEST(WegAus, EachRunsPathKeepsItsOwnStopTest) {
  const auto teile = [](std::shared_ptr<sitzung_erkennung::Nebensperre> sperre) {
    sitzung_erkennung::DiktatWegTeile t;
    t.erkenne = [](const std::vector<float>&, const sitzung_erkennung::Anfrage&) {
      return sitzung_erkennung::Antwort{"Hallo", nullptr};
    };
    t.sperre = std::move(sperre);
    t.schlafe = [](double) {};
    return t;
  };
  const Weg besetzt = weg_aus(std::make_shared<sitzung_erkennung::DiktatWeg>(teile(std::make_shared<Nie>())));
  const Weg frei = weg_aus(std::make_shared<sitzung_erkennung::DiktatWeg>(teile(nullptr)));
  besetzt.setze_halt([] { return true; });
  frei.setze_halt([] { return false; });
  EXPECT_THROW(besetzt.erkenne({0.0f}), sitzung_erkennung::Unterbrochen);
  EXPECT_EQ(frei.erkenne({0.0f}), Json("Hallo"));
  EXPECT_TRUE(frei.darf_weiter());
}

}  // namespace
}  // namespace quorvel::abschrift::lauf
