#include <gtest/gtest.h>

#include "absturz_fakes.h"

namespace quorvel::absturz {
namespace {

TEST(EreignisText, CrashBlocksBecomeRecords) {
  const std::string text =
      "Event[0]:\r\n  Date: 2026-12-01T10:00:05.9990000Z\r\n  EXCEPTION CODE: 0xc0000409\r\n"
      "Faulting Application Name: C:\\x\\Quorvel-Daza.exe, version: 2.1.0.0, time stamp: 0x1\r\n   \r\n"
      "Fehlerhafter Modulname: ggml.dll, Version: 1.2.3, Zeitstempel: 0x2\r\nAusnahmecode: 0xc0000005\r\n"
      "exception code of note: 0x1\r\n\r\n"
      "Faulting module name: a.dll\nDate: 2026-12-01T10:00:00Z\n";
  auto eintraege = _parse_eintraege(text);
  ASSERT_EQ(eintraege.size(), 2u);
  EXPECT_EQ(eintraege[0].feld("ausnahmecode"), "0xc0000409");
  EXPECT_EQ(eintraege[0].feld("anwendungsname"), "C:\\x\\Quorvel-Daza.exe");
  EXPECT_EQ(eintraege[0].feld("anwendungsversion"), "2.1.0.0");
  EXPECT_EQ(_zeit_von(eintraege[0]), utc(2026, 12, 1, 10, 0, 5));
  EXPECT_EQ(eintraege[1].feld("modulname"), "ggml.dll");
  EXPECT_EQ(eintraege[1].feld("modulversion"), "1.2.3");
  EXPECT_EQ(eintraege[1].feld("ausnahmecode"), "0xc0000005");
  EXPECT_FALSE(eintraege[1].hat("datum"));
}

TEST(EreignisText, TimesReadZuluAsUtcAndTheRestAsLocalTime) {
  testing::ScopedEnv tz("TZ", "XYZ-1");
  ::tzset();
  EXPECT_EQ(_zeit_aus_text("Date: 2026-12-01T10:00:05.999Z"), utc(2026, 12, 1, 10, 0, 5));
  EXPECT_EQ(_zeit_aus_text("2026-12-01 10:00:05,5"), utc(2026, 12, 1, 9, 0, 5));
  EXPECT_FALSE(_zeit_aus_text("2026-13-01 10:00:05Z"));
  EXPECT_FALSE(_zeit_aus_text(""));
}

TEST(EreignisText, MatchingByNameThenPathThenTime) {
  const double seit = utc(2026, 12, 1, 10, 0, 0);
  auto eintrag = [](std::string name, std::string pfad, std::string datum) {
    Eintrag e;
    e.felder["anwendungsname"] = std::move(name);
    if (!pfad.empty()) e.felder["anwendungspfad"] = std::move(pfad);
    if (!datum.empty()) e.felder["datum"] = std::move(datum);
    return e;
  };
  const std::vector<std::string> mit_pfad{"Quorvel-Daza.exe", "C:/Programme//Quorvel/./x/../Quorvel-Daza.exe"};
  struct Fall {
    Eintrag e;
    std::vector<std::string> namen;
    bool soll;
  };
  const Fall faelle[] = {
      {eintrag("QUORVEL-DAZA.EXE", "D:\\irgendwo\\quorvel-daza.exe", "2026-12-01T10:00:00Z"), NAMEN, true},
      {eintrag("Quorvel-Daza.exe", "", "2026-12-01T09:59:59Z"), NAMEN, false},
      {eintrag("Quorvel-Daza.exe", "", ""), NAMEN, true},
      {eintrag("Other.exe", "", ""), NAMEN, false},
      {eintrag("Quorvel-Daza.exe", "c:\\PROGRAMME\\quorvel\\Quorvel-Daza.exe", ""), mit_pfad, true},
      {eintrag("Quorvel-Daza.exe", "D:\\Quorvel-Daza.exe", ""), mit_pfad, false},
      {eintrag("Quorvel-Daza.exe", "", ""), mit_pfad, false},
      {eintrag("", "", ""), NAMEN, false},
  };
  for (std::size_t i = 0; i < std::size(faelle); ++i) {
    EXPECT_EQ(_passt(faelle[i].e, seit, faelle[i].namen), faelle[i].soll) << i;
  }
}

TEST(EreignisText, HangXmlIsReadInEveryEncoding) {
  const std::string xml =
      haenger_xml("2026-12-01T10:00:07.1234567Z",
                  "<Data Name='AppName'>Quorvel-Daza.exe</Data><Data Name='ExeFileName'>C:\\Q\\Quorvel-Daza.exe</Data>") +
      haenger_xml("2026-12-01T11:00:00+01:00", "<Data>Erster.exe</Data><Data>zweiter</Data>") +
      haenger_xml("2026-12-01T10:00:00", "<Data Name='AppName'>ohne Zone</Data>") +
      "<Event><System><EventID>1002</EventID></System></Event>";
  auto utf16 = [&](bool le, std::string bom) {
    std::string out = std::move(bom);
    for (char c : xml) {
      out += le ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
  };
  for (const std::string& roh :
       {xml, "\xEF\xBB\xBF" + xml, utf16(true, ""), utf16(true, "\xFF\xFE"), utf16(false, "\xFE\xFF")}) {
    auto h = _haenger_aus_xml(roh);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].feld("anwendungsname"), "Quorvel-Daza.exe");
    EXPECT_EQ(h[0].feld("anwendungspfad"), "C:\\Q\\Quorvel-Daza.exe");
    EXPECT_EQ(h[0].feld("ereignisart"), "haenger");
    EXPECT_NEAR(*h[0].zeit_ts, utc(2026, 12, 1, 10, 0, 7) + 0.123456, 1e-6);
    EXPECT_EQ(h[1].feld("anwendungsname"), "Erster.exe");
    EXPECT_EQ(*h[1].zeit_ts, utc(2026, 12, 1, 10, 0, 0));
  }
  EXPECT_THROW(_haenger_aus_xml("<Event"), AbfrageFehler);
}

TEST_F(EreignisTest, TheNewestOwnCrashOrHangIsChosen) {
  const double seit = utc(2026, 12, 1, 9, 0, 0);
  ausgabe("wevtutil", "1000",
          absturz_text("2026-12-01T10:00:05.000Z", "Quorvel-Daza.exe", "C:\\Q\\Quorvel-Daza.exe") +
              absturz_text("2026-12-01T10:30:00.000Z", "Other.exe", "C:\\O\\Other.exe") +
              absturz_text("2026-12-01T08:00:00.000Z", "Quorvel-Daza.exe", "C:\\Q\\Quorvel-Daza.exe", "0xc0000017"));
  auto e = ereignis_lesen(seit, NAMEN);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->feld("ausnahmecode"), "0xc0000005");
  EXPECT_EQ(e->feld("modulname"), "nvwgf2umx.dll");
  EXPECT_EQ(e->feld("offset"), "0x0000000000a1b2c3");
  // A hang at the same second loses to the crash; a later one wins.
  ausgabe("wevtutil", "1002", haenger_xml("2026-12-01T10:00:05Z", "<Data Name='AppName'>Quorvel-Daza.exe</Data>"));
  EXPECT_FALSE(ereignis_lesen(seit, NAMEN)->hat("ereignisart"));
  ausgabe("wevtutil", "1002", haenger_xml("2026-12-01T10:00:06Z", "<Data Name='AppName'>Quorvel-Daza.exe</Data>"));
  EXPECT_EQ(ereignis_lesen(seit, NAMEN)->feld("ereignisart"), "haenger");
}

