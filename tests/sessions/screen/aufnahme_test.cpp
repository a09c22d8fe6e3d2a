#include "sessions/screen/bild_aufnahme/aufnahme.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sessions/screen/bild_aufnahme/sim_kern.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "medien_hilfe.h"

namespace quorvel::bild_aufnahme {
namespace {

using bild_aufnahme_daza::testhilfe::MedienTest;
constexpr std::int64_t S = 10'000'000;

struct Gemeldet {
  std::string name;
  std::string grund;
};

class AufnahmeTest : public MedienTest {
 protected:
  void SetUp() override {
    MedienTest::SetUp();
    medien = simuliere();
    kern->setze_schirme({{1, "A", 0, 0, 64, 48, true}});
    kern->bilder = {{0, {10, 20, 30, 255}}};
  }
  // A recorder on the scripted core; `ende_bei` stops it at that clock reading.
  std::unique_ptr<BildAufnahme> baue(std::int64_t ende_bei, Einstellungen e = {}) {
    e.daza = kern;
    e.auf_ereignis = [this](const std::string& name, const nlohmann::json& d) {
      {
        std::lock_guard l(m);
        ereignisse.push_back({name, d.value("grund", "")});
      }
      if (name == "ende") vorbei.setze();
    };
    auto a = std::make_unique<BildAufnahme>(datei("bild.mp4"), std::move(e));
    BildAufnahme* roh = a.get();
    auto vorher = kern->nach_warten;
    kern->nach_warten = [this, roh, ende_bei, vorher](std::int64_t t) {
      if (vorher) vorher(t);
      if (t >= ende_bei) {
        roh->stop();
        vorbei.setze();
      }
    };
    return a;
  }
  std::vector<std::int64_t> stempel() const {
    std::vector<std::int64_t> aus;
    for (const auto& w : *medien->written) {
      if (w.step == "WriteSample") aus.push_back(w.time);
    }
    return aus;
  }
  std::vector<Gemeldet> gemeldet() {
    std::lock_guard l(m);
    return ereignisse;
  }

  // The recording ran to its end (the script's stop or an "ende"); then
  // stop() only collects.
  nlohmann::ordered_json bis_zum_ende(BildAufnahme& a) {
    EXPECT_TRUE(vorbei.warte(120.0));
    return a.stop();
  }

  Signal vorbei;
  std::shared_ptr<platform::media::Simulation> medien;
  std::shared_ptr<SimKern> kern = std::make_shared<SimKern>();
  std::mutex m;
  std::vector<Gemeldet> ereignisse;
};

TEST_F(AufnahmeTest, CountersHaveTheirKeysInOrderBeforeStart) {
  const auto a = baue(S);
  const auto z = a->zahlen();
  std::vector<std::string> schluessel;
  for (const auto& [k, v] : z.items()) schluessel.push_back(k);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"zustand", "grund", "bildschirm", "lage", "ersetzt", "breite", "hoehe",
                                                  "aus_breite", "aus_hoehe", "bildrate", "kodierer", "hardware", "gpu",
                                                  "fragmentiert", "schritte", "bilder", "wiederholt", "ausgelassen",
                                                  "neu_geoeffnet", "zugeschnitten", "bildzeit_s", "abweichung_ms"}));
  EXPECT_EQ(z["zustand"], "bereit");
  EXPECT_TRUE(z["lage"].is_null());
  EXPECT_EQ(z["abweichung_ms"], 0.0);
  EXPECT_EQ(a->stop()["zustand"], "bereit");
}

TEST_F(AufnahmeTest, AStillScreenIsRepeatedOncePerSecondAndExtendedToTheEnd) {
  const auto a = baue(3 * S + S / 2);
  a->start();
  const auto z = bis_zum_ende(*a);
  EXPECT_EQ(z["zustand"], "beendet");
  EXPECT_EQ(z["grund"], "gestoppt");
  const auto t = stempel();
  ASSERT_GE(t.size(), 5u);
  EXPECT_EQ(t.front(), 0);
  EXPECT_TRUE(std::adjacent_find(t.begin(), t.end(), std::greater_equal<>()) == t.end());
  // The forced first frame, one repeat at each full second, and the end.
  EXPECT_EQ(t.size(), 5u);
  EXPECT_EQ(z["wiederholt"], 5);
  EXPECT_EQ(z["bilder"], 0);
  EXPECT_TRUE(gemeldet().empty());  // a stop sends no "ende"
  const auto d = bild_aufnahme_daza::pruefe_datei(datei("bild.mp4"));
  EXPECT_EQ(d.bilder, 5);
}

