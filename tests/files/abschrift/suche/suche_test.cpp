#include "files/abschrift/suche/suche.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "data_folders.h"
#include "sessions/besitzer_kennung.h"
#include "test_files.h"

#include <chrono>

namespace quorvel::abschrift::suche {
namespace {

using testing::write_file;

struct Zeile {
  std::string norm, kennung;
  long long nr;
  std::optional<double> start_s;
  std::string sprecher, orig;
  bool operator==(const Zeile&) const = default;
};

std::vector<Zeile> zeilen(const fs::path& index, const std::string& kennung) {
  sqlite3* db = nullptr;
  sqlite3_open(index.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT norm, kennung, nr, start_s, sprecher, orig FROM saetze WHERE kennung = ? ORDER BY nr",
                     -1, &s, nullptr);
  sqlite3_bind_text(s, 1, kennung.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<Zeile> aus;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const auto t = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i))); };
    std::optional<double> start;
    if (sqlite3_column_type(s, 3) != SQLITE_NULL) start = sqlite3_column_double(s, 3);
    aus.push_back({t(0), t(1), sqlite3_column_int64(s, 2), start, t(4), t(5)});
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return aus;
}

class SucheTest : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    Suche::setze_fts_modul("fts5");
    Suche::setze_belegt_frist_ms(30000);
    Suche::setze_liste({});
    DataFolderTest::TearDown();
  }
  fs::path basis() const { return work() / "sitzungen"; }
  fs::path aufnahme(const std::string& kennung, Json kopf, const Json& saetze = nullptr) {
    const fs::path o = basis() / kennung;
    if (!kopf.contains("zustand")) kopf["zustand"] = "aufgenommen";
    write_file(o / "sitzung.json", kopf.dump());
    if (!saetze.is_null()) write_file(o / "erkennung" / "ergebnis.json", Json({{"saetze", saetze}}).dump());
    return o;
  }
  static Json satz(double start, const std::string& text, const std::string& wer = "") {
    Json s = {{"start_s", start}, {"ende_s", start + 1}, {"text", text}};
    if (!wer.empty()) s["sprecher"] = wer;
    return s;
  }
  void drei() {
    aufnahme("a1", {{"titel", "Kündigung besprechen"}, {"begonnen", "2026-01-01T10:00:00+01:00"}},
             Json::array({satz(0, "Die Kündigung des Vertrags kommt"), satz(2, "nur Kündigung")}));
    aufnahme("b2", {{"begonnen", "2026-02-01T10:00:00+01:00"}, {"herkunft", "datei"}},
             Json::array({satz(1, "Kündigung Vertrag sofort"), satz(3, "Vertrag Kündigung"), satz(4, "Kündigung Vertrags")}));
    aufnahme("c3", {{"titel", "Straße"}, {"begonnen", "2025-12-01T10:00:00+01:00"}},
             Json::array({satz(0, "Die STRASSE ist breit"), satz(1, "Im Café"), satz(2, "a_b")}));
  }
};

TEST_F(SucheTest, UpdatesCountNewChangedRemovedAndUnchangedRecordings) {
  Suche s(basis());
  EXPECT_EQ(s.aktualisiere(), Zaehlung{});
  EXPECT_FALSE(fs::exists(s.index()));
  EXPECT_FALSE(s.fts());

  drei();
  fs::create_directories(basis() / "ohne_kopf");
  EXPECT_EQ(s.aktualisiere(), (Zaehlung{3, 0, 0, 0}));
  EXPECT_EQ(s.fts(), true);
  EXPECT_EQ(s.aktualisiere(), (Zaehlung{0, 0, 0, 3}));

  write_file(basis() / "b2" / "erkennung" / "ergebnis.json", Json({{"saetze", Json::array({satz(0, "neu")})}}).dump());
  fs::remove_all(basis() / "c3");
  aufnahme("d4", {{"titel", "läuft"}, {"zustand", "laeuft"}});
  EXPECT_EQ(s.aktualisiere(), (Zaehlung{0, 1, 1, 1}));
  EXPECT_TRUE(zeilen(s.index(), "c3").empty());
  EXPECT_TRUE(zeilen(s.index(), "d4").empty());
  EXPECT_EQ(zeilen(s.index(), "b2").size(), 1u);

  write_file(basis() / "a1" / "sitzung.json", R"({"zustand": "pause"})");
  EXPECT_EQ(s.aktualisiere(), (Zaehlung{0, 0, 1, 1}));
}

