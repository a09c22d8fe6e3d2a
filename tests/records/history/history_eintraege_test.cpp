#include <cmath>
#include <limits>
#include <stdexcept>

#include "history_fixture.h"

namespace quorvel::history::testhilfe {
namespace {

using HistoryEntries = HistoryTest;

constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST_F(HistoryEntries, BadArgumentsStoreSaveAndBookNothing) {
  struct Fall {
    const char* meldung;
    AddOptionen o;
  };
  const std::vector<Fall> faelle = {
      {"invalid_timestamp", {.ts = 0.0}},
      {"invalid_timestamp", {.ts = -1.0}},
      {"invalid_timestamp", {.ts = NAN_}},
      {"invalid_timestamp", {.ts = INF}},
      {"invalid_activity_timestamp", {.activity_ts = std::vector<double>{5.0, 0.0}}},
      {"invalid_activity_timestamp", {.activity_ts = std::vector<double>{-2.0}}},
      {"invalid_activity_timestamp", {.activity_ts = std::vector<double>{NAN_}}},
      {"invalid_activity_timestamp", {.activity_ts = std::vector<double>{-INF}}},
      {"invalid_correction_suggestion", {.correction_suggestion = std::string(100001, 'x')}},
      {"invalid_correction", {.correction = J::array()}},
      {"invalid_correction", {.correction = J{{"model", "m"}, {"grund", "x"}}}},
      {"invalid_correction", {.correction = J{{"changed", 1}}}},
      {"invalid_correction", {.correction = J{{"status", std::string(257, 'a')}}}},
  };
  auto h = neu();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.meldung);
    try {
      (void)h->add("text", "de", 1.0, "pelko", f.o);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), f.meldung);
    }
  }
  EXPECT_TRUE(h->raw_items().empty());
  EXPECT_FALSE(fs::exists(datei("history.json")));
  EXPECT_TRUE(statistik->gebucht.empty());
}

TEST_F(HistoryEntries, AnEntryCarriesItsKeysInOrderAndOnlyTheOptionalOnesGiven) {
  struct Fall {
    std::string name;
    std::string model;
    AddOptionen o;
    J erwartet;  // the keys after ts, text, language, duration, words
  };
  const J basis = {{"ts", 100.0}, {"text", "zwei Worte"}, {"language", "de"}, {"duration", 1.23}, {"words", 2}};
  const std::vector<Fall> faelle = {
      {"nichts weiter", "", {.original_text = "zwei Worte"}, J::object()},
      {"alles", "Pelko",
       {.original_text = "zwei worte",
        .correction = J{{"status", "inserted"}, {"changed", true}},
        .correction_suggestion = std::string(100000, 'v'),
        .record_stats = false,
        .activity_ts = std::vector<double>{90.0, 95}},
       {{"record_stats", false},
        {"activity_ts", {90.0, 95.0}},
        {"model", "Pelko"},
        {"original_text", "zwei worte"},
        {"correction_suggestion", std::string(100000, 'v')},
        {"correction", {{"status", "inserted"}, {"changed", true}}}}},
      {"leere listen", "", {.correction = J::object(), .activity_ts = std::vector<double>{}},
       {{"activity_ts", J::array()}, {"correction", J::object()}}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto h = neu();
    AddOptionen o = f.o;
    o.ts = 100.0;
    const auto e = h->add("zwei Worte", "de", 1.234, f.model, o);
    J erwartet = basis;
    for (const auto& [k, v] : f.erwartet.items()) erwartet[k] = v;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->dump(), erwartet.dump());
    EXPECT_EQ(h->raw_items().back().dump(), erwartet.dump());
  }
}

TEST_F(HistoryEntries, TextThatIsNoUtf8IsMendedBeforeItIsCountedAndSaved) {
  auto h = neu();
  const auto e = h->add("a\xED\xA0\x80 b", "d\xFF", 0, {}, {.ts = 1.0});
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["text"], "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD b");
  EXPECT_EQ((*e)["language"], "d\xEF\xBF\xBD");
  EXPECT_EQ((*e)["words"], 2);
  EXPECT_EQ(crypto_store::read_json(datei("history.json"), nullptr)[0]["text"], (*e)["text"]);
}

