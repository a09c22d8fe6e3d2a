#include "sessions/steuerung/text_ansicht.h"

#include <gtest/gtest.h>

namespace quorvel::ui_qml::sitzung_steuerung {
namespace {

using J = nlohmann::ordered_json;

J satz(const char* spur, double start, const char* text) {
  return {{"spur", spur}, {"start_s", start}, {"ende_s", start + 1.0}, {"text", text}};
}

TEST(SitzungTextAnsicht, OnlyAChangeOfSpeakerEndsAParagraph) {
  const J saetze = J::array({satz("mikro", 600, "zwei"), satz("mikro", 0, "eins"), satz("desktop", 605, "drei"),
                             satz("mikro", 610, "vier"), satz("mikro", 612.9, ""),
                             J{{"sprecher", "S2"}, {"spur", "desktop"}, {"start_s", 700}, {"text", "fuenf"}}});
  const auto a = absaetze(saetze);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].wer, "mikro");
  EXPECT_EQ(a[0].zeit, 0);
  EXPECT_EQ(a[0].text, "eins zwei");
  EXPECT_EQ(a[1].wer, "desktop");
  EXPECT_EQ(a[2].text, "vier");
  EXPECT_EQ(a[3].wer, "S2");
  EXPECT_EQ(absaetze(J::array({satz("desktop", 12.9, "x")}))[0].zeit, 12);
  EXPECT_TRUE(absaetze(J::array()).empty());
}

TEST(SitzungTextAnsicht, CopyTextIsTheTextFileWithoutItsHeader) {
  const std::vector<Absatz> a{{"mikro", 12, "Hallo."}, {"desktop", 75, "Ja."}, {"S2", 3725, "Gut."}};
  EXPECT_EQ(kopier_text(a, "Du", "Andere"),
            "[00:00:12] Du: Hallo.\n\n[00:01:15] Andere: Ja.\n\n[01:02:05] Andere: Gut.");
  EXPECT_EQ(kopier_text({}, "Du", "Andere"), "");
}

TEST(SitzungTextAnsicht, FailedPlacesOfAResult) {
  EXPECT_EQ(fehler_stellen({{"fehler_stellen", 3}}), 3);
  EXPECT_EQ(fehler_stellen({{"fehler_stellen", 2.0}}), 2);
  EXPECT_EQ(fehler_stellen({{"fehler_stellen", "3"}}), 0);
  EXPECT_EQ(fehler_stellen({{"fehler_stellen", nullptr}}), 0);
  EXPECT_EQ(fehler_stellen(J::object()), 0);
  EXPECT_EQ(fehler_stellen(J::array()), 0);
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
