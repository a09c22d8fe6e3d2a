#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "absturz_fakes.h"
#include "core/json_text.h"
#include "platform/process.h"

namespace quorvel::absturz {
namespace {

using Json = nlohmann::ordered_json;

// The id of a process that has ended and been reaped.
int toter_pid() {
  pid_t kind = ::fork();
  if (kind == 0) ::_exit(0);
  ::waitpid(kind, nullptr, 0);
  return kind;
}

const double START = utc(2026, 12, 1, 8, 0, 0);
const double LEBEN = utc(2026, 12, 1, 10, 0, 0);

std::string iso(double t) {
  std::time_t s = static_cast<std::time_t>(t);
  char puffer[32];
  std::strftime(puffer, sizeof puffer, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&s));
  return puffer;
}

std::string lokal(double t) {
  std::time_t s = static_cast<std::time_t>(t);
  char puffer[32];
  std::strftime(puffer, sizeof puffer, "%Y-%m-%d %H:%M:%S", std::gmtime(&s));
  return puffer;
}

class BerichtTest : public EreignisTest {
 protected:
  void marke(std::optional<double> leben, int pid = 0) {
    Json m;
    m["pid"] = pid ? pid : toter_pid();
    m["start"] = START;
    m["version"] = "2.1.0";
    m["exe"] = "C:\\Programme\\Quorvel\\Quorvel-Daza.exe";
    if (leben) m["lebenszeichen"] = *leben;
    testing::write_file(appdata() / "lauf.json", json_text::dump(m));
  }
  Json bericht(std::optional<double> bis = std::nullopt) {
    Berichtsoptionen o;
    o.exe_namen = NAMEN;
    o._bis = bis;
    return bericht_beim_start(appdata(), o);
  }
};

TEST_F(BerichtTest, EachEndSituationGetsItsCode) {
  const std::string crash = absturz_text(iso(LEBEN + 30), "Quorvel-Daza.exe", "C:\\Programme\\Quorvel\\Quorvel-Daza.exe");
  const std::string fremd = absturz_text(iso(LEBEN + 40), "Spiel.exe", "C:\\S\\Spiel.exe");
  struct Fall {
    const char* name;
    std::optional<double> leben;
    std::string system;
    std::string absturz;
    std::string speicher;
    std::string crash_log;
    std::string code;
    bool kein_absturz;
  };
  auto sys = [](double t, int id) { return system_block(iso(t), "  Event ID: " + std::to_string(id)) + "\n"; };
  auto sp = [](double t) {
    return speicher_xml(iso(t), std::string(SPEICHER_QUELLE), 16 * 1073741824LL, 16 * 1073741824LL, "");
  };
  const std::string block = "\n" + std::string(60, '=') + "\n" + lokal(LEBEN) + "\nTraceback\n";
  const Fall faelle[] = {
      {"nichts", LEBEN, "", "", "", "", "A-100", false},
      {"strom", LEBEN, sys(LEBEN + 600, 41), "", "", "", "A-112", true},
      {"strom_zu_spaet", LEBEN, sys(LEBEN + 901, 41), "", "", "", "A-100", false},
      {"fremd_zu_spaet_fuer_strom", LEBEN, sys(LEBEN + 901, 41), fremd, "", "", "A-113", true},
      {"windows_ohne_leben", std::nullopt, sys(START + 10, 1074), "", "", "", "A-111", true},
      {"ereignis_gewinnt", LEBEN, sys(LEBEN + 60, 6008), crash, "", "", "A-101", false},
      {"speicher_100s", LEBEN, "", crash, sp(LEBEN + 30 - 100), "", "A-106", false},
      {"speicher_130s", LEBEN, "", crash, sp(LEBEN + 30 - 130), "", "A-101", false},
      {"crash_log", LEBEN, "", "", "", block, "A-105", false},
      {"crash_log_speicher", LEBEN, "", "", "", block + "MemoryError\n", "A-106", false},
      {"ohne_leben_kein_speichertest", std::nullopt, "", "", sp(START + 10), "", "A-100", false},
  };
  for (const auto& f : faelle) {
    std::filesystem::remove_all(appdata());
    marke(f.leben);
    ausgabe("wevtutil", "system", f.system);
    ausgabe("wevtutil", "1000", f.absturz);
    ausgabe("wevtutil", "2004", f.speicher);
    testing::write_file(appdata() / "crash.log", f.crash_log);
    Json e = bericht();
    ASSERT_TRUE(e.is_object()) << f.name;
    EXPECT_EQ(e["code"], f.code) << f.name;
    EXPECT_EQ(e.contains("kein_absturz"), f.kein_absturz) << f.name;
    EXPECT_EQ(e["start_ts"], START);
    EXPECT_EQ(e["version"], "2.1.0");
    // The pending report is the record with the account mark.
    Json ausstehend = json_text::parse(testing::read_file(appdata() / "absturz_ausstehend.json"));
    EXPECT_EQ(ausstehend["code"], f.code);
    EXPECT_EQ(ausstehend["konto"], "");
  }
}

TEST_F(BerichtTest, RecordsCarryTheirFieldsInOrder) {
  marke(LEBEN);
  ausgabe("wevtutil", "1000",
          absturz_text(iso(LEBEN + 30), "Quorvel-Daza.exe", "C:\\Programme\\Quorvel\\Quorvel-Daza.exe", "0xC0000005"));
  ausgabe("wevtutil", "2004",
          speicher_xml(iso(LEBEN - 70), std::string(SPEICHER_QUELLE), 32 * 1073741824LL, 24 * 1073741824LL, ""));
  Json e = bericht();
  std::vector<std::string> keys;
  for (const auto& [k, v] : e.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "modul", "ausnahme", "text", "offset", "modulpfad", "modul_version",
                                            "passiert_at", "ursprungscode", "speicher_knapp", "start_ts", "laufzeit_s",
                                            "version", "nach_neustart", "neustart_ausgesetzt", "beim_loslassen"}));
  EXPECT_EQ(e["ursprungscode"], "A-101");
  EXPECT_EQ(e["modul"], "nvwgf2umx.dll");
  EXPECT_EQ(e["speicher_knapp"]["abstand_s"], 100.0);
  EXPECT_EQ(e["laufzeit_s"], LEBEN + 30 - START);
  // absturz.log got the record; the console line names code and module.
  EXPECT_NE(testing::read_file(appdata() / "absturz.log").find("\"code\": \"A-106\""), std::string::npos);

  std::filesystem::remove_all(appdata());
  marke(std::nullopt);
  ausgabe("wevtutil", "1000", "");
  ausgabe("wevtutil", "system", system_block(iso(START + 10), "  Event ID: 1074") + "\n");
  e = bericht();
  keys.clear();
  for (const auto& [k, v] : e.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "modul", "ausnahme", "text", "offset", "modulpfad", "modul_version",
                                            "passiert_at", "kein_absturz", "fremdes_programm", "start_ts", "laufzeit_s",
                                            "version", "nach_neustart", "neustart_ausgesetzt"}));
  EXPECT_TRUE(e["laufzeit_s"].is_null());
  // The end-kind note stands before the record.
  std::string log = testing::read_file(appdata() / "absturz.log");
  EXPECT_LT(log.find("\"sitzungsende\": true, \"ende_art\": \"windows\""), log.find("\"code\": \"A-111\""));
}

