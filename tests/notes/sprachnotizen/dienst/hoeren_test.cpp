#include "ci_pflicht.h"
#include "core/fadennamen.h"
#include "dienst_fixture.h"
#include "erkenner_attrappe.h"
#include "notes/sprachnotizen/bereitschaft.h"
#include "notes/sprachnotizen/hoeren/lauf.h"
#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "notes/sprachnotizen/nachholen/nachholen.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quorvel::sprachnotizen::dienst {
namespace {

using testdienst::ErkennerAttrappe;

// A microphone the test speaks into block by block.
class TestMikrofon final : public hoeren::Audioquelle {
 public:
  std::string name() const override { return "Testmikrofon"; }
  void starten(std::function<void(hoeren::Audio)> bei_block, std::function<void(const std::string&)> bei_ende) override {
    if (kaputt) throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy), "belegt");
    std::lock_guard l(m);
    ++gestartet;
    ende_ = std::move(bei_ende);
    block_ = std::move(bei_block);
    block_(ton(0.2));
  }
  void stoppen() override {
    std::lock_guard l(m);
    block_ = nullptr;
    ++gestoppt;
    zu_cv.notify_all();
  }
  bool warten_bis_zu() {
    std::unique_lock l(m);
    return zu_cv.wait_for(l, std::chrono::minutes(1), [this] { return block_ == nullptr; });
  }
  std::condition_variable zu_cv;
  void sprechen(double sekunden) {
    std::lock_guard l(m);
    for (int i = 0; i < static_cast<int>(sekunden * 50) && block_; ++i) block_(ton(0.02));
  }
  static hoeren::Audio ton(double s) {
    hoeren::Audio a(static_cast<std::size_t>(s * 16000));
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.3f * static_cast<float>(std::sin(i * 0.05));
    return a;
  }
  std::mutex m;
  void abziehen(const std::string& grund) {
    std::function<void(const std::string&)> ende;
    {
      std::lock_guard l(m);
      ende = ende_;
    }
    ende(grund);
  }
  std::function<void(hoeren::Audio)> block_;
  std::function<void(const std::string&)> ende_;
  bool kaputt = false;
  int gestartet = 0;
  int gestoppt = 0;
  bool offen() {
    std::lock_guard l(m);
    return block_ != nullptr;
  }
};

class Hoeren : public Dienst {
 protected:
  SprachnotizDienst::Optionen mit_mikrofon() {
    auto o = optionen();
    o.umgebung->quelle = [this] { return mikro; };
    o.umgebung->haupt = [this] { return haupt; };
    o.umgebung->titelgeber = std::make_shared<titelgeber::OhneKi>();
    o.umgebung->pruefer = [](hoeren::Erkennen e) { return std::make_unique<hoeren::SofortPruefer>(std::move(e)); };
    o.bei_zustand = [this](const std::string& z) {
      std::lock_guard l(m);
      zustaende.push_back(z);
      cv.notify_all();
    };
    o.bei_meldung = [this](const std::string& art, const std::string& text) {
      std::lock_guard l(m);
      gehoert.emplace_back(art, text);
      cv.notify_all();
    };
    o.bei_aenderung = [] {};
    return o;
  }
  bool warten_auf_zustand(const std::string& z) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::minutes(1), [&] { return !zustaende.empty() && zustaende.back() == z; });
  }
  bool warten_auf(const std::string& art) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::minutes(1), [&] {
      for (const auto& g : gehoert) {
        if (g.first == art) return true;
      }
      return false;
    });
  }

  std::shared_ptr<TestMikrofon> mikro = std::make_shared<TestMikrofon>();
  std::shared_ptr<ErkennerAttrappe> haupt = std::make_shared<ErkennerAttrappe>("Neue Notiz: Milch kaufen");
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> zustaende;
  std::vector<std::pair<std::string, std::string>> gehoert;
};

TEST_F(Hoeren, AManualDictationBecomesOneNoteAndClosesTheMicrophone) {
  auto d = bauen(mit_mikrofon());
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(1.0);
  d->aufnahme_beenden();
  ASSERT_TRUE(warten_auf("ok"));
  ASSERT_TRUE(warten_auf_zustand("aus"));
  {
    std::lock_guard l(m);
    EXPECT_EQ(zustaende, (std::vector<std::string>{"nimmt_auf", "wertet_aus", "aus"}));
  }
  EXPECT_EQ(ablage->notizen.size(), 1u);
  EXPECT_EQ(d->letzte_stufe(), "haupt");
  const fs::path erledigt = d->unverarbeitet() / "erledigt";
  ASSERT_TRUE(fs::is_directory(erledigt));
  EXPECT_EQ(std::distance(fs::directory_iterator(erledigt), fs::directory_iterator()), 1);
  EXPECT_TRUE(nachholen::gruppen(d->unverarbeitet()).empty());
  const std::string l = log();
  EXPECT_NE(l.find("Auswertung: "), std::string::npos);
  EXPECT_NE(l.find(" s je Spur, Titel und Ablage "), std::string::npos);
  EXPECT_EQ(l.find("Milch"), std::string::npos);
}

