#include "sessions/qt/sitzung.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <set>

#include "data_folders.h"
#include "gui_app.h"
#include "sessions/audio/sitzung_spieler/spieler.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/quellen.h"
#include "sessions/sitzung_erkennung/diktatweg.h"
#include "sessions/steuerung/regeln.h"
#include "test_files.h"

namespace quorvel::ui_qml::sitzung_steuerung {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

// Lets a worker step through only when the test opens it.
class Tor {
 public:
  void warte() {
    std::unique_lock l(m_);
    ++wartende_;
    cv_.notify_all();
    cv_.wait(l, [&] { return offen_; });
  }
  void oeffnen() {
    std::lock_guard l(m_);
    offen_ = true;
    cv_.notify_all();
  }
  // Until a worker stands at the gate.
  bool erreicht() {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(30), [&] { return wartende_ > 0; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool offen_ = false;
  int wartende_ = 0;
};

struct Falsch : Aufnahme {
  fs::path ordner_;
  std::atomic<int> starts{0}, pausen{0}, stopps{0};
  std::shared_ptr<Tor> start_tor, pause_tor, stopp_tor;
  std::exception_ptr start_fehler, pause_fehler;
  J stopp_kopf = J::object();
  std::atomic<double> dauer{0.0};
  std::atomic<bool> pause_durch{false};
  std::mutex m;
  std::map<std::string, double> pegel_;
  std::deque<std::optional<double>> marken_antworten;
  StartWahl wahl;

  void start() override {
    ++starts;
    if (start_tor) start_tor->warte();
    if (start_fehler) std::rethrow_exception(start_fehler);
  }
  void pause() override {
    ++pausen;
    if (pause_tor) pause_tor->warte();
    pause_durch = true;
    if (pause_fehler) std::rethrow_exception(pause_fehler);
  }
  void weiter() override {}
  J stop() override {
    ++stopps;
    if (stopp_tor) stopp_tor->warte();
    return stopp_kopf;
  }
  std::optional<double> markiere() override {
    std::lock_guard l(m);
    if (marken_antworten.empty()) throw std::runtime_error("Kind weg");
    auto a = marken_antworten.front();
    marken_antworten.pop_front();
    return a;
  }
  fs::path ordner() const override { return ordner_; }
  std::string fehler() const override { return "Platte voll"; }
  std::vector<double> marken() const override { return marken_liste; }
  double dauer_s() const override { return dauer.load(); }
  std::string bild_stoerung() const override { return {}; }
  std::string zustand() const override { return zustand_; }
  std::string zustand_ = "laeuft";
  std::vector<double> marken_liste;
  std::map<std::string, double> pegel() override {
    std::lock_guard l(m);
    return pegel_;
  }
};

// An input device as the device list names it.
audio::Eingabegeraet eintrag(int i, const char* name, const char* api) {
  audio::Eingabegeraet e;
  e.index = i;
  e.name = name;
  e.hostapi = api;
  return e;
}

class SitzungBruecke : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    testing::DataFolderTest::SetUp();
    testing::gui_app();
    basis = work() / "sitzungen";
    ort = (work() / "ablage").string();
    einstellungen[K_ORT] = ort;
  }

  Hinterland hinterland() {
    Hinterland h;
    h.cfg = [this](const std::string& k, const J& v) {
      auto it = einstellungen.find(k);
      return it == einstellungen.end() ? v : it->second;
    };
    h.cfg_set = [this](const std::string& k, const J& v) { einstellungen[k] = v; };
    h.cfg_save = [this] { ++gespeichert; };
    h.tr = [](const std::string& k) { return "T:" + k; };
    return h;
  }

  Optionen optionen() {
    Optionen o;
    o.basis = basis;
    o.owner = [] { return std::optional<std::string>("local"); };
    o.fabrik = [this](const StartWahl& w) {
      ++fabrik_aufrufe;
      aufnahme->wahl = w;
      return aufnahme;
    };
    o.speichern = [this](Aufnahme&, const std::string& ziel) {
      ++speichern_aufrufe;
      if (speicher_tor) speicher_tor->warte();
      return fs::path(ziel) / "Sitzung 2026-01-01 10-00.wav";
    };
    o.spaeter = [this](int ms, std::function<void()> was) { geplant.emplace_back(ms, std::move(was)); };
    o.ordner_zeigen = [this](const fs::path& p) { gezeigt.push_back(p); };
    return o;
  }

  std::unique_ptr<Sitzung> neu(Optionen o) { return std::make_unique<Sitzung>(hinterland(), nullptr, std::move(o)); }
  std::unique_ptr<Sitzung> neu() { return neu(optionen()); }

  static QString zustand(const Sitzung& s) { return s.property("zustand").toString(); }
  static bool warte_auf(Sitzung& s, const char* soll) {
    return QTest::qWaitFor([&] { return zustand(s) == QLatin1String(soll); }, 30000);
  }
  // Runs until the recording tick ran once more than before.
  static void laufend(Sitzung& s) {
    s.starten();
    ASSERT_TRUE(warte_auf(s, "laeuft"));
  }

  fs::path interrupted(const std::string& name, const J& kopf = {{"zustand", "laeuft"}}) {
    const auto o = basis / name;
    fs::create_directories(o);
    sitzung::schreibe_angaben(o, kopf);
    return o;
  }

  fs::path basis;
  std::string ort;
  std::map<std::string, J> einstellungen;
  int gespeichert = 0;
  std::shared_ptr<Falsch> aufnahme = std::make_shared<Falsch>();
  std::atomic<int> fabrik_aufrufe{0}, speichern_aufrufe{0};
  std::shared_ptr<Tor> speicher_tor;
  std::vector<std::pair<int, std::function<void()>>> geplant;
  std::vector<fs::path> gezeigt;
};

TEST_F(SitzungBruecke, DeclaresTheWindowsInterfaceInItsOrder) {
  const QMetaObject& mo = Sitzung::staticMetaObject;
  const std::vector<std::string> signale{
      "geaendert()",       "bildStoerungGeaendert()", "taktGeaendert()",
      "wahlGeaendert()",   "listeGeaendert()",        "spielGeaendert()",
      "seiteGewuenscht(QString)", "erkGeaendert()",   "gespeichertGeaendert()",
      "markenGeaendert()", "reiterGewuenscht(QString)", "_vomThread(QString,QString,QString)",
      "_vomSpieler(QString,QVariant)", "_erkVomThread(QVariant,QString,QVariant)"};
  const std::vector<std::string> schlitze{
      "void geraeteNeuLesen()",       "void sichernVorEnde()",         "void setAusgabe(QString)",
      "void ausgaengeNeuLesen()",     "bool markieren()",              "void merkeAufnahme(QString)",
      "void merkeReiter(QString)",    "void zeigeReiter(QString)",     "QString nimmReiterWunsch()",
      "void vorhoeren(bool)",         "void setQuelle(QString)",       "void setSpeicherort(QString)",
      "void waehleOrdner()",          "void setQualitaet(QString)",    "void setBildrate(int)",
      "void setBildhoehe(int)",       "void setMikrofon(QString)",     "void setBild(QString)",
      "void hinweisGesehen()",        "void auffrischen()",            "void starten()",
      "void pausieren()",             "void weiter()",                 "void stoppen()",
      "void ordnerOeffnen()",         "void schliessen()",             "void listeLesen()",
      "void zeigeSeite(QString)",     "void anhoeren(QString)",        "void springe(double)",
      "void anhoerenStopp()",         "void zeigen(QString)",          "void loeschen(QString)",
      "void erkennen(QString)",       "void erkPause()",               "void erkWeiter()",
      "void erkAbbrechen()",          "void erkNochEinmal(QString)",   "QString zeitSatz(QString,double)",
      "QVariantList textVon(QString)", "int stellenVon(QString)",      "bool kopieren(QString)",
      "void speichern(QString,QString)", "void zeigeDatei(QString)"};
  std::vector<std::string> ist_signale, ist_slots;
  for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
    const QMetaMethod m = mo.method(i);
    if (m.methodType() == QMetaMethod::Signal) {
      ASSERT_TRUE(ist_slots.empty()) << "signals come first";
      ist_signale.push_back(m.methodSignature().toStdString());
    } else {
      EXPECT_EQ(m.methodType(), QMetaMethod::Slot) << m.methodSignature().toStdString();
      EXPECT_EQ(m.access(), QMetaMethod::Public);
      ist_slots.push_back(std::string(m.typeName()) + " " + m.methodSignature().toStdString());
    }
  }
  EXPECT_EQ(ist_signale, signale);
  EXPECT_EQ(ist_slots, schlitze);