TEST_F(SucheTest, RowsHoldTitleAndCleanSentencesWithTheirPlace) {
  aufnahme("k", {{"titel", " Straße "}},
           Json::parse(R"([{"text": " Guten\n  Tag ", "start_s": "12.5", "sprecher": "S2"}, 7, {"text": "   "},
                           {"text": "vier", "start_s": "abc"}, {"text": "fünf", "start_s": null},
                           {"text": "sechs", "start_s": false}, {"text": "sieben"}])"));
  Suche s(basis());
  s.aktualisiere();
  const auto z = zeilen(s.index(), "k");
  ASSERT_EQ(z.size(), 6u);
  EXPECT_EQ(z[0], (Zeile{" strasse ", "k", -1, std::nullopt, "", " Straße "}));
  EXPECT_EQ(z[1], (Zeile{"guten tag", "k", 0, 12.5, "S2", "Guten Tag"}));
  EXPECT_EQ(z[2].nr, 3);
  for (std::size_t i = 2; i < z.size(); ++i) EXPECT_EQ(z[i].start_s, 0.0) << z[i].orig;

  aufnahme("ohne", {{"titel", ""}});
  s.aktualisiere();
  EXPECT_TRUE(zeilen(s.index(), "ohne").empty());
  EXPECT_EQ(Suche::signatur(basis() / "ohne").substr(Suche::signatur(basis() / "ohne").size() - 2), "|-");
  EXPECT_EQ(Suche::signatur(basis() / "nichts"), "-|-");
}

TEST_F(SucheTest, ACancelFromTheStartKeepsEverythingAndAListingFailureKeepsTheRows) {
  drei();
  Suche s(basis());
  s.aktualisiere();
  fs::remove_all(basis() / "c3");
  EXPECT_EQ(s.aktualisiere([] { return true; }), Zaehlung{});
  EXPECT_FALSE(zeilen(s.index(), "c3").empty());
  Suche::setze_liste([](const fs::path&) { return std::nullopt; });
  EXPECT_EQ(s.aktualisiere(), Zaehlung{});
  EXPECT_FALSE(zeilen(s.index(), "a1").empty()) << "an unlistable base removes nothing";
  Suche::setze_liste({});
  EXPECT_EQ(s.aktualisiere(), (Zaehlung{0, 0, 1, 2}));
}

TEST_F(SucheTest, WithoutFullTextTheScanAnswers) {
  drei();
  Suche::setze_fts_modul("fts_fehlt");
  Suche s(basis());
  EXPECT_EQ(s.aktualisiere(), Zaehlung{});
  EXPECT_EQ(s.fts(), false);
  EXPECT_EQ(s.finde("breit").size(), 1u);
  Suche::setze_fts_modul("fts5");
  EXPECT_EQ(s.aktualisiere(), Zaehlung{}) << "off for the rest of the object's life";
}

TEST_F(SucheTest, AGarbageIndexIsRebuiltOnceAndThenGivenUp) {
  drei();
  write_file(basis() / INDEX_DATEI, std::string(8192, 'x'));
  Suche s(basis());
  EXPECT_EQ(s.aktualisiere(), (Zaehlung{3, 0, 0, 0}));
  EXPECT_TRUE(s.neubau());
  EXPECT_EQ(s.fts(), true);
  EXPECT_EQ(s.finde("breit").size(), 1u);
  write_file(basis() / INDEX_DATEI, std::string(8192, 'y'));
  fs::remove(basis() / (std::string(INDEX_DATEI) + "-wal"));
  fs::remove(basis() / (std::string(INDEX_DATEI) + "-shm"));
  s.aktualisiere();
  EXPECT_EQ(s.fts(), false);
  EXPECT_EQ(s.finde("breit").size(), 1u);
}