TEST_F(AufnahmeTest, AStopBeforeTheFirstPassStillWritesTheFirstFrameAtZero) {
  Einstellungen e;
  e.fristen.start_s = 60;
  const auto a = baue(0, e);
  kern->nach_warten = nullptr;
  // Opening done, the loop not yet run: the stop request is already there.
  kern->bilder = {{0, {1, 1, 1, 255}}};
  BildAufnahme* roh = a.get();
  a->stop();  // before start: the request stays set
  roh->start();
  const auto z = a->stop();
  EXPECT_EQ(z["zustand"], "beendet");
  EXPECT_EQ(stempel(), std::vector<std::int64_t>{0});
  EXPECT_EQ(bild_aufnahme_daza::pruefe_datei(datei("bild.mp4")).bilder, 1);
}

TEST_F(AufnahmeTest, NewPicturesAreStampedWithTheirPresentTime) {
  kern->bilder = {{0, {1, 1, 1, 255}}, {S / 2, {2, 2, 2, 255}, S / 2 - 1000}, {S, {3, 3, 3, 255}}};
  const auto a = baue(2 * S);
  a->start();
  const auto z = bis_zum_ende(*a);
  const auto t = stempel();
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], S / 2 - 1000);
  EXPECT_EQ(z["bilder"], 2);
}

TEST_F(AufnahmeTest, PauseExtendsThePictureAndResumeForcesAFrame) {
  std::unique_ptr<BildAufnahme> a;
  kern->nach_warten = [&](std::int64_t t) {
    if (t >= S && t < S + 1'000'000) a->pause(S);
    if (t >= 3 * S && t < 3 * S + 1'000'000) a->weiter(3 * S, S);
  };
  a = baue(4 * S);
  a->start();
  const auto z = bis_zum_ende(*a);
  const auto t = stempel();
  const std::int64_t schritt = 10'000'000 / 15;
  EXPECT_NE(std::find(t.begin(), t.end(), S - schritt), t.end());  // the frame up to the pause
  // Picture time after the resume goes on from 1 s: no stamp lies in the pause's 2 s.
  EXPECT_LT(t.back(), 2 * S + schritt);
  EXPECT_EQ(z["zustand"], "beendet");
}

TEST_F(AufnahmeTest, AChosenScreenThatIsGoneIsNeverReplaced) {
  Einstellungen e;
  e.bildschirm = std::string("B");
  const auto a = baue(S, e);
  a->start();
  const auto z = bis_zum_ende(*a);
  EXPECT_EQ(z["zustand"], "beendet");
  EXPECT_EQ(z["grund"], "bildschirm_weg");
  EXPECT_EQ(z["bildschirm"], "");
  EXPECT_TRUE(stempel().empty());
  EXPECT_FALSE(std::filesystem::exists(datei("bild.mp4")));
  const auto g = gemeldet();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].name, "ende");
  EXPECT_EQ(g[0].grund, "bildschirm_weg");
  EXPECT_EQ(kern->offene_quellen, 0);
}

TEST_F(AufnahmeTest, NoScreenAtAllFailsTheStartWithItsError) {
  kern->setze_schirme({});
  const auto a = baue(S);
  try {
    a->start();
    FAIL();
  } catch (const WahlFehler& e) {
    EXPECT_STREQ(e.what(), "kein Bildschirm vorhanden");
  }
  const auto z = a->stop();
  EXPECT_EQ(z["zustand"], "fehler");
  EXPECT_EQ(z["grund"], "fehler: kein Bildschirm vorhanden");
  EXPECT_TRUE(gemeldet().empty());
  EXPECT_THROW(a->start(), std::runtime_error);
}

