#include "../fake_ollama.h"
#include "dienst_fixture.h"
#include "notes/sprachnotizen/bereitschaft.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvel::sprachnotizen::dienst {
namespace {

namespace bs = bereitschaft;
using Meldung = std::pair<std::string, std::string>;

// Readiness actions against a fake Ollama on this machine; every report is
// collected across the service's threads and waited for as an event.
class Aktion : public Dienst {
 protected:
  SprachnotizDienst::Optionen mit_ollama(const std::string& adresse) {
    auto o = optionen();
    o.einstellungen = mit([&](Einstellungen& e) { e.titel_adresse = adresse + "/v1"; });
    o.umgebung->titelgeber = std::make_shared<titelgeber::OhneKi>();
    o.bei_meldung = [this](const std::string& art, const std::string& text) {
      std::lock_guard l(m);
      gehoert.emplace_back(art, text);
      cv.notify_all();
    };
    o.umgebung->ollama_pruefen = [this](const std::string&, const std::string&, std::function<bool()>) {
      std::lock_guard l(m);
      ++geprobt;
      cv.notify_all();
      return stand;
    };
    return o;
  }
  bool warten(const std::function<bool()>& bis) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::minutes(1), bis);
  }
  int hinweise() {
    int n = 0;
    for (const auto& [art, text] : gehoert) n += art == "hinweis";
    return n;
  }
  bool gehoert_hinweis(const std::string& text) {
    for (const auto& g : gehoert) {
      if (g == Meldung{"hinweis", text}) return true;
    }
    return false;
  }

  testing::FakeOllama ollama;
  std::mutex m;
  std::condition_variable cv;
  std::vector<Meldung> gehoert;
  int geprobt = 0;
  std::string stand = "bereit";
};

TEST_F(Aktion, ButtonsOfTheDashboardOnlyRefreshThePicture) {
  auto d = bauen(mit_ollama(ollama.adresse()));
  for (int n : {0, 1, 5, 6, 7, 8, 42}) d->handlung(n);
  EXPECT_EQ(gehoert, std::vector<Meldung>(7, Meldung{"bereitschaft", ""}));
  EXPECT_TRUE(d->faeden().empty());
}

TEST_F(Aktion, StartingAnOllamaThatAnswersOnlyChecksAgain) {
  auto d = bauen(mit_ollama(ollama.adresse()));
  d->handlung(bs::OLLAMA_STARTEN);
  ASSERT_TRUE(warten([&] { return geprobt >= 1; }));
  d.reset();  // joins the jobs
  EXPECT_EQ(hinweise(), 0);
  EXPECT_NE(log().find("Ollama starten: läuft"), std::string::npos);
}

TEST_F(Aktion, NoOllamaProgramIsAHintAndOnePressStartsOneJob) {
  auto o = mit_ollama("http://127.0.0.1:1");
  std::mutex halt_m;
  std::condition_variable halt_cv;
  bool los = false;
  int gesucht = 0;
  o.umgebung->ollama_exe = [&]() -> std::optional<std::string> {
    std::unique_lock l(halt_m);
    ++gesucht;
    halt_cv.notify_all();
    halt_cv.wait(l, [&] { return los; });
    return std::nullopt;
  };
  auto d = bauen(std::move(o));
  d->handlung(bs::OLLAMA_STARTEN);
  {
    std::unique_lock l(halt_m);
    ASSERT_TRUE(halt_cv.wait_for(l, std::chrono::minutes(1), [&] { return gesucht == 1; }));
  }
  EXPECT_EQ(d->fortschritt(), (SprachnotizDienst::Fortschritt{"Ollama startet …", std::nullopt}));
  d->handlung(bs::OLLAMA_STARTEN);
  {
    std::lock_guard l(halt_m);
    los = true;
    halt_cv.notify_all();
  }
  ASSERT_TRUE(warten([&] { return gehoert_hinweis("Ollama starten: Ollama ist nicht installiert"); }));
  ASSERT_TRUE(warten([&] { return geprobt >= 1; }));
  d.reset();
  EXPECT_EQ(gesucht, 1);
}