TEST_F(Hoeren, AFailedRecognitionKeepsTheRecordingForLater) {
  auto d = bauen(mit_mikrofon());
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(1.0);
  haupt->erkennen_scheitert = true;
  d->aufnahme_beenden();
  ASSERT_TRUE(warten_auf("hinweis"));
  ASSERT_TRUE(warten_auf_zustand("aus"));
  d.reset();
  EXPECT_EQ(gehoert, (std::vector<std::pair<std::string, std::string>>{{"hinweis", std::string(NACHGEHOLT_HINWEIS)}}));
  // Saved under its own name again, for the catch-up.
  EXPECT_EQ(nachholen::gruppen(work() / "daten" / "unverarbeitet").size(), 1u);
  EXPECT_TRUE(ablage->notizen.empty());
}

TEST_F(Hoeren, SwitchingOnListensAndOffClosesTheMicrophone) {
  auto d = bauen(mit_mikrofon());
  d->zuhoeren(true);
  EXPECT_EQ(d->zustand(), "lauscht");
  d->zuhoeren(true);  // no second run
  d->zuhoeren(false);
  EXPECT_EQ(d->zustand(), "aus");
  EXPECT_EQ(mikro->gestartet, 1);
  EXPECT_FALSE(mikro->offen());
}

TEST_F(Hoeren, AMicrophoneThatDoesNotOpenIsAnErrorThatSwitchingRetries) {
  mikro->kaputt = true;
  auto d = bauen(mit_mikrofon());
  d->zuhoeren(true);
  EXPECT_EQ(d->zustand(), "fehler");
  ASSERT_TRUE(warten_auf("fehler"));
  EXPECT_EQ(gehoert.back(), (std::pair<std::string, std::string>{"fehler", "Kein Mikrofon hört zu. Ist eines angeschlossen und frei?"}));
  d->zuhoeren(false);
  EXPECT_EQ(d->zustand(), "aus");
}

TEST_F(Hoeren, NoRecogniserMeansNoMicrophone) {
  auto o = mit_mikrofon();
  o.umgebung->haupt = [] { return std::shared_ptr<Erkenner>(); };
  auto d = bauen(std::move(o));
  d->zuhoeren(true);
  d->jetzt_aufnehmen();
  EXPECT_EQ(d->zustand(), "fehler");
  EXPECT_EQ(mikro->gestartet, 0);
  std::lock_guard l(m);
  EXPECT_EQ(gehoert.front().second, "Die Spracherkennung von Quorvel ist noch nicht eingerichtet. Notizen tippen geht trotzdem.");
}

TEST_F(Hoeren, ConcurrentSwitchesBuildOneRun) {
  auto d = bauen(mit_mikrofon());
  std::vector<std::thread> faeden;
  for (int i = 0; i < 8; ++i) faeden.emplace_back([&] { d->zuhoeren(true); });
  for (auto& t : faeden) t.join();
  EXPECT_EQ(mikro->gestartet, 1);
  d->zuhoeren(false);
  EXPECT_FALSE(mikro->offen());
}

TEST_F(Hoeren, ClosingTwiceStopsEverythingOnceAndSilencesTheService) {
  auto d = bauen(mit_mikrofon());
  d->zuhoeren(true);
  d->schliessen(0.0);
  d->schliessen();
  EXPECT_EQ(std::count(spur.begin(), spur.end(), "stoppen"), 1);
  EXPECT_EQ(verbrauch->geschlossen, 1);
  EXPECT_FALSE(mikro->offen());
  {
    std::lock_guard l(m);
    EXPECT_EQ(zustaende.back(), "aus");
    gehoert.clear();
    zustaende.clear();
  }
  d->zuhoeren(true);
  d->jetzt_aufnehmen();
  d->pruefen_anstossen();
  d->melden("hinweis", "spät");
  EXPECT_EQ(mikro->gestartet, 1);
  EXPECT_EQ(d->zustand(), "aus");
  EXPECT_TRUE(d->faeden().empty());
  std::lock_guard l(m);
  EXPECT_TRUE(gehoert.empty());
  EXPECT_TRUE(zustaende.empty());
}

