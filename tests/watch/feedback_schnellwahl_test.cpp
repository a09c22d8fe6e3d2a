#include "watch/feedback_schnellwahl.h"

#include <gtest/gtest.h>

namespace quorvel::feedback_schnellwahl {
namespace {

const Knopf super{"super", "allgemein", ""};
const Knopf idee{"idee", "allgemein", ""};

std::vector<std::string> mal(std::vector<std::string> v, const std::string& code, int n) {
  for (int i = 0; i < n; ++i) v.push_back(code);
  return v;
}

TEST(FeedbackSchnellwahl, EndLinesGiveTheirCodesOldestFirst) {
  const std::string log =
      "2026-12-01 10:00:00 INFO diktat_ende: k1 zugestellt D-000 ms=12\n"
      "diktat_ende: k2 gemeldet D-303\r\n"
      "WARN diktat_ende: k2 gemeldet D-401 zweiter Endzustand\n"
      "diktat_ende: k3 gemeldet D-3031\n"
      "diktat_ende: k4 D-305\n"
      "diktat_ende:\tk5  gemeldet\tD-999,\n"
      "nichts";
  EXPECT_EQ(codes_aus_protokoll(log), (std::vector<std::string>{"D-000", "D-303", "D-999"}));
  EXPECT_TRUE(codes_aus_protokoll(std::nullopt).empty());
  EXPECT_TRUE(codes_aus_protokoll("").empty());
  EXPECT_EQ(gruppe("D-999"), "sonst");
  EXPECT_EQ(gruppe("D-906"), "abbruch");
}

TEST(FeedbackSchnellwahl, TheButtonsFollowTheLastAndTheFrequentError) {
  struct Fall {
    const char* was;
    std::vector<std::string> codes;
    std::vector<Knopf> knoepfe;
  };
  const std::vector<std::string> zehn_ok(10, "D-000");
  const Fall faelle[] = {
      {"no codes", {}, {super, idee}},
      {"an old error behind ten good ends", mal(mal({}, "D-303", 2), "D-000", 10), {super, idee}},
      {"last and frequent", mal(mal({}, "D-401", 4), "D-303", 1),
       {{"einfuegen", "letzter", "D-303"}, {"erkennung", "haeufig", "D-401"}, idee}},
      {"the frequent group is the last one's",
       mal(mal(mal({}, "D-405", 3), "D-303", 3), "D-401", 4),
       {{"erkennung", "letzter", "D-401"}, {"einfuegen", "haeufig", "D-303"}, idee}},
      {"only the last one's group is frequent", mal({}, "D-401", 5), {{"erkennung", "letzter", "D-401"}, idee}},
      {"frequent beyond the last ten", mal(mal({}, "D-402", 3), "D-000", 10), {{"langsam", "haeufig", "D-402"}, idee}},
      {"twice is not frequent", mal(mal({}, "D-402", 2), "D-000", 10), {super, idee}},
      {"equal counts: the older group", mal(mal(mal({}, "D-601", 3), "D-302", 3), "D-000", 10),
       {{"ki", "haeufig", "D-601"}, idee}},
      {"the youngest code of the group", mal(mal(mal({}, "D-402", 2), "D-904", 1), "D-000", 10),
       {{"langsam", "haeufig", "D-904"}, idee}},
      {"an unknown code", {"D-999"}, {{"sonst", "letzter", "D-999"}, idee}},
  };
  for (const auto& f : faelle) EXPECT_EQ(wahl(f.codes), f.knoepfe) << f.was;
  EXPECT_EQ(wahl_aus_protokoll(std::nullopt), (std::vector<Knopf>{super, idee}));
}

TEST(FeedbackSchnellwahl, TheSubjectCarriesTheCode) {
  EXPECT_EQ(betreff("Idee"), "[Schnellwahl: Idee]");
  EXPECT_EQ(betreff(" Idee ", "D-303"), "[Schnellwahl: Idee \xc2\xb7 D-303]");
  EXPECT_EQ(betreff("   ", "D-303"), "");
}

}  // namespace
}  // namespace quorvel::feedback_schnellwahl
