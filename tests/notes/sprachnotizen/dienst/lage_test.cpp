#include "dienst_fixture.h"
#include "notes/sprachnotizen/bereitschaft.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace quorvel::sprachnotizen::dienst {
namespace {

namespace bs = bereitschaft;

// Readiness on a clock the test turns, with an Ollama probe it holds back.
class Lage : public Dienst {
 protected:
  SprachnotizDienst::Optionen mit_probe() {
    auto o = optionen();
    o.uhr = [this] { return uhr.load(); };
    o.bei_meldung = [this](const std::string& art, const std::string&) {
      std::lock_guard l(m);
      if (art == "bereitschaft") ++gemeldet;
      cv.notify_all();
      if (werfen) throw std::runtime_error("Empfänger kaputt");
    };
    o.umgebung->ollama_pruefen = [this](const std::string& adresse, const std::string& modell,
                                        std::function<bool()>) {
      std::unique_lock l(m);
      ++geprobt;
      gefragt = {adresse, modell};
      cv.notify_all();
      cv.wait(l, [this] { return frei; });
      return std::string("bereit");
    };
    return o;
  }
  void freigeben() {
    std::lock_guard l(m);
    frei = true;
    cv.notify_all();
  }
  void warten_auf_meldung(int n) {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::minutes(1), [&] { return gemeldet >= n; }));
  }
  void warten_auf_probe(int n) {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::minutes(1), [&] { return geprobt >= n; }));
  }
  // The report is the check's last step; a new check may start from then on.
  void warten_bis_fertig(SprachnotizDienst&, int n) { warten_auf_meldung(n); }

  std::atomic<double> uhr{5.0};
  std::mutex m;
  std::condition_variable cv;
  bool frei = false;
  bool werfen = false;
  int geprobt = 0;
  int gemeldet = 0;
  std::pair<std::string, std::string> gefragt;
};

TEST_F(Lage, TheFirstPictureStartsACheckAndAFreshOneDoesNot) {
  auto d = bauen(mit_probe());
  const auto vorher = d->bereitschaft();
  EXPECT_EQ(vorher[2].text, "Titel-KI wird geprüft …");
  EXPECT_EQ(vorher[3], bs::pruefung(bs::LAEUFT, "Notizordner wird geprüft …"));
  freigeben();
  warten_bis_fertig(*d, 1);
  EXPECT_EQ(gefragt, (std::pair<std::string, std::string>{"http://127.0.0.1:11434/v1", "qwen2.5:3b-instruct"}));
  uhr = uhr + 10.0;
  const auto nachher = d->bereitschaft();
  EXPECT_EQ(nachher[3], bs::pruefung(bs::OK, "Notizen liegen in „notizen“"));
  EXPECT_NE(nachher[2].text, "Titel-KI wird geprüft …");
  uhr = uhr + 50.0;  // exactly 60 s after the check began: still fresh
  d->bereitschaft();
  EXPECT_EQ(geprobt, 1);
  uhr = uhr + 0.5;
  d->bereitschaft();
  warten_bis_fertig(*d, 2);
  EXPECT_EQ(geprobt, 2);
}

TEST_F(Lage, ALongCheckIsNeverJoinedByASecond) {
  auto d = bauen(mit_probe());
  d->bereitschaft();
  warten_auf_probe(1);
  uhr = uhr + 3600.0;
  d->bereitschaft();
  d->pruefen_anstossen();
  freigeben();
  warten_bis_fertig(*d, 1);
  EXPECT_EQ(geprobt, 1);
}

TEST_F(Lage, CloudTitlesSkipTheOllamaProbeAndTheFolderCanBeLeftOut) {
  auto o = mit_probe();
  o.einstellungen = mit([](Einstellungen& e) { e.titel_ki = "Groq"; });
  auto d = bauen(std::move(o));
  d->pruefen_anstossen(false);
  warten_bis_fertig(*d, 1);
  EXPECT_EQ(geprobt, 0);
  EXPECT_EQ(d->bereitschaft()[3].text, "Notizordner wird geprüft …");
}

TEST_F(Lage, WithoutAProbeNoOllamaIsAskedInATestRun) {
  auto o = mit_probe();
  o.umgebung->ollama_pruefen = nullptr;
  o.umgebung->quelle = nullptr;
  auto d = bauen(std::move(o));
  d->bereitschaft();
  warten_bis_fertig(*d, 1);
  EXPECT_EQ(d->bereitschaft()[2].text, "Titel-KI wird geprüft …");
}

TEST_F(Lage, AFolderThatTakesNoFileAsksForAnother) {
  auto o = mit_probe();
  testing::write_file(work() / "datei", "x");
  o.ordner = work() / "datei" / "notizen";
  auto d = bauen(std::move(o));
  freigeben();
  d->bereitschaft();
  warten_bis_fertig(*d, 1);
  const auto zeile = d->bereitschaft()[3];
  EXPECT_EQ(zeile, bs::pruefung(bs::FEHLER, "Der Notizordner ist nicht beschreibbar", bs::ORDNER_WAEHLEN));
}

TEST_F(Lage, AFailingReceiverNeverBlocksTheNextCheck) {
  auto d = bauen(mit_probe());
  werfen = true;
  freigeben();
  d->pruefen_anstossen();
  warten_bis_fertig(*d, 1);
  d->pruefen_anstossen();
  warten_bis_fertig(*d, 2);
  EXPECT_EQ(geprobt, 2);
}

TEST(DienstAblageProbe, LeavesNothingBehind) {
  const fs::path ordner = testing::fresh_directory("probe") / "neu" / "notizen";
  EXPECT_EQ(ablage_pruefen(ordner), "");
  EXPECT_TRUE(fs::is_directory(ordner));
  EXPECT_TRUE(fs::is_empty(ordner));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
