#include "dictation/audio/audio_pruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim_fixture.h"

namespace quorvel::audio_pruefung {
namespace {

using Proben = std::optional<std::vector<double>>;
constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::nan("");

Pruefung mit(double schwelle, Proben fremd = std::nullopt, bool da = true) {
  Pruefung p;
  p.schwelle = schwelle;
  p.fremd_proben = std::move(fremd);
  p.geraet_da = da;
  return p;
}

TEST(AudioPruefung, DecisionOrder) {
  struct Fall {
    Proben proben;
    Pruefung p;
    const char* lage;
  };
  const std::vector<Fall> faelle{
      {std::vector<double>{0.5, 0.5}, mit(0.03), LAGE_TON},
      {std::vector<double>{0.0, 0.5, 0.0}, mit(0.03), LAGE_STILL},
      {std::vector<double>{0.03, 0.03}, mit(0.03), LAGE_TON},
      {std::vector<double>{-0.5, -0.5}, mit(0.03), LAGE_TON},
      {std::nullopt, mit(0.03, std::vector<double>{1, 1}), LAGE_WEG},
      {std::vector<double>{0.5, 0.5}, mit(0.03, std::nullopt, false), LAGE_WEG},
      {std::vector<double>{}, mit(0.03), LAGE_WEG},
      {std::vector<double>{NaN, NaN}, mit(0.03), LAGE_WEG},
      {std::vector<double>{0.0, 0.01}, mit(0.03, std::vector<double>{0.03, 0.5}), LAGE_FREMD},
      {std::vector<double>{0.5, 0.5}, mit(0.03, std::vector<double>{1, 1}), LAGE_TON},
      {std::vector<double>{INF, INF}, mit(0.03), LAGE_TON},
  };
  for (const Fall& f : faelle) EXPECT_EQ(pruefe(f.proben, f.p).lage, f.lage);
  const Tonbefund b = pruefe(std::vector<double>{0.5, 0.5}, mit(0.03));
  EXPECT_EQ(b.treffer, 2);
  EXPECT_EQ(b.proben, 2);
  EXPECT_EQ(b.spitze, 0.5);
  EXPECT_EQ(pruefe(std::vector<double>{0.0, 0.01}, mit(0.03, std::vector<double>{0.03, 0.5})).fremd_spitze, 0.5);
  EXPECT_EQ(pruefe(std::vector<double>{0.0}, mit(0.03)).fremd_spitze, 0.0);
}

TEST(AudioPruefung, TextsAndRecord) {
  EXPECT_EQ(meldung("anders"), "");
  EXPECT_EQ(meldung(LAGE_WEG),
            "Dieses Mikrofon ist nicht mehr da. Wurde es "
            "abgezogen oder ausgeschaltet?");
  EXPECT_EQ(urteil_aus_lage(std::nullopt), "");
  EXPECT_EQ(urteil_aus_lage("anders"), "");
  EXPECT_EQ(urteil_aus_lage(LAGE_FREMD), "falsches_geraet");
  setze_uebersetzung([](const std::string& k) {
    return k == "mic.pruef.ton" ? std::optional<std::string>("It hears you") : std::nullopt;
  });
  EXPECT_EQ(meldung(LAGE_TON), "It hears you");
  EXPECT_EQ(meldung(LAGE_STILL).substr(0, 4), "Von ");
  setze_uebersetzung({});
  const auto e = pruefe(std::vector<double>{0.5, 0.5}, mit(0.03)).als_eintrag();
  std::vector<std::string> keys;
  for (const auto& [k, v] : e.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"lage", "gut", "schluessel", "text", "schwelle", "spitze", "fremdSpitze",
                                            "treffer", "fensterS", "geraet", "proben"}));
  EXPECT_EQ(e["gut"], true);
}

// A recorder stand-in whose peaks and status the test sets.
struct Probe : Lauscher {
  std::vector<double> spitzen;
  std::size_t i = 0;
  std::string stat;
  std::vector<std::string>* spur;
  explicit Probe(std::vector<std::string>* s) : spur(s) {}
  double spitze() override { return i < spitzen.size() ? spitzen[i++] : 0.0; }
  std::string status() override { return stat; }
  void stop() override { spur->push_back("stop"); }
  void schliessen() override { spur->push_back("schliessen"); }
};

