#include "files/abschrift_weiter/daza/daza.h"

#include <gtest/gtest.h>

#include "skript.h"

namespace quorvel::abschrift_weiter::daza {
namespace {

using testing::code_von;
using testing::Eingabe;
using testing::SkriptKi;

// One sentence from 0 to `dauer_s`.
Json aufnahme(double dauer_s, const std::string& text = "Ein Vortrag.") {
  return Json::array({{{"start_s", 0.0}, {"ende_s", dauer_s}, {"text", text}}});
}

std::string kapitel_antwort(const std::vector<std::pair<std::string, Json>>& k) {
  Json liste = Json::array();
  for (const auto& [titel, start] : k) liste.push_back({{"title", titel}, {"start", start}});
  return Json{{"chapters", liste}}.dump();
}

TEST(KapitelKi, TooShortIsRefusedBeforeAnyRequest) {
  SkriptKi ki({kapitel_antwort({{"A", "00:00:00"}, {"B", "00:00:10"}, {"C", "00:00:20"}})});
  Eingabe in(ki);
  EXPECT_EQ(code_von([&] { kapitel(aufnahme(29.9), in.e); }), "zu_kurz");
  EXPECT_TRUE(ki.auftraege.empty());
  EXPECT_TRUE(in.fortschritt.empty());
  const KapitelListe k = kapitel(aufnahme(30.0), in.e);
  EXPECT_EQ(k.kapitel.size(), 3u);  // the last one exactly 10 s before the end
  EXPECT_EQ(ki.auftraege.size(), 1u);
}

TEST(KapitelKi, TitlesFollowTheTranscriptsLanguage) {
  SkriptKi ki({kapitel_antwort({{"A", "00:00:00"}, {"B", "00:01:00"}, {"C", "00:02:00"}})});
  Eingabe in(ki);
  in.e.sprache = "fr";
  const KapitelListe k = kapitel(aufnahme(600), in.e);
  EXPECT_EQ(k.als_dict()["youtube"], "00:00 A\n01:00 B\n02:00 C");
  const std::string& p = ki.auftraege.at(0);
  EXPECT_NE(p.find("\nTASK\nSplit this recording into chapters for a YouTube video description. Give 3 to 12 chapters "
                   "in time order, each with a short title (at most 8 words, in the language of the transcript, no "
                   "quotes) and the time where it starts. The first chapter starts at 00:00:00 and every chapter is at "
                   "least 10 seconds long.\n"),
            std::string::npos);
  EXPECT_NE(p.find("\nLANGUAGE\nWrite every text value in the language of the transcript. Keep names"),
            std::string::npos);
  EXPECT_EQ(p.find("French"), std::string::npos);
  EXPECT_NE(p.find(R"({"chapters": [{"title": "short chapter title", "start": "hh:mm:ss"}]})"), std::string::npos);
  EXPECT_EQ(in.fortschritt, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
}

TEST(KapitelKi, OnePieceNeedsThreeChaptersAfterTheRules) {
  const std::string zwei = kapitel_antwort({{"A", "00:00:00"}, {"B", "00:01:00"}});
  SkriptKi ki({zwei, zwei});
  Eingabe in(ki);
  EXPECT_EQ(code_von([&] { kapitel(aufnahme(600), in.e); }), "invalid_response:too_few_chapters");
  ASSERT_EQ(ki.auftraege.size(), 2u);
  EXPECT_NE(ki.auftraege[1].find("(too_few_chapters)"), std::string::npos);
  EXPECT_NE(ki.auftraege[1].find("Keep the language rule from the task."), std::string::npos);
}

TEST(KapitelKi, StartsInEveryFormLandOnWholeSeconds) {
  for (const Json& start : {Json(754), Json("754"), Json("754s"), Json("12:34"), Json("00:12:34"), Json("[00:12:34]"),
                            Json("12:34.0"), Json(754.9)}) {
    SkriptKi ki({Json{{"Chapters ",
                       {{{"Title", "A"}, {"start", "00:00:00"}},
                        {{"titel", "B"}, {"start_s", 60}},
                        {{"title", "C"}, {"time", start}},
                        {{"title", "kaputt"}, {"start", "12:75"}},
                        {{"title", "negativ"}, {"start", -5}},
                        "kein Objekt"}}}
                     .dump()});
    Eingabe in(ki);
    const KapitelListe k = kapitel(aufnahme(1000), in.e);
    ASSERT_EQ(k.kapitel.size(), 3u) << start.dump();
    EXPECT_EQ(k.kapitel[2].start_s, 754.0) << start.dump();
  }
}

TEST(KapitelKi, SeveralPiecesAreRuledOnceOverTheUnion) {
  Json saetze = Json::array();
  for (int i = 0; i < 3; ++i)
    saetze.push_back({{"start_s", 200.0 * i}, {"ende_s", 200.0 * i + 5}, {"text", std::string(150, 'a' + i)}});
  {
    SkriptKi ki({kapitel_antwort({{"Erster", "00:03:20"}}), kapitel_antwort({{"Zweiter", "00:05:00"}}),
                 kapitel_antwort({{"Gleich", "00:05:00"}, {"Dritter", "00:08:00"}})});
    Eingabe in(ki);
    in.e.stueck_zeichen = 200;
    in.e.dauer_s = 900.0;
    const KapitelListe k = kapitel(saetze, in.e);
    ASSERT_EQ(ki.auftraege.size(), 3u);
    EXPECT_NE(ki.auftraege[1].find("\nTASK\nThis is part 2 of 3 of a long recording. Name the 2 to 5 places in THIS "
                                   "part where a new topic begins, each with a short title (at most 8 words, in the "
                                   "language of the transcript, no quotes) and the time where it starts.\n"),
              std::string::npos);
    ASSERT_EQ(k.kapitel.size(), 3u);
    EXPECT_EQ(k.kapitel[0].titel, "Erster");
    EXPECT_EQ(k.kapitel[0].start_s, 0.0);
    EXPECT_EQ(k.kapitel[1].titel, "Zweiter");  // the earlier piece wins an equal start
    EXPECT_EQ(k.kapitel[2].titel, "Dritter");
    EXPECT_EQ(in.fortschritt.back(), (std::pair<int, int>{3, 3}));
  }
  {
    SkriptKi ki({kapitel_antwort({{"A", "00:00:00"}}), kapitel_antwort({{"B", "00:00:05"}}),
                 kapitel_antwort({{"C", "00:00:30"}})});
    Eingabe in(ki);
    in.e.stueck_zeichen = 200;
    EXPECT_EQ(code_von([&] { kapitel(saetze, in.e); }), "invalid_response:too_few_chapters");
    EXPECT_EQ(ki.auftraege.size(), 3u);
  }
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::daza