  struct Eig {
    const char* name;
    const char* typ;
    const char* signal;
  };
  const Eig eig[] = {{"zustand", "QString", "geaendert"},
                     {"gerettet", "bool", "geaendert"},
                     {"bildStoerung", "QString", "bildStoerungGeaendert"},
                     {"ohneVideo", "bool", "geaendert"},
                     {"alsWav", "bool", "geaendert"},
                     {"datei", "QString", "geaendert"},
                     {"fehlerText", "QString", "geaendert"},
                     {"sekunden", "int", "taktGeaendert"},
                     {"pegel", "double", "taktGeaendert"},
                     {"quelle", "QString", "wahlGeaendert"},
                     {"speicherort", "QString", "wahlGeaendert"},
                     {"speicherortKurz", "QString", "wahlGeaendert"},
                     {"speicherortArt", "QString", "wahlGeaendert"},
                     {"hinweisNoetig", "bool", "wahlGeaendert"},
                     {"erstesMal", "bool", "wahlGeaendert"},
                     {"mikrofonName", "QString", "wahlGeaendert"},
                     {"mikrofone", "QVariantList", "wahlGeaendert"},
                     {"ausgaenge", "QVariantList", "wahlGeaendert"},
                     {"ausgabeName", "QString", "wahlGeaendert"},
                     {"ausgabeFest", "bool", "wahlGeaendert"},
                     {"bildschirme", "QVariantList", "wahlGeaendert"},
                     {"bildMoeglich", "bool", "wahlGeaendert"},
                     {"bildWahl", "QString", "wahlGeaendert"},
                     {"qualitaet", "QString", "wahlGeaendert"},
                     {"bildrate", "int", "wahlGeaendert"},
                     {"bildhoehe", "int", "wahlGeaendert"},
                     {"groessen", "QVariantMap", "wahlGeaendert"},
                     {"sitzungen", "QVariantList", "listeGeaendert"},
                     {"spielOrdner", "QString", "spielGeaendert"},
                     {"spielLaeuft", "bool", "spielGeaendert"},
                     {"spielAnteil", "double", "spielGeaendert"},
                     {"erkOrdner", "QString", "erkGeaendert"},
                     {"erkZustand", "QString", "erkGeaendert"},
                     {"erkBelegt", "bool", "erkGeaendert"},
                     {"erkAnteil", "double", "erkGeaendert"},
                     {"erkRest", "double", "erkGeaendert"},
                     {"erkSatz", "QString", "erkGeaendert"},
                     {"erkWartet", "bool", "erkGeaendert"},
                     {"erkFehlerStellen", "int", "erkGeaendert"},
                     {"erkFehler", "QString", "erkGeaendert"},
                     {"gespeichertDatei", "QString", "gespeichertGeaendert"},
                     {"gespeichertOrt", "QString", "gespeichertGeaendert"},
                     {"speicherFehler", "QString", "gespeichertGeaendert"},
                     {"speichertGerade", "bool", "gespeichertGeaendert"},
                     {"pegelMikro", "double", "taktGeaendert"},
                     {"pegelPc", "double", "taktGeaendert"},
                     {"markenAnzahl", "int", "markenGeaendert"},
                     {"reiterGemerkt", "QString", "wahlGeaendert"},
                     {"aufnahmeGemerkt", "QString", "wahlGeaendert"}};
  ASSERT_EQ(mo.propertyCount() - mo.propertyOffset(), static_cast<int>(std::size(eig)));
  for (int i = 0; i < static_cast<int>(std::size(eig)); ++i) {
    const QMetaProperty p = mo.property(mo.propertyOffset() + i);
    EXPECT_STREQ(p.name(), eig[i].name);
    EXPECT_STREQ(p.typeName(), eig[i].typ) << eig[i].name;
    EXPECT_EQ(p.notifySignal().name().toStdString(), eig[i].signal) << eig[i].name;
    EXPECT_FALSE(p.isWritable()) << eig[i].name;
    EXPECT_FALSE(p.isConstant()) << eig[i].name;
  }
}

TEST_F(SitzungBruecke, RecordsPausesStopsAndSavesThroughTheStates) {
  auto s = neu();
  QSignalSpy geaendert(s.get(), &Sitzung::geaendert);
  QSignalSpy wahl(s.get(), &Sitzung::wahlGeaendert);
  aufnahme->start_tor = std::make_shared<Tor>();
  s->starten();
  EXPECT_EQ(zustand(*s), "startet");
  s->starten();  // a double click starts once
  ASSERT_TRUE(aufnahme->start_tor->erreicht());
  aufnahme->start_tor->oeffnen();
  ASSERT_TRUE(warte_auf(*s, "laeuft"));
  EXPECT_EQ(fabrik_aufrufe.load(), 1);
  EXPECT_EQ(aufnahme->wahl.owner, "local");
  EXPECT_EQ(aufnahme->wahl.ziel_ordner, ort);
  EXPECT_EQ(aufnahme->wahl.quelle, "beides");

  // The pause shows no state of its own: "laeuft" until its outcome.
  aufnahme->pause_tor = std::make_shared<Tor>();
  s->pausieren();
  ASSERT_TRUE(aufnahme->pause_tor->erreicht());
  EXPECT_EQ(zustand(*s), "laeuft");
  s->stoppen();  // a job is in flight
  aufnahme->pause_tor->oeffnen();
  ASSERT_TRUE(warte_auf(*s, "pause"));
  EXPECT_EQ(aufnahme->stopps.load(), 0);

  s->stoppen();
  EXPECT_EQ(zustand(*s), "speichert");
  ASSERT_TRUE(warte_auf(*s, "fertig"));
  EXPECT_EQ(s->property("datei").toString().toStdString(), ort + "/Sitzung 2026-01-01 10-00.wav");
  EXPECT_EQ(einstellungen[K_GAB_ES], J(true));
  EXPECT_EQ(wahl.count(), 1);
  EXPECT_FALSE(s->property("erstesMal").toBool());
  s->ordnerOeffnen();
  ASSERT_EQ(gezeigt.size(), 1u);
  EXPECT_EQ(gezeigt[0], fs::path(ort));

  s->schliessen();
  EXPECT_EQ(zustand(*s), "bereit");
  EXPECT_GE(geaendert.count(), 5);
}

TEST_F(SitzungBruecke, FailedStartsEndInBereitWithTheTranslatedKey) {
  struct Fall {
    std::function<std::optional<std::string>()> owner;
    std::exception_ptr fehler;
    const char* text;
    int fabrik;
  };
  const auto ursache = std::make_exception_ptr(std::runtime_error("kein Geraet"));
  const Fall faelle[] = {
      {[] { return std::optional<std::string>(""); }, nullptr, "T:sitzung.err.konto", 0},
      {nullptr, std::make_exception_ptr(sitzung::QuelleFehler("mikro", ursache)), "T:sitzung.err.mikro", 1},
      {nullptr, std::make_exception_ptr(sitzung::QuelleFehler("desktop", ursache)), "T:sitzung.err.desktop", 1},
      {nullptr, std::make_exception_ptr(std::logic_error("")), "T:sitzung.err.allgemein", 1},
  };
  for (const auto& f : faelle) {
    fabrik_aufrufe = 0;
    aufnahme = std::make_shared<Falsch>();
    aufnahme->start_fehler = f.fehler;
    auto o = optionen();
    if (f.owner) o.owner = f.owner;
    auto s = neu(o);
    s->starten();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->property("fehlerText").toString().isEmpty(); }, 30000));
    EXPECT_EQ(zustand(*s), "bereit");
    EXPECT_EQ(s->property("fehlerText").toString().toStdString(), f.text);
    EXPECT_EQ(fabrik_aufrufe.load(), f.fabrik);
  }
}

TEST_F(SitzungBruecke, LengthLimitDuringAPauseJobSavesOnceAndThePauseOutcomeChangesNothing) {
  auto s = neu();
  laufend(*s);
  aufnahme->pause_tor = std::make_shared<Tor>();
  s->pausieren();
  ASSERT_TRUE(aufnahme->pause_tor->erreicht());
  speicher_tor = std::make_shared<Tor>();
  aufnahme->wahl.auf_ereignis("grenze", {});
  ASSERT_TRUE(warte_auf(*s, "speichert"));
  ASSERT_TRUE(speicher_tor->erreicht());
  aufnahme->pause_tor->oeffnen();
  // The pause's outcome arrives while the save runs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return aufnahme->pause_durch.load(); }, 30000));
  QTest::qWait(100);
  EXPECT_EQ(zustand(*s), "speichert");
  s->stoppen();
  aufnahme->wahl.auf_ereignis("grenze", {});
  speicher_tor->oeffnen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
  EXPECT_EQ(aufnahme->stopps.load(), 1);
  EXPECT_EQ(speichern_aufrufe.load(), 1);
}

TEST_F(SitzungBruecke, UnwritableStoragePlaceFallsBackOnceToTheDefault) {
  auto o = optionen();
  o.speichern = nullptr;
  std::vector<std::string> ziele;
  o.ablegen = [&](const fs::path&, const std::string& owner, const fs::path& ziel, const std::string& guete) {
    ziele.push_back(ziel.string() + "|" + owner + "|" + guete);
    if (ziel == fs::path(ort)) throw std::system_error(std::make_error_code(std::errc::read_only_file_system), "ro");
    return ziel / "Sitzung.m4a";
  };
  aufnahme->ordner_ = basis / "eigen";
  aufnahme->stopp_kopf = {{"qualitaet_gewaehlt", "kompakt"}};
  auto s = neu(o);
  laufend(*s);
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
  ASSERT_EQ(ziele.size(), 2u);
  EXPECT_EQ(ziele[0], ort + "|local|kompakt");
  const fs::path vorgabe = ziele[1].substr(0, ziele[1].find('|'));
  EXPECT_EQ(vorgabe.filename(), "Quorvel");
  EXPECT_EQ(ziele[1], vorgabe.string() + "|local|kompakt");
  EXPECT_EQ(s->property("datei").toString().toStdString(), (vorgabe / "Sitzung.m4a").string());
  EXPECT_EQ(einstellungen[K_ORT], J(ort));
}

TEST_F(SitzungBruecke, OtherSaveFaultsAndAFailedHeaderGoBackToBereitForTheRescue) {
  struct Fall {
    J kopf;
    bool wirft;
  };
  for (const Fall& f : {Fall{{{"zustand", "fehler"}}, false}, Fall{J::object(), true}}) {
    auto o = optionen();
    o.speichern = nullptr;
    int abgelegt = 0;
    o.ablegen = [&](const fs::path&, const std::string&, const fs::path&, const std::string&) -> fs::path {
      ++abgelegt;
      if (f.wirft) throw std::runtime_error("kaputt");
      return {};
    };
    aufnahme = std::make_shared<Falsch>();
    aufnahme->ordner_ = basis / "eigen";
    aufnahme->stopp_kopf = f.kopf;
    auto s = neu(o);
    laufend(*s);
    s->stoppen();
    ASSERT_TRUE(warte_auf(*s, "bereit"));
    EXPECT_EQ(s->property("fehlerText").toString().toStdString(), "T:sitzung.err.speichern");
    EXPECT_EQ(abgelegt, f.wirft ? 1 : 0);
  }
}

TEST_F(SitzungBruecke, TickRoundsSecondsDownAndMetersFollowTheLevelRule) {
  auto s = neu();
  {
    std::lock_guard l(aufnahme->m);
    aufnahme->pegel_ = {{"mikro", 0.25}, {"desktop", 0.01}};
  }
  aufnahme->dauer = 12.9;
  laufend(*s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("sekunden").toInt() == 12; }, 30000));
  EXPECT_DOUBLE_EQ(s->property("pegel").toDouble(), 0.5);
  EXPECT_DOUBLE_EQ(s->property("pegelMikro").toDouble(), 0.5);
  EXPECT_DOUBLE_EQ(s->property("pegelPc").toDouble(), 0.1);
  QSignalSpy takt(s.get(), &Sitzung::taktGeaendert);
  s->stoppen();
  EXPECT_EQ(takt.count(), 1);  // leaving the recording zeroes the meters once
  EXPECT_EQ(s->property("pegel").toDouble(), 0.0);
  EXPECT_EQ(s->property("pegelMikro").toDouble(), 0.0);
  ASSERT_TRUE(warte_auf(*s, "fertig"));
}