TEST_F(Hoeren, ARecordingRunningAtTheEndIsSavedNotEvaluated) {
  auto d = bauen(mit_mikrofon());
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(1.0);
  d->schliessen();
  EXPECT_EQ(nachholen::gruppen(d->unverarbeitet()).size(), 1u);
  EXPECT_TRUE(ablage->notizen.empty());
  // The continuous save became that recording: no running file is left.
  for (const auto& e : fs::directory_iterator(d->unverarbeitet())) {
    EXPECT_FALSE(e.path().filename().string().ends_with(".laufend")) << e.path();
  }
}

TEST_F(Hoeren, ACrashMidRecordingIsRescuedFromTheContinuousSave) {
  auto o = mit_mikrofon();
  std::atomic<double> uhr{1000.0};
  o.uhr = [&uhr] { return uhr.load(); };
  o.umgebung->pflege_takt_s = 0.01;
  auto d = bauen(std::move(o));
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(1.0);
  const auto laufend = [&]() -> std::optional<fs::path> {
    for (const auto& e : fs::directory_iterator(d->unverarbeitet())) {
      if (e.path().filename().string().ends_with(".laufend")) return e.path();
    }
    return std::nullopt;
  };
  // Only the upkeep tick writes: each step of the clock makes one write due.
  const std::uintmax_t gesprochen = 44u + 2u * 16000u;
  const auto bis = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while ((!laufend() || fs::file_size(*laufend()) < gesprochen) && std::chrono::steady_clock::now() < bis) {
    uhr = uhr + LAUFEND_TAKT_S;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(laufend());
  const std::string laufend_name = laufend()->filename().string();
  // What the disk holds at the moment of a crash, for a fresh start.
  const fs::path danach = work() / "danach" / "daten" / "unverarbeitet";
  fs::create_directories(danach);
  fs::copy_file(*laufend(), danach / laufend_name);
  const auto gesichert = fs::file_size(danach / laufend_name);
  ASSERT_GE(gesichert, gesprochen);
  d->schliessen(0.0);
  d.reset();

  auto o2 = mit_mikrofon();
  o2.daten = work() / "danach" / "daten";
  auto neu = bauen(std::move(o2));
  const auto gruppen = nachholen::gruppen(neu->unverarbeitet());
  ASSERT_EQ(gruppen.size(), 1u);
  std::vector<fs::path> da(fs::directory_iterator(neu->unverarbeitet()), fs::directory_iterator());
  ASSERT_EQ(da.size(), 1u);
  EXPECT_EQ(da[0].filename().string() + ".laufend", laufend_name);
  EXPECT_EQ(fs::file_size(da[0]), gesichert);
}

TEST_F(Hoeren, ClosingWaitsForARunningEvaluationOnlyWithinItsGrace) {
  std::mutex g;
  std::condition_variable gcv;
  bool drin = false;
  bool los = false;
  haupt->vorher = [&] {
    std::unique_lock l(g);
    drin = true;
    gcv.notify_all();
    gcv.wait(l, [&] { return los; });
  };
  auto d = bauen(mit_mikrofon());
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(1.0);
  d->aufnahme_beenden();
  {
    std::unique_lock l(g);
    ASSERT_TRUE(gcv.wait_for(l, std::chrono::minutes(1), [&] { return drin; }));
  }
  std::thread freigabe([&] {
    // Released while closing may already wait: either way it returns only
    // after the note is filed.
    while (d->faeden().empty() || !d->beschaeftigt()) std::this_thread::yield();
    std::lock_guard l(g);
    los = true;
    gcv.notify_all();
  });
  d->schliessen(600.0);
  freigabe.join();
  EXPECT_EQ(ablage->notizen.size(), 1u);
}

TEST_F(Hoeren, NoGraceMeansNoWaitForEvaluations) {
  std::mutex g;
  std::condition_variable gcv;
  bool drin = false;
  bool los = false;
  haupt->vorher = [&] {
    std::unique_lock l(g);
    drin = true;
    gcv.notify_all();
    gcv.wait(l, [&] { return los; });
  };
  auto d = bauen(mit_mikrofon());
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(1.0);
  d->aufnahme_beenden();
  {
    std::unique_lock l(g);
    ASSERT_TRUE(gcv.wait_for(l, std::chrono::minutes(1), [&] { return drin; }));
  }
  d->schliessen(0.0);
  EXPECT_TRUE(ablage->notizen.empty());
  {
    std::lock_guard l(g);
    los = true;
    gcv.notify_all();
  }
  d.reset();  // the job ends and is joined
}

TEST_F(Hoeren, AnEvaluationThatDoesNotEndGetsTheGraceThenTheServersStop) {
  std::mutex g;
  std::condition_variable gcv;
  bool drin = false;
  bool los = false;
  haupt->vorher = [&] {
    std::unique_lock l(g);
    drin = true;
    gcv.notify_all();
    gcv.wait(l, [&] { return los; });
  };
  auto d = bauen(mit_mikrofon());
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(1.0);
  d->aufnahme_beenden();
  {
    std::unique_lock l(g);
    ASSERT_TRUE(gcv.wait_for(l, std::chrono::minutes(1), [&] { return drin; }));
  }
  const auto vorher = std::chrono::steady_clock::now();
  d->schliessen(0.3);
  EXPECT_GE(std::chrono::steady_clock::now() - vorher, std::chrono::milliseconds(300));
  EXPECT_GE(haupt->gestoppt.load(), 1);
  EXPECT_TRUE(ablage->notizen.empty());
  // Its recording waits, claimed, for the catch-up after the next start.
  EXPECT_TRUE(d->beschaeftigt());
  {
    std::lock_guard l(g);
    los = true;
    gcv.notify_all();
  }
  d.reset();
}

TEST_F(Hoeren, OwnServerIdsWakeFirstOnlyRunningOnes) {
  auto weck = std::make_shared<ErkennerAttrappe>("weck");
  auto o = mit_mikrofon();
  o.umgebung->weck = [weck] { return weck; };
  auto d = bauen(std::move(o));
  d->haupt();
  d->weck();
  EXPECT_TRUE(d->eigene_server_pids().empty());
  haupt->pid_wert = 4711;
  weck->pid_wert = 815;
  EXPECT_EQ(d->eigene_server_pids(), (std::vector<int>{815, 4711}));
}

TEST_F(Hoeren, ANoteThroughTheOwnServer) {
  const fs::path modell = work() / "modelle" / "ggml-haupt.bin";
  testing::write_file(modell, R"({"antwort": "{\"text\": \"Neue Notiz: Reifen wechseln\", \"segments\": []}"})");
  auto o = mit_mikrofon();
  o.umgebung->haupt = nullptr;
  auto b = bausteine();
  b.pfade = [modell](const Einstellungen&) { return erkennung::Pfade{QUORVEL_FAKE_WHISPER, modell, std::nullopt}; };
  auto d = SprachnotizDienst::bauen(std::move(o), std::move(b));
  EXPECT_EQ(d->server_lage("haupt"), "bereit");
  EXPECT_TRUE(d->kleines_modell_fehlt());
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(1.0);
  d->aufnahme_beenden();
  ASSERT_TRUE(warten_auf("ok"));
  d->schliessen();  // listening off: the server ends after the note at the latest here
  EXPECT_TRUE(d->eigene_server_pids().empty());
  ASSERT_EQ(ablage->notizen.size(), 1u);
  EXPECT_EQ(d->letzte_stufe(), "haupt");
  EXPECT_TRUE(fs::exists(work() / "daten" / "whisper-haupt.log"));
}

// The own server for real: the whisper-server of tools/build-engines.sh with
// the random-weight model of the short text context, whose answer comes in a
// few seconds however loaded the machine is (the full context can decode for
// longer than the request may take). Its text means nothing, so the
// recording ends either as a note or as not understood, but always filed
// away, never left for the catch-up and never an error.
TEST_F(Hoeren, ANoteThroughTheRealServer) {
  const fs::path exe = fs::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1" / "bin" / "whisper-server";
  const fs::path modell = fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-kurz.bin";
  if (!fs::exists(exe)) QUORVEL_SKIP_OR_FAIL_IN_CI("no real whisper-server: run tools/build-engines.sh");
  if (!fs::exists(modell)) QUORVEL_SKIP_OR_FAIL_IN_CI("no random-weight whisper model: tools/make_test_models.py");
  auto o = mit_mikrofon();
  o.umgebung->haupt = nullptr;
  auto b = bausteine();
  b.pfade = [exe, modell](const Einstellungen&) { return erkennung::Pfade{exe, modell, std::nullopt}; };
  auto d = SprachnotizDienst::bauen(std::move(o), std::move(b));
  ASSERT_EQ(d->server_lage("haupt"), "bereit");
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(2.0);
  d->aufnahme_beenden();
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::minutes(3), [&] {
      return std::find(zustaende.begin(), zustaende.end(), "wertet_aus") != zustaende.end() && zustaende.back() == "aus";
    }));
  }
  d->schliessen();
  EXPECT_TRUE(d->eigene_server_pids().empty());
  for (const auto& [art, text] : gehoert) EXPECT_NE(art, "fehler") << text;
  EXPECT_TRUE(nachholen::gruppen(d->unverarbeitet()).empty());
  const auto dateien = [&](std::string_view unter) {
    const fs::path p = d->unverarbeitet() / unter;
    return fs::is_directory(p) ? std::distance(fs::directory_iterator(p), fs::directory_iterator()) : 0;
  };
  const auto erledigt = dateien(nachholen::ERLEDIGT);
  EXPECT_EQ(erledigt + dateien(nachholen::NICHT_VERSTANDEN), 1);
  EXPECT_EQ(ablage->notizen.size(), static_cast<std::size_t>(erledigt));
  EXPECT_EQ(d->letzte_stufe(), "haupt");
  const fs::path server_log = work() / "daten" / "whisper-haupt.log";
  ASSERT_TRUE(fs::exists(server_log));
  EXPECT_GT(fs::file_size(server_log), 0u);
  EXPECT_NE(log().find("Auswertung: "), std::string::npos);
}