TEST_F(BerichtTest, NoReportWithoutADeadRun) {
  EXPECT_TRUE(bericht().is_null());
  EXPECT_TRUE(bericht_vorbereiten(appdata()).is_null());
  testing::write_file(appdata() / "lauf.json", "{kaputt");
  EXPECT_TRUE(bericht().is_null());
  EXPECT_TRUE(bericht_vorbereiten(appdata()).is_null());
  marke(LEBEN, platform::current_process_id());
  EXPECT_TRUE(bericht().is_null());
  EXPECT_TRUE(bericht_vorbereiten(appdata()).is_null());
  EXPECT_FALSE(std::filesystem::exists(appdata() / "absturz.log"));
  EXPECT_FALSE(std::filesystem::exists(appdata() / "absturz_ausstehend.json"));
}

TEST_F(BerichtTest, TheFastPartCopiesTheJournalAndTheSlowPartReadsTheCopy) {
  auto journal = appdata() / "Gerettete Aufnahmen" / "_laufend" / "journal.jsonl";
  const std::string zeilen = "{\"k\": \"a\", \"t\": " + std::to_string(START - 5) + ", \"z\": \"aufgenommen\"}\n" +
                             "{\"k\": \"b\", \"t\": " + std::to_string(START + 50) + ", \"z\": \"aufgenommen\"}\n" +
                             "kaputt\n{\"k\": \"b\", \"z\": \"gesichert\"}\n" + "{\"k\": \"c\", \"t\": " +
                             std::to_string(START + 60) + ", \"z\": \"aufgenommen\"}\n{\"k\": \"c\", \"z\": \"zugestellt\"}\n";
  testing::write_file(journal, zeilen);
  marke(LEBEN);
  set_konto_marke([] { return std::string("abc123"); });
  Json v = bericht_vorbereiten(appdata());
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(testing::read_file(appdata() / "absturz_spur" / "journal.jsonl"), zeilen);
  // The new run empties its journal and overwrites the marker.
  testing::write_file(journal, "");
  std::filesystem::remove(appdata() / "lauf.json");
  Berichtsoptionen o;
  o.exe_namen = NAMEN;
  Json e = bericht_auswerten(v, o);
  set_konto_marke({});
  ASSERT_TRUE(e.is_object());
  EXPECT_EQ(e["code"], "A-100");
  EXPECT_EQ(e["beim_loslassen"], false);
  EXPECT_EQ(e["diktat_offen"], true);
  EXPECT_EQ(e["stationen"], "aufgenommen,gesichert");
  EXPECT_FALSE(e.contains("sekunden_seit_loslassen"));
  EXPECT_EQ(json_text::parse(testing::read_file(appdata() / "absturz_ausstehend.json"))["konto"], "abc123");

  // Without a journal at the next unclean end the old copy goes.
  std::filesystem::remove(journal);
  marke(LEBEN);
  ASSERT_TRUE(bericht_vorbereiten(appdata()).is_object());
  EXPECT_FALSE(std::filesystem::exists(appdata() / "absturz_spur" / "journal.jsonl"));
}