TEST_F(SitzungBruecke, DiskFaultEndsInBereitAndTheRecordingGoesToTheRescue) {
  auto s = neu();
  laufend(*s);
  aufnahme->wahl.auf_ereignis("fehler", {{"grund", "voll"}});
  ASSERT_TRUE(warte_auf(*s, "bereit"));
  EXPECT_EQ(s->property("fehlerText").toString().toStdString(), "T:sitzung.err.platte");
  // Without a recording, late events of the core change nothing.
  QSignalSpy geaendert(s.get(), &Sitzung::geaendert);
  aufnahme->wahl.auf_ereignis("abgerissen", {});
  aufnahme->wahl.auf_ereignis("grenze", {});
  QTest::qWait(50);
  EXPECT_EQ(geaendert.count(), 0);
}

TEST_F(SitzungBruecke, BrokenOffChildDuringTheSaveKeepsItsFolderAndSavesOnce) {
  const auto eigen = interrupted("eigen");
  aufnahme->ordner_ = eigen;
  auto o = optionen();
  int abgelegt = 0;
  o.ablegen = [&](const fs::path&, const std::string&, const fs::path& ziel, const std::string&) {
    ++abgelegt;
    return ziel / "x.wav";
  };
  auto s = neu(o);
  laufend(*s);
  speicher_tor = std::make_shared<Tor>();
  s->stoppen();
  ASSERT_TRUE(speicher_tor->erreicht());
  aufnahme->wahl.auf_ereignis("abgerissen", {});
  QTest::qWait(50);
  EXPECT_EQ(zustand(*s), "speichert");
  speicher_tor->oeffnen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
  // The rescue that the list starts leaves the folder alone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !beschaeftigt(); }, 30000));
  EXPECT_EQ(speichern_aufrufe.load(), 1);
  EXPECT_EQ(abgelegt, 0);
}

TEST_F(SitzungBruecke, RescueSavesTheInterruptedButNeverTheOwnRecording) {
  interrupted("0aaa");
  interrupted("0bbb");
  const auto eigen = interrupted("0ccc");
  aufnahme->ordner_ = eigen;
  auto o = optionen();
  std::vector<fs::path> gerettet;
  o.ablegen = [&](const fs::path& ordner, const std::string&, const fs::path& ziel, const std::string&) {
    gerettet.push_back(ordner.filename());
    fs::create_directories(ziel);
    const auto p = ziel / (ordner.filename().string() + ".wav");
    testing::write_file(p, "RIFF");
    return p;
  };
  auto s = neu(o);
  laufend(*s);
  QSignalSpy liste(s.get(), &Sitzung::listeGeaendert);
  s->listeLesen();
  // The pass's report reads the list a second time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return liste.count() == 2; }, 30000));
  EXPECT_EQ(gerettet, (std::vector<fs::path>{"0aaa", "0bbb"}));
  // While recording, a rescue only refreshes the list.
  EXPECT_EQ(zustand(*s), "laeuft");
  EXPECT_FALSE(s->property("gerettet").toBool());
}

TEST_F(SitzungBruecke, RescueInBereitShowsTheLastRescuedFile) {
  interrupted("0aaa");
  interrupted("0bbb");
  auto o = optionen();
  o.ablegen = [&](const fs::path& ordner, const std::string&, const fs::path& ziel, const std::string&) {
    fs::create_directories(ziel);
    const auto p = ziel / (ordner.filename().string() + ".wav");
    testing::write_file(p, "RIFF");
    return p;
  };
  auto s = neu(o);
  QSignalSpy liste(s.get(), &Sitzung::listeGeaendert);
  s->auffrischen();
  s->auffrischen();  // one pass however often it is asked
  ASSERT_TRUE(warte_auf(*s, "fertig"));
  EXPECT_TRUE(s->property("gerettet").toBool());
  EXPECT_EQ(s->property("datei").toString().toStdString(), ort + "/0bbb.wav");
  EXPECT_EQ(liste.count(), 1);
}

TEST_F(SitzungBruecke, RescueWithoutOwnerKeyAnswersMinusOneAndTriesAgainAfterAMinute) {
  interrupted("0aaa");
  auto o = optionen();
  auto tor = std::make_shared<Tor>();
  o.owner = [tor] {
    tor->warte();
    return std::optional<std::string>("");
  };
  o.rettung_beim_start = true;
  int abgelegt = 0;
  o.ablegen = [&](const fs::path&, const std::string&, const fs::path&, const std::string&) {
    ++abgelegt;
    return fs::path();
  };
  auto s = neu(o);
  ASSERT_EQ(geplant.size(), 2u);  // the take-over, then the rescue
  EXPECT_EQ(geplant[1].first, RETTUNG_NACH_START_MS);
  EXPECT_FALSE(beschaeftigt());
  auto erste = std::move(geplant[1].second);
  geplant.clear();
  erste();
  EXPECT_TRUE(beschaeftigt());  // rescuing in "bereit"
  ASSERT_TRUE(tor->erreicht());
  tor->oeffnen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !beschaeftigt(); }, 30000));
  ASSERT_EQ(geplant.size(), 1u);
  EXPECT_EQ(geplant[0].first, RETTUNG_NOCHMAL_MS);
  EXPECT_EQ(abgelegt, 0);
  EXPECT_EQ(zustand(*s), "bereit");
}

TEST_F(SitzungBruecke, NobodyIsBusyWithoutABridgeAndTheQuitStopsOnce) {
  EXPECT_FALSE(beschaeftigt());
  alle_sichern();
  auto o = optionen();
  o.rettung_beim_start = true;
  auto s = neu(o);
  auto ohne = neu();  // without the rescue at start, alle_sichern still stops it
  EXPECT_FALSE(beschaeftigt());
  laufend(*s);
  EXPECT_TRUE(beschaeftigt());
  alle_sichern();
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  s->sichernVorEnde();
  EXPECT_EQ(aufnahme->stopps.load(), 1);
  // State and recording stay for the rescue at the next start.
  EXPECT_EQ(zustand(*s), "laeuft");
  EXPECT_EQ(zustand(*ohne), "bereit");
}

TEST_F(SitzungBruecke, QuitDuringTheSaveOnlyMarksAndAHangingStopIsLeftBehind) {
  auto s = neu();
  laufend(*s);
  speicher_tor = std::make_shared<Tor>();
  s->stoppen();
  ASSERT_TRUE(speicher_tor->erreicht());
  s->sichernVorEnde();
  EXPECT_EQ(aufnahme->stopps.load(), 1);  // the save's own stop
  speicher_tor->oeffnen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));

  aufnahme = std::make_shared<Falsch>();
  auto o = optionen();
  o.stopp_frist_s = 0.05;
  auto zwei = neu(o);
  laufend(*zwei);
  auto haengt = std::make_shared<Tor>();
  aufnahme->stopp_tor = haengt;
  zwei->sichernVorEnde();  // returns although the stop hangs
  EXPECT_EQ(zustand(*zwei), "laeuft");
  haengt->oeffnen();
}

TEST_F(SitzungBruecke, TakesOverAChildThatStillRecordsUnlessTheUserStartedFirst) {
  auto fern = std::make_shared<Falsch>();
  fern->ordner_ = basis / "fern";
  fern->zustand_ = "pause";
  fern->dauer = 12.9;
  fern->marken_liste = {3.0, 7.5};
  auto o = optionen();
  o.rettung_beim_start = true;
  auto tor = std::make_shared<Tor>();
  o.uebernehmen = [&, tor](const fs::path& b, sitzung::Ereignis e) -> std::shared_ptr<Aufnahme> {
    EXPECT_EQ(b, basis);
    tor->warte();
    fern->wahl.auf_ereignis = e;
    return fern;
  };
  auto s = neu(o);
  ASSERT_EQ(geplant.size(), 2u);
  EXPECT_EQ(geplant[0].first, 0);
  geplant[0].second();
  tor->oeffnen();
  ASSERT_TRUE(warte_auf(*s, "pause"));
  EXPECT_EQ(s->property("sekunden").toInt(), 12);
  EXPECT_EQ(s->property("markenAnzahl").toInt(), 2);
  // Its later events reach the bridge.
  fern->wahl.auf_ereignis("fehler", {});
  ASSERT_TRUE(warte_auf(*s, "bereit"));

  auto zweite = neu(o);
  zweite->starten();
  ASSERT_TRUE(warte_auf(*zweite, "laeuft"));
  geplant[2].second();  // the second bridge's take-over finds the child late
  QTest::qWait(50);
  EXPECT_EQ(zustand(*zweite), "laeuft");
  EXPECT_EQ(zweite->property("markenAnzahl").toInt(), 0);
}

TEST_F(SitzungBruecke, ABridgeGoneWhileAWorkerHangsLeavesItNothingToReachInto) {
  auto o = optionen();
  o.stopp_frist_s = 0.05;
  aufnahme->start_tor = std::make_shared<Tor>();
  auto s = neu(o);
  s->starten();
  ASSERT_TRUE(aufnahme->start_tor->erreicht());
  s.reset();  // returns after its bound although the start still hangs
  EXPECT_FALSE(beschaeftigt());
  aufnahme->start_tor->oeffnen();
  // The worker ends and reports to a mailbox nobody reads any more.
  ASSERT_TRUE(QTest::qWaitFor([&] { return aufnahme.use_count() == 1; }, 30000));
}

