#include "discord/leveldb/snapshot.h"

#include <gtest/gtest.h>

#include <system_error>

#include "core/sha256.h"
#include "data_folders.h"
#include "discord/leveldb/log.h"
#include "fehlerwort.h"
#include "orakel.h"
#include "test_files.h"

namespace quorvel::discord::leveldb {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;
using testing::wort;

class LevelDbSnapshot : public quorvel::testing::DataFolderTest {
 protected:
  fs::path db() const { return work() / "leveldb"; }

  // A database by hand: CURRENT, a MANIFEST naming `log` and `prev`, and the logs given.
  void von_hand(std::uint64_t log, std::uint64_t prev, const std::map<std::string, std::string>& logs) {
    std::string edit = put_varint(2) + put_varint(log);
    if (prev) edit += put_varint(9) + put_varint(prev);
    write_file(db() / "CURRENT", "MANIFEST-000002\n");
    write_file(db() / "MANIFEST-000002", log_record(edit, 0));
    for (const auto& [name, daten] : logs) write_file(db() / name, daten);
  }
  static std::string record(std::uint64_t seq, const std::vector<std::pair<std::string, std::string>>& puts) {
    return log_record(make_batch(seq, puts), 0);
  }
};

TEST_F(LevelDbSnapshot, MatchesLibleveldbAcrossLogsTablesDeletionsAndCompaction) {
  {
    testing::OrakelDb o(db());
    for (int i = 0; i < 300; ++i) o.put("a" + std::to_string(i), std::string(40, char('a' + i % 26)));
    o.del("a5");
    o.neu_oeffnen();  // the first log becomes a table
    o.put("a7", "neu");
    o.del("a8");
    o.put(KEY(), std::string("\x01[]", 3));
    o.neu_oeffnen();
    o.compact();
    o.put("b", "im log");
    o.del("a9");
  }
  const Snapshot s(db());
  ASSERT_TRUE(s.log_path);
  EXPECT_TRUE(s.log_clean);
  EXPECT_EQ(s.log_size, fs::file_size(*s.log_path));
  EXPECT_FALSE(s.get("a5"));
  EXPECT_EQ(s.get("a7"), "neu");
  testing::OrakelDb o(db());
  EXPECT_EQ(s.values, o.alles());
}

// Our appended batch must be what libleveldb then reads, and its sequence
// number must follow the highest in use.
TEST_F(LevelDbSnapshot, AppendedBatchIsReadBackByLibleveldb) {
  {
    testing::OrakelDb o(db());
    o.put("x", "alt");
    o.put(KEY(), "k0");
    o.neu_oeffnen();
    o.put("y", std::string(70000, 'y'));
    o.del("y");
  }
  const Snapshot vorher(db());
  ASSERT_TRUE(vorher.log_path);
  const std::string neu = log_record(make_batch(vorher.last_sequence + 1, {{KEY(), "k1"}, {"x", "neu"}}),
                                     vorher.log_size);
  write_file(*vorher.log_path, read_file(*vorher.log_path) + neu);
  const Snapshot nachher(db());
  EXPECT_EQ(nachher.last_sequence, vorher.last_sequence + 2);
  EXPECT_EQ(nachher.get(KEY()), "k1");
  testing::OrakelDb o(db());
  EXPECT_EQ(o.get(KEY()), "k1");
  EXPECT_EQ(o.get("x"), "neu");
  EXPECT_FALSE(o.get("y"));
}

TEST_F(LevelDbSnapshot, CurrentMustNameOneManifestLine) {
  const struct {
    std::string text;
    bool gut;
  } faelle[] = {{"MANIFEST-000002\n", true},  {"MANIFEST-000002\r\n", true}, {"MANIFEST-000002\r", true},
                {"MANIFEST-000002", false},   {"MANIFEST-000002 \n", false}, {"MANIFEST-000002\nx\n", false},
                {"MANIFEST-\n", false},       {" MANIFEST-000002\n", false}, {"MANIFEST-00000a\n", false},
                {"MANIFEST-000002\n\n", false}};
  von_hand(3, 0, {});
  for (const auto& f : faelle) {
    write_file(db() / "CURRENT", f.text);
    EXPECT_EQ(wort([&] { Snapshot{db()}; }), f.gut ? "" : "current") << f.text;
  }
}

TEST_F(LevelDbSnapshot, OnlyLogsOfTheCurrentVersionAreRead) {
  const std::map<std::string, std::string> logs{
      {"000003.log", record(1, {{"drei", "3"}})},
      {"000005.log", record(2, {{"fuenf", "5"}})},
      {"000007.log", record(3, {{"sieben", "7"}})},
      {"000009.LOG", record(9, {{"gross", "9"}})},
  };
  von_hand(5, 0, logs);
  const Snapshot ohne_prev(db());
  EXPECT_EQ(ohne_prev.log_path, db() / "000007.log");
  EXPECT_FALSE(ohne_prev.get("drei"));
  EXPECT_FALSE(ohne_prev.get("gross"));
  EXPECT_EQ(ohne_prev.get("sieben"), "7");
  EXPECT_EQ(ohne_prev.last_sequence, 3u);

  von_hand(5, 3, logs);
  EXPECT_EQ(Snapshot(db()).get("drei"), "3");

  fs::remove_all(db());
  von_hand(5, 0, {});
  const Snapshot leer(db());
  EXPECT_FALSE(leer.log_path);
  EXPECT_EQ(leer.log_size, 0u);
  EXPECT_TRUE(leer.log_clean);
}

TEST_F(LevelDbSnapshot, TornNewestLogCountsTheRecordsBeforeIt) {
  const std::string erst = record(100, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  const std::string zweit = log_record(make_batch(103, {{"a", "spaeter"}}), erst.size());
  von_hand(4, 0, {{"000004.log", erst + zweit.substr(0, zweit.size() - 2)}});
  const Snapshot s(db());
  EXPECT_FALSE(s.log_clean);
  EXPECT_EQ(s.log_size, erst.size() + zweit.size() - 2);
  EXPECT_EQ(s.get("a"), "1");
  EXPECT_EQ(s.last_sequence, 102u);
}

TEST_F(LevelDbSnapshot, EqualSequenceKeepsTheTableAndSstIsTheFallback) {
  {
    testing::OrakelDb o(db(), false);
    o.put("k", "tabelle");
    o.neu_oeffnen();
  }
  Snapshot erst(db());
  const std::uint64_t seq = erst.last_sequence;
  // A log entry with the same key and sequence number as the table's.
  fs::path log = *erst.log_path;
  write_file(log, read_file(log) + log_record(make_batch(seq, {{"k", "log"}}), erst.log_size));
  EXPECT_EQ(Snapshot(db()).get("k"), "tabelle");

  for (const auto& e : fs::directory_iterator(db())) {
    if (e.path().extension() == ".ldb") fs::rename(e.path(), fs::path(e.path()).replace_extension(".sst"));
  }
  EXPECT_EQ(Snapshot(db()).get("k"), "tabelle");
  for (const auto& e : fs::directory_iterator(db())) {
    if (e.path().extension() == ".sst") fs::remove(e.path());
  }
  EXPECT_THROW(Snapshot{db()}, std::system_error);
}

TEST_F(LevelDbSnapshot, DigestCoversEveryEntryButTheThreeWeWrite) {
  const auto digest_von = [&](const std::vector<std::pair<std::string, std::string>>& puts) {
    fs::remove_all(db());
    von_hand(4, 0, {{"000004.log", record(1, puts)}});
    return Snapshot(db()).digest();
  };
  const std::string basis = digest_von({{"a", "1"}, {"b", "2"}});
  EXPECT_EQ(digest_von({{"a", "1"}, {KEY(), "x"}, {"b", "2"}, {META(), "m"}, {SOUND_KEY(), "s"}}), basis);
  EXPECT_NE(digest_von({{"a", "1"}, {"b", "3"}}), basis);
  EXPECT_NE(digest_von({{"a", "1"}, {"b", "2"}, {"c", ""}}), basis);
  // Lengths are fed, so moving bytes between key and value shows.
  EXPECT_NE(digest_von({{"a1", ""}, {"b", "2"}}), digest_von({{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(digest_von({{KEY(), "x"}}), sha256::hex(""));
}

TEST_F(LevelDbSnapshot, CachedTablesAreNotReadAgain) {
  {
    testing::OrakelDb o(db());
    for (int i = 0; i < 100; ++i) o.put("k" + std::to_string(i), "v");
    o.neu_oeffnen();
  }
  TableCache cache;
  const Snapshot erst(db(), &cache);
  ASSERT_FALSE(cache.empty());
  // The cached triples answer even though the file's bytes are gone (same name, size, time).
  for (const auto& e : fs::directory_iterator(db())) {
    if (e.path().extension() != ".ldb") continue;
    const auto zeit = fs::last_write_time(e.path());
    write_file(e.path(), std::string(fs::file_size(e.path()), '\0'));
    fs::last_write_time(e.path(), zeit);
  }
  EXPECT_EQ(Snapshot(db(), &cache).values, erst.values);
  EXPECT_EQ(wort([&] { Snapshot{db()}; }), "table");
}

}  // namespace
}  // namespace quorvel::discord::leveldb
