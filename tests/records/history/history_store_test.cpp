#include "history_fixture.h"
#include "records/history/history_intern.h"

namespace quorvel::history::testhilfe {
namespace {

using HistoryStore = HistoryTest;

TEST_F(HistoryStore, WithoutFilesBothListsAreEmptyAndNothingIsReported) {
  auto h = neu();
  EXPECT_TRUE(h->raw_items().empty());
  EXPECT_TRUE(h->raw_trash().empty());
  EXPECT_EQ(h->stoerung(), "");
  EXPECT_EQ(h->stoerung_datei(), "");
}

TEST_F(HistoryStore, AnUnreadableFileIsSetAsideOnceAndTheSameBytesAgainMakeNoSecondCopy) {
  const std::string kaputt = "QVV1 nicht entschluesselbar";
  atomic_file::replace_or_throw(datei("history.json"), kaputt);
  auto h = neu();
  const std::string kopie = "history.json.kaputt-1750000000";
  EXPECT_TRUE(h->raw_items().empty());
  EXPECT_EQ(h->stoerung(), "kaputt");
  EXPECT_EQ(h->stoerung_datei(), kopie);
  EXPECT_EQ(inhalt(datei(kopie)), kaputt);
  ASSERT_TRUE(h->add("neu"));
  EXPECT_EQ(crypto_store::read_json(datei("history.json"), nullptr).size(), 1u);

  // A sync tool puts the same damage back under the old name.
  atomic_file::replace_or_throw(datei("history.json"), kaputt);
  jetzt += 10;
  auto wieder = neu();
  EXPECT_FALSE(fs::exists(datei("history.json")));
  EXPECT_EQ(namen_mit("history.json.kaputt-"), std::vector<std::string>{kopie});
  EXPECT_EQ(wieder->stoerung(), "kaputt");
  EXPECT_EQ(wieder->stoerung_datei(), kopie);
}

TEST_F(HistoryStore, DamageSetAsideThreeTimesInOneSecondKeepsEveryCopy) {
  for (const std::string kaputt : {"QVV1 a", "QVV1 b", "QVV1 c"}) {
    atomic_file::replace_or_throw(datei("history.json"), kaputt);
    (void)neu();
  }
  const std::string stamm = "history.json.kaputt-1750000000";
  EXPECT_EQ(namen_mit("history.json.kaputt-"),
            (std::vector<std::string>{stamm, stamm + "-2", stamm + "-3"}));
  EXPECT_EQ(inhalt(datei(stamm)), "QVV1 a");
  EXPECT_EQ(inhalt(datei(stamm + "-3")), "QVV1 c");
}

TEST_F(HistoryStore, NonObjectsAreDroppedWithOneCopyPerDistinctContent) {
  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history.json"), J::array({eintrag(1), 7, eintrag(2)})));
  const std::string original = inhalt(datei("history.json"));
  auto h = neu();
  ASSERT_EQ(h->raw_items().size(), 2u);
  EXPECT_EQ(h->raw_items()[1]["ts"], 2.0);
  const std::string kopie = "history.json.kaputt-1750000000";
  EXPECT_EQ(h->stoerung(), "kaputt");
  EXPECT_EQ(h->stoerung_datei(), kopie);
  EXPECT_EQ(inhalt(datei(kopie)), original);
  EXPECT_EQ(inhalt(datei("history.json")), original);  // its usable records go on being read

  jetzt += 5;
  auto wieder = neu();
  EXPECT_EQ(wieder->raw_items().size(), 2u);
  EXPECT_EQ(namen_mit("history.json.kaputt-"), std::vector<std::string>{kopie});
  EXPECT_EQ(wieder->stoerung(), "");
  EXPECT_EQ(wieder->stoerung_datei(), kopie);
}

TEST_F(HistoryStore, AFileOfEightyRecordsLoadsItsNewestFifty) {
  J viele = J::array();
  for (int i = 1; i <= 80; ++i) viele.push_back(eintrag(i));
  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history.json"), viele));
  auto h = neu();
  ASSERT_EQ(h->raw_items().size(), 50u);
  EXPECT_EQ(h->raw_items().front()["ts"], 31.0);
}

TEST_F(HistoryStore, AFailedSaveReportsTheFileAndTheNextGoodSaveClearsOnlyThatReport) {
  auto h = neu();
  verweigert = {"history.json"};
  ASSERT_TRUE(h->add("eins", "de", 0, {}, {.ts = 10.0}));
  EXPECT_EQ(h->stoerung(), "schreibfehler");
  EXPECT_EQ(h->stoerung_datei(), "history.json");
  EXPECT_EQ(h->raw_items().size(), 1u);
  verweigert.clear();
  ASSERT_TRUE(h->add("zwei", "de", 0, {}, {.ts = 11.0}));
  EXPECT_EQ(h->stoerung(), "");
  EXPECT_EQ(crypto_store::read_json(datei("history.json"), nullptr).size(), 2u);

  // "kaputt" outlives a good save.
  atomic_file::replace_or_throw(datei("history_trash.json"), "QVV1 x");
  auto wieder = neu();
  ASSERT_EQ(wieder->stoerung(), "kaputt");
  ASSERT_TRUE(wieder->add("drei", "de", 0, {}, {.ts = 12.0}));
  EXPECT_EQ(wieder->stoerung(), "kaputt");
}

TEST_F(HistoryStore, AFailedTrashSaveChangesNoReport) {
  auto h = neu();
  ASSERT_TRUE(h->add("eins", "de", 0, {}, {.ts = 10.0}));
  verweigert = {"history_trash.json"};
  h->delete_item(10.0);
  EXPECT_EQ(h->raw_trash().size(), 1u);
  EXPECT_EQ(h->stoerung(), "");
}

TEST_F(HistoryStore, TheEmergencyFileComesBackByTsAndGoesOnlyAfterAGoodSave) {
  {
    auto h = neu();
    ASSERT_TRUE(h->add("schon da", "de", 0, {}, {.ts = 5.0}));
    verweigert = {"history.json"};
    ASSERT_TRUE(h->add("nur im notfall", "de", 0, {}, {.ts = 7.5}));
  }
  const fs::path notfall = datei("history_notfall.jsonl");
  ASSERT_EQ(crypto_store::zeilen_lesen(notfall).size(), 1u);
  // Known to the millisecond, without text, not a record: none of them come back.
  ASSERT_TRUE(crypto_store::zeile_anhaengen(notfall, eintrag(5.0004, "doppelt")));
  ASSERT_TRUE(crypto_store::zeile_anhaengen(notfall, J{{"ts", 6.0}, {"text", ""}}));
  ASSERT_TRUE(crypto_store::zeile_anhaengen(notfall, J::array({1, 2})));
  ASSERT_TRUE(crypto_store::zeile_anhaengen(notfall, eintrag(6.5, "auch")));

  {
    auto noch_voll = neu();  // the disk is still full: the file stays
    EXPECT_EQ(noch_voll->raw_items().size(), 3u);
    EXPECT_TRUE(fs::exists(notfall));
  }
  verweigert.clear();
  auto h = neu();
  std::vector<std::string> texte;
  for (const auto& e : h->raw_items()) texte.push_back(e["text"]);
  EXPECT_EQ(texte, (std::vector<std::string>{"schon da", "auch", "nur im notfall"}));
  EXPECT_FALSE(fs::exists(notfall));
  EXPECT_EQ(crypto_store::read_json(datei("history.json"), nullptr).size(), 3u);
}

TEST_F(HistoryStore, AnEmergencyFileWithNothingNewIsStillSavedAndDeleted) {
  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history.json"), J::array({eintrag(5)})));
  ASSERT_TRUE(crypto_store::zeile_anhaengen(datei("history_notfall.jsonl"), eintrag(5)));
  schreibvorgaenge.clear();
  auto h = neu();
  EXPECT_EQ(h->raw_items().size(), 1u);
  EXPECT_EQ(schreibvorgaenge["history.json"], 1);
  EXPECT_FALSE(fs::exists(datei("history_notfall.jsonl")));
}

TEST_F(HistoryStore, SetRawKeepsTheLastFiftyObjectsAndWritesBothFiles) {
  auto h = neu();
  J items = J::array({"kein eintrag"});
  for (int i = 1; i <= 70; ++i) items.push_back(eintrag(i));
  ASSERT_TRUE(h->add("alt", "de", 0, {}, {.ts = 1.0}));
  h->delete_item(1.0);
  h->set_raw(items, nullptr);
  ASSERT_EQ(h->raw_items().size(), 50u);
  EXPECT_EQ(h->raw_items().front()["ts"], 21.0);
  EXPECT_TRUE(h->raw_trash().empty());
  EXPECT_EQ(crypto_store::read_json(datei("history.json"), nullptr).size(), 50u);
  EXPECT_EQ(crypto_store::read_json(datei("history_trash.json"), nullptr), J::array());
}

TEST_F(HistoryStore, ExpiredTrashIsPurgedAtTheNextStart) {
  auto h = neu();
  J trash = J::array();
  for (const double geloescht : {jetzt - TRASH_TTL, jetzt - TRASH_TTL - 1}) {
    J e = eintrag(geloescht);
    e["deleted_ts"] = geloescht;
    trash.push_back(e);
  }
  trash.push_back(eintrag(3));  // no deleted_ts
  h->set_raw(J::array(), trash);
  auto wieder = neu();
  ASSERT_EQ(wieder->raw_trash().size(), 1u);
  EXPECT_EQ(wieder->raw_trash()[0]["deleted_ts"], jetzt - TRASH_TTL);
  EXPECT_EQ(crypto_store::read_json(datei("history_trash.json"), nullptr).size(), 1u);
}

TEST_F(HistoryStore, FileNamesOfAKeyStayInTheFolder) {
  struct Fall {
    std::string key, history, trash, notfall;
  };
  const std::vector<Fall> faelle = {
      {"", "history.json", "history_trash.json", "history_notfall.jsonl"},
      {"   ", "history.json", "history_trash.json", "history_notfall.jsonl"},
      {" AB12 ", "history-ab12.json", "history_trash-ab12.json", "history-ab12_notfall.jsonl"},
      {"user@example.com", "history-user@example.com.json", "history_trash-user@example.com.json",
       "history-user@example.com_notfall.jsonl"},
      {"../../x", "history-..%2F..%2Fx.json", "history_trash-..%2F..%2Fx.json", "history-..%2F..%2Fx_notfall.jsonl"},
      {"c:\\w", "history-c%3A%5Cw.json", "history_trash-c%3A%5Cw.json", "history-c%3A%5Cw_notfall.jsonl"},
      {std::string("a\0b%", 4), "history-a%00b%25.json", "history_trash-a%00b%25.json",
       "history-a%00b%25_notfall.jsonl"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.history);
    const auto [history, trash] = _paths_for(f.key);
    EXPECT_EQ(history, datei(f.history));
    EXPECT_EQ(trash, datei(f.trash));
    EXPECT_EQ(_notfall_path_for(f.key), datei(f.notfall));
  }
}

TEST_F(HistoryStore, AnAccountKeyWithAColonAndAPercentKeepsItsHistory) {
  {
    auto h = neu();
    h->set_account("Konto:50%");
    ASSERT_TRUE(h->add("hallo", "de", 0, {}, {.ts = 3.0}));
  }
  EXPECT_TRUE(fs::exists(datei("history-konto%3A50%25.json")));
  auto h = neu();
  h->set_account("konto:50%");
  ASSERT_EQ(h->raw_items().size(), 1u);
  EXPECT_EQ(h->raw_items()[0]["text"], "hallo");
}

}  // namespace
}  // namespace quorvel::history::testhilfe