TEST_F(SitzungBruecke, StoredChoicesAndFrozenSetters) {
  einstellungen[K_QUELLE] = "stereo";
  einstellungen[K_BILDRATE] = "abc";
  einstellungen[K_BILDHOEHE] = 720;
  einstellungen[K_REITER] = "verlauf";
  auto s = neu();
  EXPECT_EQ(s->property("quelle").toString(), "beides");
  EXPECT_EQ(s->property("bildrate").toInt(), 15);
  EXPECT_EQ(s->property("bildhoehe").toInt(), 1080);
  EXPECT_EQ(s->property("reiterGemerkt").toString(), "");
  EXPECT_EQ(s->property("qualitaet").toString(), "beste");
  EXPECT_TRUE(s->property("hinweisNoetig").toBool());

  QSignalSpy wahl(s.get(), &Sitzung::wahlGeaendert);
  s->setQuelle("stereo");
  s->setQuelle("beides");  // already in force
  s->setBildrate(20);
  EXPECT_EQ(wahl.count(), 0);
  laufend(*s);
  s->setQuelle("pc");
  s->setQualitaet("kompakt");
  s->setBildhoehe(0);
  EXPECT_EQ(wahl.count(), 0);
  s->merkeReiter("text");  // not frozen
  s->hinweisGesehen();
  EXPECT_EQ(wahl.count(), 2);
  EXPECT_EQ(einstellungen[K_REITER], J("text"));
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
  wahl.clear();
  s->setQuelle("pc");
  s->setBildrate(30);
  s->setBildhoehe(0);
  EXPECT_EQ(wahl.count(), 3);
  EXPECT_EQ(einstellungen[K_QUELLE], J("pc"));
  EXPECT_EQ(s->property("bildrate").toInt(), 30);
  EXPECT_EQ(s->property("bildhoehe").toInt(), 0);
}

TEST_F(SitzungBruecke, MarksTabWishAndDurationSentence) {
  auto s = neu();
  EXPECT_FALSE(s->markieren());
  laufend(*s);
  aufnahme->marken_antworten = {1.5, std::nullopt};
  QSignalSpy marken(s.get(), &Sitzung::markenGeaendert);
  EXPECT_TRUE(s->markieren());
  EXPECT_FALSE(s->markieren());  // the core made none (too close, or the 501st)
  EXPECT_FALSE(s->markieren());  // the core failed
  EXPECT_EQ(s->property("markenAnzahl").toInt(), 1);
  EXPECT_EQ(marken.count(), 1);

  QSignalSpy reiter(s.get(), &Sitzung::reiterGewuenscht);
  QSignalSpy seite(s.get(), &Sitzung::seiteGewuenscht);
  s->zeigeReiter("verlauf");
  s->zeigeReiter("aufnahmen");
  EXPECT_EQ(reiter.count(), 1);
  ASSERT_EQ(seite.count(), 1);
  EXPECT_EQ(seite[0][0].toString(), "sitzung");
  EXPECT_EQ(s->nimmReiterWunsch(), "aufnahmen");
  EXPECT_EQ(s->nimmReiterWunsch(), "");
  EXPECT_EQ(einstellungen.count(K_REITER), 0u);

  EXPECT_EQ(s->zeitSatz("dauer", -1), "");
  EXPECT_EQ(s->zeitSatz("rest", 90), "T:sitzung.erk.rest");
}

TEST_F(SitzungBruecke, SaveFolderKindsAndTheFolderDialog) {
  einstellungen.erase(K_ORT);
  auto o = optionen();
  std::vector<std::pair<std::string, std::string>> gefragt;
  std::string antwort;
  o.ordner_dialog = [&](const std::string& titel, const std::string& start) {
    gefragt.emplace_back(titel, start);
    return antwort;
  };
  auto s = neu(o);
  const QString doku = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_EQ(s->property("speicherort").toString(), doku + "/Quorvel");
  EXPECT_EQ(s->property("speicherortArt").toString(), "dokumente");
  EXPECT_EQ(s->property("speicherortKurz").toString(), QString::fromUtf8("T:sitzung.ort.dokumente \u203a Quorvel"));

  QSignalSpy wahl(s.get(), &Sitzung::wahlGeaendert);
  s->setSpeicherort("videos");
  s->setSpeicherort("videos");  // stored and announced again
  EXPECT_EQ(wahl.count(), 2);
  EXPECT_EQ(s->property("speicherortArt").toString(), "videos");
  EXPECT_EQ(s->property("speicherortKurz").toString(), QString::fromUtf8("T:sitzung.ort.videos \u203a Quorvel"));

  antwort = "  " + (work() / "Archiv" / "Quorvel").string() + "/  ";
  s->setSpeicherort("eigener");
  ASSERT_EQ(gefragt.size(), 1u);
  EXPECT_EQ(gefragt[0].first, "T:sitzung.einst.ordner.titel");
  EXPECT_EQ(gefragt[0].second,
            (QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Quorvel").toStdString());
  EXPECT_EQ(einstellungen[K_ORT], J((work() / "Archiv" / "Quorvel").string()));
  EXPECT_EQ(s->property("speicherortArt").toString(), "eigener");
  EXPECT_EQ(s->property("speicherortKurz").toString(), QString::fromUtf8("Archiv \u203a Quorvel"));
  EXPECT_EQ(wahl.count(), 3);
  s->waehleOrdner();  // the same folder again
  antwort = "";
  s->waehleOrdner();  // cancelled
  EXPECT_EQ(wahl.count(), 3);
  s->setSpeicherort("dokumente");
  EXPECT_EQ(einstellungen[K_ORT], J(""));
  EXPECT_EQ(s->property("speicherortArt").toString(), "dokumente");

  laufend(*s);
  s->setSpeicherort("videos");
  s->waehleOrdner();
  EXPECT_EQ(gefragt.size(), 3u);
  EXPECT_EQ(einstellungen[K_ORT], J(""));
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
}

// Outputs whose buffers the test pulls, one per player that opened one.
struct Ausgaenge {
  std::mutex m;
  std::vector<sitzung_spieler::Fuellen> fuellen;
  std::atomic<bool> kaputt{false};
  sitzung_spieler::AusgabeFabrik fabrik() {
    return [this](int, sitzung_spieler::Fuellen f) -> std::unique_ptr<sitzung_spieler::AusgabeStrom> {
      if (kaputt) throw std::runtime_error("kein Ausgabegeraet");
      struct S : sitzung_spieler::AusgabeStrom {
        void start() override {}
        void stop() override {}
        void close() override {}
      };
      std::lock_guard l(m);
      fuellen.push_back(std::move(f));
      return std::make_unique<S>();
    };
  }
  std::size_t anzahl() {
    std::lock_guard l(m);
    return fuellen.size();
  }
  // Pulls `rahmen` frames from output `i`, as its audio thread would.
  void ziehe(std::size_t i, std::size_t rahmen) {
    sitzung_spieler::Fuellen f;
    {
      std::lock_guard l(m);
      f = fuellen.at(i);
    }
    std::vector<float> b(2 * rahmen);
    f(b.data(), rahmen);
  }
};

class SitzungWiedergabe : public SitzungBruecke {
 protected:
  void SetUp() override {
    SitzungBruecke::SetUp();
    ablage = work() / "dateien";
    fs::create_directories(ablage);
  }
  // A saved one-second recording in the library, in a folder named as
  // sessions are (32 hex digits beginning with `name`).
  std::string gespeichert(const std::string& kurz) {
    const std::string name = kurz + std::string(32 - kurz.size(), '0');
    const auto datei = ablage / (kurz + ".wav");
    const std::vector<float> ton(2 * 4800, 0.1f);
    testing::write_file(datei, sitzung_ton::wav_kopf(2, 4800, 4800, 16) + sitzung_ton::als_pcm16(ton));
    interrupted(name, {{"zustand", "aufgenommen"}, {"datei", datei.string()}, {"ton", 2}, {"dauer_s", 1.0}});
    return (basis / name).string();
  }
  Optionen mit_spieler() {
    auto o = optionen();
    o.spieler = [this](const fs::path& datei, const fs::path& erkennung, bool gemischt) {
      sitzung_spieler::SpielerOptionen so;
      so.ausgabe = ausgaenge.fabrik();
      // Kept alive, so the test may still pull a replaced player's output.
      auto sp = std::shared_ptr<sitzung_spieler::Spieler>(sitzung_spieler::fuer_aufnahme(datei, erkennung, gemischt, so));
      spieler_halten.push_back(sp);
      return sp;
    };
    o.datei_zeigen = [this](const fs::path& p) {
      gezeigt.push_back(p);
      return zeigen_geht;
    };
    return o;
  }
  fs::path ablage;  // the test's own, set up with its folders
  Ausgaenge ausgaenge;
  std::vector<std::shared_ptr<sitzung_spieler::Spieler>> spieler_halten;
  bool zeigen_geht = true;
};

TEST_F(SitzungWiedergabe, PlaysAListedRecordingPausesItAndDropsAReplacedPlayersEnd) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  const QString b = QString::fromStdString(gespeichert("0b"));
  auto s = neu(mit_spieler());
  QSignalSpy spiel(s.get(), &Sitzung::spielGeaendert);
  s->anhoeren(a);  // not listed yet
  EXPECT_EQ(spiel.count(), 0);
  s->listeLesen();
  s->anhoeren(a);
  EXPECT_EQ(s->property("spielOrdner").toString(), a);
  EXPECT_TRUE(s->property("spielLaeuft").toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ausgaenge.anzahl() == 1; }, 30000));
  s->anhoeren(a);
  EXPECT_FALSE(s->property("spielLaeuft").toBool());
  s->anhoeren(a);
  EXPECT_TRUE(s->property("spielLaeuft").toBool());

  s->anhoeren(b);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ausgaenge.anzahl() == 2; }, 30000));
  ausgaenge.ziehe(1, 1200);
  const double anteil = s->property("spielAnteil").toDouble();
  EXPECT_NEAR(anteil, 0.25, 1e-9);
  ausgaenge.ziehe(0, 9600);  // the old player reaches its end
  QTest::qWait(50);
  EXPECT_TRUE(s->property("spielLaeuft").toBool());
  EXPECT_EQ(s->property("spielAnteil").toDouble(), anteil);

  ausgaenge.ziehe(1, 9600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s->property("spielLaeuft").toBool(); }, 30000));
  EXPECT_EQ(s->property("spielOrdner").toString(), b);
  EXPECT_EQ(s->property("spielAnteil").toDouble(), 0.0);

  // A recording that starts ends the playback.
  laufend(*s);
  EXPECT_EQ(s->property("spielOrdner").toString(), "");
  s->anhoeren(a);
  EXPECT_EQ(s->property("spielOrdner").toString(), "");
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
}

