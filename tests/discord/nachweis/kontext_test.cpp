#include "discord/nachweis/kontext.h"

#include <gtest/gtest.h>

#include "dictation/audio/audio_system.h"
#include "platform/audio_simulated.h"

namespace quorvel::discord_einrichtung {
namespace {

using platform::audio::SimGeraet;
using platform::audio::SimulatedAudioSystem;

// A system whose default input is "Headset" on MME, unless told otherwise.
class Kontext : public ::testing::Test {
 protected:
  void SetUp() override {
    sys = std::make_shared<SimulatedAudioSystem>();
    mme = sys->host_api_hinzu("MME");
    wasapi = sys->host_api_hinzu("Windows WASAPI");
    headset = mikro("Headset", mme);
    sys->setze_standard(headset);
    audio::setze_audio_system(sys);
  }
  void TearDown() override { audio::setze_audio_system(nullptr, "kein Audio im Test"); }
  int mikro(const std::string& name, int api, int kanaele = 1) {
    SimGeraet g;
    g.info = {name, api, kanaele, 48000.0};
    return sys->geraet_hinzu(g);
  }
  static Json mit_kennung(const std::string& name, const std::string& api, int nummer) {
    return {{"ptt_key", "f9"},
            {"input_device", nummer},
            {"input_device_kennung", {{"name", name}, {"hostapi", api}, {"nummer", nummer}}}};
  }

  std::shared_ptr<SimulatedAudioSystem> sys;
  int mme = 0, wasapi = 0, headset = 0;
};

// Goldens from an independent canonical-JSON SHA-256.
TEST_F(Kontext, GoldenIds) {
  const Json e = {{"ptt_key", " Ctrl+F9 "},
                  {"toggle_key", "F10"},
                  {"input_device", 3},
                  {"input_device_kennung", {{"name", "Mikrofon (Röde)"}, {"hostapi", "Windows WASAPI"}, {"nummer", 3}}}};
  EXPECT_EQ(setup_context(e), "dabde5a36f2f84a69d0524d122ace537001f56154fd2a0e662e7d5e7fe319ff6");
  EXPECT_EQ(legacy_setup_context(e), "aee8a6f2d8a8076ee42adee7001d24649affc479c2fad6b400d0597cb4884957");

  const Json steuer = {{"input_device_kennung", {{"name", "Mic\x01\t\"\\\x1f" "é🎤"}}}};
  EXPECT_EQ(kanonischer_text(Json{{"v", 2}, {"mic", {{"name", "Mic\x01\t\"\\\x1f" "é🎤"}, {"hostapi", ""}}}}),
            "{\"mic\":{\"hostapi\":\"\",\"name\":\"Mic\\u0001\\t\\\"\\\\\\u001fé🎤\"},\"v\":2}");
  EXPECT_EQ(setup_context(steuer), "2dc7d9f400aaaf581cc6b729442d91edbf7406e8a6d464c70b3b44f7ea7dec07");

  const Json standard = {{"ptt_key", "F9"}, {"input_device", nullptr}};
  EXPECT_EQ(setup_context(standard), "77eca19c4b8f6a3ba2af96544e3d5a109dd244aabcc676a69d415a1c63654011");
  EXPECT_EQ(legacy_setup_context(standard), "4363e9d266f9c30ce44522dd2f05a6ebff22efc95473c0f8819d464c688f04ae");
}

TEST_F(Kontext, WhatChangesTheIdAndWhatDoesNot) {
  const std::string basis = setup_context(mit_kennung("USB Mic", "MME", 2));
  const struct {
    const char* fall;
    Json einstellungen;
    bool gleich;
  } faelle[] = {
      {"renumbered", mit_kennung("USB Mic", "MME", 5), true},
      {"name trimmed", mit_kennung("  USB Mic ", " MME", 2), true},
      {"key case and blanks", [] { auto e = mit_kennung("USB Mic", "MME", 2); e["ptt_key"] = " F9 "; return e; }(), true},
      {"another host API", mit_kennung("USB Mic", "Windows WASAPI", 2), false},
      {"name case kept", mit_kennung("usb mic", "MME", 2), false},
      {"a toggle key set", [] { auto e = mit_kennung("USB Mic", "MME", 2); e["toggle_key"] = "f10"; return e; }(), false},
      {"by number only", Json{{"ptt_key", "f9"}, {"input_device", 2}}, false},
  };
  for (const auto& f : faelle) EXPECT_EQ(setup_context(f.einstellungen) == basis, f.gleich) << f.fall;
  EXPECT_NE(legacy_setup_context(mit_kennung("USB Mic", "MME", 5)), legacy_setup_context(mit_kennung("USB Mic", "MME", 2)))
      << "the earlier formula held the number";
}

TEST_F(Kontext, TheDefaultMicrophoneCountsByWhatStandsBehindIt) {
  const Json standard = {{"ptt_key", "f9"}};
  const std::string vorher = setup_context(standard);
  sys->setze_standard(mikro("Headset", mme));
  EXPECT_EQ(setup_context(standard), vorher) << "same name and host API";
  sys->setze_standard(mikro("Webcam", mme));
  EXPECT_NE(setup_context(standard), vorher);
}

TEST_F(Kontext, AnUnknowableDefaultFailsOnlyWhereItIsNeeded) {
  const struct {
    const char* fall;
    std::function<void()> welt;
  } welten[] = {
      {"no default", [&] { sys->setze_standard(-1); }},
      {"no input channels", [&] { sys->setze_standard(mikro("Lautsprecher", mme, 0)); }},
      {"driver gone", [&] { sys->setze_defekt(true); }},
      {"no audio library", [] { audio::setze_audio_system(nullptr, "weg"); }},
  };
  for (const auto& w : welten) {
    SetUp();
    w.welt();
    const Json standard = {{"ptt_key", "f9"}};
    EXPECT_THROW(setup_context(standard), MikrofonFehler) << w.fall;
    EXPECT_TRUE(accepted_contexts(standard).empty()) << w.fall;
    EXPECT_EQ(context_or_placeholder(standard), UNRESOLVED_DEFAULT) << w.fall;
    try {
      _default_identity();
    } catch (const MikrofonFehler& e) {
      EXPECT_STREQ(e.what(), "discord.setup.error.mic");
    }
    // A named microphone needs no default; the earlier formula still does.
    const Json nur_name = {{"input_device_kennung", {{"name", "USB Mic"}, {"hostapi", "MME"}}}};
    EXPECT_EQ(accepted_contexts(nur_name), std::vector<std::string>{setup_context(nur_name)}) << w.fall;
    const Json nummer = {{"input_device", 4}};
    EXPECT_EQ(accepted_contexts(nummer).size(), 2U) << w.fall;
  }
}

TEST_F(Kontext, F24ConflictOnTheSettings) {
  const struct {
    Json ptt, toggle;
    bool konflikt;
  } faelle[] = {
      {"Ctrl+F24", "", true}, {"f24", nullptr, true}, {"", "f24_x", true},  {"", "f240", false},
      {"", "af24", false},    {"f2", "f4", false},    {nullptr, nullptr, false}, {false, 24, false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(has_f24_conflict(Json{{"ptt_key", f.ptt}, {"toggle_key", f.toggle}}), f.konflikt)
        << f.ptt << " " << f.toggle;
  }
  EXPECT_FALSE(has_f24_conflict(Json::object()));
}

}  // namespace
}  // namespace quorvel::discord_einrichtung
