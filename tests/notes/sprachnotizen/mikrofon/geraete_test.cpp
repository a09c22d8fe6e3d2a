#include "notes/sprachnotizen/mikrofon/geraete.h"

#include "platform/audio_simulated.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::mikrofon {
namespace {

using platform::audio::SimGeraet;
using platform::audio::SimulatedAudioSystem;

std::string meldung(const std::function<void()>& f) {
  try {
    f();
  } catch (const KeinMikrofon& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

TEST(NotizGeraete, KindsAndControllers) {
  const std::pair<const char*, std::string_view> faelle[] = {
      {"Stereomix (Realtek(R) Audio)", MIX},  {"CABLE Output (VB-Audio Virtual Cable)", MIX},
      {"Mix (USB Audio)", MIX},               {"Mixer Pro", MIKROFON},
      {"Remix Mic", MIKROFON},                {"Mixé", MIX},
      {"NVIDIA Broadcast Monitor", MIKROFON}, {"", MIKROFON},
      {"Mischpult MIX 2", MIX},               {"Lautsprechermonitoring", MIX},
  };
  for (auto [name, art] : faelle) EXPECT_EQ(geraete_art(name), art) << name;
  EXPECT_TRUE(ist_controller("Mikrofon (DualSense Wireless Controller)"));
  EXPECT_EQ(geraete_art("Mikrofon (DualSense Wireless Controller)"), MIKROFON);
  EXPECT_FALSE(ist_controller(""));
}

TEST(NotizGeraete, CandidateOrder) {
  const GeraeteInfo a("A", true, "mikrofon");
  const GeraeteInfo b("B Stereomix");
  const GeraeteInfo c("C Xbox");
  const GeraeteInfo d("D");
  EXPECT_EQ(kandidaten({a, b, c, d}, "BesteZwei", {}, std::string("B Stereomix")),
            (std::vector<std::string>{"B Stereomix", "A", "D", "C Xbox"}));
  EXPECT_EQ(kandidaten({a, b, c, d}, "Bestes"), (std::vector<std::string>{"A", "D", "C Xbox"}));
  EXPECT_EQ(kandidaten({a, b, c, d}, "fest", {}, std::string("niemand")), (std::vector<std::string>{"A", "D", "C Xbox"}));
  EXPECT_EQ(kandidaten({GeraeteInfo("M1 mix"), GeraeteInfo("M2 mix", true)}, "Bestes"),
            (std::vector<std::string>{"M2 mix", "M1 mix"}));
  EXPECT_EQ(kandidaten({GeraeteInfo("C Xbox", true), d}, "Bestes"), (std::vector<std::string>{"D", "C Xbox"}));
  EXPECT_EQ(meldung([] { kandidaten({}, "Bestes"); }), "kein Mikrofon gefunden");
  EXPECT_EQ(meldung([&] { kandidaten({a}, "Fest", std::string("  ")); }), "kein festes Mikrofon gewählt");
  EXPECT_EQ(meldung([&] { kandidaten({a}, "Fest", std::string(" A ")); }), "Mikrofon „ A “ nicht gefunden");
  EXPECT_EQ(kandidaten({a, b}, "Fest", std::string("B Stereomix")), (std::vector<std::string>{"B Stereomix"}));
  std::vector<GeraeteInfo> viele;
  for (int i = 0; i < 10; ++i) viele.emplace_back("M" + std::to_string(i));
  EXPECT_EQ(waehle_mikrofone(viele, "x", {}, {}, 0).size(), 1u);
  EXPECT_EQ(waehle_mikrofone(viele, "x", {}, {}, -3).size(), 1u);
  EXPECT_EQ(waehle_mikrofone(viele, "x", {}, {}, 10).size(), 6u);
  EXPECT_EQ(waehle_mikrofone(viele, "x", {}, {}, 2.9).size(), 2u);
}

TEST(NotizGeraete, DeviceListOnTheSimulatedSystem) {
  SimulatedAudioSystem sys;
  const int mme = sys.host_api_hinzu("MME");
  const int wasapi = sys.host_api_hinzu("Windows WASAPI");
  const auto hinzu = [&](const std::string& name, int api, int kanaele) {
    SimGeraet g;
    g.info = {name, api, kanaele, 48000.0};
    return sys.geraet_hinzu(g);
  };
  hinzu("Headset", mme, 1);
  const int w1 = hinzu(" Headset ", wasapi, 1);
  const int w2 = hinzu("Headset", wasapi, 2);
  hinzu("Lautsprecher", wasapi, 0);
  const int mix = hinzu("Stereomix", wasapi, 2);
  hinzu("Nur MME", mme, 1);
  sys.setze_hostapi_standard(wasapi, w2);
  const auto liste = eingabegeraete(sys);
  // WASAPI only, one record per trimmed name; the default was the dropped twin.
  EXPECT_EQ(liste, (std::vector<GeraeteInfo>{GeraeteInfo("Headset", false), GeraeteInfo("Stereomix", false)}));
  EXPECT_EQ(liste[1].art, MIX);
  EXPECT_EQ(geraet_nach_name(sys, "Headset"), w1);
  EXPECT_EQ(geraet_nach_name(sys, "Stereomix"), mix);
  EXPECT_EQ(geraet_nach_name(sys, "Nur MME"), std::nullopt);
  EXPECT_EQ(name_von_geraet(sys, std::string("  "), {}), std::nullopt);
  EXPECT_EQ(name_von_geraet(sys, std::string(" Headset "), {}), "Headset");
  EXPECT_EQ(name_von_geraet(sys, std::monostate{}, {}), std::nullopt);
  EXPECT_EQ(name_von_geraet(sys, 0, [&](int) { return std::optional(mix); }), "Stereomix");
  EXPECT_EQ(name_von_geraet(sys, 99, {}), std::nullopt);

  SimulatedAudioSystem ohne_wasapi;
  const int alsa = ohne_wasapi.host_api_hinzu("ALSA");
  SimGeraet g;
  g.info = {"Eingebaut", alsa, 2, 44100.0};
  ohne_wasapi.setze_standard(ohne_wasapi.geraet_hinzu(g));
  EXPECT_EQ(eingabegeraete(ohne_wasapi), (std::vector<GeraeteInfo>{GeraeteInfo("Eingebaut", true)}));
  ohne_wasapi.setze_defekt(true);
  EXPECT_TRUE(eingabegeraete(ohne_wasapi).empty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::mikrofon
