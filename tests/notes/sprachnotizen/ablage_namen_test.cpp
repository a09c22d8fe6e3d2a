#include "notes/sprachnotizen/ablage_namen.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::ablage {
namespace {

TEST(NotizNamen, StemsOfTitles) {
  const struct {
    std::string titel;
    int grenze;
    std::string stamm;
  } faelle[] = {
      {"", 80, "Notiz"},
      {"   ", 80, "Notiz"},
      {"...", 80, "Notiz"},
      {". . .", 80, "Notiz"},
      {"Einkauf: Milch/Brot?", 80, "Einkauf Milch Brot"},
      {"zwei\n\tWorte", 80, "zwei Worte"},
      {"zwei\xC2\xA0Worte", 80, "zwei Worte"},
      {"zwei\xE2\x80\x83Worte", 80, "zwei Worte"},
      {"a\x7f" "b", 80, "a b"},
      {"a\xC2\x85" "b", 80, "a b"},
      {"a\xE2\x80\x8B" "b", 80, "a\xE2\x80\x8B" "b"},  // zero-width space stays
      {"..Bericht..", 80, "Bericht"},
      {"Wer? Was! Wo.", 80, "Wer Was! Wo"},
      {"#100% & 'x' [y] {z} 🙂", 80, "#100% & 'x' [y] {z} 🙂"},
      {"con", 80, "con_"},
      {"COM1", 80, "COM1_"},
      {"LPT\xC2\xB9", 80, "LPT\xC2\xB9_"},
      {"Prn", 80, "Prn_"},
      {"com0", 80, "com0"},
      {"COM10", 80, "COM10"},
      {"CONSOLE", 80, "CONSOLE"},
      {"Aux.Liste", 80, "Aux_.Liste"},
      {"nul .txt", 80, "nul_ .txt"},
      {"Hallo Welt", 6, "Hallo"},
      {"Das ist ein sehr langer Titel", 20, "Das ist ein sehr lan"},
      {std::string(100, 'x'), 80, std::string(80, 'x')},
      {std::string(80, 'x'), 80, std::string(80, 'x')},
      {"ä" + std::string(30, 'b'), 20, "ä" + std::string(19, 'b')},  // the cut counts characters
      {"abc. d", 4, "abc"},
  };
  for (const auto& f : faelle) {
    const std::string stamm = dateiname_stamm(f.titel, f.grenze);
    EXPECT_EQ(stamm, f.stamm) << f.titel;
    EXPECT_FALSE(reserviert(stamm)) << stamm;
  }
}

TEST(NotizNamen, DeviceNames) {
  for (const char* ja : {"CON", "con", "aux.txt", "nul  .x", "Com9", "lpt\xC2\xB3"}) EXPECT_TRUE(reserviert(ja)) << ja;
  for (const char* nein : {"COM0", "COM10", "CONSOLE", " CON", "KON", "COM\xEF\xBC\x91", "Aux_.Liste"}) {
    EXPECT_FALSE(reserviert(nein)) << nein;
  }
}

TEST(NotizNamen, LimitFollowsTheFolderBytes) {
  const struct {
    std::size_t bytes;
    int grenze;
  } faelle[] = {{39, 80}, {147, 80}, {148, 79}, {206, 21}, {207, 20}, {300, 20}};
  for (const auto& f : faelle) {
    EXPECT_EQ(stamm_grenze("/" + std::string(f.bytes - 1, 'o')), f.grenze) << f.bytes;
  }
  // An umlaut counts two bytes.
  EXPECT_EQ(stamm_grenze("/" + std::string(145, 'o') + "ä"), 79);
}

TEST(NotizNamen, Candidates) {
  EXPECT_EQ(kandidat("Einkauf", 0), "Einkauf.md");
  EXPECT_EQ(kandidat("Einkauf", 1), "Einkauf.md");
  EXPECT_EQ(kandidat("Einkauf", 2), "Einkauf (2).md");
  EXPECT_EQ(korb_kandidat("Einkauf", 1), "Einkauf.md");
  EXPECT_EQ(korb_kandidat("Einkauf", 3), "Einkauf ~3.md");
}

TEST(NotizNamen, FitOfAnExistingName) {
  const struct {
    const char* aktuell;
    const char* stamm;
    bool passt;
  } faelle[] = {
      {"Einkauf (2)", "Einkauf", true},   {"einkauf", "EINKAUF", true},       {"Einkauf (02)", "Einkauf", true},
      {"Einkauf ()", "Einkauf", false},   {"Einkauf (x)", "Einkauf", false},  {"Einkauf 2", "Einkauf", false},
      {"Einkaufsliste", "Einkauf", false}, {"Einkauf (\xC2\xB2)", "Einkauf", false},
      {"Einkauf (2) (3)", "Einkauf", false}, {"Einkauf (2) (3)", "Einkauf (2)", true},
      {"Straße", "STRASSE", false},       {"i\xCC\x87x", "\xC4\xB0X", true},  // İ lowers to i and a dot above
  };
  for (const auto& f : faelle) EXPECT_EQ(passt_zum_stamm(f.aktuell, f.stamm), f.passt) << f.aktuell << " ~ " << f.stamm;
}

}  // namespace
}  // namespace quorvel::sprachnotizen::ablage
