#include "files/abschrift_weiter/text.h"

#include <gtest/gtest.h>

namespace quorvel::abschrift_weiter::text {
namespace {

TEST(Untertitel, TheWriterWorkedExampleByteForByte) {
  EXPECT_EQ(untertitel_text({{0.0, 0.2, "", "Hallo"}, {1.0, 3.0, "Sprecher 2", "Guten Tag"}}),
            "1\n00:00:00,000 --> 00:00:00,500\nHallo\n\n2\n00:00:01,000 --> 00:00:03,000\nSprecher 2: Guten Tag\n");
  EXPECT_EQ(umbrechen("Sprecher 2: Das ist ein Satz, der ganz bestimmt laenger als zweiundvierzig Zeichen ist."),
            "Sprecher 2: Das ist ein Satz, der ganz\nbestimmt laenger als zweiundvierzig\nZeichen ist.");
  EXPECT_EQ(untertitel_text({{10.0, 10.05, "", "a"}, {10.1, 11, "", "b"}}).substr(2, 29), "00:00:10,000 --> 00:00:10,200");
  EXPECT_EQ(untertitel_text({{0, 1, "", ""}, {2, 3, "", "b"}}), "1\n00:00:00,000 --> 00:00:01,000\n\n\n2\n00:00:02,000 --> 00:00:03,000\nb\n");
  EXPECT_EQ(untertitel_text({}), "");
}

TEST(Untertitel, TimesAndWrapping) {
  EXPECT_EQ(srt_zeit(62.5), "00:01:02,500");
  EXPECT_EQ(srt_zeit(754.0016), "00:12:34,002");
  EXPECT_EQ(srt_zeit(2 * 3600 + 3 * 60 + 4.5), "02:03:04,500");
  EXPECT_EQ(srt_zeit(-3), "00:00:00,000");
  EXPECT_EQ(srt_zeit(360000), "100:00:00,000");
  const std::string z42 = std::string(20, 'a') + " " + std::string(21, 'b');
  EXPECT_EQ(umbrechen(z42), z42);
  EXPECT_EQ(umbrechen(z42 + "b"), std::string(20, 'a') + "\n" + std::string(22, 'b'));
  EXPECT_EQ(umbrechen(std::string(50, 'w') + " x"), std::string(50, 'w') + "\nx");
  EXPECT_EQ(umbrechen("a  b"), "a b");
  EXPECT_EQ(umbrechen(""), "");
}

TEST(LiesUntertitel, TheWebVttWorkedExampleGivesOneSentence) {
  const std::string vtt =
      "WEBVTT\n\n00:01.000 --> 00:03.5 align:start\n<v Sprecher 2><b>Guten Tag</b>\nzusammen\n\n2\n"
      "00:00:04,000 --> 00:00:03,000\nkaputt\n";
  const auto s = lies_untertitel(vtt);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].dump(), R"({"start_s":1.0,"ende_s":3.5,"text":"Guten Tag zusammen"})");
  EXPECT_EQ(lies_untertitel("\xEF\xBB\xBF" "1\r\n00:00:01,5 --> 00:00:02.05\r\nEins\r\n\r\n"),
            lies_untertitel("1\n00:00:01,5 --> 00:00:02.05\nEins\n"));
}

TEST(LiesUntertitel, CueEdgeCases) {
  using S = std::tuple<double, double, std::string>;
  struct Fall {
    std::string text;
    std::vector<S> saetze;
  };
  const std::vector<Fall> faelle = {
      {"00:00:01,5 --> 00:00:02,000\nA", {S{1.5, 2, "A"}}},
      {"id-7\n01:02.500-->01:03.000\nB", {S{62.5, 63, "B"}}},
      {"00:00:01,1234 --> 00:00:02,000\nC", {}},
      {"00:00:01 --> 00:00:02\nD", {}},
      {"00:00:01,000 --> 00:00:02,12345\nE", {S{1, 2.123, "E"}}},
      {"00:00:02,000 --> 00:00:02,000\nF", {S{2, 2, "F"}}},
      {"00:00:01,000 --> 00:00:02,000\n", {}},
      {"1\n00:00:01,000 --> 00:00:02,000\neins\n \n2\n00:00:03,000 --> 00:00:04,000\nzwei",
       {S{1, 2, "eins 2 00:00:03,000 --> 00:00:04,000 zwei"}}},
      {"00:00:01,000 --> 00:00:02,000\nSprecher 2: Hallo <i>du</\ni> &amp; <" + std::string(41, 'x') + ">",
       {S{1, 2, "Sprecher 2: Hallo du &amp; <" + std::string(41, 'x') + ">"}}},
      {"00:75:00,000 --> 00:76:00,000\nG", {S{4500, 4560, "G"}}},
  };
  for (const auto& f : faelle) {
    std::vector<S> aus;
    for (const auto& s : lies_untertitel(f.text)) {
      aus.emplace_back(s["start_s"].get<double>(), s["ende_s"].get<double>(), s["text"].get<std::string>());
    }
    EXPECT_EQ(aus, f.saetze) << f.text;
  }
}

TEST(SaetzeAusText, ParagraphsGetEstimatedTimes) {
  const auto s = saetze_aus_text("Erster Absatz.\n\nZweiter Absatz, etwas laenger als der erste.");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].dump(), R"({"start_s":0.0,"ende_s":1.0,"text":"Erster Absatz.","nachgerechnet":true})");
  EXPECT_EQ(s[1]["start_s"], 1.0);
  EXPECT_EQ(s[1]["ende_s"], 3.6);
  EXPECT_TRUE(ist_nachgerechnet(s));
  EXPECT_TRUE(saetze_aus_text("").empty());
  EXPECT_TRUE(saetze_aus_text(" \n\t\n  \r\n").empty());
  EXPECT_EQ(saetze_aus_text("eins\nzwei\ndrei").size(), 1u);
  EXPECT_EQ(saetze_aus_text("a\n \t\nb\r\n\r\nc").size(), 3u);
  EXPECT_EQ(saetze_aus_text(std::string(50, 'z'))[0]["ende_s"], 3.0);
  EXPECT_EQ(saetze_aus_text(std::string(10, 'z'))[0]["ende_s"], 1.0);
  auto gemischt = s;
  gemischt.push_back(nlohmann::ordered_json{{"start_s", 1}, {"ende_s", 2}, {"text", "x"}});
  EXPECT_FALSE(ist_nachgerechnet(gemischt));
  EXPECT_FALSE(ist_nachgerechnet({}));
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::text