TEST_F(EreignisTest, TheSecondRoadIsAskedOnlyWithoutAHitOnTheFirst) {
  const double seit = utc(2026, 12, 1, 9, 0, 0);
  const std::string ps =
      "Message      : Faulting application name: Quorvel-Daza.exe, version: 2.1.0.0\n"
      "               Exception code: 0xc00000fd\n"
      "Id           : 1000\n\n";
  ausgabe("wevtutil", "1000", absturz_text("2026-12-01T10:00:05Z", "Other.exe", "C:\\O\\Other.exe"));
  ausgabe("powershell", "1000", "Date : 2026-12-01T10:00:09Z\n" + ps);
  auto e = ereignis_lesen(seit, NAMEN);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->feld("anwendungsname"), "Quorvel-Daza.exe");
  EXPECT_EQ(e->feld("ausnahmecode"), "0xc00000fd");
  // Without a time the listing's record could be any old crash.
  ausgabe("powershell", "1000", ps);
  EXPECT_FALSE(ereignis_lesen(seit, NAMEN));
  // A hit on the first road leaves the second unasked.
  ausgabe("wevtutil", "1000", absturz_text("2026-12-01T10:00:05Z", "Quorvel-Daza.exe", "C:\\Q\\Quorvel-Daza.exe"));
  ausgabe("powershell", "1000", "Date : 2026-12-01T11:00:00Z\n" + ps);
  EXPECT_EQ(ereignis_lesen(seit, NAMEN)->feld("ausnahmecode"), "0xc0000005");
}

