#include "dictation/engines/whispercpp/auswertung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace quorvel::whispercpp {
namespace {

using nlohmann::json;

std::vector<float> mit_ton(std::size_t frames, std::size_t von, std::size_t bis) {
  std::vector<float> a(frames * 480, 0.0f);
  for (std::size_t f = von; f <= bis; ++f) {
    for (std::size_t i = 0; i < 480; ++i) a[f * 480 + i] = (i % 2 ? 0.5f : -0.5f);
  }
  return a;
}

TEST(StilleKappen, CutsToTheSoundFramesAndTheirMarginKeepingTheFrontOffset) {
  auto a = mit_ton(100, 33, 66);
  auto g = stille_kappen_versatz(a);
  EXPECT_EQ(g.versatz, 12960u);
  EXPECT_EQ(g.stueck.size(), 35040u - 12960u);
  EXPECT_EQ(g.stueck.data(), a.data() + 12960);

  auto nur_erster = mit_ton(100, 0, 0);
  auto h = stille_kappen_versatz(nur_erster);
  EXPECT_EQ(h.versatz, 0u);
  EXPECT_EQ(h.stueck.size(), 3360u);
}

TEST(StilleKappen, LeavesShortSilentNonFiniteAndFullPiecesAlone) {
  std::vector<float> kurz(14400, 0.3f);  // 0.9 s
  std::vector<float> still(48000, 0.0f);
  auto nan = mit_ton(100, 33, 66);
  nan[20000] = std::nanf("");
  auto voll = mit_ton(100, 0, 99);
  for (auto* a : {&kurz, &still, &nan, &voll}) {
    auto g = stille_kappen_versatz(*a);
    EXPECT_EQ(g.versatz, 0u);
    EXPECT_EQ(g.stueck.size(), a->size());
  }
}

TEST(AudioCtx, WindowByLengthAndByWish) {
  struct Fall {
    double dauer;
    int fenster;
  };
  for (auto [d, f] : std::vector<Fall>{{0.5, 500}, {9.0, 500}, {9.01, 501}, {10, 550}, {12.3, 665}, {20, 1050},
                                       {28.98, 1499}, {28.99, 0}, {30, 0}, {31, 0}, {0, 0}, {std::nan(""), 0}}) {
    EXPECT_EQ(audio_ctx_fuer(d), f) << d;
  }
  EXPECT_EQ(audio_ctx(5, 2000, false), 1500);
  EXPECT_EQ(audio_ctx(5, 0, true), 0);
  EXPECT_EQ(audio_ctx(5, -5, true), 0);
  EXPECT_EQ(audio_ctx(5, 700.9, false), 700);
  EXPECT_EQ(audio_ctx(5, std::nan(""), true), 0);
  EXPECT_EQ(audio_ctx(10, std::nullopt, false), 0);
  EXPECT_EQ(audio_ctx(10, std::nullopt, true), 550);
}

http::Antwort antwort(const std::string& body) { return {200, body, {}}; }

TEST(Auswerten, TrimsTextAndMapsTheWrittenOutLanguageToItsCode) {
  auto e = auswerten(antwort(R"({"text": "  hallo welt \n", "language": "german"})"), "de", 0.0);
  EXPECT_EQ(e.text, "hallo welt");
  EXPECT_EQ(e.language, "de");
  EXPECT_FALSE(e.segmente.has_value());
  // "auto" must still yield a language: the name the server detected.
  EXPECT_EQ(auswerten(antwort(R"({"text": "x", "language": "english"})"), "auto", 0).language, "en");
  EXPECT_EQ(auswerten(antwort(R"({"text": "x", "language": "klingonisch"})"), "auto", 0).language, "");
  EXPECT_EQ(auswerten(antwort(R"({"text": "x"})"), "auto", 0).language, "");
}

TEST(Auswerten, LanguageCodes) {
  EXPECT_EQ(sprachkuerzel(json("DE")), "de");
  EXPECT_EQ(sprachkuerzel(json(" yue ")), "yue");
  EXPECT_EQ(sprachkuerzel(json("en-US")), "");
  EXPECT_EQ(sprachkuerzel(json(5)), "");
  EXPECT_EQ(auswerten(antwort(R"({"text": "x", "language": "en-US"})"), "de", 0).language, "de");
}

TEST(Auswerten, SegmentsOnTheCallersAxisOrAbsentAsAWhole) {
  auto e = auswerten(antwort(R"({"text": "a", "segments": [{"start": "0.5", "end": 1, "text": " a "}]})"), "de", 1.25);
  ASSERT_TRUE(e.segmente);
  ASSERT_EQ(e.segmente->size(), 1u);
  EXPECT_DOUBLE_EQ((*e.segmente)[0].start, 1.75);
  EXPECT_DOUBLE_EQ((*e.segmente)[0].end, 2.25);
  EXPECT_EQ((*e.segmente)[0].text, " a ");
  auto leer = auswerten(antwort(R"({"text": "", "segments": []})"), "de", 0);
  ASSERT_TRUE(leer.segmente);
  EXPECT_TRUE(leer.segmente->empty());
  EXPECT_FALSE(auswerten(antwort(R"({"text": "a", "segments": [{"start": 0}]})"), "de", 0).segmente);
  EXPECT_FALSE(auswerten(antwort(R"({"text": "a", "segments": [{"start": "x", "end": 1}]})"), "de", 0).segmente);
  EXPECT_FALSE(auswerten(antwort(R"({"text": "a", "segments": [3]})"), "de", 0).segmente);
}

TEST(Auswerten, ABodyThatIsNoJsonBecomesTheText) {
  auto e = auswerten(antwort("  nur Text \n"), "de", 0);
  EXPECT_EQ(e.text, "nur Text");
  EXPECT_EQ(e.language, "de");
  EXPECT_FALSE(e.segmente);
  EXPECT_EQ(auswerten(antwort(R"({"text": 5})"), "de", 0).text, R"({"text": 5})");
  EXPECT_EQ(auswerten(antwort(R"({"text": null})"), "de", 0).text, "");
}

TEST(Auswerten, AnErrorReportBelowStatus400IsAFailureNotEmptyText) {
  EXPECT_THROW(auswerten(antwort(R"({"error": "failed to read audio"})"), "de", 0), Serverfehler);
}

TEST(Schleifenverdacht, WordAndTimeCriteria) {
  std::string dreissig;
  for (int i = 0; i < 30; ++i) dreissig += "wort ";
  EXPECT_EQ(schleifenverdacht(dreissig, 6.0), "30 Woerter auf 6.0 s Ton (erwartet hoechstens 25)");
  std::string neunzehn;
  for (int i = 0; i < 19; ++i) neunzehn += "w ";
  EXPECT_EQ(schleifenverdacht(neunzehn, 1.0), "");
  EXPECT_EQ(schleifenverdacht("a", 2.0, 8.0), "");
  EXPECT_EQ(schleifenverdacht("a", 2.0, 8.1), "8.1 s Rechenzeit fuer 2.0 s Ton");
  EXPECT_EQ(schleifenverdacht("a", 10.0, 12.0), "12.0 s Rechenzeit fuer 10.0 s Ton");
  EXPECT_EQ(schleifenverdacht("a", 6.0, 29.6), "29.6 s Rechenzeit fuer 6.0 s Ton");
  EXPECT_EQ(schleifenverdacht(std::nullopt, 6.0), "");
  EXPECT_EQ(schleifenverdacht("a", std::nan(""), 50.0), "");
}

}  // namespace
}  // namespace quorvel::whispercpp
