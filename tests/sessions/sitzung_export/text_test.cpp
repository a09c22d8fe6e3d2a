#include "sessions/sitzung_export/text.h"

#include <gtest/gtest.h>

#include "export_test_helfer.h"

namespace quorvel::sitzung_export {
namespace {

using testing::beginn;
using testing::lies;
using testing::Ordner;

const Json SAETZE = Json::array({
    {{"spur", "mikro"}, {"start_s", 1.0}, {"ende_s", 3.0}, {"text", "Hallo *alle*"}},
    {{"spur", "desktop"}, {"start_s", 75.5}, {"ende_s", 80.0}, {"text", "Guten [Morgen]"}},
    {{"spur", "datei"}, {"start_s", 90.0}, {"ende_s", 91.0}, {"text", "ohne Namen"}},
});

TEST(ExportZusammenfassung, PointsTimesAndTasks) {
  EXPECT_FALSE(_zusammenfassung(nullptr));
  EXPECT_FALSE(_zusammenfassung(Json::object()));
  EXPECT_FALSE(_zusammenfassung(Json{{"worum", " "}, {"punkte", Json::array()}}));
  EXPECT_THROW(_zusammenfassung(Json("text")), std::invalid_argument);
  const auto z = _zusammenfassung(Json{
      {"worum", "Plan\nder Woche"},
      {"punkte", Json::array({"einfach", {{"text", "mit Zeit"}, {"start_s", 75}}, {{"text", "als Text"}, {"start_s", " 75 "}},
                              {{"text", "keine Zahl"}, {"start_s", "bald"}}, {{"text", "  "}}, {{"text", "negativ"}, {"start_s", -2}}})},
      {"aufgaben", Json::array({"eins", "", "zwei"})}});
  ASSERT_TRUE(z);
  EXPECT_EQ(z->worum, "Plan der Woche");
  ASSERT_EQ(z->punkte.size(), 5u);  // the blank one is gone
  EXPECT_FALSE(z->punkte[0].second);
  EXPECT_EQ(z->punkte[1].second, 75.0);
  EXPECT_EQ(z->punkte[2].second, 75.0);
  EXPECT_FALSE(z->punkte[3].second);
  EXPECT_EQ(z->aufgaben, (std::vector<std::string>{"eins", "zwei"}));
}

TEST(ExportMd, EscapesTheTwelveAndNothingElse) {
  EXPECT_EQ(_md("a\\b`c*d_e{f}g[h]i<j>k#l|m.n-o+p(q)!r~"), "a\\\\b\\`c\\*d\\_e\\{f\\}g\\[h\\]i\\<j\\>k\\#l\\|m.n-o+p(q)!r~");
  EXPECT_EQ(_md("zwei\nZeilen"), "zwei Zeilen");
}

TEST(ExportText, FileWithSummaryHasItsBytes) {
  Ordner o;
  Optionen opt;
  opt.zusammenfassung = {{"worum", "Kurz"},
                         {"punkte", Json::array({"ohne", {{"text", "mit"}, {"start_s", 3725.9}}})},
                         {"aufgaben", Json::array({"tun"})}};
  const auto p = schreibe_text(o.pfad, "  Wochenplanung ", beginn(), 3725, SAETZE, opt);
  EXPECT_EQ(p.filename(), "Wochenplanung 2026-10-10.txt");
  EXPECT_EQ(lies(p),
            "\xEF\xBB\xBFWochenplanung\r\n2026-10-10 09:30 \u00b7 01:02:05\r\n\r\n"
            "Zusammenfassung\r\n\r\nKurz\r\n\r\n"
            "Das Wichtigste\r\n1. ohne\r\n2. [01:02:05] mit\r\n\r\n"
            "Aufgaben\r\n- tun\r\n\r\n"
            "Text\r\n\r\n"
            "[00:00:01] Du: Hallo *alle*\r\n\r\n[00:01:15] Andere: Guten [Morgen]\r\n\r\n[00:01:30] ohne Namen\r\n");
}

TEST(ExportText, NothingButTitleAndHeaderIsTwoLines) {
  Ordner o;
  const auto p = schreibe_text(o.pfad, "   ", beginn(), 0, Json::array());
  EXPECT_EQ(lies(p), "\xEF\xBB\xBF" "2026-10-10 09:30\r\n2026-10-10 09:30 \u00b7 00:00:00\r\n");
  const auto m = schreibe_markdown(o.pfad, "", beginn(), 0, nullptr);
  EXPECT_EQ(lies(m), "# 2026-10-10 09:30\n\n*2026-10-10 09:30 \u00b7 00:00:00*\n");
}

TEST(ExportMarkdown, FileWithSummaryHasItsBytes) {
  Ordner o;
  Optionen opt;
  opt.zusammenfassung = {{"punkte", Json::array({{{"text", "a_b"}, {"start_s", 75}}})}};
  opt.beschriftung = {{"text", "Transcript"}};
  const auto p = schreibe_markdown(o.pfad, "Plan #1", beginn(), 61, SAETZE, opt);
  EXPECT_EQ(p.filename(), "Plan #1 2026-10-10.md");
  EXPECT_EQ(lies(p),
            "# Plan \\#1\n\n*2026-10-10 09:30 \u00b7 00:01:01*\n\n"
            "## Zusammenfassung\n\n### Das Wichtigste\n\n1. [00:01:15] a\\_b\n\n## Transcript\n\n"
            "**[00:00:01] Du:** Hallo \\*alle\\*\n\n**[00:01:15] Andere:** Guten \\[Morgen\\]\n\n"
            "**[00:01:30]** ohne Namen\n");
}

}  // namespace
}  // namespace quorvel::sitzung_export
