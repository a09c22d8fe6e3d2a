#include "notes/sprachnotizen/toene.h"

#include "platform/audio_simulated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

namespace quorvel::sprachnotizen::toene {
namespace {

std::pair<std::size_t, float> spitze(const std::vector<float>& w) {
  std::size_t bei = 0;
  for (std::size_t i = 1; i < w.size(); ++i) {
    if (std::abs(w[i]) > std::abs(w[bei])) bei = i;
  }
  return {bei, w[bei]};
}

TEST(NotizToene, ChimesAtFortyEightKilohertz) {
  const auto an = ton_an();
  const auto aus = ton_aus();
  ASSERT_EQ(an.size(), 12721u);
  ASSERT_EQ(aus.size(), 13442u);
  EXPECT_EQ(an[0], 0.0f);
  EXPECT_GT(an[1], 0.0f);
  EXPECT_EQ(an[12720], 0.0f);
  EXPECT_EQ(aus[13440], 0.0f);
  EXPECT_EQ(aus[13441], 0.0f);
  const auto [bei_an, wert_an] = spitze(an);
  EXPECT_EQ(bei_an, 4945u);
  EXPECT_NEAR(wert_an, -0.6309573444801932, 1e-6);
  const auto [bei_aus, wert_aus] = spitze(aus);
  EXPECT_EQ(bei_aus, 5004u);
  EXPECT_NEAR(wert_aus, 0.5308844442309884, 1e-6);
  for (auto [i, v] : {std::pair{100, 0.0572243}, {1000, -0.156594}, {5000, -0.436247}}) EXPECT_NEAR(an[i], v, 1e-6);
  for (auto [i, v] : {std::pair{100, 0.0533561}, {1000, -0.329943}, {5000, 0.482921}}) EXPECT_NEAR(aus[i], v, 1e-6);
}

TEST(NotizToene, OtherRatesAndTheDeviceBuffer) {
  EXPECT_EQ(abtastwerte(AN, 8000).size(), 2121u);
  EXPECT_EQ(abtastwerte(AN, 100).size(), 2121u);
  EXPECT_EQ(abtastwerte(AN, 44100).size(), 11688u);
  EXPECT_THROW(abtastwerte("piep"), std::invalid_argument);
  EXPECT_EQ(mit_stille(ton_an(), 48000).size(), 21361u);
  EXPECT_EQ(mit_stille(ton_aus(), 48000).size(), 22082u);
  const auto s = mit_stille(std::vector<float>{0.5f}, 48000);
  EXPECT_EQ(s[1440], 0.5f);
  EXPECT_EQ(s[1439], 0.0f);
  EXPECT_EQ(lautstaerke_geklemmt(1.5), 1.0);
  EXPECT_EQ(lautstaerke_geklemmt(-0.2), 0.0);
  EXPECT_EQ(lautstaerke_geklemmt(std::numeric_limits<double>::quiet_NaN()), 1.0);
  // The envelope is zero outside the tone and rises from zero.
  const std::vector<double> t{-0.001, 0.0, 0.004, 0.149, 0.15};
  const auto h = huellkurve(t, 0.15);
  EXPECT_EQ(h[0], 0.0);
  EXPECT_EQ(h[1], 0.0);
  EXPECT_NEAR(h[2], 0.5, 1e-12);
  EXPECT_GT(h[3], 0.0);
  EXPECT_EQ(h[4], 0.0);
}

class Scheitert final : public Wiedergabe {
 public:
  void abspielen(std::span<const float>, int, const std::optional<std::string>&, double) override {
    throw std::runtime_error("");
  }
};

TEST(NotizToene, PlayingInTheBackground) {
  auto puffer = std::make_shared<PufferWiedergabe>();
  std::promise<std::string> fehler;
  {
    Glockenspiel g;
    g.ton_im_hintergrund(puffer, ton_an(), TON_ABTASTRATE, std::nullopt, 1.5);
    g.ton_im_hintergrund(puffer, ton_aus(), TON_ABTASTRATE, std::string("Lautsprecher"), 0.6);
    g.ton_im_hintergrund(std::make_shared<Scheitert>(), ton_an(), TON_ABTASTRATE, std::nullopt, 1.0,
                         [&](const std::string& t) { fehler.set_value(t); });
    EXPECT_TRUE(g.beenden(60.0));
  }
  auto gespielt = puffer->gespielt();
  ASSERT_EQ(gespielt.size(), 2u);
  std::sort(gespielt.begin(), gespielt.end(), [](const auto& a, const auto& b) { return a.anzahl < b.anzahl; });
  EXPECT_EQ(gespielt[0], (PufferWiedergabe::Gespielt{12721, 48000, std::nullopt, 1.0}));
  EXPECT_EQ(gespielt[1], (PufferWiedergabe::Gespielt{13442, 48000, std::string("Lautsprecher"), 0.6}));
  // An empty failure text becomes the failure's type name.
  EXPECT_FALSE(fehler.get_future().get().empty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::toene

namespace quorvel::sprachnotizen::toene {
namespace {

using platform::audio::SimGeraet;
using platform::audio::SimulatedAudioSystem;

struct Ausgaben {
  std::shared_ptr<SimulatedAudioSystem> sys = std::make_shared<SimulatedAudioSystem>();
  int mme = sys->host_api_hinzu("MME");
  int wasapi = sys->host_api_hinzu("Windows WASAPI");
  int hinzu(const std::string& name, int api, int ein, int aus) {
    SimGeraet g;
    g.info = {name, api, ein, 48000.0, aus, 0.01, 0.1};
    return sys->geraet_hinzu(g);
  }
};

TEST(NotizToeneGeraet, PlaysOnTheNamedOutputWithSilenceAround) {
  Ausgaben a;
  a.hinzu("Kopfhörer", a.mme, 2, 0);  // an input of that name is not compared
  const int standard = a.hinzu("Lautsprecher", a.wasapi, 0, 2);
  const int kopf_mme = a.hinzu("Kopfhörer", a.mme, 0, 2);
  a.hinzu("Kopfhörer", a.wasapi, 0, 2);
  a.sys->setze_standard_ausgabe(standard);
  GeraeteWiedergabe w(a.sys);
  w.abspielen(ton_an(), TON_ABTASTRATE, std::string("Kopfhörer"), 0.5);
  w.abspielen(ton_an(), TON_ABTASTRATE, std::string("kopfhörer"), 1.5);
  w.abspielen(ton_aus(), TON_ABTASTRATE, std::nullopt, -0.2);
  const auto g = a.sys->wiedergaben();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].geraet, kopf_mme);  // the lower index wins, whatever its host API
  EXPECT_EQ(g[1].geraet, standard);  // no exact name: the default output
  EXPECT_EQ(g[0].ton.size(), 21361u);
  EXPECT_EQ(g[2].ton.size(), 22082u);
  const auto an = ton_an();
  EXPECT_FLOAT_EQ(g[0].ton[1440 + 4945], an[4945] * 0.5f);
  EXPECT_FLOAT_EQ(g[1].ton[1440 + 4945], an[4945]);
  EXPECT_TRUE(std::all_of(g[2].ton.begin(), g[2].ton.end(), [](float v) { return v == 0.0f; }));
  a.sys->setze_ausgabe_scheitert(std::string("Gerät belegt"));
  EXPECT_THROW(w.abspielen(ton_an(), TON_ABTASTRATE, std::nullopt, 1.0), std::runtime_error);
}

TEST(NotizToeneGeraet, OutputNames) {
  Ausgaben a;
  a.hinzu("Lautsprecher", a.mme, 0, 2);
  a.hinzu(" Lautsprecher ", a.wasapi, 0, 2);
  a.hinzu("Lautsprecher", a.wasapi, 0, 2);
  a.hinzu("Mikrofon", a.wasapi, 1, 0);
  a.hinzu("HDMI", a.wasapi, 0, 8);
  EXPECT_EQ(ausgabegeraete(*a.sys), (std::vector<std::string>{"Lautsprecher", "HDMI"}));
  SimulatedAudioSystem ohne;
  const int alsa = ohne.host_api_hinzu("ALSA");
  SimGeraet g;
  g.info = {"Eingebaut", alsa, 0, 44100.0, 2};
  ohne.geraet_hinzu(g);
  EXPECT_EQ(ausgabegeraete(ohne), std::vector<std::string>{"Eingebaut"});
  ohne.setze_defekt(true);
  EXPECT_TRUE(ausgabegeraete(ohne).empty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::toene