TEST_F(EreignisTest, ToolsThatFailOrHangGiveNothing) {
  const double seit = utc(2026, 12, 1, 9, 0, 0);
  EXPECT_FALSE(ereignis_lesen(seit, NAMEN));
  // A hang command with a non-zero exit goes on to the next command.
  ausgabe("wevtutil", "1002", haenger_xml("2026-12-01T10:00:06Z", "<Data Name='AppName'>Quorvel-Daza.exe</Data>"));
  scheitert("wevtutil", "1002");
  ausgabe("powershell", "1002", "\xEF\xBB\xBF" + haenger_xml("2026-12-01T10:00:08Z", "<Data Name='AppName'>Quorvel-Daza.exe</Data>"));
  EXPECT_EQ(*ereignis_lesen(seit, NAMEN)->zeit_ts, utc(2026, 12, 1, 10, 0, 8));
  // A tool that runs past its time-out is ended; the query gives nothing.
  set_zeitgrenzen(Zeitgrenzen{std::chrono::milliseconds(100), std::chrono::milliseconds(100), std::chrono::milliseconds(100)});
  for (const char* id : {"1000", "1002", "system"}) {
    testing::write_file(bin_ / (std::string("schlaf_wevtutil_") + id), "");
    testing::write_file(bin_ / (std::string("schlaf_powershell_") + id), "");
  }
  EXPECT_THROW(_wevtutil_holen(), AbfrageFehler);
  EXPECT_FALSE(_haenger_lesen(seit, NAMEN));
  EXPECT_TRUE(_system_ereignisse().empty());
  // No tool at all.
  pfad_.emplace("PATH", (work() / "leer").string());
  EXPECT_FALSE(ereignis_lesen(seit, NAMEN));
  EXPECT_FALSE(sitzungsende_nach(0));
}

TEST_F(EreignisTest, TheOemCodePageDecodesTheTextRoads) {
  ausgabe("wevtutil", "1000", absturz_text("2026-12-01T10:00:05Z", "Gr\x81n.exe", "C:\\G\\Gr\x81n.exe"));
  auto e = _parse_eintraege(_wevtutil_holen());
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].feld("anwendungsname"), "Grün.exe");
}

// --- system events ------------------------------------------------------------

TEST(SystemText, PairsComeFromEveryBlockWithATime) {
  const std::string text = system_block("2026-12-01T10:00:00.000Z", "  Event ID: 1074") +
                           system_block("2026-12-01T09:00:00.000Z", "  Ereignis-ID: 41") + "\n  \n" +
                           system_block("2026-12-01T08:00:00.000Z", "  EventID 6005") +
                           system_block("2026-12-01T07:00:00.000Z", "  event id: 6006") + "Event[4]:\n  no time\n";
  std::vector<std::pair<double, int>> soll{{utc(2026, 12, 1, 10, 0, 0), 1074},
                                           {utc(2026, 12, 1, 9, 0, 0), 41},
                                           {utc(2026, 12, 1, 8, 0, 0), 6005},
                                           {utc(2026, 12, 1, 7, 0, 0), 0}};
  EXPECT_EQ(_system_paare(text), soll);
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(_system_paare(crlf), soll);
}

TEST_F(EreignisTest, TheEndClassRanksPowerFirst) {
  const double t = utc(2026, 12, 1, 10, 0, 0);
  auto bloecke = [](std::vector<std::pair<std::string, int>> ereignisse) {
    std::string text;
    for (const auto& [zeit, id] : ereignisse) {
      text += system_block(zeit, id ? "  Event ID: " + std::to_string(id) : "  Level: 4") + "\n";
    }
    return text;
  };
  struct Fall {
    std::vector<std::pair<std::string, int>> ereignisse;
    std::string soll;
  };
  const Fall faelle[] = {
      {{{"2026-12-01T10:00:00Z", 1074}, {"2026-12-01T10:01:00Z", 41}}, "strom"},
      {{{"2026-12-01T10:00:00Z", 1074}, {"2026-12-01T10:01:00Z", 6005}}, "windows"},
      {{{"2026-12-01T10:15:00Z", 6005}}, "strom"},  // exactly at the upper end
      {{{"2026-12-01T10:00:00Z", 0}}, ""},
      {{{"2026-12-01T09:59:59Z", 41}, {"2026-12-01T10:15:01Z", 6006}}, ""},
  };
  for (const auto& f : faelle) {
    ausgabe("wevtutil", "system", bloecke(f.ereignisse));
    EXPECT_EQ(system_ende_art(t, t + 900), f.soll) << bloecke(f.ereignisse);
  }
  ausgabe("wevtutil", "system", bloecke({{"2026-12-01T10:00:00Z", 0}}));
  EXPECT_TRUE(sitzungsende_nach(t));
  EXPECT_FALSE(sitzungsende_nach(t + 1));
}