TEST_F(AufnahmeTest, ALostScreenIsReopenedAndAScreenGoneForTenMinutesEndsThePicture) {
  kern->stoerungen = {{2 * S, 3 * S}, {5 * S, 1000 * S}};
  kern->nach_warten = [this](std::int64_t t) {
    if (t >= 5 * S) kern->setze_schirme({});
  };
  const auto a = baue(700 * S);
  a->start();
  const auto z = bis_zum_ende(*a);
  EXPECT_EQ(z["zustand"], "beendet");
  EXPECT_EQ(z["grund"], "bildschirm_weg");
  EXPECT_EQ(z["neu_geoeffnet"], 1);
  const auto g = gemeldet();
  std::vector<std::string> namen;
  for (const auto& e : g) namen.push_back(e.name);
  EXPECT_EQ(namen, (std::vector<std::string>{"unterbrochen", "zurueck", "unterbrochen", "ende"}));
  EXPECT_EQ(g.back().grund, "bildschirm_weg");
  // Ten minutes after the screen left the list, not before.
  EXPECT_GE(kern->jetzt.load(), 600 * S);
  EXPECT_LT(kern->jetzt.load(), 700 * S);
  EXPECT_GT(bild_aufnahme_daza::pruefe_datei(datei("bild.mp4")).bilder, 0);
}

TEST_F(AufnahmeTest, TheSameScreenUnderANewNameEndsThePicture) {
  kern->stoerungen = {{S, 100 * S}};
  kern->nach_warten = [this](std::int64_t t) {
    if (t >= 2 * S) kern->setze_schirme({{1, "A2", 0, 0, 64, 48, true}});
  };
  const auto a = baue(50 * S);
  a->start();
  const auto z = bis_zum_ende(*a);
  EXPECT_EQ(z["grund"], "bildschirm_umbenannt");
  EXPECT_EQ(gemeldet().back().grund, "bildschirm_umbenannt");
  EXPECT_LT(kern->jetzt.load(), 3 * S);
}

TEST_F(AufnahmeTest, AFirstFrameRefusedByAFragmentedWriterIsRetriedPlain) {
  medien->fail_step["WriteSample"] = 1;
  const auto a = baue(S);
  a->start();
  const auto z = bis_zum_ende(*a);
  EXPECT_EQ(z["zustand"], "beendet");
  EXPECT_EQ(z["fragmentiert"], false);
  EXPECT_EQ(stempel().front(), 0);
  EXPECT_TRUE(bild_aufnahme_daza::pruefe_datei(datei("bild.mp4")).h264);
}

TEST_F(AufnahmeTest, ARefusedFrameAfterTheFirstEndsTheRecordingWithItsError) {
  medien->fail_step["WriteSample"] = 2;
  const auto a = baue(5 * S);
  a->start();
  const auto z = bis_zum_ende(*a);
  EXPECT_EQ(z["zustand"], "fehler");
  EXPECT_EQ(z["grund"].get<std::string>().rfind("fehler: WriteSample", 0), 0u) << z["grund"];
  ASSERT_EQ(gemeldet().size(), 1u);
  EXPECT_EQ(gemeldet()[0].name, "ende");
}

TEST(AufnahmeEinstellungen, RateAndPlaceAreTakenAsTheyCan) {
  struct Fall {
    int rate, erwartet;
  };
  for (const auto& f : {Fall{0, 1}, Fall{100, 60}, Fall{15, 15}}) {
    Einstellungen e;
    e.bildrate = f.rate;
    e.daza = std::make_shared<SimKern>();
    EXPECT_EQ(BildAufnahme("x.mp4", e).bildrate, f.erwartet);
  }
  Einstellungen e;
  e.daza = std::make_shared<SimKern>();
  EXPECT_FALSE(BildAufnahme("x.mp4", e).parameter().has_value());
  Einstellungen echt;
  echt.lage = Lage{10, 0, 1920};
  const auto p = BildAufnahme("x.mp4", echt).parameter();
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE((*p)["lage"].is_null());
  EXPECT_TRUE((*p)["anfang_100ns"].is_null());
  EXPECT_EQ((*p)["bildrate"], 15);
}

}  // namespace
}  // namespace quorvel::bild_aufnahme