TEST_F(Hoeren, IdleServersRest) {
  struct Fall {
    const char* wie;
    bool an;
    bool immer;
    double unbenutzt;
    int haupt_stopps;
    int weck_stopps;
  };
  const Fall faelle[] = {
      {"off and quiet: both end", false, false, 0.0, 1, 1},
      {"on, main idle long enough", true, false, 300.0, 1, 0},
      {"on, main used lately", true, false, 299.0, 0, 0},
      {"on, main kept loaded", true, true, 3600.0, 0, 0},
  };
  for (const auto& f : faelle) {
    haupt = std::make_shared<ErkennerAttrappe>("haupt");
    auto weck = std::make_shared<ErkennerAttrappe>("weck");
    auto o = mit_mikrofon();
    o.umgebung->weck = [weck] { return weck; };
    o.umgebung->pflege_takt_s = 3600.0;  // only this test's own check runs
    o.einstellungen = mit([&](Einstellungen& e) { e.modell_immer_geladen = f.immer; });
    auto d = bauen(std::move(o));
    d->haupt();
    d->weck();
    haupt->unbenutzt = f.unbenutzt;
    if (f.an) d->zuhoeren(true);
    const int vorher_h = haupt->gestoppt, vorher_w = weck->gestoppt;
    d->ruhe_pruefen();
    EXPECT_EQ(haupt->gestoppt - vorher_h, f.haupt_stopps) << f.wie;
    EXPECT_EQ(weck->gestoppt - vorher_w, f.weck_stopps) << f.wie;
    d->schliessen(0.0);
  }
}