TEST_F(SucheTest, ALockedIndexIsTriedAgainLaterAndKeepsItsContent) {
  drei();
  Suche s(basis());
  s.aktualisiere();
  Suche::setze_belegt_frist_ms(20);
  sqlite3* anderer = nullptr;
  ASSERT_EQ(sqlite3_open((basis() / INDEX_DATEI).c_str(), &anderer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(anderer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  fs::remove_all(basis() / "c3");
  EXPECT_EQ(s.aktualisiere(), Zaehlung{});
  EXPECT_EQ(s.fts(), true);
  sqlite3_exec(anderer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(anderer);
  EXPECT_FALSE(zeilen(s.index(), "c3").empty());
  EXPECT_EQ(s.aktualisiere(), (Zaehlung{0, 0, 1, 2}));
}

TEST_F(SucheTest, ADeletedIndexIsRebuiltByTheNextQuery) {
  drei();
  Suche s(basis());
  s.aktualisiere();
  fs::remove(s.index());
  EXPECT_EQ(s.finde("breit").size(), 1u);
  EXPECT_TRUE(fs::exists(s.index()));
}

struct Frage {
  const char* frage;
  std::vector<std::string> index;   // "kennung:nr" in order
  std::vector<std::string> scan;
};

std::vector<std::string> orte(const std::vector<Treffer>& t) {
  std::vector<std::string> o;
  for (const auto& x : t) o.push_back(x.kennung + ":" + std::to_string(x.nr));
  return o;
}

TEST_F(SucheTest, QueriesAnswerAlikeOnBothPathsWhereTheyShould) {
  drei();
  const std::vector<Frage> fragen = {
      {"kündigung Vertrag", {"b2:0", "b2:1", "b2:2", "a1:0"}, {"a1:0", "b2:0", "b2:1", "b2:2"}},
      {"„Kündigung Vertrag“", {"b2:0"}, {"b2:0", "b2:2"}},
      {"\"kündigung vertrag\"", {"b2:0"}, {"b2:0", "b2:2"}},
      {"\"kündigung vertrag", {"b2:0", "b2:1", "b2:2", "a1:0"}, {"a1:0", "b2:0", "b2:1", "b2:2"}},
      {"Straße", {"c3:-1", "c3:0"}, {"c3:-1", "c3:0"}},
      {"cafe", {"c3:1"}, {}},
      {"Café", {"c3:1"}, {"c3:1"}},
      {"a_b", {"c3:2"}, {"c3:0", "c3:2"}},  // the scan finds runs inside words
      {"\"", {}, {}},
      {" ,;_ ", {}, {}},
  };
  Suche index(basis());
  index.aktualisiere();
  Suche::setze_fts_modul("fts_fehlt");
  Suche scan(basis(), std::nullopt, work() / "anderer.db");
  for (const auto& f : fragen) {
    auto i = orte(index.finde(f.frage));
    auto l = orte(scan.finde(f.frage));
    if (f.index.size() > 1) {
      std::sort(i.begin(), i.end());
      auto e = f.index;
      std::sort(e.begin(), e.end());
      EXPECT_EQ(i, e) << f.frage;
    } else {
      EXPECT_EQ(i, f.index) << f.frage;
    }
    EXPECT_EQ(l, f.scan) << f.frage;
  }
  EXPECT_EQ(scan.fts(), false);
}

TEST_F(SucheTest, LimitsRestrictionOwnersAndTitleHits) {
  const std::string fremd = sitzung::besitzer_kennung("anderer");
  const std::string ich = sitzung::besitzer_kennung("ich");
  for (int i = 0; i < 3; ++i) {
    aufnahme("r" + std::to_string(i), {{"titel", "Wort"}, {"begonnen", "2026-0" + std::to_string(i + 1) + "-01"},
                                        {"besitzer", i == 0 ? fremd : i == 1 ? ich : ""}},
             Json::array({satz(1, "Wort eins"), satz(2, "Wort zwei")}));
  }
  Suche alle(basis());
  EXPECT_EQ(alle.finde("wort", 0).size(), 1u);
  EXPECT_EQ(alle.finde("wort", 1000).size(), 9u);
  EXPECT_EQ(alle.finde("wort").size(), 9u);
  EXPECT_EQ(orte(alle.finde("wort", 50, "r1")).size(), 3u);
  EXPECT_EQ(alle.finde("wort", 50, std::string()).size(), 9u);

  Suche meins(basis(), std::string("ich"));
  for (const auto& t : meins.finde("wort")) EXPECT_NE(t.kennung, "r0");
  EXPECT_EQ(meins.finde("wort").size(), 6u);
  Suche leer(basis(), std::string(""));
  EXPECT_EQ(leer.finde("wort").size(), 3u);

  const auto t = alle.finde("wort", 50, "r2");
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[0].nr, -1) << "equal rank: the title first";
  EXPECT_FALSE(t[0].start_s);
  EXPECT_EQ(t[0].sprecher, "");
  EXPECT_EQ(t[0].herkunft, "aufnahme");
  EXPECT_EQ(t[0].markierungen, (std::vector<std::pair<int, int>>{{0, 4}}));
}

TEST(Ausschnitt, WindowsAroundTheFirstFind) {
  const std::string kurz = "Kündigung des Vertrags";
  EXPECT_EQ(ausschnitt(kurz, {"kündigung", "vertrag"}),
            (std::pair<std::string, std::vector<std::pair<int, int>>>{kurz, {{0, 9}, {14, 21}}}));

  // 400 characters, words of four letters and a blank; the find at 100..107.
  std::string lang;
  while (lang.size() < 400) lang += "abcd ";
  lang.replace(100, 7, "Treffer");
  const auto [a, m] = ausschnitt(lang, {"treffer"});
  // From 47 the first blank is 49; the last blank before 207 is 204.
  EXPECT_EQ(a, "\u2026" + lang.substr(50, 154) + "\u2026");
  EXPECT_EQ(m, (std::vector<std::pair<int, int>>{{51, 58}}));

  std::string hinten(300, 'x');
  hinten[150] = ' ';
  hinten.replace(200, 5, "Ziel!");
  const auto [b, n] = ausschnitt(hinten, {"ziel"});
  EXPECT_EQ(b, "\u2026" + hinten.substr(151));
  EXPECT_EQ(n, (std::vector<std::pair<int, int>>{{50, 54}}));

  const std::string strasse = "Strasse " + std::string(200, 'y');
  const auto [c, o] = ausschnitt(strasse, {"straße"});
  EXPECT_EQ(c, strasse.substr(0, 160) + "\u2026");
  EXPECT_TRUE(o.empty());
}

TEST(Match, ExpressionsForWordsAndPhrases) {
  EXPECT_EQ(match("kündigung Vertrag"), "\"kündigung\" \"vertrag\"*");
  EXPECT_EQ(match("„Kündigung Vertrag“"), "\"kündigung vertrag\"");
  EXPECT_EQ(match("NOT AND"), "\"not\" \"and\"*");
  EXPECT_EQ(match("\""), std::nullopt);
  EXPECT_EQ(normiere("STRASSE"), normiere("Straße"));
}

}  // namespace
}  // namespace quorvel::abschrift::suche