TEST_F(SitzungWiedergabe, UnplayableFileAndUnopenableOutputShowThePlaybackText) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  auto s = neu(mit_spieler());
  s->listeLesen();
  testing::write_file(ablage / "0a.wav", "kein wav");
  s->anhoeren(a);
  EXPECT_EQ(s->property("fehlerText").toString(), "T:sitzung.err.abspielen");
  EXPECT_EQ(s->property("spielOrdner").toString(), "");

  gespeichert("0a");
  ausgaenge.kaputt = true;
  s->anhoeren(a);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("spielOrdner").toString().isEmpty(); }, 30000));
  EXPECT_EQ(s->property("fehlerText").toString(), "T:sitzung.err.abspielen");
}

TEST_F(SitzungWiedergabe, ShowsTheVideoElseTheFileAndFallsBackToTheFolder) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  auto s = neu(mit_spieler());
  s->zeigen(a);
  EXPECT_TRUE(gezeigt.empty());
  s->listeLesen();
  s->zeigen(a);
  ASSERT_EQ(gezeigt.size(), 1u);
  EXPECT_EQ(gezeigt[0], ablage / "0a.wav");
  zeigen_geht = false;
  s->zeigen(a);
  ASSERT_EQ(gezeigt.size(), 3u);
  EXPECT_EQ(gezeigt[2], ablage);
}

TEST_F(SitzungWiedergabe, DeletesOnlyAListedRecordingVideoFirstAndNeverAUsersSource) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  const QString b = QString::fromStdString(gespeichert("0b"));
  const QString c = QString::fromStdString(gespeichert("0c"));
  const auto video = ablage / "0a.mp4";
  testing::write_file(video, "mp4");
  auto kopf = sitzung::lies_angaben(a.toStdString());
  kopf["video"] = video.string();
  sitzung::schreibe_angaben(a.toStdString(), kopf);
  kopf = sitzung::lies_angaben(c.toStdString());
  kopf["herkunft"] = "datei";
  sitzung::schreibe_angaben(c.toStdString(), kopf);

  auto o = mit_spieler();
  std::vector<fs::path> bewegt;
  std::set<fs::path> gesperrt{video};
  o.papierkorb = [&](const fs::path& p) {
    bewegt.push_back(p);
    if (gesperrt.contains(p)) return false;
    fs::remove(p);
    return true;
  };
  auto s = neu(o);
  s->loeschen(a);  // not listed yet
  EXPECT_TRUE(bewegt.empty());
  s->listeLesen();
  s->anhoeren(a);
  s->loeschen(a);
  // The locked video keeps the sound and the entry; playback stopped first.
  EXPECT_EQ(bewegt, std::vector<fs::path>{video});
  EXPECT_EQ(s->property("fehlerText").toString(), "T:sitzung.err.loeschen");
  EXPECT_EQ(s->property("spielOrdner").toString(), "");
  EXPECT_TRUE(fs::exists(a.toStdString()));
  EXPECT_EQ(s->property("sitzungen").toList().size(), 3);

  gesperrt.clear();
  bewegt.clear();
  s->loeschen(a);
  EXPECT_EQ(bewegt, (std::vector<fs::path>{video, ablage / "0a.wav"}));
  EXPECT_FALSE(fs::exists(a.toStdString()));

  bewegt.clear();
  s->loeschen(c);
  EXPECT_TRUE(bewegt.empty());
  EXPECT_TRUE(fs::exists(ablage / "0c.wav"));
  EXPECT_FALSE(fs::exists(c.toStdString()));
  ASSERT_EQ(s->property("sitzungen").toList().size(), 1);
  EXPECT_EQ(s->property("sitzungen").toList()[0].toMap()["ordner"].toString(), b);

  // A missing file counts as moved.
  fs::remove(ablage / "0b.wav");
  s->loeschen(b);
  EXPECT_FALSE(fs::exists(b.toStdString()));
}

TEST_F(SitzungWiedergabe, ARunningTranscriptionKeepsItsRecording) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  auto kopf = sitzung::lies_angaben(a.toStdString());
  const double jetzt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  kopf["abschrift"] = {{"zustand", "laeuft"}, {"aktiv_um", jetzt}};
  sitzung::schreibe_angaben(a.toStdString(), kopf);
  auto o = mit_spieler();
  int bewegt = 0;
  o.papierkorb = [&](const fs::path&) { return ++bewegt > 0; };
  auto s = neu(o);
  s->listeLesen();
  s->loeschen(a);
  EXPECT_EQ(bewegt, 0);
  EXPECT_EQ(s->property("fehlerText").toString(), "T:sitzung.err.loeschen");
  EXPECT_TRUE(fs::exists(a.toStdString()));
}

TEST_F(SitzungWiedergabe, TextViewReadsTheResultOncePerChangeAndCopiesIt) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  auto s = neu(mit_spieler());
  const fs::path erg = fs::path(a.toStdString()) / ERK_ORDNER / ERK_ERGEBNIS;
  fs::create_directories(erg.parent_path());
  const std::string inhalt =
      R"({"saetze": [{"spur": "mikro", "start_s": 12.5, "ende_s": 14, "text": "Hallo."},)"
      R"( {"spur": "desktop", "start_s": 75, "ende_s": 76, "text": "Ja."}], "fehler_stellen": 2})";
  testing::write_file(erg, inhalt);
  EXPECT_TRUE(s->textVon(a).isEmpty());  // not listed yet
  EXPECT_FALSE(s->kopieren(a));
  s->listeLesen();
  const QVariantList text = s->textVon(a);
  ASSERT_EQ(text.size(), 2);
  EXPECT_EQ(text[0].toMap()["wer"].toString(), "mikro");
  EXPECT_EQ(text[0].toMap()["zeit"].toInt(), 12);
  EXPECT_EQ(text[1].toMap()["text"].toString(), "Ja.");
  EXPECT_EQ(s->stellenVon(a), 2);

  // The same path, time and size: the parsed sentences are reused.
  const auto zeit = fs::last_write_time(erg);
  testing::write_file(erg, std::string(inhalt.size(), ' '));
  fs::last_write_time(erg, zeit);
  EXPECT_EQ(s->textVon(a).size(), 2);
  EXPECT_EQ(s->stellenVon(a), 0);  // read without the cache
  fs::last_write_time(erg, zeit + std::chrono::seconds(1));
  EXPECT_TRUE(s->textVon(a).isEmpty());
  EXPECT_FALSE(s->kopieren(a));

  testing::write_file(erg, inhalt);
  QGuiApplication::clipboard()->setText("vorher");
  ASSERT_TRUE(s->kopieren(a));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "[00:00:12] T:sitzung.text.du: Hallo.\n\n[00:01:15] T:sitzung.text.andere: Ja.");
}

TEST_F(SitzungWiedergabe, ExportsTheTextOnceAtATimeAndShowsOnlyItsFile) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  const QString b = QString::fromStdString(gespeichert("0b"));
  for (const QString& o : {a, b}) fs::create_directories(fs::path(o.toStdString()) / ERK_ORDNER);
  testing::write_file(fs::path(a.toStdString()) / ERK_ORDNER / ERK_ERGEBNIS,
                      R"({"saetze": [{"spur": "mikro", "start_s": 1, "ende_s": 2, "text": "Hallo Welt."}]})");
  testing::write_file(fs::path(b.toStdString()) / ERK_ORDNER / ERK_ERGEBNIS, R"({"saetze": []})");
  auto o = mit_spieler();
  fs::path ziel = work() / "Downloads" / "Quorvel";
  o.export_ordner = [&] { return ziel; };
  int summe_gefragt = 0;
  o.zusammenfassung = [&](const std::string&) -> J {
    ++summe_gefragt;
    throw std::runtime_error("kaputt");
  };
  auto s = neu(o);
  s->listeLesen();
  QSignalSpy gesp(s.get(), &Sitzung::gespeichertGeaendert);
  s->speichern(a, "html");  // no such kind
  s->speichern(b, "text");  // no sentences
  s->speichern(basis.string().c_str(), "text");  // not listed
  EXPECT_EQ(gesp.count(), 0);
  s->speichern(a, "text");
  s->speichern(a, "word");  // one export at a time
  EXPECT_EQ(gesp.count(), 1);
  EXPECT_TRUE(s->property("speichertGerade").toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return gesp.count() == 2; }, 30000));
  const QString datei = s->property("gespeichertDatei").toString();
  ASSERT_FALSE(datei.isEmpty());
  EXPECT_EQ(fs::path(datei.toStdString()).parent_path(), ziel);
  EXPECT_NE(testing::read_file(datei.toStdString()).find("Hallo Welt."), std::string::npos);
  EXPECT_EQ(s->property("gespeichertOrt").toString(), QString::fromUtf8("Downloads \u203a Quorvel"));
  EXPECT_EQ(s->property("speicherFehler").toString(), "");
  EXPECT_EQ(summe_gefragt, 1);  // its failure only leaves the summary out

  s->zeigeDatei(datei + "x");
  EXPECT_TRUE(gezeigt.empty());
  s->zeigeDatei(datei);
  ASSERT_EQ(gezeigt.size(), 1u);
  EXPECT_EQ(gezeigt[0], fs::path(datei.toStdString()));

  // A target that cannot be made: the export's error text.
  testing::write_file(work() / "datei", "x");
  ziel = work() / "datei" / "unter";
  s->speichern(a, "srt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return gesp.count() == 4; }, 30000));
  EXPECT_EQ(s->property("speicherFehler").toString(), "T:sitzung.text.err.speichern");
  EXPECT_EQ(s->property("gespeichertDatei").toString(), "");
  EXPECT_EQ(summe_gefragt, 1);  // subtitles carry no summary
}

