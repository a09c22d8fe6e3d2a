#include <cmath>
#include <limits>
#include <system_error>

#include "core/diktat_codes.h"
#include "rettung_fixture.h"

namespace quorvel::rettung::testing {
namespace {

TEST_F(RettungTest, NamesAndDurationTextsRoundWholeSecondsHalvesUpward) {
  struct Fall {
    double dauer;
    const char* name_ende;
    const char* text;
  };
  const Fall faelle[] = {
      {187.4, "_3m07s.wav", "3:07 min"}, {42.5, "_0m43s.wav", "43 s"}, {59.5, "_1m00s.wav", "1:00 min"},
      {59.4, "_0m59s.wav", "59 s"},      {-3, "_0m00s.wav", "0 s"},   {4500, "_75m00s.wav", "75:00 min"},
      {3600, "_60m00s.wav", "60:00 min"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.dauer);
    EXPECT_EQ(_dateiname(jetzt(), f.dauer), std::string("2025-03-01_09-05-07") + f.name_ende);
    EXPECT_EQ(dauer_text(f.dauer), f.text);
  }
  const Eintrag e("x.wav", jetzt() + 0.9, 187.4, 0);
  EXPECT_EQ(e.beschriftung(), "01.03.2025 09:05  (3:07 min)");
  EXPECT_EQ(e.name(), "x.wav");
}

TEST_F(RettungTest, WavBytesClipAndTruncateEverySample) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<float> samples = {nan, inf, -inf, 1.5f, -1.0f, 0.5f};
  const std::string wav = _wav_bytes(samples, 22050);
  ASSERT_EQ(wav.size(), 44u + 12u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  std::vector<std::int16_t> werte(6);
  std::memcpy(werte.data(), wav.data() + 44, 12);
  EXPECT_EQ(werte, (std::vector<std::int16_t>{0, 32767, -32767, 32767, -32767, 16383}));
  std::uint32_t rate;
  std::memcpy(&rate, wav.data() + 24, 4);
  EXPECT_EQ(rate, 22050u);
}

TEST_F(RettungTest, OnlyAPositiveFiniteSpeechStartCounts) {
  const Json keine[] = {Json(), "", "abc", 0, -5, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), Json::array({1}), true};
  for (const auto& wert : keine) EXPECT_EQ(_speech_started_at(wert), std::nullopt) << wert;
  EXPECT_EQ(_speech_started_at(Json("12.5")), 12.5);
  EXPECT_EQ(_speech_started_at(Json(3)), 3.0);
  EXPECT_EQ(Eintrag("x.wav", 1, 1, 0, "", "", false, -1.0).speech_started_at, std::nullopt);
}

struct EigeneZeitueberschreitung : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct AbgeleiteterFehler : std::system_error {
  using std::system_error::system_error;
};

TEST_F(RettungTest, ReasonKeysFollowTheExactTypeOfTheError) {
  diktat_codes::registriere_ausnahme(typeid(EigeneZeitueberschreitung), "D-402");
  const auto os = [](int e) { return std::make_exception_ptr(std::system_error(e, std::system_category())); };
  struct Fall {
    std::exception_ptr fehler;
    std::string_view schluessel;
  };
  const Fall faelle[] = {
      {os(ETIMEDOUT), "main.err.grund.zeit"},
      {os(ECONNREFUSED), "main.err.grund.weg"},
      {os(ENOMEM), "main.err.grund.speicher"},
      {os(ECONNRESET), "main.err.grund.allgemein"},
      {os(ENOENT), "main.err.grund.allgemein"},
      {std::make_exception_ptr(std::bad_alloc()), "main.err.grund.speicher"},
      {std::make_exception_ptr(EigeneZeitueberschreitung("t")), "main.err.grund.zeit"},
      {std::make_exception_ptr(AbgeleiteterFehler(ETIMEDOUT, std::system_category())), "main.err.grund.allgemein"},
      {std::make_exception_ptr(std::runtime_error("x")), "main.err.grund.allgemein"},
      {std::make_exception_ptr(42), "main.err.grund.allgemein"},
      {nullptr, "main.err.grund.allgemein"},
  };
  for (std::size_t i = 0; i < std::size(faelle); ++i) EXPECT_EQ(grund_schluessel(faelle[i].fehler), faelle[i].schluessel) << i;
}

}  // namespace
}  // namespace quorvel::rettung::testing