TEST_F(Hoeren, ALostMicrophoneKeepsListeningOnUntilSearchedAgain) {
  auto d = bauen(mit_mikrofon());
  d->zuhoeren(true);
  ASSERT_EQ(d->zustand(), "lauscht");
  mikro->abziehen("abgezogen");
  ASSERT_TRUE(warten_auf_zustand("fehler"));
  {
    std::lock_guard l(m);
    EXPECT_EQ(gehoert.back(),
              (std::pair<std::string, std::string>{"fehler", "Das Mikrofon ist weg (abgezogen). Eine laufende Aufnahme ist gesichert."}));
  }
  EXPECT_TRUE(d->mikrofone().empty());  // no run, a stand-in source: nothing to list
  d->handlung(bereitschaft::MIKROFON_NEU_SUCHEN);
  EXPECT_EQ(d->zustand(), "lauscht");
  EXPECT_EQ(mikro->gestartet, 2);
  EXPECT_EQ(d->mikrofone().size(), 1u);
}

TEST_F(Hoeren, ABrokenWakeModelLetsTheMainModelListen) {
  auto weck = std::make_shared<ErkennerAttrappe>("weck");
  weck->laeuft_wert = false;
  weck->laden_scheitert = true;
  auto o = mit_mikrofon();
  o.umgebung->weck = [weck] { return weck; };
  auto d = bauen(std::move(o));
  d->zuhoeren(true);
  ASSERT_TRUE(warten_auf("hinweis"));
  ASSERT_TRUE(warten_auf_zustand("lauscht"));
  {
    std::lock_guard l(m);
    EXPECT_EQ(gehoert.back(), (std::pair<std::string, std::string>{
                                  "hinweis", "Kleines Modell startet nicht (startet nicht), das Hauptmodell hört mit"}));
  }
  EXPECT_EQ(d->weck(), nullptr);
  EXPECT_EQ(d->server_lage("weck"), "nicht_eingerichtet");
}