TEST_F(EreignisTest, AnotherProgramsCrashNamesOnlyItsFile) {
  const double t = utc(2026, 12, 1, 10, 0, 0);
  ausgabe("wevtutil", "1000",
          absturz_text("2026-12-01T10:00:05Z", "C:\\Games\\Spiel.exe", "C:\\Games\\Spiel.exe") +
              absturz_text("2026-12-01T10:00:05Z", "Anderes.exe", "C:\\A\\Anderes.exe") +
              absturz_text("2026-12-01T10:00:09Z", "QUORVEL-DAZA.EXE", "C:\\Q\\Quorvel-Daza.exe") +
              absturz_text("2026-12-01T11:00:00Z", "Spät.exe", "C:\\S\\Spät.exe"));
  EXPECT_EQ(fremder_absturz(t, t + 900, {"C:\\Q\\Quorvel-Daza.exe"}), "Spiel.exe");
  // Without own names, the program itself counts as another.
  EXPECT_EQ(fremder_absturz(t, t + 900, {}), "QUORVEL-DAZA.EXE");
  // Road 1 with only the program itself goes on to road 2.
  ausgabe("wevtutil", "1000", absturz_text("2026-12-01T10:00:09Z", "Quorvel-Daza.exe", "C:\\Q\\Quorvel-Daza.exe"));
  ausgabe("powershell", "1000", "Date : 2026-12-01T10:01:00Z\nMessage : Faulting application name: D:\\x\\Browser.exe, version: 1\n\n");
  EXPECT_EQ(fremder_absturz(t, t + 900, NAMEN), "Browser.exe");
}

TEST_F(EreignisTest, MemoryExhaustionIsRecordedInNumbersOnly) {
  const double t = utc(2026, 12, 1, 10, 0, 0);
  const long long GB = 1073741824;
  const std::string prozesse =
      "<Process_0><Name>geheim.exe</Name><ID>77</ID><CommitCharge>1000</CommitCharge></Process_0>"
      "<Process_1><Name>Quorvel-Daza.exe</Name><ID>4242</ID><CommitCharge>" +
      std::to_string(3 * GB) + "</CommitCharge></Process_1>";
  ausgabe("wevtutil", "2004",
          speicher_xml("2026-12-01T09:50:03.5Z", "Andere-Quelle", 32 * GB, 31 * GB, "") +
              speicher_xml("2026-12-01T09:50:02.000Z", std::string(SPEICHER_QUELLE), 32 * GB, 24 * GB, prozesse) +
              speicher_xml("2026-12-01T09:59:00Z", std::string(SPEICHER_QUELLE), 0, GB + GB / 4, "") +
              speicher_xml("2026-12-01T09:00:00Z", std::string(SPEICHER_QUELLE), 1, 1, ""));
  auto s = speicher_erschoepft(t - 600, t - 590, 4242);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->zeit, t - 598);
  EXPECT_EQ(s->als_json().dump().substr(s->als_json().dump().find(',')),
            R"(,"commit_limit_gb":32.0,"commit_last_gb":24.0,"auslastung":0.75,"quorvel_unter_groessten":true,"quorvel_gb":3.0})");
  auto ohne = speicher_erschoepft(t - 120, t - 30, std::nullopt);
  ASSERT_TRUE(ohne);
  EXPECT_FALSE(ohne->auslastung);
  EXPECT_EQ(ohne->commit_last_gb, 1.2);
  EXPECT_FALSE(ohne->quorvel_unter_groessten);
  EXPECT_EQ(ohne->quorvel_gb, 0.0);
  EXPECT_FALSE(speicher_erschoepft(t + 6, t + 60, 4242));
}

TEST(SystemText, NumbersAreReadFromPlainElementsOnly) {
  EXPECT_EQ(_zahl("<ID>12</ID><ID>13</ID>", "ID"), 12);
  EXPECT_EQ(_zahl("<ID> 12</ID><ID a='1'>13</ID>", "ID"), 0);
  EXPECT_EQ(_zahl("<PID>5</PID>", "ID"), 0);
}

}  // namespace
}  // namespace quorvel::absturz