TEST_F(HistoryEntries, TheOwnersAccountDecidesWhereADictationGoesAndWhoBooksIt) {
  auto h = neu();
  h->set_account("ab");
  // The figures of another account book nothing; those of the same account do.
  stats::binden(std::make_shared<Buchungen>("andere"));
  ASSERT_TRUE(h->add("eins", "de", 2.345, {}, {.expected_account = " AB ", .ts = 10.0}));
  EXPECT_TRUE(statistik->gebucht.empty());
  stats::binden(statistik = std::make_shared<Buchungen>(" AB"));
  ASSERT_TRUE(h->add("zwei drei", "de", 2.345, {},
                     {.expected_account = "ab", .ts = 11.0, .activity_ts = std::vector<double>{10.5}}));
  ASSERT_EQ(statistik->gebucht.size(), 1u);
  EXPECT_EQ(statistik->gebucht[0].words, 2);
  EXPECT_EQ(statistik->gebucht[0].duration, 2.345);  // unrounded
  EXPECT_EQ(statistik->gebucht[0].ts, 11.0);
  EXPECT_EQ(statistik->gebucht[0].activity_ts, std::vector<double>{10.5});

  // Bound to another account: nothing stored, nothing in the emergency file, nothing booked.
  verweigert = {"history-ab.json"};
  EXPECT_FALSE(h->add("fremd", "de", 1, {}, {.expected_account = "cd", .ts = 12.0}));
  EXPECT_FALSE(h->add("fremd", "de", 1, {}, {.expected_account = "", .ts = 12.0}));
  EXPECT_EQ(h->raw_items().size(), 2u);
  EXPECT_FALSE(fs::exists(datei("history-ab_notfall.jsonl")));
  EXPECT_EQ(statistik->gebucht.size(), 1u);

  // Without an owner the shared figures book it, whichever account they hold.
  ASSERT_TRUE(h->add("vier", "de", 1, {}, {.ts = 13.0}));
  ASSERT_TRUE(h->add("fuenf", "de", 1, {}, {.ts = 14.0, .record_stats = false}));
  EXPECT_EQ(statistik->gebucht.size(), 2u);
  statistik->werfen = true;
  EXPECT_TRUE(h->add("sechs", "de", 1, {}, {.ts = 15.0}));
}

TEST_F(HistoryEntries, AFailedSaveFallsBackOnTheEmergencyFileAndTheNextSaveWritesTheEntry) {
  auto h = neu();
  verweigert = {"history.json"};
  ASSERT_TRUE(h->add("eins", "de", 0, {}, {.ts = 1.0}));
  const auto zeilen = crypto_store::zeilen_lesen(datei("history_notfall.jsonl"));
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0]["text"], "eins");
  verweigert = {"history.json", "history_notfall.jsonl"};
  ASSERT_TRUE(h->add("zwei", "de", 0, {}, {.ts = 2.0}));  // in memory only
  EXPECT_EQ(crypto_store::zeilen_lesen(datei("history_notfall.jsonl")).size(), 1u);
  verweigert.clear();
  ASSERT_TRUE(h->add("drei", "de", 0, {}, {.ts = 3.0}));
  EXPECT_EQ(crypto_store::read_json(datei("history.json"), nullptr).size(), 3u);
}

TEST_F(HistoryEntries, TheFiftyFirstEntryDropsTheFirstWhateverItsTime) {
  auto h = neu();
  for (int i = 1; i <= 50; ++i) ASSERT_TRUE(h->add("t", "de", 0, {}, {.ts = 100.0 + i}));
  ASSERT_TRUE(h->add("alt", "de", 0, {}, {.ts = 5.0}));
  const Liste items = h->items();
  ASSERT_EQ(items.size(), 50u);
  EXPECT_EQ(items.front()["ts"], 5.0);  // newest first: the order of addition
  EXPECT_EQ(items.back()["ts"], 102.0);
}