TEST_F(Aktion, LoadingTheTitleModel) {
  auto d = bauen(mit_ollama(ollama.adresse()));
  d->handlung(bs::TITEL_MODELL_LADEN);
  ASSERT_TRUE(warten([&] { return geprobt >= 1; }));  // the fresh check after the load
  EXPECT_FALSE(d->fortschritt());
  d.reset();
  EXPECT_EQ(hinweise(), 0);
  EXPECT_NE(log().find("Titel-Modell qwen2.5:3b-instruct geladen"), std::string::npos);
}

TEST_F(Aktion, AFailedLoadIsAHintOnlyWhenAsked) {
  ollama.pull("{\"error\": \"pull model manifest: file does not exist\"}\n", 500);
  auto d = bauen(mit_ollama(ollama.adresse()));
  d->handlung(bs::TITEL_MODELL_LADEN);
  ASSERT_TRUE(warten([&] { return geprobt >= 1; }));
  EXPECT_EQ(hinweise(), 1);
  bool gesagt = false;
  for (const auto& [art, text] : gehoert) gesagt |= text.rfind("Das Titel-Modell ließ sich nicht laden: ", 0) == 0;
  EXPECT_TRUE(gesagt);
}

TEST_F(Aktion, CancellingAWaitingLoadEndsItAtOnce) {
  ollama.pull_halten(true);
  auto d = bauen(mit_ollama(ollama.adresse()));
  d->modell_laden_abbrechen();  // nothing runs: nothing happens
  d->handlung(bs::TITEL_MODELL_LADEN);
  d->handlung(bs::TITEL_MODELL_LADEN);  // one load at a time
  ASSERT_TRUE(ollama.auf_pull_warten(1));
  d->modell_laden_abbrechen();
  ASSERT_TRUE(warten([&] { return gehoert_hinweis("Das Laden wurde abgebrochen. Es geht später dort weiter, wo es stand"); }));
  ollama.pull_halten(false);
  ASSERT_TRUE(warten([&] { return geprobt >= 1; }));
  d.reset();
  EXPECT_NE(log().find("Titel-Modell laden: abgebrochen"), std::string::npos);
  const auto pfade = ollama.pfade();
  EXPECT_EQ(std::count(pfade.begin(), pfade.end(), "/api/pull"), 1);
}

TEST_F(Aktion, ThePreloadFetchesAMissingModelSilentlyOnce) {
  stand = "modell_fehlt";
  ollama.pull("{\"error\": \"no space left on device\"}\n", 500);
  auto d = bauen(mit_ollama(ollama.adresse()));
  d->titel_modell_vorladen();
  ASSERT_TRUE(warten([&] { return geprobt >= 2; }));  // the preload's probe, then the load's fresh check
  d->titel_modell_vorladen();
  d.reset();
  EXPECT_EQ(hinweise(), 0);
  EXPECT_NE(log().find("Titel-Modell laden (still): "), std::string::npos);
  EXPECT_EQ(geprobt, 2);
}

TEST_F(Aktion, ThePreloadNeverStartsOllamaAndCloudTitlesUseUpItsTry) {
  stand = "laeuft_nicht";
  auto d = bauen(mit_ollama(ollama.adresse()));
  d->titel_modell_vorladen();
  ASSERT_TRUE(warten([&] { return geprobt >= 1; }));
  d.reset();
  EXPECT_TRUE(ollama.pfade().empty());

  auto o = mit_ollama(ollama.adresse());
  o.einstellungen = mit([](Einstellungen& e) { e.titel_ki = "Groq"; });
  auto wolke = bauen(std::move(o));
  wolke->titel_modell_vorladen();
  Einstellungen lokal = *wolke->einstellungen();
  lokal.titel_ki = "Lokal";
  wolke->einstellungen_setzen(lokal);
  wolke->titel_modell_vorladen();
  wolke.reset();
  EXPECT_EQ(geprobt, 1);
}

TEST_F(Aktion, TheSmallModelQuestionReadsThePathsAfresh) {
  erkennung::Pfade p{"/e/whisper-server", "/m/haupt.bin", std::nullopt};
  auto b = bausteine();
  b.pfade = [&p](const Einstellungen&) { return p; };
  auto d = SprachnotizDienst::bauen(optionen(), std::move(b));
  EXPECT_TRUE(d->kleines_modell_fehlt());
  d->pfade_holen();
  p.weck = "/m/ggml-tiny.bin";
  EXPECT_FALSE(d->kleines_modell_fehlt());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