TEST_F(Hoeren, ADroppedDictationClosesTheMicrophoneAndSavesNothing) {
  auto d = bauen(mit_mikrofon());
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(0.5);
  d->aufnahme_verwerfen();
  ASSERT_TRUE(warten_auf_zustand("aus"));
  EXPECT_TRUE(mikro->warten_bis_zu());
  d->schliessen();
  EXPECT_TRUE(ablage->notizen.empty());
  EXPECT_FALSE(fs::exists(work() / "daten" / "unverarbeitet") && !fs::is_empty(work() / "daten" / "unverarbeitet"));
}

class Nachholen : public Hoeren {
 protected:
  void aufnahme_ablegen() {
    nachholen::sichern(work() / "daten" / "unverarbeitet", {{"Testmikrofon", TestMikrofon::ton(1.0)}},
                       "2026-11-12T21:30:00+01:00");
  }
};

TEST_F(Nachholen, AWaitingRecordingBecomesANote) {
  aufnahme_ablegen();
  auto d = bauen(mit_mikrofon());
  EXPECT_EQ(d->offen_zum_nachholen(), 1);
  d->nachholen_jetzt();
  ASSERT_TRUE(warten_auf("ok"));
  d.reset();
  EXPECT_EQ(gehoert.back(), (std::pair<std::string, std::string>{"ok", "1 Aufnahme nachgeholt"}));
  ASSERT_EQ(ablage->notizen.size(), 1u);
  EXPECT_EQ(nachholen::anzahl_offen(work() / "daten" / "unverarbeitet"), 0);
}

TEST_F(Nachholen, NothingStartsWithoutWorkOrWithoutARunningServer) {
  auto d = bauen(mit_mikrofon());
  d->nachholen_jetzt();  // an empty backlog
  EXPECT_TRUE(d->faeden().empty());
  aufnahme_ablegen();
  haupt->laeuft_wert = false;
  d->haupt();
  d->nachholen_anstossen(false);
  EXPECT_TRUE(d->faeden().empty());

  auto o = mit_mikrofon();
  o.umgebung->haupt = [] { return std::shared_ptr<Erkenner>(); };
  auto ohne = bauen(std::move(o));
  ohne->nachholen_jetzt();
  EXPECT_TRUE(ohne->faeden().empty());
  EXPECT_EQ(nachholen::anzahl_offen(work() / "daten" / "unverarbeitet"), 1);
}