TEST(JournalLesen, TheOpenDictationJustBeforeTheCrashIsFound) {
  auto ordner = testing::fresh_directory("journal");
  const double t0 = 1000;
  testing::write_file(ordner / "journal.jsonl",
                      "{\"k\": \"x\", \"t\": 1000, \"z\": \"aufgenommen\"}\n{\"k\": \"x\", \"z\": \"gesichert\"}\n"
                      "{\"k\": \"x\", \"z\": \"erkannt\"}\n{\"k\": \"y\", \"t\": 990, \"z\": \"aufgenommen\"}\n"
                      "{\"k\": \"z\", \"t\": 1001, \"z\": \"gemeldet\"}\n");
  Json f = absturz_bericht::_journal_lesen(ordner, t0 + 7.9);
  EXPECT_EQ(f.dump(), R"({"beim_loslassen":true,"sekunden_seit_loslassen":7,"stationen":"aufgenommen,gesichert,erkannt"})");
  EXPECT_TRUE(absturz_bericht::_journal_lesen(ordner, t0 + 131).empty());  // 121 s after y too
  EXPECT_TRUE(absturz_bericht::_journal_lesen(ordner, std::nullopt).empty());
  testing::write_file(ordner / "journal.jsonl", "{\"k\": [1], \"t\": 1000, \"z\": \"a\"}\n");
  EXPECT_ANY_THROW(absturz_bericht::_journal_lesen(ordner, t0));
  // The freezing swallows it.
  EXPECT_EQ(_journal_einfrieren(ordner, t0, 1).dump(), R"({"beim_loslassen":false})");
}

TEST(JournalLesen, ValueRules) {
  using absturz_bericht::_als_int;
  using absturz_bericht::_als_str;
  EXPECT_EQ(_als_int(Json(12.9)), 12);
  EXPECT_EQ(_als_int(Json("-3.7")), -3);
  EXPECT_EQ(_als_int(Json(" 42 ")), 42);
  EXPECT_FALSE(_als_int(Json(true)));
  EXPECT_FALSE(_als_int(Json("nan")));
  EXPECT_FALSE(_als_int(Json("abc")));
  EXPECT_THROW(_als_int(Json("inf")), absturz_bericht::Bereichsfehler);
  EXPECT_EQ(_als_str(Json("  grün  "), 3), "grü");
  EXPECT_EQ(_als_str(Json(2.5)), "2.5");
  EXPECT_FALSE(_als_str(Json("   ")));
  EXPECT_FALSE(_als_str(Json(false)));
}

}  // namespace
}  // namespace quorvel::absturz
