#include "dictation/audio/geraetenamen.h"

#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace quorvel::audio {
namespace {

TEST(GeraetenamenTest, ReadableForm) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> faelle = {
      {std::nullopt, ""},
      {"", ""},
      {" \t ", ""},
      {"Mic In (Mic In)", "Mic In"},
      {"Mic In (mic in)", "Mic In"},
      {"Mic In    (Mic In)", "Mic In"},
      {"Headset ()", "Headset"},
      {"Mikrofon (Realtek Audio)", "Mikrofon (Realtek Audio)"},
      {"(Mic In)", "(Mic In)"},
      {"Mic In (Mic In) x", "Mic In (Mic In) x"},
      {"Mic\nIn (Mic\nIn)", "Mic\nIn (Mic\nIn)"},
      {"  Mikrofon  ", "Mikrofon"},
      // Bluetooth hands-free name with a resource reference.
      {"Headset (@System32\\drivers\\bthhfenum.sys,#2;%1 Hands-Free%0\r\n;(WH-1000XM4))",
       "WH-1000XM4, Hands-Free"},
      {"In (@res;();%1 %2 ;Beschreibung;(Beschreibung))", "Beschreibung"},
      {"In (@res;;%1;)", "In (@res;;%1;)"},
      {"In @;x (In)", "In @;x (In)"},
      {"In @res", "In @res"},
      {"A @x;(B) @y;(C)", "C, (B) @y"},
      {"Mikrofon (Hörer)", "Mikrofon (Hörer)"},
      {"MIKRÖFON (mikröfon)", "MIKRÖFON"},
  };
  for (const auto& [roh, erwartet] : faelle) {
    EXPECT_EQ(lesbarer_geraetename(roh), erwartet) << roh.value_or("<none>");
  }
}

TEST(GeraetenamenTest, SurplusClosingParentheses) {
  EXPECT_EQ(_ohne_ueberzaehlige_klammern("a (b))"), "a (b)");
  EXPECT_EQ(_ohne_ueberzaehlige_klammern("a) (b)"), "a) (b");
  EXPECT_EQ(_ohne_ueberzaehlige_klammern("a (b)"), "a (b)");
  EXPECT_EQ(_ohne_ueberzaehlige_klammern("((a)"), "((a)");
}

TEST(GeraetenamenTest, ComparisonNamesMeet) {
  EXPECT_EQ(_vergleichsname("Mic In (Mic In)"), _vergleichsname("  mic   IN "));
  EXPECT_EQ(_vergleichsname("Mic In (Mic In)"), "mic in");
  EXPECT_EQ(_vergleichsname(std::nullopt), "");
  EXPECT_NE(_vergleichsname("Mikrofon (USB Audio Device)"), _vergleichsname("Mikrofon (USB Audio"));
}

TEST(GeraetenamenTest, HostApiName) {
  setze_audio_system(nullptr, "weg");
  EXPECT_EQ(_hostapi_name(0), "");
  testing::SimAudio sim;
  const int mme = sim.sys->host_api_hinzu("MME");
  const int dev = sim.geraet(mme, "Mikrofon");
  platform::audio::SimGeraet ohne;
  ohne.info = {"Ohne", -1, 1, 16000.0};
  const int ohne_api = sim.sys->geraet_hinzu(ohne);
  EXPECT_EQ(_hostapi_name(dev), "MME");
  EXPECT_EQ(_hostapi_name(std::nullopt), "");
  EXPECT_EQ(_hostapi_name(99), "");
  EXPECT_EQ(_hostapi_name(ohne_api), "");
}

}  // namespace
}  // namespace quorvel::audio
