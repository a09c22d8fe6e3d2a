#include "account/woerter_buch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "account/konto_stand.h"
#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/kaputt_sicherung.h"
#include "data_folders.h"

namespace quorvel::woerter_buch {
namespace {

class WoerterBuch : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  std::filesystem::path datei() const { return work() / DATEI_NAME; }
  Buch neues_buch() {
    return Buch([this] { return datei(); }, [this] { return jetzt; });
  }
  void lege_an(const std::string& inhalt) const {
    std::filesystem::create_directories(work());
    std::ofstream(datei(), std::ios::binary) << inhalt;
  }
  std::string inhalt() const {
    std::ifstream f(datei(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::size_t zeilen() const {
    const std::string s = inhalt();
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
  }
  // The ids and word counts of the open rows of "k".
  static std::string offen_von(Buch& buch) {
    std::string s;
    for (const auto& z : buch.offene("k")) s += json_wert_text(z["id"]) + "=" + std::to_string(z.value("woerter", 0)) + " ";
    return s;
  }
  static std::string json_wert_text(const Zeile& id) { return id.is_string() ? id.get<std::string>() : id.dump(); }
  static std::size_t beiseite_gelegt() { return kaputt_sicherung::offene_meldungen().size(); }
  double jetzt = 1000.0;
};

std::string offen(const std::string& id, int woerter, double t = 1.0) {
  return R"({"id": ")" + id + R"(", "konto": "k", "woerter": )" + std::to_string(woerter) + R"(, "t": )" +
         json_text::format_double(t) + R"(, "z": "offen"})";
}

TEST(WoerterBuchCodes, OnlyShortCodesEnterTheLedger) {
  struct Fall {
    const char* roh;
    const char* sicher;
  };
  for (const auto& f : {Fall{"", ""}, Fall{"  HTTP 500 ", "HTTP 500"}, Fall{"HTTP 600", "fehler"},
                        Fall{"ConnectionError", "ConnectionError"}, Fall{"ReadTimeout", "ReadTimeout"},
                        Fall{"IOError", "fehler"}, Fall{"konto_gewechselt", "konto_gewechselt"},
                        Fall{"Hallo Welt", "fehler"}, Fall{"a", "fehler"}, Fall{"user@example.org", "fehler"}}) {
    EXPECT_EQ(sicherer_fehler(std::string_view(f.roh)), f.sicher) << f.roh;
  }
}

// A row from booking to receipt: due at once, not due while being sent,
// waiting longer after each counted failure, not after a row left standing.
TEST_F(WoerterBuch, ARowFromBookingToReceipt) {
  Buch buch = neues_buch();
  EXPECT_FALSE(buch.buchen("k", 0));
  const auto zeile = buch.buchen("k", 5);
  ASSERT_TRUE(zeile);
  const std::string id = (*zeile)["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ((*zeile)["z"], OFFEN);
  EXPECT_TRUE(buch.faellig("k").empty()) << "a fresh row waits before its first try";
  jetzt += FRIST_ERSTER_VERSUCH_S;
  EXPECT_EQ(buch.faellig("k").size(), 1u);
  EXPECT_TRUE(buch.faellig("anders").empty());

  buch.beginne_senden(id);
  EXPECT_TRUE(buch.faellig("k").empty());
  buch.fehlgeschlagen(id, "HTTP 503");
  EXPECT_TRUE(buch.faellig("k").empty());
  jetzt += Buch::wartezeit(1);
  EXPECT_EQ(buch.faellig("k").size(), 1u);
  // Left standing: the attempt is not counted, so the wait does not grow.
  buch.fehlgeschlagen(id, "rechtsstand", false);
  jetzt += Buch::wartezeit(1);
  EXPECT_EQ(buch.faellig("k").size(), 1u);
  EXPECT_GT(Buch::wartezeit(2), Buch::wartezeit(1));

  const auto zu = buch.gemeldet(id, true);
  ASSERT_TRUE(zu);
  EXPECT_EQ((*zu)["z"], GEMELDET);
  EXPECT_EQ((*zu)["grund"], "doublette");
  EXPECT_EQ((*zu)["versuche"], 1);
  EXPECT_TRUE(buch.offene("k").empty());
}

// The file is the truth: a new process sees each row's last state, skips a
// torn line, and a row booked again under its identifier is not doubled.
TEST_F(WoerterBuch, RowsSurviveARestart) {
  std::string id;
  {
    Buch buch = neues_buch();
    id = (*buch.buchen("k", 4))["id"];
    buch.buchen("k", 2);
    buch.fehlgeschlagen(id, "HTTP 500");
    ASSERT_FALSE(file_ops::append(datei(), "{\"id\": \"halb"));
  }
  Buch neu = neues_buch();
  const auto offen = neu.offene("k");
  ASSERT_EQ(offen.size(), 2u);
  EXPECT_EQ(offen[0]["versuche"], 1);
  EXPECT_EQ(offen[0]["fehler"], "HTTP 500");
  EXPECT_EQ((*neu.buchen("k", 4, {.nachtrag = false, .kennung = id, .tag = {}, .diktat_at = std::nullopt}))["versuche"], 1);
  EXPECT_EQ(neu.offene("k").size(), 2u);
  EXPECT_EQ(neu.diktat_zeit(id), 1000.0);
}

// Rows without an account are never sent, nor are words that do not count;
// rows an earlier version set aside come back for their own account only.
TEST_F(WoerterBuch, RowsThatAreNeverSent) {
  Buch buch = neues_buch();
  const auto ohne = buch.buchen("", 3, {.nachtrag = true, .kennung = std::nullopt, .tag = {}, .diktat_at = 0.0});
  EXPECT_EQ((*ohne)["z"], OHNE);
  EXPECT_EQ((*ohne)["grund"], "kein_konto");
  EXPECT_EQ(buch.diktat_zeit((*ohne)["id"]), 0.0);
  EXPECT_FALSE(buch.notieren("k", 0, "vorschau"));
  EXPECT_EQ((*buch.notieren("k", 2, "vorschau"))["z"], OHNE);
  EXPECT_TRUE(buch.offene("k").empty());

  ASSERT_FALSE(file_ops::append(datei(), "{\"id\": \"alt\", \"konto\": \"k\", \"woerter\": 9, \"t\": 1.0, \"z\": \"verfallen\"}\n"));
  Buch neu = neues_buch();
  EXPECT_EQ(neu.altlasten_wiederbeleben("anders"), 0);
  EXPECT_EQ(neu.altlasten_wiederbeleben("k"), 1);
  EXPECT_EQ(neu.faellig("k").size(), 1u);
}

// The lines of a row merge in file order; lines that are no rows are
// skipped, and only a broken line before the last one is damage.
TEST_F(WoerterBuch, LoadingMergesLinesAndKeepsDamagedFilesAside) {
  const struct {
    const char* name;
    std::string datei;
    std::string offen;
    std::size_t beiseite;
  } faelle[] = {
      {"cut last line", offen("a", 1) + "\n" + R"({"id": "b", "konto": "k", "woe)", "a=1 ", 0},
      {"broken middle line", offen("a", 1) + "\nkaputt\n\n   \n" + offen("b", 2) + "\n", "a=1 b=2 ", 1},
      {"not rows", "[1]\n5\n{\"konto\": \"k\"}\n{\"id\": \"\"}\n{\"id\": 0}\n" + offen("a", 1) + "\n", "a=1 ", 0},
      {"update lines",
       offen("a", 1) + "\n" + R"({"id": "a", "woerter": 4})" + "\n" + R"({"id": "a", "versuche": 2})" + "\n", "a=4 ", 0},
      {"update without creation", R"({"id": "u", "konto": "k", "z": "offen", "woerter": 3})" "\n", "u=3 ", 0},
      {"numeric id", R"({"id": 5, "konto": "k", "woerter": 2, "t": 1.0, "z": "offen"})" "\r\n", "5=2 ", 0},
      {"every line boundary", offen("a", 1) + "\r" + offen("b", 2) + "\xE2\x80\xA8" + offen("c", 3) + "\x1E" + offen("d", 4),
       "a=1 b=2 c=3 d=4 ", 0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::size_t vorher = beiseite_gelegt();
    lege_an(f.datei);
    Buch buch = neues_buch();
    EXPECT_EQ(offen_von(buch), f.offen);
    EXPECT_EQ(beiseite_gelegt() - vorher, f.beiseite);
    EXPECT_TRUE(buch.speicher_ok());
  }
  lege_an(offen("a", 1) + "\n" + R"({"id": "a", "versuche": 2})" + "\n");
  Buch buch = neues_buch();
  EXPECT_EQ(buch.diktat_zeit("5"), 0.0);
  EXPECT_EQ(buch.offene("k").at(0), (Zeile{{"id", "a"}, {"konto", "k"}, {"woerter", 1}, {"t", 1.0}, {"z", "offen"}, {"versuche", 2}}));
}

// A change is written as the id and what changed; the row reads back whole.
TEST_F(WoerterBuch, AChangeAppendsOnlyWhatChanged) {
  Buch buch = neues_buch();
  const std::string id = (*buch.buchen("k", 5, {.nachtrag = false, .kennung = "r1", .tag = {}, .diktat_at = 5.0}))["id"];
  jetzt = 1002.5;
  buch.fehlgeschlagen(id, "HTTP 503");
  const std::string text = inhalt();
  EXPECT_EQ(text.substr(text.find('\n') + 1), R"({"id": "r1", "versuche": 1, "t_versuch": 1002.5, "fehler": "HTTP 503"})" "\n");
  Buch neu = neues_buch();
  EXPECT_EQ(neu.offene("k").at(0)["fehler"], "HTTP 503");
  EXPECT_EQ(neu.offene("k").at(0)["dt"], 5.0);
}

// Labels may hold any character: the line boundaries JSON leaves raw are
// escaped, so the row survives the restart and nothing is set aside.
TEST_F(WoerterBuch, ALabelWithALineSeparatorSurvivesARestart) {
  const std::string tag = "a\xE2\x80\xA8" "b\xC2\x85" "c\xE2\x80\xA9" "d\xC3\xBC";
  {
    Buch buch = neues_buch();
    buch.buchen("k", 3, {.nachtrag = false, .kennung = "t1", .tag = tag, .diktat_at = std::nullopt});
    buch.buchen("k", 4, {.nachtrag = false, .kennung = "t2", .tag = {}, .diktat_at = std::nullopt});
  }
  EXPECT_NE(inhalt().find(R"(a\u2028b\u0085c\u2029d)" "\xC3\xBC"), std::string::npos);
  Buch neu = neues_buch();
  ASSERT_EQ(offen_von(neu), "t1=3 t2=4 ");
  EXPECT_EQ(neu.offene("k")[0]["tag"], tag);
  EXPECT_EQ(beiseite_gelegt(), 0U);
}

TEST_F(WoerterBuch, AnAppendAfterAHalfWrittenLineStartsANewLine) {
  lege_an(offen("a", 1) + "\n{\"id\": \"hal");
  {
    Buch buch = neues_buch();
    buch.buchen("k", 2, {.nachtrag = false, .kennung = "b", .tag = {}, .diktat_at = std::nullopt});
    buch.fehlgeschlagen("b", "HTTP 500");
  }
  Buch neu = neues_buch();
  EXPECT_EQ(offen_von(neu), "a=1 b=2 ");
  EXPECT_EQ(neu.offene("k")[1]["versuche"], 1);
  EXPECT_EQ(beiseite_gelegt(), 1U) << "the half line is damage once lines follow it";
}

// Finished rows go after 30 days, never before, never open ones, and
// never rows whose times cannot be read.
TEST_F(WoerterBuch, CompactionDropsOnlyOldFinishedRows) {
  jetzt = 100.0 * 86400.0;
  const double grenze = jetzt - AUFBEWAHREN_S;
  const std::vector<std::string> rows = {
      R"({"id": "alt", "konto": "k", "t": 5.0, "z": "gemeldet", "t_ende": )" + std::to_string(grenze - 1) + "}",
      R"({"id": "genau", "konto": "k", "t": 5.0, "z": "gemeldet", "t_ende": )" + std::to_string(grenze) + "}",
      R"({"id": "ohne_ende", "konto": "k", "t": 5.0, "z": "ohne"})",
      R"({"id": "offen", "konto": "k", "woerter": 1, "t": 4.0, "z": "offen", "x": "fremd"})",
      R"({"id": "text", "konto": "k", "t": 5.0, "z": "gemeldet", "t_ende": "gestern"})",
  };
  const struct {
    std::size_t zeilen, reihen;
    bool verdichtet;
  } faelle[] = {{400, 5, false}, {401, 200, true}, {401, 201, false}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::to_string(f.zeilen) + " lines, " + std::to_string(f.reihen) + " rows");
    std::string text;
    for (std::size_t i = 0; i < f.reihen; ++i)
      text += i < rows.size() ? rows[i] + "\n" : R"({"id": "f)" + std::to_string(i) + R"(", "konto": "k", "t": 9.0, "z": "offen"})" "\n";
    for (std::size_t i = f.reihen; i < f.zeilen; ++i) text += R"({"id": "offen", "versuche": )" + std::to_string(i) + "}\n";
    lege_an(text);
    Buch buch = neues_buch();
    ASSERT_EQ(buch.offene("k").at(0)["id"], "offen");
    if (!f.verdichtet) {
      EXPECT_EQ(zeilen(), f.zeilen);
      continue;
    }
    EXPECT_EQ(zeilen(), f.reihen - 2);
    const std::string neu = inhalt();
    EXPECT_EQ(neu.find("\"alt\""), std::string::npos);
    EXPECT_EQ(neu.find("\"ohne_ende\""), std::string::npos);
    EXPECT_EQ(neu.substr(0, neu.find('\n')),
              R"({"id": "offen", "konto": "k", "woerter": 1, "t": 4.0, "z": "offen", "x": "fremd", "versuche": 400})");
    EXPECT_NE(neu.find("\"genau\""), std::string::npos);
    EXPECT_NE(neu.find("\"gestern\""), std::string::npos);
  }
}

// When the damaged file could not be copied it is moved aside: the rows
// read are written anew, so open ones are still reported after a restart.
TEST_F(WoerterBuch, AMovedAwayDamagedFileIsRewrittenFromMemory) {
  lege_an(offen("a", 1) + "\nkaputt\n" + offen("b", 2) + "\n");
  atomic_file::set_fault_injector([](atomic_file::Step, const std::filesystem::path& ziel) {
    return ziel.parent_path().filename() == kaputt_sicherung::ORDNER_NAME ? std::make_error_code(std::errc::io_error)
                                                                          : std::error_code{};
  });
  {
    Buch buch = neues_buch();
    EXPECT_EQ(offen_von(buch), "a=1 b=2 ");
  }
  atomic_file::set_fault_injector({});
  EXPECT_EQ(inhalt(), offen("a", 1) + "\n" + offen("b", 2) + "\n");
  Buch neu = neues_buch();
  EXPECT_EQ(offen_von(neu), "a=1 b=2 ");
}

TEST_F(WoerterBuch, AFailingDiskIsLoggedOnceUntilAWriteSucceeds) {
  Buch buch = neues_buch();
  std::vector<std::string> log;
  buch.setze_protokoll([&](const std::string&, const std::string& t) { log.push_back(t); });
  file_ops::set_fault_injector([](file_ops::Op op, const std::filesystem::path&) {
    return op == file_ops::Op::Append ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  EXPECT_TRUE(buch.buchen("k", 1));
  EXPECT_TRUE(buch.buchen("k", 2));
  EXPECT_FALSE(buch.speicher_ok());
  EXPECT_EQ(log, std::vector<std::string>{"Buch nicht beschreibbar (system_error)"});
  file_ops::set_fault_injector({});
  buch.buchen("k", 3);
  EXPECT_TRUE(buch.speicher_ok());
  Buch neu = neues_buch();
  ASSERT_EQ(neu.offene("k").size(), 1U) << "what failed to reach the disk is not there after a restart";
  EXPECT_EQ(neu.offene("k")[0]["woerter"], 3);
}

TEST_F(WoerterBuch, EightThreadsWriteNoMixedLine) {
  Buch buch = neues_buch();
  std::vector<std::thread> faeden;
  for (int f = 0; f < 8; ++f) {
    faeden.emplace_back([&buch] {
      for (int i = 0; i < 25; ++i) {
        const auto z = buch.buchen("k", 1);
        if (z) buch.fehlgeschlagen((*z)["id"], "HTTP 500");
      }
    });
  }
  for (auto& t : faeden) t.join();
  Buch neu = neues_buch();
  const auto alle = neu.offene("k");
  EXPECT_EQ(alle.size(), 200U);
  for (const auto& z : alle) EXPECT_EQ(z["versuche"], 1);
  EXPECT_EQ(zeilen(), 400U);
  EXPECT_EQ(beiseite_gelegt(), 0U);
}

TEST_F(WoerterBuch, WordsThatDoNotCountAreAFinishedRowWithTheirReason) {
  Buch buch = neues_buch();
  auto z = *buch.notieren("", 4, "ki_fehler");
  z.erase("id");
  EXPECT_EQ(z, (Zeile{{"konto", ""}, {"woerter", 4}, {"nachtrag", false}, {"t", 1000.0}, {"tag", ""}, {"z", OHNE},
                      {"versuche", 0}, {"t_versuch", 0.0}, {"fehler", ""}, {"grund", "ki_fehler"}, {"t_ende", 1000.0}}));
  EXPECT_TRUE(buch.offene("").empty());
}

// A refusal for good closes the row and keeps the last attempt's code.
TEST_F(WoerterBuch, ARowRefusedForGoodIsClosedWithItsReason) {
  Buch buch = neues_buch();
  const std::string id = (*buch.buchen("k", 3))["id"];
  buch.fehlgeschlagen(id, "HTTP 500");
  jetzt = 1010.0;
  const auto z = buch.verworfen(id, "zu_alt");
  ASSERT_TRUE(z);
  EXPECT_EQ((*z)["z"], VERWORFEN);
  EXPECT_EQ((*z)["t_ende"], 1010.0);
  EXPECT_EQ((*z)["grund"], "zu_alt");
  EXPECT_EQ((*z)["fehler"], "HTTP 500");
  EXPECT_FALSE(buch.verworfen("unbekannt", "x"));
  EXPECT_TRUE(buch.offene("k").empty());
}

// A guest's open rows go to the account that took the guest over, each
// with its id; finished rows stay with the guest.
TEST_F(WoerterBuch, AGuestsOpenRowsMoveToTheAccount) {
  Buch buch = neues_buch();
  for (const char* id : {"g1", "g2", "g3"})
    buch.buchen("gast", 1, {.nachtrag = false, .kennung = id, .tag = {}, .diktat_at = std::nullopt});
  buch.gemeldet("g3");
  const std::size_t vorher = zeilen();
  EXPECT_EQ(buch.umschreiben("", "konto"), 0);
  EXPECT_EQ(buch.umschreiben("gast", "gast"), 0);
  EXPECT_EQ(zeilen(), vorher);
  EXPECT_EQ(buch.umschreiben("gast", "konto"), 2);
  const std::string text = inhalt();
  EXPECT_NE(text.find(R"({"id": "g1", "konto": "konto"})" "\n" R"({"id": "g2", "konto": "konto"})" "\n"), std::string::npos);
  Buch neu = neues_buch();
  EXPECT_TRUE(neu.offene("gast").empty());
  ASSERT_EQ(neu.offene("konto").size(), 2U);
  EXPECT_EQ(neu.offene("konto")[1]["id"], "g2");
}

TEST_F(WoerterBuch, ARowIsDueAfterTheWaitOfItsCountedFailures) {
  const struct {
    long long versuche;
    double warte;
  } faelle[] = {{0, 20}, {1, 30}, {3, 120}, {7, 1920}, {8, 3600}, {12, 3600}, {1000, 3600}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.versuche);
    lege_an(R"({"id": "r", "konto": "k", "woerter": 1, "t": 100.0, "z": "offen", "versuche": )" +
            std::to_string(f.versuche) + R"(, "t_versuch": )" + (f.versuche ? "500.0" : "0.0") + "}\n");
    Buch buch = neues_buch();
    const double ab = (f.versuche ? 500.0 : 100.0) + f.warte;
    EXPECT_TRUE(buch.faellig("k", ab - 0.1).empty());
    EXPECT_EQ(buch.faellig("k", ab).size(), 1U);
    EXPECT_TRUE(buch.faellig("anders", ab + 1e6).empty());
  }
}

// A try that is not counted starts the same wait again; a row being sent
// is never due.
TEST_F(WoerterBuch, AnUncountedTryMovesTheWaitAndARowInFlightWaits) {
  Buch buch = neues_buch();
  const std::string id = (*buch.buchen("k", 2))["id"];
  jetzt = 1005.0;
  buch.fehlgeschlagen(id, "kein_token", false);
  EXPECT_TRUE(buch.faellig("k", 1024.9).empty());
  EXPECT_EQ(buch.faellig("k", 1025.0).size(), 1U);
  buch.beginne_senden(id);
  EXPECT_TRUE(buch.faellig("k", 1e9).empty());
  EXPECT_EQ(buch.in_pruefung("k"), 2) << "a row in flight is still under review";
  buch.gemeldet(id);
  EXPECT_EQ(buch.in_pruefung("k"), 0);
}

TEST_F(WoerterBuch, TheDictationTimeOfARow) {
  lege_an(R"({"id": "dt", "konto": "k", "t": 7.0, "dt": 5.5, "z": "offen"})" "\n"
          R"({"id": "null", "konto": "k", "t": 7.0, "dt": 0, "z": "offen"})" "\n"
          R"({"id": "alt", "konto": "k", "t": 7.0, "nachtrag": false, "z": "offen"})" "\n"
          R"({"id": "nach", "konto": "k", "t": 7.0, "nachtrag": true, "z": "offen"})" "\n"
          R"({"id": "neg", "konto": "k", "t": 7.0, "dt": -3, "z": "offen"})" "\n"
          R"({"id": "text", "konto": "k", "t": 7.0, "dt": "gestern", "z": "offen"})" "\n");
  Buch buch = neues_buch();
  for (const auto& [id, zeit] : std::vector<std::pair<std::string, double>>{
           {"dt", 5.5}, {"null", 0.0}, {"alt", 7.0}, {"nach", 0.0}, {"neg", 0.0}, {"text", 0.0}, {"fehlt", 0.0}})
    EXPECT_EQ(buch.diktat_zeit(id), zeit) << id;
  EXPECT_FALSE(buch.zeile("fehlt"));
  EXPECT_EQ((*buch.zeile("dt"))["dt"], 5.5);
}

TEST_F(WoerterBuch, FiguresCountWordsPerStateWithoutText) {
  jetzt = 1000.0;
  lege_an(R"({"id": "a", "konto": "k", "woerter": 3, "t": 400.5, "z": "offen"})" "\n"
          R"({"id": "b", "konto": "k", "woerter": 4, "z": "offen"})" "\n"
          R"({"id": "c", "konto": "k", "woerter": 5, "t": 1.0, "z": "gemeldet"})" "\n"
          R"({"id": "d", "konto": "k", "woerter": 6, "t": 1.0, "z": "verworfen"})" "\n"
          R"({"id": "e", "konto": "x", "woerter": 7, "t": 1.0, "z": "ohne"})" "\n");
  Buch buch = neues_buch();
  EXPECT_EQ(buch.lage("k"), (Zeile{{"offen_zeilen", 2}, {"offen_woerter", 7}, {"aeltester_offen_s", 599},
                                   {"gemeldet_woerter", 5}, {"verworfen_woerter", 6}, {"ohne_woerter", 0},
                                   {"speicher_ok", true}}));
  EXPECT_EQ(buch.lage()["ohne_woerter"], 7);
  EXPECT_EQ(buch.lage("leer"), (Zeile{{"offen_zeilen", 0}, {"offen_woerter", 0}, {"aeltester_offen_s", 0},
                                      {"gemeldet_woerter", 0}, {"verworfen_woerter", 0}, {"ohne_woerter", 0},
                                      {"speicher_ok", true}}));
  EXPECT_EQ(buch.in_pruefung("k"), 7);
  ASSERT_EQ(buch.offene().size(), 2U);
  EXPECT_EQ(buch.offene()[0]["id"], "b") << "a row without a time sorts first";
}

// Rows closed for their age alone come back for their own account once,
// with a clean slate; other closed rows stay closed.
TEST_F(WoerterBuch, RowsClosedForTheirAgeAloneAreReopened) {
  lege_an(R"({"id": "z", "konto": "k", "woerter": 9, "t": 1.0, "dt": 0.5, "z": "verworfen", "grund": "zu_alt", "t_ende": 9.0, "fehler": "HTTP 500", "versuche": 3, "t_versuch": 8.0})" "\n"
          R"({"id": "anders", "konto": "k", "woerter": 1, "t": 1.0, "z": "verworfen", "grund": "gesperrt"})" "\n"
          R"({"id": "ohne", "konto": "k", "woerter": 1, "t": 1.0, "z": "ohne", "grund": "zu_alt"})" "\n"
          R"({"id": "fremd", "konto": "x", "woerter": 1, "t": 1.0, "z": "verworfen", "grund": "zu_alt"})" "\n");
  Buch buch = neues_buch();
  std::vector<std::string> log;
  buch.setze_protokoll([&](const std::string&, const std::string& t) { log.push_back(t); });
  EXPECT_EQ(buch.altlasten_wiederbeleben("k"), 1);
  EXPECT_EQ(buch.altlasten_wiederbeleben("k"), 0);
  EXPECT_EQ(log, std::vector<std::string>{"9 Wörter aus früherer Verwerfung wieder offen"});
  EXPECT_EQ(*buch.zeile("z"), (Zeile{{"id", "z"}, {"konto", "k"}, {"woerter", 9}, {"t", 1.0}, {"dt", 0.5}, {"z", "offen"},
                                     {"grund", ""}, {"t_ende", 0.0}, {"fehler", ""}, {"versuche", 0}, {"t_versuch", 0.0}}));
  EXPECT_EQ(buch.faellig("k").size(), 1U);
  EXPECT_EQ(buch.in_pruefung("k"), 9);
  EXPECT_EQ(buch.offene("x").size(), 0U);
}

TEST(KontoSchluessel, TheKeyOfAnAddress) {
  EXPECT_EQ(account::account_key(""), "");
  EXPECT_EQ(account::account_key("  A@Example.org "), account::account_key("a@example.org"));
  EXPECT_EQ(account::account_key("a@example.org").size(), 16u);
}

}  // namespace
}  // namespace quorvel::woerter_buch