TEST(AudioPruefung, ListeningReadsAndAlwaysCloses) {
  std::vector<std::string> spur;
  int schlaefe = 0;
  Lauschen l;
  l.schlafen = [&](double) { ++schlaefe; };
  l.oeffner = [&](std::optional<int>) { return std::make_unique<Probe>(&spur); };
  l.fenster_s = 1.5;
  EXPECT_EQ(spitzen_sammeln(1, l)->size(), 15u);
  l.fenster_s = 0.05;
  EXPECT_EQ(spitzen_sammeln(1, l)->size(), 1u);
  EXPECT_EQ(spur, (std::vector<std::string>{"stop", "schliessen", "stop", "schliessen"}));

  l.fenster_s = 3.0;
  l.oeffner = [&](std::optional<int>) {
    auto p = std::make_unique<Probe>(&spur);
    p->stat = "input overflow";
    return p;
  };
  EXPECT_EQ(spitzen_sammeln(1, l), std::nullopt) << "a status with zeros ends at once";
  l.oeffner = [&](std::optional<int>) {
    auto p = std::make_unique<Probe>(&spur);
    p->spitzen = {0.2};
    p->stat = "input overflow";
    return p;
  };
  EXPECT_EQ(spitzen_sammeln(1, l)->size(), 30u) << "a peak before the status keeps listening";
  spur.clear();
  l.schlafen = [](double) { throw std::runtime_error("kaputt"); };
  EXPECT_EQ(spitzen_sammeln(1, l), std::nullopt);
  EXPECT_EQ(spur, (std::vector<std::string>{"stop", "schliessen"})) << "closed after a failure too";
  l.oeffner = [](std::optional<int>) -> std::unique_ptr<Lauscher> { throw std::runtime_error("kein Gerät"); };
  EXPECT_EQ(spitzen_sammeln(1, l), std::nullopt);
  l.oeffner = [](std::optional<int>) { return std::unique_ptr<Lauscher>(); };
  EXPECT_EQ(spitzen_sammeln(1, l), std::nullopt);
}

TEST(AudioPruefung, StillListed) {
  const std::vector<audio::Eingabegeraet> liste{{4, "Headset", 48000, "MME", "Headset"}};
  EXPECT_FALSE(geraet_steht_noch(std::nullopt, std::vector<audio::Eingabegeraet>{}));
  EXPECT_TRUE(geraet_steht_noch(std::nullopt, liste));
  EXPECT_TRUE(geraet_steht_noch(4, liste));
  EXPECT_FALSE(geraet_steht_noch(5, liste));
}

TEST(AudioPruefung, WholeRoadComparesOnlyASilentDevice) {
  std::vector<std::optional<int>> geoeffnet;
  std::vector<std::string> spur;
  GeraetPruefung g;
  g.liste = std::vector<audio::Eingabegeraet>{{4, "Headset", 48000, "MME", "Headset"}};
  g.lauschen.schlafen = [](double) {};
  g.lauschen.oeffner = [&](std::optional<int> d) {
    geoeffnet.push_back(d);
    auto p = std::make_unique<Probe>(&spur);
    if (!d) p->spitzen.assign(30, 0.5);  // the default device hears the user
    return p;
  };
  EXPECT_EQ(pruefe_geraet(5, g).lage, LAGE_WEG);
  EXPECT_TRUE(geoeffnet.empty()) << "no stream for a device that is not listed";
  const Tonbefund b = pruefe_geraet(4, g);
  EXPECT_EQ(b.lage, LAGE_FREMD);
  EXPECT_EQ(geoeffnet, (std::vector<std::optional<int>>{4, std::nullopt}));
  EXPECT_EQ(spur, (std::vector<std::string>{"stop", "schliessen", "stop", "schliessen"}))
      << "the comparison opens only after the chosen device was closed";
  g.fremd_device = 4;
  geoeffnet.clear();
  EXPECT_EQ(pruefe_geraet(4, g).lage, LAGE_STILL);
  EXPECT_EQ(geoeffnet.size(), 1u);
}

TEST(AudioPruefung, ThreadCallsBackOnce) {
  int rufe = 0;
  Tonbefund bekommen;
  GeraetPruefung g;
  g.liste = std::vector<audio::Eingabegeraet>{};
  g.geraet = "Headset";
  {
    auto t = pruefe_im_faden(
        [&](const Tonbefund& b) {
          ++rufe;
          bekommen = b;
          throw std::runtime_error("ignored");
        },
        4, g);
  }
  EXPECT_EQ(rufe, 1);
  EXPECT_EQ(bekommen.lage, LAGE_WEG);
  EXPECT_EQ(bekommen.geraet, "Headset");
}

TEST(AudioPruefung, RealRecorderOnTheSimulatedDevice) {
  audio::testing::SimAudio sim;
  const int api = sim.sys->host_api_hinzu("MME");
  const int mic = sim.geraet(api, "Headset");
  sim.sys->setze_standard(mic);
  setze_schwellen_quelle([] { return 0.1; });
  Lauschen l;
  l.schlafen = [&](double) { sim.sys->liefern(1); };
  const auto proben = spitzen_sammeln(mic, l);
  setze_schwellen_quelle({});
  ASSERT_TRUE(proben);
  EXPECT_EQ(proben->size(), 30u);
  EXPECT_NEAR(proben->back(), 0.5, 0.01) << "the sine's raw peak";
  EXPECT_EQ(sim.sys->offene_streams(), 0);
  EXPECT_EQ(pruefe(proben, mit(0.1)).lage, LAGE_TON);
}

}  // namespace
}  // namespace quorvel::audio_pruefung