TEST_F(Nachholen, ConcurrentRequestsStartOneRun) {
  aufnahme_ablegen();
  std::mutex g;
  std::condition_variable gcv;
  bool drin = false;
  bool los = false;
  haupt->vorher = [&] {
    std::unique_lock l(g);
    drin = true;
    gcv.notify_all();
    gcv.wait(l, [&] { return los; });
  };
  auto d = bauen(mit_mikrofon());
  std::vector<std::thread> faeden;
  for (int i = 0; i < 8; ++i) faeden.emplace_back([&] { d->nachholen_jetzt(); });
  for (auto& t : faeden) t.join();
  {
    std::unique_lock l(g);
    ASSERT_TRUE(gcv.wait_for(l, std::chrono::minutes(1), [&] { return drin; }));
  }
  EXPECT_EQ(d->faeden(), std::vector<std::string>{"sprachnotizen-nachholen"});
  EXPECT_TRUE(d->beschaeftigt());
  {
    std::lock_guard l(g);
    los = true;
    gcv.notify_all();
  }
  ASSERT_TRUE(warten_auf("ok"));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst

namespace quorvel::sprachnotizen::dienst {
namespace {

TEST_F(Hoeren, ListeningAndTheOwnServersReachTheUsageMeter) {
  haupt->pid_wert = 4242;
  auto d = bauen(mit_mikrofon());
  d->zuhoeren(true);
  d->zuhoeren(false);
  std::lock_guard l(verbrauch->lock);
  EXPECT_EQ(verbrauch->aktiv_spur, (std::vector<bool>{true, false}));
  ASSERT_TRUE(verbrauch->server.contains("haupt"));
  ASSERT_TRUE(verbrauch->server["haupt"]);
  EXPECT_EQ(verbrauch->server["haupt"](), 4242);
  haupt->pid_wert.reset();
  EXPECT_EQ(verbrauch->server["haupt"](), std::nullopt) << "asked anew each time";
}

TEST_F(Hoeren, EachRecordingIsReportedAsOneDictation) {
  auto d = bauen(mit_mikrofon());
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  mikro->sprechen(1.0);
  d->aufnahme_beenden();
  ASSERT_TRUE(warten_auf_zustand("aus"));
  d.reset();
  std::lock_guard l(verbrauch->lock);
  EXPECT_EQ(verbrauch->diktat_spur, (std::vector<bool>{true, false}));
}

TEST_F(Hoeren, ListeningAskedForWithoutARecogniserIsNotReported) {
  auto o = mit_mikrofon();
  o.umgebung->haupt = [] { return std::shared_ptr<Erkenner>(); };
  auto d = bauen(std::move(o));
  d->zuhoeren(true);
  std::lock_guard l(verbrauch->lock);
  EXPECT_TRUE(verbrauch->aktiv_spur.empty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst

namespace quorvel::sprachnotizen::dienst {
namespace {

TEST_F(Hoeren, ThreadsAreTheProcessesLiveOnesOfTheFeature) {
  auto d = bauen(mit_mikrofon());
  std::promise<void> benannt, los;
  std::thread fremd([&] {
    fadennamen::benennen("sprachnotizen-fremd");
    benannt.set_value();
    los.get_future().wait();
  });
  std::thread ohne([] { fadennamen::benennen("sprachnotizen"); });
  ohne.join();
  benannt.get_future().wait();
  d->zuhoeren(true);
  // The run's thread names itself as it begins.
  const auto bis = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  auto an = d->faeden();
  while (std::find(an.begin(), an.end(), "sprachnotizen-hoeren") == an.end() && std::chrono::steady_clock::now() < bis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    an = d->faeden();
  }
  EXPECT_TRUE(std::is_sorted(an.begin(), an.end()));
  EXPECT_NE(std::find(an.begin(), an.end(), "sprachnotizen-hoeren"), an.end());
  EXPECT_NE(std::find(an.begin(), an.end(), "sprachnotizen-fremd"), an.end());
  EXPECT_EQ(std::find(an.begin(), an.end(), "sprachnotizen"), an.end());
  // Switched off, nothing of the run is left.
  d->zuhoeren(false);
  const auto aus = d->faeden();
  EXPECT_EQ(std::find(aus.begin(), aus.end(), "sprachnotizen-hoeren"), aus.end());
  los.set_value();
  fremd.join();
  const auto danach = d->faeden();
  EXPECT_EQ(std::find(danach.begin(), danach.end(), "sprachnotizen-fremd"), danach.end());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst

namespace quorvel::sprachnotizen::dienst {
namespace {

// Waits up to a minute for a condition another thread makes true.
template <class F>
bool eintritt(F f) {
  const auto bis = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!f()) {
    if (std::chrono::steady_clock::now() >= bis) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class Umbauen : public Hoeren {
 protected:
  SprachnotizDienst::Optionen mit_weck() {
    auto o = mit_mikrofon();
    o.umgebung->weck = [this] {
      std::lock_guard l(wm);
      auto w = std::make_shared<ErkennerAttrappe>("weck");
      w->laeuft_wert = false;
      wecks.push_back(w);
      return w;
    };
    return o;
  }
  std::shared_ptr<ErkennerAttrappe> weck_nr(std::size_t i) {
    std::lock_guard l(wm);
    return i < wecks.size() ? wecks[i] : nullptr;
  }
  std::size_t weck_anzahl() {
    std::lock_guard l(wm);
    return wecks.size();
  }
  std::mutex wm;
  std::vector<std::shared_ptr<ErkennerAttrappe>> wecks;
};

TEST_F(Umbauen, AWakeModelChangeWhileListeningRebuildsTheRunAndReloadsOnlyAfterARunningServer) {
  for (const bool lief : {true, false}) {
    SCOPED_TRACE(lief ? "a server ran" : "no server ran");
    mikro = std::make_shared<TestMikrofon>();
    haupt = std::make_shared<ErkennerAttrappe>("Neue Notiz: Milch kaufen");
    wecks.clear();
    auto d = bauen(mit_weck());
    d->zuhoeren(true);
    ASSERT_EQ(weck_anzahl(), 1u);
    ASSERT_EQ(weck_nr(0)->geladen.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    weck_nr(0)->laeuft_wert = lief;
    haupt->laeuft_wert = lief;
    d->haupt();
    Einstellungen neu = *d->einstellungen();
    neu.modell_weckwort = "ggml-tiny.bin";
    d->einstellungen_setzen(neu);
    EXPECT_EQ(weck_nr(0)->gestoppt.load(), lief ? 1 : 0);
    EXPECT_EQ(haupt->gestoppt.load(), lief ? 1 : 0);
    // The run is built again from the new settings, listening for the phrase.
    EXPECT_TRUE(eintritt([&] {
      std::lock_guard l(mikro->m);
      return mikro->gestartet == 2 && mikro->gestoppt >= 1 && mikro->block_ != nullptr;
    }));
    EXPECT_TRUE(eintritt([&] { return d->zustand() == "lauscht"; }));
    ASSERT_EQ(weck_anzahl(), lief ? 2u : 1u);
    if (lief) {
      EXPECT_EQ(weck_nr(1)->geladen.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    }
    d->schliessen();
  }
}

TEST_F(Umbauen, AChangeDuringARecordingWaitsUntilTheNoteIsDone) {
  auto d = bauen(mit_weck());
  d->zuhoeren(true);
  d->haupt();
  d->jetzt_aufnehmen();
  ASSERT_TRUE(warten_auf_zustand("nimmt_auf"));
  Einstellungen neu = *d->einstellungen();
  neu.stille_ende_s = neu.stille_ende_s + 1.0;
  neu.modell_haupt = "ggml-small.bin";
  d->einstellungen_setzen(neu);
  mikro->sprechen(0.5);
  {
    std::lock_guard l(mikro->m);
    EXPECT_EQ(mikro->gestartet, 1);
  }
  EXPECT_EQ(haupt->gestoppt.load(), 0);
  EXPECT_EQ(d->zustand(), "nimmt_auf");
  d->aufnahme_beenden();
  ASSERT_TRUE(warten_auf("ok"));
  EXPECT_EQ(ablage->notizen.size(), 1u);
  // Right after it: the servers stop and the run is built again.
  EXPECT_TRUE(eintritt([&] {
    std::lock_guard l(mikro->m);
    return mikro->gestartet == 2 && mikro->block_ != nullptr;
  }));
  EXPECT_GE(haupt->gestoppt.load(), 1);
  EXPECT_TRUE(eintritt([&] { return d->zustand() == "lauscht"; }));
}

TEST_F(Umbauen, AListeningChangeWithoutARunRebuildsNothing) {
  auto d = bauen(mit_weck());
  Einstellungen neu = *d->einstellungen();
  neu.stille_ende_s = neu.stille_ende_s + 1.0;
  d->einstellungen_setzen(neu);
  d->zuhoeren(true);
  d->zuhoeren(false);
  std::lock_guard l(mikro->m);
  EXPECT_EQ(mikro->gestartet, 1);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst

namespace quorvel::sprachnotizen::dienst {
namespace {

// A device manager with one microphone that notes what it is told to put first.
class TestVerwaltung final : public hoeren::Geraetequelle {
 public:
  explicit TestVerwaltung(std::vector<std::string>& spur) : spur_(spur) {}
  void starten(hoeren::Lauscher& l, std::function<void(hoeren::Einreihung)>) override { l.mikro_anmelden("USB"); }
  void weg(hoeren::Lauscher&, std::size_t, const std::string&) override {}
  void pflegen(hoeren::Lauscher&) override {}
  std::vector<std::pair<std::string, std::string>> alle() override { return {}; }
  bool ohne_mikro() const override { return false; }
  void neu_versuchen() override {}
  void stoppen() override {}
  void zuletzt_setzen(const std::string& name) override { spur_.push_back("zuerst " + name); }

 private:
  std::vector<std::string>& spur_;
};

TEST_F(Hoeren, TheMicrophoneThatHeardTheWakePhraseIsRememberedOncePerChange) {
  std::vector<std::string> verwaltet;
  std::vector<std::optional<std::string>> vorgezogen;
  std::vector<std::string> gelernt;
  bool werfen = false;
  auto o = mit_mikrofon();
  o.umgebung->quelle = nullptr;
  o.umgebung->extra["verwaltung"] = VerwaltungBauen(
      [&](const std::string&, const std::optional<std::string>&, const std::optional<std::string>& zuletzt, int) {
        vorgezogen.push_back(zuletzt);
        return std::make_unique<TestVerwaltung>(verwaltet);
      });
  o.bei_mikrofon_gelernt = [&](const std::string& name) {
    gelernt.push_back(name);
    if (werfen) throw std::runtime_error("Einstellungsdatei klemmt");
  };
  auto d = bauen(std::move(o));
  d->zuhoeren(true);
  d->mikro_gelernt("Headset");
  d->mikro_gelernt("Headset");
  werfen = true;
  d->mikro_gelernt("Webcam");
  EXPECT_EQ(gelernt, (std::vector<std::string>{"Headset", "Webcam"}));
  EXPECT_EQ(verwaltet, (std::vector<std::string>{"zuerst Headset", "zuerst Webcam"}));
  EXPECT_EQ(d->einstellungen()->mikrofon_zuletzt, "Webcam");
  // The next run puts it first from the start.
  d->zuhoeren(false);
  d->zuhoeren(true);
  ASSERT_EQ(vorgezogen.size(), 2u);
  EXPECT_EQ(vorgezogen[1], "Webcam");
  d->schliessen();
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