TEST_F(SitzungBruecke, PcSoundOutputChoice) {
  auto o = optionen();
  std::vector<Ausgang> da{{"a", "Lautsprecher", true}, {"b", "Kopfhoerer", false}};
  int fragen = 0;
  o.ausgaenge_quelle = [&] {
    ++fragen;
    return da;
  };
  double jetzt = 0.0;
  o.uhr_s = [&] { return jetzt; };
  auto s = neu(o);
  EXPECT_FALSE(s->property("ausgabeFest").toBool());
  EXPECT_EQ(s->property("ausgabeName").toString(), "Lautsprecher");
  const auto liste = s->property("ausgaenge").toList();
  ASSERT_EQ(liste.size(), 2);
  EXPECT_FALSE(liste[0].toMap()["gewaehlt"].toBool());
  EXPECT_TRUE(liste[0].toMap()["standard"].toBool());
  EXPECT_EQ(fragen, 1);  // one query for all three properties

  QSignalSpy wahl(s.get(), &Sitzung::wahlGeaendert);
  s->setAusgabe("weg");
  s->setAusgabe(" b");
  s->setAusgabe("");  // already in force
  EXPECT_EQ(wahl.count(), 0);
  s->setAusgabe("b");
  EXPECT_EQ(wahl.count(), 1);
  EXPECT_EQ(einstellungen[K_AUSGABE], J("b"));
  EXPECT_TRUE(s->property("ausgabeFest").toBool());
  EXPECT_EQ(s->property("ausgabeName").toString(), "Kopfhoerer");
  EXPECT_TRUE(s->property("ausgaenge").toList()[1].toMap()["gewaehlt"].toBool());

  // Unplugged: the default applies, the choice stays stored.
  da = {{"a", "Lautsprecher", true}};
  jetzt = 2.0;
  EXPECT_FALSE(s->property("ausgabeFest").toBool());
  EXPECT_EQ(s->property("ausgabeName").toString(), "Lautsprecher");
  EXPECT_EQ(einstellungen[K_AUSGABE], J("b"));
  laufend(*s);
  EXPECT_EQ(aufnahme->wahl.ausgabe, "");
  da = {{"a", "Lautsprecher", true}, {"b", "Kopfhoerer", false}};
  s->setAusgabe("a");  // frozen while recording
  EXPECT_EQ(einstellungen[K_AUSGABE], J("b"));
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
  s->ausgaengeNeuLesen();
  EXPECT_EQ(s->property("ausgabeName").toString(), "Kopfhoerer");
  s->setAusgabe("");
  EXPECT_EQ(einstellungen[K_AUSGABE], J(""));
}

TEST_F(SitzungBruecke, SessionMicrophoneChoice) {
  auto o = optionen();
  std::vector<audio::Eingabegeraet> da{eintrag(1, "USB Mikro", "MME"), eintrag(4, "USB Mikro", "Windows WASAPI"),
                                       eintrag(2, "Headset", "MME")};
  int fragen = 0;
  o.geraete_quelle = [&] {
    ++fragen;
    return da;
  };
  o.diktat_mikrofon = [] { return std::string("Eingebaut"); };
  double jetzt = 0.0;
  o.uhr_s = [&] { return jetzt; };
  auto s = neu(o);
  EXPECT_EQ(s->property("mikrofonName").toString(), "Eingebaut");
  EXPECT_EQ(fragen, 0);  // no choice: no device read for the name
  auto liste = s->property("mikrofone").toList();
  ASSERT_EQ(liste.size(), 2);
  EXPECT_FALSE(liste[0].toMap()["gewaehlt"].toBool());

  QSignalSpy wahl(s.get(), &Sitzung::wahlGeaendert);
  s->setMikrofon("Webcam");
  EXPECT_EQ(wahl.count(), 0);
  s->setMikrofon("  usb  MIKRO ");
  EXPECT_EQ(wahl.count(), 1);
  EXPECT_EQ(einstellungen[K_MIKRO], J("USB Mikro"));
  s->setMikrofon("USB Mikro");  // already stored
  EXPECT_EQ(wahl.count(), 1);
  EXPECT_EQ(s->property("mikrofonName").toString(), "USB Mikro");
  EXPECT_TRUE(s->property("mikrofone").toList()[0].toMap()["gewaehlt"].toBool());
  EXPECT_EQ(fragen, 1);

  laufend(*s);
  EXPECT_EQ(aufnahme->wahl.mikro_device, 4);
  EXPECT_EQ(aufnahme->wahl.mikro_name, "USB Mikro");
  s->setMikrofon("");  // frozen
  EXPECT_EQ(einstellungen[K_MIKRO], J("USB Mikro"));
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));

  // Unplugged: the dictation's microphone applies, the choice stays.
  da = {eintrag(2, "Headset", "MME")};
  s->geraeteNeuLesen();
  EXPECT_EQ(s->property("mikrofonName").toString(), "Eingebaut");
  EXPECT_FALSE(s->property("mikrofone").toList()[0].toMap()["gewaehlt"].toBool());
  EXPECT_EQ(einstellungen[K_MIKRO], J("USB Mikro"));
  s->setMikrofon("");
  EXPECT_EQ(einstellungen[K_MIKRO], J(""));
}

// With no session microphone of its own (or with it unplugged) the
// recording and the name shown follow the dictation's microphone, not
// whatever the system's default input is.
TEST_F(SitzungBruecke, WithoutItsOwnMicrophoneASessionRecordsFromTheDictations) {
  auto o = optionen();
  std::vector<audio::Eingabegeraet> da{eintrag(1, "USB Mikro", "MME"), eintrag(4, "USB Mikro", "Windows WASAPI"),
                                       eintrag(2, "Headset", "MME")};
  int fragen = 0;
  o.geraete_quelle = [&] {
    ++fragen;
    return da;
  };
  einstellungen["input_device"] = 2;
  einstellungen[K_MIKRO] = "USB Mikro";
  auto s = neu(o);
  EXPECT_EQ(s->property("mikrofonName").toString(), "USB Mikro");
  s->setMikrofon("");
  EXPECT_EQ(s->property("mikrofonName").toString(), "Headset");

  const int vorher = fragen;
  laufend(*s);
  EXPECT_EQ(aufnahme->wahl.mikro_device, 2);
  EXPECT_EQ(aufnahme->wahl.mikro_name, "Headset");
  EXPECT_GT(fragen, vorher) << "the start reads the devices afresh";
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));

  // The session's own choice unplugged, and the dictation's moved elsewhere.
  einstellungen[K_MIKRO] = "USB Mikro";
  einstellungen["input_device"] = 5;
  einstellungen["input_device_kennung"] = J{{"name", "Headset"}, {"hostapi", "MME"}};
  da = {eintrag(3, "Headset", "MME")};
  s->geraeteNeuLesen();
  EXPECT_EQ(s->property("mikrofonName").toString(), "Headset");
  laufend(*s);
  EXPECT_EQ(aufnahme->wahl.mikro_device, 3);
  EXPECT_EQ(aufnahme->wahl.mikro_name, "Headset");
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));

  // The dictation's microphone unplugged as well: the default input, with
  // the missing microphone's name shown.
  einstellungen["input_device_kennung"] = J{{"name", "Headset Pro"}, {"nummer", 5}};
  s->geraeteNeuLesen();
  EXPECT_EQ(s->property("mikrofonName").toString(), "Headset Pro");
  laufend(*s);
  EXPECT_EQ(aufnahme->wahl.mikro_device, std::nullopt);
  EXPECT_EQ(aufnahme->wahl.mikro_name, "");
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
}

// A recognition core the test scripts: its reports go out as the core's
// would, from the thread that calls it.
struct FalscherKern : ErkKern {
  AufStand auf_stand;
  std::shared_ptr<Tor> vorbereiten_tor;
  std::atomic<bool> warte_gelingt{true};
  std::atomic<int> abgebrochen{0};
  mutable std::mutex m;
  J letzter = J::object();
  void melde(const J& stand) {
    {
      std::lock_guard l(m);
      letzter = stand;
    }
    auf_stand(stand);
  }
  void vorbereiten(std::function<bool()> abbruch) override {
    if (vorbereiten_tor) vorbereiten_tor->warte();
    if (abbruch()) throw std::runtime_error("unterbrochen");
  }
  void start() override { melde({{"zustand", "laeuft"}, {"abschnitte", 4}, {"anteil", 0.0}}); }
  void pause() override { melde({{"zustand", "pause"}, {"abschnitte", 4}}); }
  void weiter() override { melde({{"zustand", "laeuft"}, {"abschnitte", 4}}); }
  void abbrechen() override {
    ++abgebrochen;
    melde({{"zustand", "abgebrochen"}});
  }
  int noch_einmal() override { return 0; }
  J stand() const override {
    std::lock_guard l(m);
    return letzter;
  }
  bool warte(double) override { return warte_gelingt.load(); }
  J live = nullptr;
  bool live_wirft = false;
  J ergebnis() const override {
    std::lock_guard l(m);
    if (live_wirft) throw std::runtime_error("kaputt");
    return live;
  }
};

class SitzungErkennen : public SitzungWiedergabe {
 protected:
  Optionen mit_kern() {
    auto o = mit_spieler();
    o.erkennung = [this](const fs::path& datei, const fs::path&, AufStand a) -> std::shared_ptr<ErkKern> {
      std::lock_guard l(km);
      ++gebaut;
      auto k = kerne.at(std::min<std::size_t>(kerne.size() - 1, gebaut - 1));
      k->auf_stand = std::move(a);
      dateien.push_back(datei);
      return k;
    };
    o.uhr_s = [this] { return jetzt.load(); };
    return o;
  }
  std::mutex km;
  std::size_t gebaut = 0;
  std::vector<std::shared_ptr<FalscherKern>> kerne{std::make_shared<FalscherKern>(), std::make_shared<FalscherKern>()};
  std::vector<fs::path> dateien;
  std::atomic<double> jetzt{10.0};
};

