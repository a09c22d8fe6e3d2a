#include "audio/mikro_diktat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "dictation/audio/normalisiere_pegel.h"
#include "dictation/audio/raumpegel.h"
#include "einstellungen_im_speicher.h"

namespace quorvel::mikro_diktat {
namespace {

using Json = nlohmann::ordered_json;
using testing::EinstellungenImSpeicher;

class MikroDiktat : public ::testing::Test {
 protected:
  void TearDown() override { setze_stand(nullptr); }
};

// Voice flags per 512-sample piece; throws at piece `wirft` when set.
class Skript : public erkenner::Erkenner {
 public:
  explicit Skript(std::set<std::size_t> stimme, int wirft = -1) : stimme_(std::move(stimme)), wirft_(wirft) {}
  bool verfuegbar() const override { return true; }
  void zuruecksetzen() override { stueck_ = 0; }
  std::pair<double, bool> block(std::span<const float>, double) override {
    if (static_cast<int>(stueck_) == wirft_) throw std::out_of_range("kaputt");
    return {0.0, stimme_.count(stueck_++) > 0};
  }

 private:
  std::set<std::size_t> stimme_;
  int wirft_;
  std::size_t stueck_ = 0;
};

std::vector<float> aufnahme(int laut, int leise, int rest = 5) {
  std::vector<float> s;
  s.insert(s.end(), static_cast<std::size_t>(laut) * 512, 0.05f);
  s.insert(s.end(), static_cast<std::size_t>(leise) * 512, 0.01f);
  s.insert(s.end(), static_cast<std::size_t>(rest) * 512, 0.0f);
  return s;
}

std::set<std::size_t> bis(std::size_t n) {
  std::set<std::size_t> s;
  for (std::size_t i = 0; i < n; ++i) s.insert(i);
  return s;
}

StandPtr mit(bool marke, bool fluestern) {
  Stand st;
  st.eigene_marke = marke;
  st.marke = marke ? 0.05 : 0.0;
  st.fluestern = fluestern;
  st.rauschboden = 0.002;
  return std::make_shared<const Stand>(st);
}

TEST_F(MikroDiktat, TheVerdictMatrix) {
  struct Fall {
    const char* was;
    bool marke, fluestern;
    std::vector<float> ton;
    std::set<std::size_t> stimme;
    int wirft;
    double schwelle;
    bool ergebnis;
    std::string regel;
    std::optional<std::string> roh_regel;
    bool energie;
  };
  const std::vector<Fall> faelle = {
      {"quiet-voice pass under a mark", true, false, aufnahme(0, 10), bis(10), -1, 0.03, false, "unter_der_marke",
       "leise_stimme", false},
      {"a loud pass stays", true, false, aufnahme(5, 0), bis(5), -1, 0.03, true, "stimme_ueber_schwelle", {}, false},
      {"a rejection under a mark", true, false, aufnahme(4, 0), bis(4), -1, 0.03, false, "unter_der_marke", {}, false},
      {"a failed detector is left alone", true, false, aufnahme(10, 0), bis(10), 2, 0.06, false, "pegel_nach_fehler",
       {}, false},
      {"whisper mode leaves a pass", false, true, aufnahme(5, 0), bis(5), -1, 0.03, true, "stimme_ueber_schwelle", {},
       false},
      {"whisper mode finds whispering", false, true, aufnahme(10, 0), {}, -1, 0.03, true, "fluestern", {}, true},
      {"whisper mode finds too little", false, true, aufnahme(4, 0), {}, -1, 0.03, false, "keine_stimme", {}, true},
      {"a mark wins over whisper mode", true, true, aufnahme(10, 0), {}, -1, 0.03, false, "unter_der_marke", {},
       false},
  };
  for (const Fall& f : faelle) {
    setze_stand(mit(f.marke, f.fluestern));
    Skript erk(f.stimme, f.wirft);
    const speech_guard::Stimmurteil roh = [&] {
      Skript e2(f.stimme, f.wirft);
      return speech_guard::stimme_urteil(f.ton, 16000, f.schwelle, &e2);
    }();
    const speech_guard::Stimmurteil u = stimme_urteil(f.ton, 16000, f.schwelle, &erk);
    EXPECT_EQ(u.stimme, f.ergebnis) << f.was;
    EXPECT_EQ(u.regel, f.regel) << f.was;
    EXPECT_EQ(u.roh_regel, f.roh_regel) << f.was;
    EXPECT_EQ(u.energie_s.has_value(), f.energie) << f.was;
    if (u.regel == REGEL_UNTER_MARKE) {
      EXPECT_EQ(u.roh_leise_s, roh.leise_s) << f.was;
      EXPECT_EQ(u.roh_stimme_s, roh.stimme_s) << f.was;
      EXPECT_EQ(u.stimme_s, 0.0);
      EXPECT_EQ(u.leise_s, 0.0);
    }
  }
  // The whispering take has digital silence around it: an infinite spread.
  setze_stand(mit(false, true));
  Skript keine({});
  EXPECT_TRUE(std::isinf(*stimme_urteil(aufnahme(10, 0), 16000, 0.03, &keine).spreizung));
}

TEST_F(MikroDiktat, TheFactoryStateChangesNothing) {
  EinstellungenImSpeicher cfg;
  EXPECT_EQ(aufnahme_beginnt(cfg, "Mic"), std::nullopt);
  EXPECT_TRUE(stand()->werk());
  const audio::Ton ton = std::make_shared<const std::vector<float>>(16000, 0.001f);
  EXPECT_EQ(audio::normalisiere_pegel(ton), ton);
  EXPECT_EQ(audio::pegel_faktor(), 1.0);
  Skript a(bis(10)), b(bis(10));
  const auto werk = speech_guard::stimme_urteil(aufnahme(0, 10), 16000, 0.03, &a);
  const auto u = stimme_urteil(aufnahme(0, 10), 16000, 0.03, &b);
  EXPECT_EQ(u.regel, werk.regel);
  EXPECT_EQ(u.leise_s, werk.leise_s);
  EXPECT_FALSE(u.roh_regel || u.roh_leise_s || u.roh_stimme_s || u.energie_s || u.spreizung);
  ASSERT_TRUE(letztes());
  EXPECT_EQ(letztes()->regel, "leise_stimme");
}

TEST_F(MikroDiktat, SettingsAreReadFromProfileAndCalibration) {
  struct Fall {
    Json eintrag;
    bool eigene;
    double marke;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Fall faelle[] = {
      {Json{{"auto", false}, {"hand", 0}}, false, 0.0},      {Json{{"auto", false}, {"hand", -1}}, false, 0.0},
      {Json{{"auto", false}, {"hand", nan}}, false, 0.0},    {Json{{"auto", false}, {"hand", "x"}}, false, 0.0},
      {Json{{"auto", false}, {"hand", 0.5}}, true, 0.35},    {Json{{"auto", false}, {"hand", 0.001}}, true, 0.004},
      {Json{{"auto", true}, {"hand", 0.05}}, false, 0.0},    {Json{{"hand", 0.05}}, false, 0.0},
  };
  for (const Fall& f : faelle) {
    EinstellungenImSpeicher cfg;
    cfg.objekt["mikro_einmessung"] = Json{{"mic", f.eintrag}};
    const StandPtr st = lies(cfg, "Mic");
    EXPECT_EQ(st->eigene_marke, f.eigene) << f.eintrag.dump();
    EXPECT_EQ(st->marke, f.marke) << f.eintrag.dump();
  }
  EinstellungenImSpeicher cfg;
  cfg.objekt["mikro_profile"] = Json{{"mic", Json{{"lautstaerke_db", 6}}}};
  cfg.objekt["mikro_einmessung"] = Json{{"mic", Json{{"raum_probe", 0}, {"raum", 0.003}, {"laut_db", 6.7}}}};
  cfg.objekt["fluestermodus"] = true;
  StandPtr st = lies(cfg, "Mic");
  EXPECT_EQ(st->db_messung, 6);
  EXPECT_TRUE(st->fluestern);
  cfg.objekt["mikro_einmessung"]["mic"]["laut_db"] = 0;
  st = lies(cfg, "Mic");
  EXPECT_DOUBLE_EQ(st->rauschboden, 0.003 * 1.9952623149688795);
  cfg.objekt["mikro_profile"]["mic"]["lautstaerke_db"] = 10;
  EXPECT_DOUBLE_EQ(lies(cfg, "Mic")->faktor, 3.1622776601683795);
}

TEST_F(MikroDiktat, ThresholdsFollowTheGain) {
  EinstellungenImSpeicher cfg;
  cfg.objekt["mikro_einmessung"] = Json{{"mic", Json{{"schwelle", 0.01}, {"fassung", 1}, {"laut_db", 0}}}};
  EXPECT_EQ(aufnahme_beginnt(cfg, "Mic"), 0.01);
  cfg.objekt["mikro_profile"] = Json{{"mic", Json{{"lautstaerke_db", 10}}}};
  EXPECT_DOUBLE_EQ(*aufnahme_beginnt(cfg, "Mic"), 0.01 * 3.1622776601683795);
  EXPECT_DOUBLE_EQ(audio::pegel_faktor(), 3.1622776601683795);
  EXPECT_DOUBLE_EQ(live_schwelle(0.01), 0.03162277660168379);
  EXPECT_DOUBLE_EQ(live_schwelle(0.2), 0.35);
  cfg.objekt["mikro_einmessung"]["mic"]["schwelle"] = 0.3;
  EXPECT_DOUBLE_EQ(*schwelle(cfg, "Mic"), 0.35);
  // A manual mark: the stored threshold as it stands.
  cfg.objekt["mikro_einmessung"]["mic"]["auto"] = false;
  cfg.objekt["mikro_einmessung"]["mic"]["hand"] = 0.05;
  EXPECT_DOUBLE_EQ(*aufnahme_beginnt(cfg, "Mic"), 0.3);
  // Same gain as at measuring: unchanged, no clamping.
  setze_stand(nullptr);
  EXPECT_EQ(live_schwelle(0.5), 0.5);
}

TEST_F(MikroDiktat, TheGainLiftsWithoutClipping) {
  Stand zehn;
  zehn.lautstaerke_db = 10;
  zehn.faktor = 3.1622776601683795;
  const StandPtr st = std::make_shared<const Stand>(zehn);
  const audio::Ton halb = std::make_shared<const std::vector<float>>(std::vector<float>{0.5f, -0.25f});
  const audio::Ton gehoben = anheben(halb, st);
  ASSERT_NE(gehoben, halb);
  EXPECT_FLOAT_EQ((*gehoben)[0], 0.98f);
  EXPECT_EQ((*halb)[0], 0.5f);
  for (const std::vector<float>& gleich : {std::vector<float>{0.99f}, std::vector<float>{0.0f, 0.0f},
                                          std::vector<float>{0.1f, std::numeric_limits<float>::quiet_NaN()}}) {
    const audio::Ton t = std::make_shared<const std::vector<float>>(gleich);
    EXPECT_EQ(anheben(t, st), t);
  }
  setze_stand(st);
  const audio::VorstufeErgebnis v = vorstufe(halb, audio::PegelGrenzen{});
  EXPECT_DOUBLE_EQ(v.grenzen.ziel, 0.2);
  EXPECT_DOUBLE_EQ(v.grenzen.max_verstaerkung, 8.0);
  EXPECT_DOUBLE_EQ(v.grenzen.min_bezug, 0.047434164902525694);
  EXPECT_DOUBLE_EQ(v.grenzen.clip_grenze, 0.95);

  // A mark at 0 dB: the same factor 1.0, only the gate acts.
  Stand marke;
  marke.eigene_marke = true;
  marke.marke = 0.1;
  setze_stand(std::make_shared<const Stand>(marke));
  const audio::Ton leise = std::make_shared<const std::vector<float>>(16000, 0.01f);
  EXPECT_EQ(anheben(leise), leise);
  const audio::VorstufeErgebnis g = vorstufe(leise, audio::PegelGrenzen{});
  EXPECT_NE(g.audio, leise);
  EXPECT_FLOAT_EQ((*g.audio)[100], 0.0001f);
  EXPECT_DOUBLE_EQ(g.grenzen.min_bezug, 0.015);
}

}  // namespace
}  // namespace quorvel::mikro_diktat