TEST_F(HistoryEntries, DeletingMovesEveryMatchAndSavesOnlyWhenSomethingMoved) {
  auto h = neu();
  for (const double ts : {1.0, 2.0, 2.0, 3.0}) ASSERT_TRUE(h->add("t", "de", 0, {}, {.ts = ts}));
  schreibvorgaenge.clear();
  h->delete_item(9.0);
  h->purge_item(9.0);
  EXPECT_TRUE(schreibvorgaenge.empty());
  jetzt = 500.0;
  h->delete_item(2.0);
  ASSERT_EQ(h->raw_trash().size(), 2u);
  for (const auto& e : h->raw_trash()) EXPECT_EQ(e["deleted_ts"], 500.0);
  EXPECT_EQ(h->raw_items().size(), 2u);
  EXPECT_EQ(schreibvorgaenge["history.json"], 1);
  EXPECT_EQ(schreibvorgaenge["history_trash.json"], 1);

  h->purge_item(2.0);
  EXPECT_TRUE(h->raw_trash().empty());
  h->clear();
  EXPECT_TRUE(h->raw_items().empty());
  EXPECT_EQ(h->trash_items().size(), 2u);
  schreibvorgaenge.clear();
  h->clear();
  EXPECT_TRUE(schreibvorgaenge.empty());
  h->empty_trash();
  h->empty_trash();
  EXPECT_EQ(schreibvorgaenge["history_trash.json"], 2);
  EXPECT_TRUE(h->raw_trash().empty());
}

TEST_F(HistoryEntries, TheTrashKeepsTheLastFiftyDeleted) {
  auto h = neu();
  for (int i = 1; i <= 60; ++i) {
    ASSERT_TRUE(h->add("t", "de", 0, {}, {.ts = double(i)}));
    h->delete_item(i);
  }
  ASSERT_EQ(h->raw_trash().size(), 50u);
  EXPECT_EQ(h->raw_trash().front()["ts"], 11.0);
  EXPECT_EQ(h->trash_items().front()["ts"], 60.0);
}

TEST_F(HistoryEntries, RestoringSortsByTimeAndTheCapDropsTheOldest) {
  auto h = neu();
  ASSERT_TRUE(h->add("alt", "de", 0, {}, {.ts = 1.0}));
  h->delete_item(1.0);
  for (int i = 1; i <= 50; ++i) ASSERT_TRUE(h->add("t", "de", 0, {}, {.ts = 100.0 + i}));
  h->restore(1.0);
  EXPECT_TRUE(h->raw_trash().empty());
  ASSERT_EQ(h->raw_items().size(), 50u);
  EXPECT_EQ(h->raw_items().front()["ts"], 101.0);  // in neither list now

  // 40 live and 30 in the trash: the 50 newest come back, the trash is empty.
  J live = J::array(), trash = J::array();
  for (int i = 0; i < 70; ++i) {
    J e = eintrag(1000.0 + i);
    if (i % 7 < 3) {
      e["deleted_ts"] = 5.0;
      trash.push_back(e);
    } else {
      live.push_back(e);
    }
  }
  h->set_raw(live, trash);
  ASSERT_EQ(h->raw_items().size(), 40u);
  ASSERT_EQ(h->raw_trash().size(), 30u);
  h->restore_all();
  EXPECT_TRUE(h->raw_trash().empty());
  const Liste items = h->raw_items();
  ASSERT_EQ(items.size(), 50u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]["ts"], 1020.0 + double(i));
    EXPECT_FALSE(items[i].contains("deleted_ts"));
  }
  EXPECT_EQ(crypto_store::read_json(datei("history.json"), nullptr).size(), 50u);
}

TEST_F(HistoryEntries, TheCapsInForceAreReplacedAsAPairOfAtLeastOne) {
  EXPECT_EQ(aktuelle_grenzen(), (std::pair<long long, long long>{50, 50}));
  setze_aktuelle_grenzen(0, -3);
  EXPECT_EQ(aktuelle_grenzen(), (std::pair<long long, long long>{1, 1}));
  setze_aktuelle_grenzen(50, 50);
}

}  // namespace
}  // namespace quorvel::history::testhilfe
