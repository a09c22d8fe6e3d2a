// The recording beat, its two recording texts and the live preview.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/controller/controller.h"
#include "app/diktat/mitlauf.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "strom_fixture.h"

namespace quorvel::start::testing_strom {
namespace {

class StromTaktTest : public StromFixture {};

// The beat stops itself only when neither the preview, nor a live run, nor
// an archive needs it; live pre-recognition is asked first.
TEST_F(StromTaktTest, TheBeatEndsItselfOnlyWhenNobodyNeedsIt) {
  struct Fall {
    const char* name;
    bool vorschau;
    bool mitlauf;
    bool mitlauf_aus;
    bool laeuft_weiter;
  };
  for (const auto& f : {Fall{"nothing to do", false, false, false, false},
                        Fall{"live run switched off", false, true, true, false},
                        Fall{"live run active", false, true, false, true},
                        Fall{"preview only", true, false, false, true}}) {
    SCOPED_TRACE(f.name);
    auto c = mit("fliessend", {{"t_fenster_s", 1.0}, {"live_preview", f.vorschau}});
    auto rec = mikro(*c, saetze(2));
    std::shared_ptr<diktat::Mitlauf> lauf;
    if (f.mitlauf) {
      lauf = c->_mitlauf_ruesten();
      if (f.mitlauf_aus) lauf->abschalten("fehler");
      c->set_mitlauf(lauf);
    }
    // A paused dictation: a live tick that runs switches the run off.
    c->lage().paused = true;
    auto* beat = c->takt("_preview_timer");
    ASSERT_NE(beat, nullptr);
    EXPECT_EQ(beat->intervall_ms(), 750);
    beat->start();
    vor(750);
    EXPECT_EQ(beat->aktiv(), f.laeuft_weiter);
    if (lauf && !f.mitlauf_aus) {
      EXPECT_EQ(lauf->werte().grund, "pausiert");
    }
    beat->stop();
    c->set_recorder(nullptr);
  }
}

TEST_F(StromTaktTest, TheRecordingTextsSayWhatTheMicrophoneDid) {
  auto c = mit("fliessend");
  auto& o = verdrahtung::nachbarn::alle().oberflaeche;
  EXPECT_EQ(controller::Controller::_anlauf_text(nullptr), "?");
  EXPECT_EQ(controller::Controller::_kein_ton_hinweis(nullptr), o.t("diktat.fehler.stille", {}));
  auto rec = mikro(*c, saetze(1));
  EXPECT_EQ(controller::Controller::_anlauf_text(rec.get()), "keiner");
  aufnahme_s = aufnahme_s.load() + 0.08712;
  audio_sys->liefern(1);
  rec->hole_ab();
  EXPECT_EQ(controller::Controller::_anlauf_text(rec.get()), "0.087");
  EXPECT_EQ(controller::Controller::_kein_ton_hinweis(rec.get()), o.t("diktat.fehler.stille", {}));
  rec->bereit_gemeldet = false;
  EXPECT_EQ(controller::Controller::_kein_ton_hinweis(rec.get()), o.t("diktat.fehler.stille_anlauf", {}));
  c->set_recorder(nullptr);
}

TEST_F(StromTaktTest, ThePreviewShowsTheLastTwelveSecondsOnlyWhenTheRecogniserIsFree) {
  auto c = mit("fliessend");
  std::vector<std::string> gezeigt;
  QObject::connect(c.get(), &controller::Controller::sig_preview, c.get(),
                   [&](const QString& text) { gezeigt.push_back(text.toStdString()); });
  auto rec = mikro(*c, saetze(4));  // 20 s
  audio_sys->liefern(20 * SR / 480);
  const auto vorschau = [&] {
    c->_preview_tick();
    EXPECT_TRUE(::quorvel::testing::warte_bis([&] { return !c->infer_lock().locked(); }));
    QCoreApplication::processEvents();
  };
  {
    auto besetzt = c->infer_lock().vorrang();
    c->_preview_tick();
  }
  c->lage().paused = true;
  vorschau();
  EXPECT_TRUE(erkenner->aufrufe().empty()) << "a busy recogniser or a pause shows nothing";
  c->lage().paused = false;
  vorschau();
  ASSERT_EQ(erkenner->aufrufe().size(), 1u);
  // The last 12 s hold the end of sentence 1 and sentences 2 and 3.
  EXPECT_EQ(erkenner->aufrufe()[0].saetze, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(gezeigt, (std::vector<std::string>{"Birke. Chor. Dach."}));
  c->set_recorder(nullptr);
}

// Live pieces come first: the preview never takes the recogniser from a
// piece started in the same beat.
TEST_F(StromTaktTest, WithThePreviewOnALivePieceStillGetsTheRecogniser) {
  auto c = mit("fliessend", {{"t_fenster_s", 1.0}, {"live_preview", true}});
  auto rec = mikro(*c, saetze(2));
  c->set_mitlauf(c->_mitlauf_ruesten());
  ASSERT_NE(c->mitlauf(), nullptr);
  audio_sys->liefern(10 * SR / 480);
  aufnahme_s = aufnahme_s.load() + 10.0;
  c->_takt_tick();
  EXPECT_TRUE(::quorvel::testing::warte_bis([&] { return !c->mitlauf_running() && !c->infer_lock().locked(); }));
  EXPECT_EQ(c->mitlauf()->stuecke().size(), 1u);
  EXPECT_EQ(erkenner->aufrufe().size(), 1u) << "no preview beside the piece";
  c->set_recorder(nullptr);
}

// A long take's archive that cannot be written any more.
class VollePlatte final : public audio::TonSpeicher {
 public:
  bool writable() const override { return true; }
  std::int64_t size() const override { return 0; }
  std::int64_t append(std::span<const float>, bool) override { throw std::runtime_error("Platte voll"); }
  void sichern() override {}
  void close() override {}
  std::vector<float> read(std::int64_t, std::int64_t) override { return {}; }
  audio::KlarKopie klar_abgeben() override { return {}; }
  void klar_uebernehmen(audio::KlarKopie) override {}
  void klar_freigeben() override {}
};

TEST_F(StromTaktTest, TheBeatWatchesTheArchiveAndEndsARecordingThatLostIt) {
  for (const bool kaputt : {false, true}) {
    SCOPED_TRACE(kaputt ? "archive failed" : "archive written");
    auto c = mit("fliessend", {{"live_preview", false}});
    auto rec = mikro(*c, saetze(2), [&](audio::RecorderUmgebung& u) {
      if (kaputt) u.speicher = [](auto&&...) { return std::make_shared<VollePlatte>(); };
      u.archiv_takt_s = kaputt ? 0.001 : 3600.0;
    });
    rec->langaufnahme_sichern(work() / (kaputt ? "kaputt" : "heil"), "local");
    audio_sys->liefern(kaputt ? (saetze(2).size() + 479) / 480 : 50);
    if (kaputt) aufnahme_s = aufnahme_s.load() + 10.0;  // the take's own running time
    if (kaputt) {
      EXPECT_TRUE(::quorvel::testing::warte_bis([&] { return rec->archiv_fehler().has_value(); }));
    }
    // Each line with the source that wrote it, as the window receives it.
    std::vector<std::pair<std::string, std::string>> zeilen;
    QObject::connect(c.get(), &controller::Controller::sig_banner, c.get(), [&](const QString& msg) {
      if (!msg.isEmpty()) zeilen.emplace_back(msg.toStdString(), c->banner_quelle());
    });
    auto* beat = c->takt("_preview_timer");
    beat->start();
    vor(750);
    QCoreApplication::processEvents();
    // A failed archive ends the recording through its finish, which stops
    // the beat; an archive alone keeps it.
    if (!kaputt) {
      EXPECT_TRUE(beat->aktiv());
      EXPECT_TRUE(zeilen.empty());
      EXPECT_EQ(c->banner_quelle(), "");
    } else {
      EXPECT_EQ(c->recorder(), nullptr) << "the recording was finished";
      ASSERT_FALSE(zeilen.empty());
      EXPECT_EQ(zeilen.front(),
                (std::pair<std::string, std::string>{
                    "Die Aufnahme kann nicht weiter gespeichert werden und wird jetzt beendet.", "aufnahme"}));
      // The take is whole all the same: what the archive could not take is
      // still in memory, so the recording's finish goes on with all of it
      // (the silence gate judges every block; a steady tone is no voice to
      // it) instead of ending as lost audio.
      EXPECT_TRUE(::quorvel::testing::warte_bis([&] {
        QCoreApplication::processEvents();
        return !c->lage().busy.load() && zeilen.size() >= 2;
      }));
      const auto urteil = c->tor_urteil();
      ASSERT_TRUE(urteil.has_value());
      const std::size_t geliefert_samples = (saetze(2).size() + 479) / 480 * 480;
      EXPECT_EQ(urteil->value("bloecke", 0L), static_cast<long>((geliefert_samples + 511) / 512)) << log();
      ASSERT_EQ(zeilen.size(), 2u);
      EXPECT_EQ(zeilen.back().first.find("D-201"), std::string::npos) << zeilen.back().first;
      EXPECT_EQ(log().find("D-201"), std::string::npos) << log();
    }
    beat->stop();
    c->set_recorder(nullptr);
  }
}

}  // namespace
}  // namespace quorvel::start::testing_strom
