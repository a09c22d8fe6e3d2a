#include "sessions/sitzung_export/untertitel.h"

#include <gtest/gtest.h>

#include "export_test_helfer.h"

namespace quorvel::sitzung_export {
namespace {

using testing::beginn;
using testing::lies;
using testing::Ordner;

Json satz(std::string text, double a, double e, std::string spur = "mikro") {
  return {{"spur", spur}, {"start_s", a}, {"ende_s", e}, {"text", text}};
}

std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> zeiten(const Json& s, std::string du = "Du") {
  std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> aus;
  for (const auto& e : _srt_eintraege(s, _wer_fn(du, "Andere"))) aus.emplace_back(e.start, e.ende, e.text);
  return aus;
}

TEST(ExportUntertitel, TimeStamps) {
  EXPECT_EQ(_srt_zeit(0), "00:00:00,000");
  EXPECT_EQ(_srt_zeit(3723004), "01:02:03,004");
  EXPECT_EQ(_srt_zeit(86399999), "23:59:59,999");
  EXPECT_EQ(_srt_zeit(360000000), "100:00:00,000");
  EXPECT_EQ(_srt_zeit(-5), "00:00:00,000");
  EXPECT_EQ(_vtt_zeit(3723004), "01:02:03.004");
}

TEST(ExportUntertitel, Wrapping) {
  EXPECT_TRUE(_umbrechen("").empty());
  EXPECT_TRUE(_umbrechen("   ").empty());
  EXPECT_EQ(_umbrechen("a  b"), std::vector<std::string>{"a b"});
  const auto lang = _umbrechen(std::string(100, 'w'));
  ASSERT_EQ(lang.size(), 3u);
  EXPECT_EQ(lang[0].size(), 42u);
  EXPECT_EQ(lang[1].size(), 42u);
  EXPECT_EQ(lang[2].size(), 16u);
  // Characters, not bytes.
  EXPECT_EQ(_umbrechen(std::string("ä") + std::string(41, 'a') + " b").size(), 2u);
}

TEST(ExportUntertitel, ALongSentenceSharesItsTimeByCharacters) {
  // With "Du: " the text wraps into lines of 41, 36 and 16 characters.
  const std::string text = std::string(37, 'a') + " " + std::string(36, 'b') + " " + std::string(16, 'c');
  ASSERT_EQ(text.size(), 91u);
  const auto e = zeiten(Json::array({satz(text, 1.0, 9.0)}));
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(std::get<0>(e[0]), 1000);
  EXPECT_EQ(std::get<1>(e[0]), 7623);
  EXPECT_EQ(std::get<2>(e[0]), "Du: " + std::string(37, 'a') + "\n" + std::string(36, 'b'));
  EXPECT_EQ(std::get<0>(e[1]), 7623);
  EXPECT_EQ(std::get<1>(e[1]), 9000);
}

TEST(ExportUntertitel, SentencesWithoutDurationAndOverlaps) {
  using E = std::vector<std::pair<std::int64_t, std::int64_t>>;
  auto spannen = [](const Json& s) {
    E aus;
    for (const auto& [a, b, t] : zeiten(s)) aus.emplace_back(a, b);
    return aus;
  };
  EXPECT_EQ(spannen(Json::array({satz("0123456789", 2, 2, "datei")})), (E{{2000, 2600}}));
  EXPECT_EQ(spannen(Json::array({satz("ab", 2, 2, "datei")})), (E{{2000, 2300}}));
  EXPECT_EQ(spannen(Json::array({satz(std::string(100, 'w'), 2, 2, "datei")})), (E{{2000, 6200}, {6200, 7000}}));
  EXPECT_EQ(spannen(Json::array({satz("eins", 1, 5, "datei"), satz("zwei", 3, 7, "datei")})), (E{{1000, 3000}, {3000, 7000}}));
  EXPECT_EQ(spannen(Json::array({satz("eins", 1, 5, "datei"), satz("zwei", 1.1, 2, "datei")})), (E{{1000, 5000}, {5000, 5300}}));
  EXPECT_EQ(spannen(Json::array({satz("abcd", 1, 1, "datei"), satz("efgh", 1, 1, "datei")})), (E{{1000, 1300}, {1300, 1600}}));
}

TEST(ExportUntertitel, NamesOnlyWhereTheSpeakerHasOne) {
  EXPECT_EQ(std::get<2>(zeiten(Json::array({satz("x", 1, 2, "datei")}))[0]), "x");
  EXPECT_EQ(std::get<2>(zeiten(Json::array({satz("x", 1, 2, "marke")}))[0]), "x");
  EXPECT_EQ(std::get<2>(zeiten(Json::array({satz("x", 1, 2)}), "")[0]), "x");
  Json s = satz(std::string(40, 'a') + " " + std::string(40, 'b') + " " + std::string(40, 'c') + " " + std::string(40, 'd') +
                    " " + std::string(40, 'e'),
                1, 9);
  s["sprecher"] = "S2";
  const auto e = zeiten(Json::array({s}));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(std::get<2>(e[0]).rfind("Sprecher 2:\n", 0), 0u);
  EXPECT_EQ(std::get<2>(e[1]).find("Sprecher"), std::string::npos);
}

TEST(ExportUntertitel, SrtAndVttFiles) {
  Ordner o;
  const Json s = Json::array({satz("a<b & c-->d", 1, 2, "datei"), satz("zwei", 3, 4, "datei")});
  Optionen opt;
  opt.stamm = "Film";
  const auto srt = schreibe_untertitel(o.pfad, "egal", beginn(), 0, s, opt);
  EXPECT_EQ(srt.filename(), "Film.srt");
  EXPECT_EQ(lies(srt),
            "1\r\n00:00:01,000 --> 00:00:02,000\r\na<b & c-->d\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nzwei\r\n");
  const auto vtt = schreibe_vtt(o.pfad, "egal", beginn(), 0, s, opt);
  EXPECT_EQ(lies(vtt),
            "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\na&lt;b &amp; c--&gt;d\n\n00:00:03.000 --> 00:00:04.000\nzwei\n");
  // Nothing to show is still a file.
  EXPECT_EQ(lies(schreibe_untertitel(o.pfad, "leer", beginn(), 0, Json::array())), "");
  EXPECT_EQ(lies(schreibe_vtt(o.pfad, "leer", beginn(), 0, nullptr)), "WEBVTT\n\n");
}

}  // namespace
}  // namespace quorvel::sitzung_export