TEST_F(SitzungErkennen, OneRunAtATimeItsProgressAndOneListReadAtTheEnd) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  const QString b = QString::fromStdString(gespeichert("0b"));
  auto s = neu(mit_kern());
  s->listeLesen();
  QSignalSpy erk(s.get(), &Sitzung::erkGeaendert);
  QSignalSpy liste(s.get(), &Sitzung::listeGeaendert);
  s->erkennen(a);
  EXPECT_EQ(s->property("erkZustand").toString(), "bereitet");
  EXPECT_TRUE(s->property("erkBelegt").toBool());
  s->erkennen(b);  // any working run blocks every start
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("erkZustand").toString() == "laeuft"; }, 30000));
  EXPECT_EQ(gebaut, 1u);
  EXPECT_EQ(s->property("erkOrdner").toString(), a);
  EXPECT_EQ(s->property("erkRest").toDouble(), -1.0);

  // Two records 30 ms apart inside the window: one trailing notice.
  auto& k = *kerne[0];
  const int vorher = erk.count();
  jetzt = jetzt + 0.01;
  k.melde({{"zustand", "laeuft"}, {"abschnitte", 4}, {"anteil", 0.25}});
  jetzt = jetzt + 0.03;
  k.melde({{"zustand", "laeuft"}, {"abschnitte", 4}, {"anteil", 1.7}, {"rest_s", 12}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return erk.count() == vorher + 1; }, 30000));
  QTest::qWait(150);
  EXPECT_EQ(erk.count(), vorher + 1);
  EXPECT_EQ(s->property("erkAnteil").toDouble(), 1.0);
  EXPECT_EQ(s->property("erkRest").toDouble(), 12.0);

  s->erkPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("erkZustand").toString() == "pause"; }, 30000));
  s->erkennen(a);  // resumes its own paused run
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("erkZustand").toString() == "laeuft"; }, 30000));

  const int listen = liste.count();
  k.melde({{"zustand", "fertig"}, {"abschnitte", 4}, {"anteil", 1.0}, {"fehler_stellen", 2}});
  k.melde({{"zustand", "fertig"}, {"abschnitte", 4}, {"anteil", 1.0}, {"fehler_stellen", 2}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("erkZustand").toString() == "fertig"; }, 30000));
  QTest::qWait(50);
  EXPECT_EQ(liste.count(), listen + 1);
  EXPECT_EQ(s->property("erkOrdner").toString(), "");
  EXPECT_FALSE(s->property("erkBelegt").toBool());
  EXPECT_EQ(s->property("erkFehlerStellen").toInt(), 2);
}

// While a recording is being recognised its text view shows what the run
// has so far, before any result file; other recordings, and a run that
// cannot say, read their files.
TEST_F(SitzungErkennen, TheTextViewShowsWhatARunningRecognitionHasSoFar) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  const QString b = QString::fromStdString(gespeichert("0b"));
  fs::create_directories(fs::path(b.toStdString()) / ERK_ORDNER);
  testing::write_file(fs::path(b.toStdString()) / ERK_ORDNER / ERK_ERGEBNIS,
                      J{{"saetze", {{{"spur", "mikro"}, {"start_s", 1}, {"ende_s", 2}, {"text", "Fertig erkannt."}}}}}.dump());
  auto& k = *kerne[0];
  {
    std::lock_guard l(k.m);
    k.live = J::array({{{"spur", "desktop"}, {"start_s", 3}, {"ende_s", 4}, {"text", "Noch im Lauf."}}});
  }
  auto s = neu(mit_kern());
  s->listeLesen();
  auto erster_text = [&](const QString& o) {
    const QVariantList l = s->textVon(o);
    return l.isEmpty() ? QString() : l[0].toMap()["text"].toString();
  };
  EXPECT_EQ(erster_text(a), "");
  s->erkennen(a);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("erkZustand").toString() == "laeuft"; }, 30000));
  EXPECT_EQ(erster_text(a), "Noch im Lauf.");
  EXPECT_EQ(erster_text(b), "Fertig erkannt.");
  s->erkPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("erkZustand").toString() == "pause"; }, 30000));
  EXPECT_EQ(erster_text(a), "Noch im Lauf.") << "a paused run still shows its own";
  {
    std::lock_guard l(k.m);
    k.live_wirft = true;
  }
  EXPECT_EQ(erster_text(a), "") << "no result file yet";
  {
    std::lock_guard l(k.m);
    k.live_wirft = false;
    k.live = nullptr;
  }
  EXPECT_EQ(erster_text(a), "");
}

TEST_F(SitzungErkennen, CancelWhilePreparingReadsEmptyAtOnceAndStaleReportsAreDropped) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  auto s = neu(mit_kern());
  s->listeLesen();
  kerne[0]->vorbereiten_tor = std::make_shared<Tor>();
  QSignalSpy liste(s.get(), &Sitzung::listeGeaendert);
  s->erkennen(a);
  ASSERT_TRUE(kerne[0]->vorbereiten_tor->erreicht());
  s->erkAbbrechen();
  EXPECT_EQ(s->property("erkZustand").toString(), "");
  EXPECT_FALSE(s->property("erkBelegt").toBool());
  kerne[0]->vorbereiten_tor->oeffnen();
  // The stop's end reads the list again; the preparation's interruption
  // leaves no error behind.
  ASSERT_TRUE(QTest::qWaitFor([&] { return liste.count() == 1; }, 30000));
  EXPECT_EQ(kerne[0]->abgebrochen.load(), 1);
  kerne[0]->melde({{"zustand", "laeuft"}, {"abschnitte", 4}});
  QTest::qWait(50);
  EXPECT_EQ(s->property("erkZustand").toString(), "");
  EXPECT_EQ(s->property("erkFehler").toString(), "");
}

TEST_F(SitzungErkennen, DeletingStopsTheRunFirstAndAStopThatTimesOutKeepsTheRecording) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  const QString b = QString::fromStdString(gespeichert("0b"));
  auto o = mit_kern();
  o.papierkorb = [](const fs::path& p) {
    fs::remove(p);
    return true;
  };
  auto s = neu(o);
  s->listeLesen();
  kerne[0]->warte_gelingt = false;
  s->erkennen(a);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("erkZustand").toString() == "laeuft"; }, 30000));
  s->loeschen(a);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s->property("fehlerText").toString().isEmpty(); }, 30000));
  EXPECT_EQ(s->property("fehlerText").toString(), "T:sitzung.err.loeschen");
  EXPECT_TRUE(fs::exists(a.toStdString()));

  s->erkennen(b);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("erkZustand").toString() == "laeuft"; }, 30000));
  s->loeschen(b);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(b.toStdString()); }, 30000));
  EXPECT_EQ(s->property("erkZustand").toString(), "");
}

TEST_F(SitzungErkennen, WithoutAnyRecognitionTheRunFailsWithItsText) {
  const QString a = QString::fromStdString(gespeichert("0a"));
  auto s = neu(mit_spieler());
  s->listeLesen();
  s->erkennen(a);
  EXPECT_EQ(s->property("erkZustand").toString(), "fehler");
  EXPECT_EQ(s->property("erkFehler").toString(), "T:sitzung.erk.err.kein");
  EXPECT_EQ(s->property("erkOrdner").toString(), a);
  EXPECT_FALSE(s->property("erkBelegt").toBool());
}

struct FalscherVorStrom : VorStrom {
  std::function<void(std::span<const float>)> auf_ton;
  std::atomic<int> starts{0}, stopps{0};
  std::atomic<bool> kaputt{false};
  void start(double) override {
    ++starts;
    if (kaputt) throw std::runtime_error("geht nicht auf");
  }
  void stop() override { ++stopps; }
};

TEST_F(SitzungBruecke, LevelPreviewBeforeRecordingRisesAtOnceAndDecaysToZero) {
  auto o = optionen();
  std::vector<std::shared_ptr<FalscherVorStrom>> stroeme;
  bool kaputte = false;
  o.vor_fabrik = [&](std::function<void(std::span<const float>)> auf_ton) {
    auto st = std::make_shared<FalscherVorStrom>();
    st->auf_ton = std::move(auf_ton);
    st->kaputt = kaputte;
    stroeme.push_back(st);
    return st;
  };
  auto s = neu(o);
  s->vorhoeren(true);
  s->vorhoeren(true);  // no second stream
  ASSERT_EQ(stroeme.size(), 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stroeme[0]->starts.load() == 1; }, 30000));
  const std::vector<float> block{0.1f, -0.25f, 0.05f};
  stroeme[0]->auf_ton(block);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("pegelMikro").toDouble() == 0.5; }, 30000));
  EXPECT_EQ(s->property("pegel").toDouble(), 0.0);  // the preview drives the microphone bar alone
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->property("pegelMikro").toDouble() == 0.0; }, 30000));

  s->setQuelle("pc");  // nothing to preview
  ASSERT_TRUE(QTest::qWaitFor([&] { return stroeme[0]->stopps.load() == 1; }, 30000));
  s->setQuelle("mikro");
  ASSERT_EQ(stroeme.size(), 2u);
  laufend(*s);  // a recording never runs beside the preview
  ASSERT_TRUE(QTest::qWaitFor([&] { return stroeme[1]->stopps.load() == 1; }, 30000));
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
  ASSERT_EQ(stroeme.size(), 3u);  // wanted again once the recording is done

  // A stream that does not open is let go; the next re-check tries anew.
  s->vorhoeren(false);
  auto zweite = neu(o);
  stroeme.clear();
  kaputte = true;
  zweite->vorhoeren(true);
  ASSERT_EQ(stroeme.size(), 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stroeme[0]->starts.load() == 1; }, 30000));
  // Once the failure arrived, a re-check opens a new stream.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        zweite->vorhoeren(true);
        return stroeme.size() == 2u;
      },
      30000));
}

