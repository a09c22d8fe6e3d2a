#include "notes/sprachnotizen/erkennung/erkennung.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::sprachnotizen::erkennung {
namespace {

std::string fehler(std::string_view body) {
  try {
    verbose_json_lesen(body);
  } catch (const ErkennungFehler& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

TEST(NotizAntwort, TextAndSegments) {
  EXPECT_EQ(verbose_json_lesen(R"({"text": "  Milch  "})"), (Erkennung{"Milch", std::nullopt}));
  EXPECT_EQ(verbose_json_lesen(
                R"({"text": "", "segments": [{"text": " eins "}, {"text": 5}, "nackt", {"text": "   "}, {"text": "zwei"}]})")
                .text,
            "eins zwei");
  EXPECT_EQ(verbose_json_lesen(R"({"segments": []})"), Erkennung{});
  EXPECT_EQ(verbose_json_lesen(R"({"text": null})"), Erkennung{});
  // Invalid UTF-8 is replaced, then parsed.
  EXPECT_EQ(verbose_json_lesen("{\"text\": \"a\xff\"}").text, "a\xef\xbf\xbd");
}

TEST(NotizAntwort, BrokenAnswers) {
  EXPECT_EQ(fehler(R"({"language": "de"})"), "weder text noch segments");
  EXPECT_EQ(fehler("[]"), "unerwartete Form");
  EXPECT_EQ(fehler("\"text\""), "unerwartete Form");
  EXPECT_EQ(fehler(""), "kein gültiges JSON");
  EXPECT_EQ(fehler("{\"text\": "), "kein gültiges JSON");
  try {
    verbose_json_lesen("nicht json");
  } catch (const ErkennungFehler& e) {
    EXPECT_TRUE(e.ursache());
  }
}

TEST(NotizAntwort, ConfidenceIsTheDurationWeightedMeanLogProb) {
  const auto sicherheit = [](const std::string& segmente) {
    return verbose_json_lesen(R"({"text": "x", "segments": [)" + segmente + "]}").sicherheit;
  };
  const auto s = sicherheit(
      R"({"avg_logprob": -0.1, "start": 0, "end": 2}, {"avg_logprob": "-0.5", "start": 2, "end": 3},
         {"avg_logprob": -3.0, "no_speech_prob": 0.9, "start": 3, "end": 5})");
  ASSERT_TRUE(s);
  EXPECT_NEAR(*s, std::exp(-0.7 / 3), 1e-12);
  EXPECT_NEAR(*sicherheit(R"({"avg_logprob": -1.0, "no_speech_prob": 0.8})"), std::exp(-1.0), 1e-12);
  EXPECT_FALSE(sicherheit(R"({"avg_logprob": -1.0, "no_speech_prob": 0.81})"));
  // No start/end weighs 1.0, end before start weighs 0.05.
  EXPECT_NEAR(*sicherheit(R"({"avg_logprob": -1.0}, {"avg_logprob": -2.0, "start": 3, "end": 1})"),
              std::exp((-1.0 - 2.0 * 0.05) / 1.05), 1e-12);
  EXPECT_NEAR(*sicherheit(R"({"avg_logprob": true}, {"avg_logprob": " -0.25 "})"), std::exp(-0.25), 1e-12);
  EXPECT_FALSE(sicherheit(R"({"text": "a"}, 7)"));
  // A non-finite confidence never counts: "nan" and "inf" are not numbers here.
  EXPECT_FALSE(sicherheit(R"({"avg_logprob": "nan"})"));
  EXPECT_NEAR(*sicherheit(R"({"avg_logprob": "-inf"}, {"avg_logprob": -1})"), std::exp(-1.0), 1e-12);
  EXPECT_EQ(*sicherheit(R"({"avg_logprob": 2.0})"), 1.0);
  EXPECT_FALSE(verbose_json_lesen(R"({"text": "", "segments": [{"avg_logprob": -0.1}]})").sicherheit);
}

TEST(NotizAntwort, MultipartBody) {
  const auto [typ, body] = multipart({{"a", "1"}, {"b", "zwei"}}, "audio.wav", std::string("\x00\r\n", 3), "GRENZE");
  EXPECT_EQ(typ, "multipart/form-data; boundary=GRENZE");
  EXPECT_EQ(body, std::string("--GRENZE\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                              "--GRENZE\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\nzwei\r\n"
                              "--GRENZE\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                              "Content-Type: audio/wav\r\n\r\n") +
                      std::string("\x00\r\n", 3) + "\r\n--GRENZE--\r\n");
  const auto [typ1, body1] = multipart({{"a", "1"}}, "x.wav", "daten");
  const auto [typ2, body2] = multipart({{"a", "1"}}, "x.wav", "daten");
  const std::string grenze1 = typ1.substr(typ1.find('=') + 1);
  const std::string grenze2 = typ2.substr(typ2.find('=') + 1);
  EXPECT_EQ(grenze1.size(), 43u);
  EXPECT_TRUE(grenze1.starts_with("----quorvel"));
  EXPECT_NE(grenze1, grenze2);
  std::string gleich = body1;
  for (auto pos = gleich.find(grenze1); pos != std::string::npos; pos = gleich.find(grenze1)) gleich.replace(pos, grenze1.size(), grenze2);
  EXPECT_EQ(gleich, body2);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::erkennung
