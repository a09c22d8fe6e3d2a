#include "history_fixture.h"

namespace quorvel::history::testhilfe {
namespace {

class HistoryExport : public HistoryTest {
 protected:
  // 2025-05-01 14:03:20 in the test's time zone (CEST).
  static constexpr double MAI = 1746101000.0;
  static J zeile(double ts, const std::string& text, J extra = J::object()) {
    J e = {{"ts", ts}, {"text", text}, {"language", "de"}, {"duration", 12.0}, {"words", 3}};
    for (const auto& [k, v] : extra.items()) e[k] = v;
    return e;
  }
};

TEST_F(HistoryExport, AnEmptyHistoryGivesTheBareLayoutsAndSetsTheMarkerEachTime) {
  auto h = neu();
  EXPECT_EQ(h->export_text(), "");
  EXPECT_EQ(h->export_text("csv"), "datetime,language,duration_s,words,text\r\n");
  EXPECT_EQ(h->export_text("md"), "# Quorvel Verlauf\n");
  EXPECT_EQ(statistik->merker, 3);
  statistik->werfen = true;
  EXPECT_EQ(h->export_text("md"), "# Quorvel Verlauf\n");
}

TEST_F(HistoryExport, TheFormatIsReadWithoutCaseAndLeadingDots) {
  auto h = neu();
  const std::string csv = h->export_text("csv"), md = h->export_text("md"), txt = h->export_text("txt");
  for (const char* f : {"CSV", ".csv", "..Csv"}) EXPECT_EQ(h->export_text(f), csv) << f;
  for (const char* f : {"markdown", "MD"}) EXPECT_EQ(h->export_text(f), md) << f;
  for (const char* f : {"pdf", "json", ""}) EXPECT_EQ(h->export_text(f), txt) << f;
}

TEST_F(HistoryExport, EachLayoutShowsTimeTextAndAKnownCorrectionNewestFirst) {
  auto h = neu();
  h->set_raw(J::array({
                 zeile(MAI, "erst, \"zitiert\"\nzweite Zeile"),
                 zeile(MAI + 60, "korrigiert", {{"correction", {{"status", "inserted"}}}, {"original_text", "roh"}}),
                 zeile(MAI + 120, "gleich", {{"correction", {{"status", "partial"}}}, {"original_text", "gleich"}}),
                 zeile(MAI + 180, "ohne status", {{"original_text", "roh2"}, {"language", ""}}),
             }),
             J::array());
  EXPECT_EQ(h->export_text("txt"),
            "[2025-05-01 14:06] ohne status\n"
            "[2025-05-01 14:05] [Nur teilweise eingefügt] gleich\n"
            "[2025-05-01 14:04] [KI-Korrektur eingefügt] korrigiert\n"
            "  Erkanntes Original: roh\n"
            "[2025-05-01 14:03] erst, \"zitiert\"\nzweite Zeile\n");
  EXPECT_EQ(h->export_text("csv"),
            "datetime,language,duration_s,words,text,correction_status,original_text\r\n"
            "2025-05-01 14:06,,12.0,3,ohne status,,\r\n"
            "2025-05-01 14:05,de,12.0,3,gleich,partial,\r\n"
            "2025-05-01 14:04,de,12.0,3,korrigiert,inserted,roh\r\n"
            "2025-05-01 14:03,de,12.0,3,\"erst, \"\"zitiert\"\"\nzweite Zeile\",,\r\n");
  EXPECT_EQ(h->export_text("md"),
            "# Quorvel Verlauf\n\n"
            "### 2025-05-01 14:06\n\nohne status\n\n"
            "### 2025-05-01 14:05  (de)\n\nStatus: Nur teilweise eingefügt\n\ngleich\n\n"
            "### 2025-05-01 14:04  (de)\n\nStatus: KI-Korrektur eingefügt\n\nkorrigiert\n\n"
            "Erkanntes Original: roh\n\n"
            "### 2025-05-01 14:03  (de)\n\nerst, \"zitiert\"\nzweite Zeile\n");
}

TEST_F(HistoryExport, UnknownCorrectionsAndOddValuesCountAsNothing) {
  auto h = neu();
  h->set_raw(J::array({
                 J{{"text", "nur text"}},
                 zeile(MAI, "x", {{"correction", {{"status", "erfunden"}}}, {"duration", 2.5}, {"words", 1}}),
                 zeile(MAI, "y", {{"correction", "inserted"}}),
                 J{{"ts", "gestern"}, {"text", "z"}},
                 J{{"ts", 1e300}, {"text", "fern"}},
             }),
             J::array());
  EXPECT_EQ(h->export_text("csv"),
            "datetime,language,duration_s,words,text\r\n"
            ",,0,0,fern\r\n"
            ",,0,0,z\r\n"
            "2025-05-01 14:03,de,12.0,3,y\r\n"
            "2025-05-01 14:03,de,2.5,1,x\r\n"
            "1970-01-01 01:00,,0,0,nur text\r\n");
}

TEST_F(HistoryExport, ExportToTakesTheFormatFromThePathUnlessOneIsGiven) {
  auto h = neu();
  h->set_raw(J::array({zeile(MAI, "a,b")}), J::array());
  const fs::path md = work() / "verlauf.md", ohne = work() / "verlauf", csv = work() / "verlauf.csv";
  EXPECT_EQ(h->export_to(md), md);
  EXPECT_EQ(inhalt(md), h->export_text("md"));
  (void)h->export_to(ohne);
  EXPECT_EQ(inhalt(ohne), h->export_text("txt"));
  (void)h->export_to(csv, "txt");
  EXPECT_EQ(inhalt(csv), "[2025-05-01 14:03] a,b\n");
  (void)h->export_to(csv, "");
  EXPECT_EQ(inhalt(csv), h->export_text("csv"));
}

TEST_F(HistoryExport, AFailedExportLeavesTheEarlierFileWhole) {
  auto h = neu();
  const fs::path ziel = work() / "verlauf.txt";
  atomic_file::replace_or_throw(ziel, "frueherer Export\n");
  h->set_raw(J::array({zeile(MAI, "neu")}), J::array());
  verweigert = {"verlauf.txt"};
  EXPECT_THROW(h->export_to(ziel), std::system_error);
  EXPECT_EQ(inhalt(ziel), "frueherer Export\n");
  EXPECT_THROW(h->export_to(work() / "fehlt" / "verlauf.txt"), std::system_error);
}

}  // namespace
}  // namespace quorvel::history::testhilfe