TEST_F(SitzungBruecke, ScreenChoiceIsFoundAgainAndSizedPerHour) {
  auto o = optionen();
  std::pair<std::string, std::vector<BildEintrag>> umgebung{
      "", {{1, "DP-1", true, 0, 0, 1920, 1080}, {2, "HDMI-1", false, 1920, 0, 1280, 1024}}};
  int gelesen = 0;
  o.bildschirme_quelle = [&] {
    ++gelesen;
    return umgebung;
  };
  auto h = hinterland();
  h.sprache = [] { return std::string("de"); };
  auto s = std::make_unique<Sitzung>(h, nullptr, o);
  EXPECT_TRUE(s->property("bildMoeglich").toBool());
  EXPECT_EQ(s->property("bildWahl").toString(), "");
  EXPECT_TRUE(s->property("groessen").toMap().isEmpty());  // no video chosen

  QSignalSpy wahl(s.get(), &Sitzung::wahlGeaendert);
  s->setBild("HDMI-9");
  EXPECT_EQ(wahl.count(), 0);
  s->setBild("DP-1");
  EXPECT_EQ(wahl.count(), 1);
  EXPECT_EQ(einstellungen[K_BILD], J("DP-1"));
  EXPECT_EQ(einstellungen[K_BILD_LAGE], J("0,0,1920,1080"));
  EXPECT_EQ(s->property("bildWahl").toString(), "DP-1");
  const QVariantMap g = s->property("groessen").toMap();
  EXPECT_EQ(g["beste"].toString(), "1,8 GB");
  EXPECT_EQ(g["kompakt"].toString(), "520 MB");
  const auto liste = s->property("bildschirme").toList();
  ASSERT_EQ(liste.size(), 2);
  EXPECT_TRUE(liste[0].toMap()["gewaehlt"].toBool());
  EXPECT_FALSE(liste[1].toMap()["gewaehlt"].toBool());
  EXPECT_EQ(gelesen, 1);  // one read until the window refreshes

  // The screen got another name: found again by its place and size, shown
  // as the choice, filmed, while the setting keeps the user's word.
  umgebung.second = {{1, "HDMI-1", false, 1920, 0, 1280, 1024}, {2, "DP-3", true, 0, 0, 1920, 1080}};
  EXPECT_EQ(s->property("bildWahl").toString(), "DP-1");
  s->auffrischen();
  EXPECT_EQ(s->property("bildWahl").toString(), "DP-3");
  laufend(*s);
  EXPECT_EQ(aufnahme->wahl.bildschirm, std::optional<std::string>("DP-3"));
  EXPECT_EQ(aufnahme->wahl.bild_lage, (std::optional<std::array<int, 4>>{{0, 0, 1920, 1080}}));
  EXPECT_EQ(einstellungen[K_BILD], J("DP-1"));
  s->setBild("HDMI-1");  // frozen
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
  EXPECT_EQ(einstellungen[K_BILD], J("DP-1"));

  s->setBild("");  // no video; the remembered place stays
  EXPECT_EQ(einstellungen[K_BILD], J(""));
  EXPECT_EQ(einstellungen[K_BILD_LAGE], J("0,0,1920,1080"));

  // Filming not possible here: Qt's screens, nameless, only to show.
  umgebung = {"kein H.264", {}};
  einstellungen[K_BILD] = "DP-3";
  s->auffrischen();
  EXPECT_FALSE(s->property("bildMoeglich").toBool());
  EXPECT_EQ(s->property("bildWahl").toString(), "");
  const auto qt = s->property("bildschirme").toList();
  ASSERT_FALSE(qt.isEmpty());
  EXPECT_EQ(qt[0].toMap()["name"].toString(), "");
  EXPECT_TRUE(qt[0].toMap()["haupt"].toBool());
  s->setBild("DP-3");
  EXPECT_EQ(einstellungen[K_BILD], J("DP-3"));
}

TEST_F(SitzungBruecke, EncoderCheckRunsUntilItSucceedsAndNeverDuringARecording) {
  auto o = optionen();
  std::atomic<int> proben{0};
  std::atomic<bool> geht{false};
  o.kodierer_probe = [&] {
    ++proben;
    return geht ? std::string() : std::string("kein H.264");
  };
  o.bildschirme_quelle = [] {
    return std::pair<std::string, std::vector<BildEintrag>>{"", {{1, "DP-1", true, 0, 0, 1920, 1080}}};
  };
  auto s = neu(o);
  QSignalSpy wahl(s.get(), &Sitzung::wahlGeaendert);
  s->auffrischen();
  s->auffrischen();  // one check at a time
  ASSERT_TRUE(QTest::qWaitFor([&] { return wahl.count() == 3; }, 30000));  // two refreshes, one failed check
  EXPECT_EQ(proben.load(), 1);
  geht = true;
  s->auffrischen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return proben.load() == 2; }, 30000));
  QTest::qWait(50);
  s->auffrischen();  // succeeded once: done for the bridge's life
  laufend(*s);
  s->auffrischen();
  QTest::qWait(50);
  EXPECT_EQ(proben.load(), 2);
  s->stoppen();
  ASSERT_TRUE(warte_auf(*s, "fertig"));
}

TEST_F(SitzungBruecke, ListEntriesFromTheSavedSessions) {
  const auto ablage = work() / "dateien";
  fs::create_directories(ablage);
  struct Fall {
    const char* name;
    double dauer;
    const char* quelle;
    const char* begonnen;
    int dauer_soll;
  };
  const Fall faelle[] = {{"0a", 2.5, "", "kein Datum", 2},
                         {"0b", 3.5, "mikro", "2026-03-01T10:00:30+01:00", 4},
                         {"0c", 100, "stereo", "2026-03-02T10:00:00+01:00", 100}};
  for (const auto& f : faelle) {
    const auto datei = ablage / (std::string(f.name) + ".wav");
    testing::write_file(datei, "RIFF");
    interrupted(f.name, {{"zustand", "aufgenommen"},
                         {"datei", datei.string()},
                         {"dauer_s", f.dauer},
                         {"quelle", f.quelle},
                         {"begonnen", f.begonnen}});
  }
  auto s = neu();
  s->listeLesen();
  const QVariantList liste = s->property("sitzungen").toList();
  ASSERT_EQ(liste.size(), 3);
  std::map<std::string, QVariantMap> nach_name;
  for (const auto& e : liste) {
    const QVariantMap m = e.toMap();
    EXPECT_EQ(m.size(), 14);
    nach_name[fs::path(m["ordner"].toString().toStdString()).filename()] = m;
  }
  for (const auto& f : faelle) {
    const QVariantMap& m = nach_name[f.name];
    EXPECT_EQ(m["dauer"].toInt(), f.dauer_soll) << f.name;
    EXPECT_EQ(m["erkennung"], m["datei"]) << f.name;
    EXPECT_EQ(m["beginn"].toString().toStdString(), f.begonnen);
    EXPECT_EQ(m["herkunft"].toString(), "aufnahme");
    EXPECT_FALSE(m["text"].toBool());
  }
  EXPECT_EQ(nach_name["0a"]["quelle"].toString(), "beides");
  EXPECT_EQ(nach_name["0c"]["quelle"].toString(), "beides");
  EXPECT_EQ(nach_name["0b"]["quelle"].toString(), "mikro");
  EXPECT_EQ(nach_name["0a"]["wann"].toString(), "");
  EXPECT_FALSE(nach_name["0b"]["wann"].toString().isEmpty());
  EXPECT_EQ(nach_name["0c"]["schaetzung"].toInt(), 67);
}

// File transcription reaches the session recognition through providers
// that read the bridge's state when they are asked, not when they were
// handed out, and keep working once the bridge is gone.
TEST_F(SitzungBruecke, FileTranscriptionProvidersFollowTheHookUp) {
  std::optional<std::string> besitzer = "account:k1";
  Optionen o = optionen();
  o.owner = [&besitzer] { return besitzer; };
  auto s = neu(std::move(o));
  const auto a = s->abschrift_anbieter();
  ASSERT_TRUE(a && a->weg && a->basis && a->besitzer && a->grafikkarte && a->nachbearbeite && a->bereit && a->faktor);

  // Before the dictation lends its engine.
  EXPECT_EQ(a->bereit().first, false);
  EXPECT_EQ(a->bereit().second.k(), "abschrift.m.motorStartet");
  EXPECT_FALSE(a->nachbearbeite());
  EXPECT_THROW(a->weg(), std::runtime_error);
  EXPECT_FALSE(a->grafikkarte());
  EXPECT_EQ(a->faktor(), 0.67);
  EXPECT_EQ(a->basis(), basis);
  EXPECT_EQ(a->besitzer(), "account:k1");

  bool karte = true;
  std::string ersetzt = "Kanban";
  std::vector<std::pair<std::size_t, std::string>> gehoert;
  Diktatlage lage;
  lage.sprache = [] { return std::string("de"); };
  lage.grafikkarte = [&karte] { return karte; };
  lage.nachbearbeite = [&ersetzt]() -> std::function<std::string(const std::string&)> {
    return [mit = ersetzt](const std::string& t) { return t + " " + mit; };
  };
  s->setze_erkennung(
      [&gehoert](const std::vector<float>& ton, const std::string& sprache) {
        gehoert.emplace_back(ton.size(), sprache);
        return std::string("erkannt");
      },
      [](double) { return std::make_shared<int>(1); }, lage);

  EXPECT_EQ(a->bereit().first, true);
  EXPECT_TRUE(a->bereit().second.empty());
  EXPECT_TRUE(a->grafikkarte());
  EXPECT_EQ(a->faktor(), 0.06);
  testing::write_file(basis / "erkennung-tempo.json", R"({"gpu": {"faktor": 0.1}})");
  EXPECT_EQ(a->faktor(), 0.1) << "the factor this machine learnt";
  karte = false;
  EXPECT_FALSE(a->grafikkarte());
  EXPECT_EQ(a->faktor(), 0.67);

  // Every run gets its own way to the engine, and it reaches the one lent.
  const auto weg = a->weg();
  ASSERT_NE(weg, nullptr);
  EXPECT_NE(a->weg(), weg);
  EXPECT_EQ((*weg)(std::vector<float>(5)), "erkannt");
  EXPECT_EQ(gehoert, (std::vector<std::pair<std::size_t, std::string>>{{5, "de"}}));

  // A dictionary function keeps the words it was made with.
  const auto nach = a->nachbearbeite();
  ASSERT_TRUE(nach);
  ersetzt = "Scrum";
  EXPECT_EQ(nach("Tafel"), "Tafel Kanban");
  EXPECT_EQ(a->nachbearbeite()("Tafel"), "Tafel Scrum");

  besitzer = std::string();
  EXPECT_EQ(a->bereit().first, false);
  EXPECT_EQ(a->bereit().second.k(), "abschrift.m.keinKonto");
  EXPECT_EQ(a->besitzer(), "");

  // The list estimates with the same factor.
  const auto datei = work() / "s.wav";
  testing::write_file(datei, "RIFF");
  interrupted("0a", {{"zustand", "aufgenommen"}, {"datei", datei.string()}, {"dauer_s", 100.0}});
  karte = true;
  s->listeLesen();
  const QVariantList liste = s->property("sitzungen").toList();
  ASSERT_EQ(liste.size(), 1);
  EXPECT_EQ(liste[0].toMap()["schaetzung"].toInt(), 10);

  s.reset();
  EXPECT_EQ(a->bereit().second.k(), "abschrift.m.keinKonto");
  EXPECT_NE(a->weg(), nullptr);
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
