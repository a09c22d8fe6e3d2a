#include "audio/mikro_windows.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include <thread>

#include "platform/registry.h"
#include "platform/shell_open.h"
#include "platform/sim/core_audio.h"
#include "sim_desktop.h"

namespace quorvel::mikro_windows {
namespace {

constexpr const char* ZWEIG =
    "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone";

TEST(MikroWindows, OneDenyingSwitchBlocksWhateverTheOthersSay) {
  struct Fall {
    const char* geraet;
    const char* nutzer;
    const char* desktop;
    const char* antwort;
  };
  // nullptr: unreadable; "!": the reader raises.
  const Fall faelle[] = {
      {"Allow", "allow", " Deny ", GESPERRT}, {"deny", nullptr, "Allow", GESPERRT}, {nullptr, "!", "allow", ERLAUBT},
      {nullptr, nullptr, nullptr, UNBEKANNT}, {"Prompt", "", nullptr, UNBEKANNT},    {"!", "!", "!", UNBEKANNT},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.geraet ? f.geraet : "-") + "|" + (f.nutzer ? f.nutzer : "-") + "|" +
                 (f.desktop ? f.desktop : "-"));
    const std::map<std::string, const char*> werte = {{std::string("HKLM|") + ZWEIG, f.geraet},
                                                      {std::string("HKCU|") + ZWEIG, f.nutzer},
                                                      {std::string("HKCU|") + ZWEIG + "\\NonPackaged", f.desktop}};
    const auto antwort = zugriff([&](const std::string& wurzel, const std::string& pfad,
                                     const std::string& name) -> std::optional<std::string> {
      EXPECT_EQ(name, "Value");
      const char* w = werte.at(wurzel + "|" + pfad);
      if (w && std::string(w) == "!") throw std::runtime_error("kaputt");
      return w ? std::optional<std::string>(w) : std::nullopt;
    });
    EXPECT_EQ(antwort, f.antwort);
  }
}

TEST(MikroWindows, ReadsTheSwitchesFromTheRegistry) {
  platform::clear_registry();
  EXPECT_EQ(zugriff(), UNBEKANNT);
  platform::registry_set_value(platform::Hive::LocalMachine, ZWEIG, "Value", std::string("Allow"));
  EXPECT_EQ(zugriff(), ERLAUBT);
  platform::registry_set_value(platform::Hive::CurrentUser, std::string(ZWEIG) + "\\NonPackaged", "Value",
                               std::string("Deny"));
  EXPECT_EQ(zugriff(), GESPERRT);
  platform::clear_registry();
}

namespace com = platform::com;
using platform::sim::CoreEndpointSpec;

class MikroWindowsBild : public ::quorvel::testing::SimDesktopTest {
 protected:
  void TearDown() override {
    const auto l = audio.ledger();
    EXPECT_EQ(l.references, 0);
    EXPECT_EQ(l.blocks, 0);
    EXPECT_EQ(l.unbalanced_uninit, 0);
  }
  static CoreEndpointSpec eingang(std::string id, std::string name, std::optional<std::uint32_t> bauform,
                                  std::string enumerator, float pegel = 1.0F, bool stumm = false) {
    CoreEndpointSpec e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.flow = com::eCapture;
    e.form_factor = bauform;
    e.enumerator = std::move(enumerator);
    e.volume = pegel;
    e.mute = stumm;
    return e;
  }
  // Read on a thread of its own, as the listening worker does.
  Bild lies_auf_faden(const std::string& id = {}) {
    Bild b;
    std::thread([&] { b = lies(id); }).join();
    return b;
  }
  platform::sim::SimCoreAudio& audio = *desk.core_audio();
};

TEST_F(MikroWindowsBild, InputsDefaultLevelAndMute) {
  audio.add_endpoint(eingang("{mic}", "Mikrofon", 4U, "USB", 0.0F, true));
  audio.add_endpoint(eingang("{cable}", "Kabel", std::nullopt, "ROOT", 0.5F));
  CoreEndpointSpec weg = eingang("{weg}", "Weg", 4U, "USB");
  weg.state = com::DEVICE_STATE_UNPLUGGED;
  audio.add_endpoint(weg);
  CoreEndpointSpec aus = eingang("{out}", "Lautsprecher", 1U, "HDAUDIO");
  aus.flow = com::eRender;
  audio.add_endpoint(aus);
  audio.set_default(com::eCapture, "{cable}");

  const Bild standard = lies_auf_faden();
  EXPECT_TRUE(standard.lesbar);
  ASSERT_EQ(standard.endpunkte.size(), 2u);
  EXPECT_EQ(standard.endpunkte[0], (mikro_geraete::Endpunkt{"{mic}", "Mikrofon", 4, "USB", false}));
  EXPECT_EQ(standard.endpunkte[1], (mikro_geraete::Endpunkt{"{cable}", "Kabel", -1, "ROOT", true}));
  EXPECT_EQ(standard.zustand, (Zustand{0.5, false}));
  EXPECT_EQ(lies_auf_faden(""), standard);
  // A level of exactly 0.0 is known; an unknown id gives an unknown state.
  EXPECT_EQ(lies_auf_faden("{mic}").zustand, (Zustand{0.0, true}));
  const Bild fremd = lies_auf_faden("{nirgends}");
  EXPECT_TRUE(fremd.lesbar);
  EXPECT_EQ(fremd.endpunkte.size(), 2u);
  EXPECT_EQ(fremd.zustand, Zustand{});
}

TEST_F(MikroWindowsBild, FailuresGiveUnknownAnswers) {
  audio.add_endpoint(eingang("{mic}", "Mikrofon", 4U, "USB"));
  audio.fail_call("GetMasterVolumeLevelScalar", static_cast<com::HRESULT>(0x80004005));
  EXPECT_EQ(lies_auf_faden("{mic}").zustand.pegel, std::nullopt);
  audio.fail_call("GetMasterVolumeLevelScalar", com::COM_S_OK);
  audio.fail_call("CoCreateInstance", static_cast<com::HRESULT>(0x80040154));
  const Bild kaputt = lies_auf_faden();
  EXPECT_FALSE(kaputt.lesbar);
  EXPECT_TRUE(kaputt.endpunkte.empty());
  EXPECT_EQ(kaputt.zustand, Zustand{});
}

TEST(MikroWindows, OnlyTheTwoSettingsPagesOpen) {
  platform::sim_shell_leeren();
  EXPECT_TRUE(einstellung_oeffnen(SEITE_TON));
  EXPECT_TRUE(einstellung_oeffnen(SEITE_DATENSCHUTZ));
  for (const char* fremd : {"MS-SETTINGS:SOUND", "ms-settings:sound ", "calc.exe", ""}) EXPECT_FALSE(einstellung_oeffnen(fremd));
  EXPECT_EQ(platform::sim_shell_geoeffnet(), (std::vector<std::string>{SEITE_TON, SEITE_DATENSCHUTZ}));
}

}  // namespace
}  // namespace quorvel::mikro_windows
