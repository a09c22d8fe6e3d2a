#include "sessions/sitzung_bibliothek/wellen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "core/zufall.h"
#include "sessions/audio/sitzung_spieler/wav_lesen.h"

namespace quorvel::sitzung_bibliothek {
namespace {

namespace fs = std::filesystem;

struct Ordner {
  fs::path pfad = fs::temp_directory_path() / ("quorvel-wellen-" + std::to_string(::getpid()) + "-" + zufall::hex(6));
  Ordner() { fs::create_directories(pfad); }
  ~Ordner() {
    std::error_code ec;
    fs::remove_all(pfad, ec);
  }
};

void le(std::string& s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A WAV of `daten` sample bytes; `tag` 1 PCM, 3 float; `datenlaenge`
// overrides what the header claims.
fs::path wav(const fs::path& p, int rate, int kanaele, int bits, const std::string& daten, int tag = 1,
             std::optional<std::uint32_t> datenlaenge = std::nullopt) {
  const int block = kanaele * bits / 8;
  std::string s = "RIFF";
  le(s, 36 + daten.size(), 4);
  s += "WAVEfmt ";
  le(s, 16, 4);
  le(s, static_cast<std::uint64_t>(tag), 2);
  le(s, static_cast<std::uint64_t>(kanaele), 2);
  le(s, static_cast<std::uint64_t>(rate), 4);
  le(s, static_cast<std::uint64_t>(rate * block), 4);
  le(s, static_cast<std::uint64_t>(block), 2);
  le(s, static_cast<std::uint64_t>(bits), 2);
  s += "data";
  le(s, datenlaenge ? *datenlaenge : daten.size(), 4);
  s += daten;
  std::ofstream(p, std::ios::binary) << s;
  return p;
}

// 16-bit mono samples from `wert(frame)`.
std::string pcm16(std::int64_t rahmen, const std::function<std::int16_t(std::int64_t)>& wert) {
  std::string s;
  s.reserve(static_cast<std::size_t>(rahmen * 2));
  for (std::int64_t i = 0; i < rahmen; ++i) le(s, static_cast<std::uint16_t>(wert(i)), 2);
  return s;
}

std::string lies(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(Wellen, TheBarRule) {
  EXPECT_EQ(_balken({1.0, 0.5, 0.01, 0.0}), (std::vector<double>{1.0, 0.933, 0.556, 0.0}));
  EXPECT_EQ(_balken({1.0, 0.1, 1e-5}), (std::vector<double>{1.0, 0.778, 0.0}));
  // The loudest bar below an RMS of 1e-5 is silence, not a full bar.
  EXPECT_EQ(_balken({9e-11, 1e-12}), (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(_balken({4e-10, 1e-10}), (std::vector<double>{1.0, 0.866}));
  EXPECT_TRUE(_balken({}).empty());
}

TEST(Wellen, AWavWithoutWholeFramesGivesZerosWithoutReading) {
  Ordner o;
  const std::vector<double> null(48, 0.0);
  EXPECT_EQ(wellen_von(wav(o.pfad / "leer.wav", 16000, 1, 16, "")), null);
  EXPECT_EQ(wellen_von(wav(o.pfad / "kurz.wav", 16000, 1, 16, "x")), null);
  EXPECT_EQ(wellen_von(wav(o.pfad / "still.wav", 16000, 1, 16, pcm16(16000, [](auto) { return 0; }))), null);
}

// 120 s at 16 kHz: steady quiet noise and one loud burst in bar 0 that
// falls between the sampled windows.
std::string mit_knall(std::int64_t rahmen) {
  return pcm16(rahmen, [](std::int64_t i) -> std::int16_t {
    if (i >= 2240 && i < 2720) return (i % 2) ? 30000 : -30000;
    return (i % 2) ? 300 : -300;
  });
}

TEST(Wellen, ExactlyTwoMinutesAreReadWholeAndOneFrameMoreIsSampled) {
  Ordner o;
  const std::int64_t rahmen = 120 * 16000;
  const auto genau = wellen_von(wav(o.pfad / "120.wav", 16000, 1, 16, mit_knall(rahmen)));
  ASSERT_EQ(genau.size(), 48u);
  EXPECT_EQ(genau[0], 1.0);
  EXPECT_LT(genau[1], 1.0);
  const auto gesampelt = wellen_von(wav(o.pfad / "120+.wav", 16000, 1, 16, mit_knall(rahmen + 1)));
  EXPECT_EQ(gesampelt, std::vector<double>(48, 1.0));
  EXPECT_EQ(wellen_von(o.pfad / "120.wav", 48, {}, false), gesampelt);
}

TEST(Wellen, AHeaderThatClaimsMoreThanTheFileHoldsIsReadToTheLastWholeFrame) {
  Ordner o;
  const std::string daten = pcm16(32000, [](std::int64_t i) -> std::int16_t { return i < 16000 ? 8000 : 0; }) + "x";
  const auto w = wellen_von(wav(o.pfad / "luege.wav", 16000, 1, 16, daten, 1, 0xFFFFFFFFu));
  ASSERT_EQ(w.size(), 48u);
  EXPECT_EQ(w[0], 1.0);
  EXPECT_EQ(w[47], 0.0);
}

TEST(Wellen, EightBitAndFloatWavsGoThroughFfmpegAndSilenceStaysSilence) {
  Ordner o;
  const auto w8 = wellen_von(wav(o.pfad / "u8.wav", 8000, 1, 8, std::string(16000, static_cast<char>(128))));
  EXPECT_EQ(w8, std::vector<double>(48, 0.0));
  std::string halb(16000, static_cast<char>(128));
  for (std::size_t i = 0; i < 8000; ++i) halb[i] = static_cast<char>(i % 2 ? 228 : 28);
  const auto h8 = wellen_von(wav(o.pfad / "u8-halb.wav", 8000, 1, 8, halb));
  ASSERT_EQ(h8.size(), 48u);
  EXPECT_EQ(h8[0], 1.0);
  EXPECT_EQ(h8[47], 0.0);
  std::string f32;
  for (int i = 0; i < 16000; ++i) {
    const float v = i < 8000 ? 0.5f : 0.005f;
    char b[4];
    std::memcpy(b, &v, 4);
    f32.append(b, 4);
  }
  const auto wf = wellen_von(wav(o.pfad / "f32.wav", 8000, 1, 32, f32, 3));
  ASSERT_EQ(wf.size(), 48u);
  EXPECT_EQ(wf[0], 1.0);
  EXPECT_EQ(wf[47], 0.111);  // 40 dB down of a 45 dB range
}

TEST(Wellen, TheWrittenFileAndAnUnreadableSource) {
  Ordner o;
  const auto quelle = wav(o.pfad / "ton.wav", 16000, 1, 16, pcm16(16000, [](auto i) -> std::int16_t {
                                                                   return i < 8000 ? 1000 : 0;
                                                                 }));
  const auto ziel = o.pfad / "art" / "s1" / WELLEN;
  const auto werte = schreibe_wellen(quelle, ziel);
  ASSERT_EQ(werte.size(), 48u);
  const std::string text = lies(ziel);
  std::string erwartet = "{\"version\": 1, \"n\": 48, \"groesse\": " + std::to_string(fs::file_size(quelle)) +
                         ", \"werte\": [";
  for (int i = 0; i < 48; ++i) erwartet += std::string(i ? ", " : "") + (i < 24 ? "1.0" : "0.0");
  EXPECT_EQ(text, erwartet + "]}");
  EXPECT_FALSE(fs::exists(ziel.string() + ".teil"));

  std::ofstream(o.pfad / "text.m4a") << "kein Ton hier";
  EXPECT_TRUE(schreibe_wellen(o.pfad / "text.m4a", ziel).empty());
  EXPECT_EQ(lies(ziel), "{\"version\": 1, \"n\": 48, \"groesse\": 13, \"werte\": []}");
  EXPECT_TRUE(schreibe_wellen(o.pfad / "fehlt.wav", ziel).empty());
  EXPECT_EQ(lies(ziel), "{\"version\": 1, \"n\": 48, \"groesse\": 0, \"werte\": []}");
}

TEST(Wellen, AStopWritesNothingAndKeepsTheOldFile) {
  Ordner o;
  const auto quelle = wav(o.pfad / "ton.wav", 16000, 1, 16, pcm16(16000 * 10, [](auto) { return 500; }));
  const auto ziel = o.pfad / WELLEN;
  std::ofstream(ziel) << "alt";
  for (const bool genau : {true, false}) {
    int gefragt = 0;
    EXPECT_THROW(wellen_von(quelle, 48, [&] { return ++gefragt > 2; }, genau), Unterbrochen);
    EXPECT_EQ(gefragt, 3);
  }
  EXPECT_THROW(schreibe_wellen(quelle, ziel, [] { return true; }), Unterbrochen);
  EXPECT_EQ(lies(ziel), "alt");
}

}  // namespace
}  // namespace quorvel::sitzung_bibliothek
