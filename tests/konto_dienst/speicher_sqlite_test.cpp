#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "data_folders.h"
#include "speicher_alt.h"
#include "speicher_suite.h"

namespace quorvel::konto::speicher::testing {
namespace {

int64_t sqlite_zeilen(const std::string& ort, const std::string& tabelle) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open((std::filesystem::path(ort) / "konto.sqlite3").c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* a = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + tabelle).c_str(), -1, &a, nullptr) == SQLITE_OK &&
        sqlite3_step(a) == SQLITE_ROW)
      n = sqlite3_column_int64(a, 0);
    sqlite3_finalize(a);
  }
  sqlite3_close(db);
  return n;
}

SpeicherFabrik sqlite_fabrik() {
  return SpeicherFabrik{"Sqlite", [] { return quorvel::testing::fresh_directory("speicher").string(); },
                        [](const std::string& ort) { return oeffnen("", ort); }, [] { return std::string(); },
                        sqlite_zeilen};
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SpeicherTest, ::testing::Values(sqlite_fabrik()), fabrik_name);

TEST(SqliteSpeicher, RefusesAFileOfANewerSchema) {
  auto ordner = quorvel::testing::fresh_directory("neuer");
  oeffnen("", ordner).reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((ordner / "konto.sqlite3").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version=999", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_THROW(oeffnen("", ordner), SpeicherFehler);
}

// The data sets kept before they were bound to a generation belong to the
// generation on record after the upgrade.
TEST(SqliteSpeicher, AnUpgradePutsTheKeptDataSetsIntoTheGenerationOnRecord) {
  auto ordner = quorvel::testing::fresh_directory("alt");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((ordner / "konto.sqlite3").c_str(), &db), SQLITE_OK);
  alter_stand_anlegen(
      [&](const std::string& text) {
        char* fehler = nullptr;
        EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &fehler), SQLITE_OK) << (fehler ? fehler : "");
        sqlite3_free(fehler);
      },
      "INTEGER PRIMARY KEY AUTOINCREMENT");
  sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(VOR_DATEN_GENERATION)).c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);

  auto s = oeffnen("", ordner);
  EXPECT_EQ(s->schema_version(), static_cast<int>(schema::VERSION));
  ASSERT_TRUE(s->sync_blob("a", 3, "dict"));
  EXPECT_EQ(s->sync_blob("a", 3, "dict")->blob, "{\"w\":1}");
  EXPECT_EQ(s->sync_blob("a", 3, "dict")->updated_at, 40);
  EXPECT_TRUE(s->sync_blob("a", 3, "history"));
  EXPECT_FALSE(s->sync_blob("a", 4, "dict"));
  EXPECT_EQ(s->sync_blob("b", 0, "stats")->blob, "{}");
  EXPECT_EQ(s->sync_zustimmung("a").generation, 3);
}

// The file's syncs as a test holds them: passed, held until let go, or
// failed; and how many writes wait behind the one being synced.
class Syncs {
 public:
  enum class Art { Durch, Halten, Scheitern };

  SqliteNaehte naehte() {
    return {[this] {
              std::unique_lock lock(m_);
              if (art_ == Art::Halten) {
                im_sync_ = true;
                cv_.notify_all();
                cv_.wait(lock, [&] { return art_ != Art::Halten; });
              }
              return art_ == Art::Durch;
            },
            [this](size_t n) {
              std::lock_guard lock(m_);
              wartend_ = n;
              cv_.notify_all();
            }};
  }
  void setzen(Art art) {
    std::lock_guard lock(m_);
    art_ = art;
    cv_.notify_all();
  }
  // Bounded, so a writer that never syncs fails the test instead of hanging it.
  bool warten_auf_sync() { return warten([&] { return im_sync_; }); }
  bool warten_auf_wartende(size_t n) { return warten([&] { return wartend_ == n; }); }

 private:
  bool warten(const std::function<bool()>& erfuellt) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(60), erfuellt);
  }

  std::mutex m_;
  std::condition_variable cv_;
  Art art_ = Art::Durch;
  bool im_sync_ = false;
  size_t wartend_ = 0;
};

Konto konto_fuer(const std::string& id) {
  Konto k;
  k.id = id;
  k.email = k.email_norm = id + "@x.example";
  k.passwort_hash = "-";
  k.einstellungen = "{}";
  k.totp_reserve = "[]";
  return k;
}

// Writes that reach the writer while it syncs wait and go out in the next
// group together; `schreiben(i)` runs write i on a thread of its own, the
// first alone in a group whose sync `syncs` holds.
struct Gruppe {
  Syncs& syncs;
  std::vector<std::jthread> faeden;
  template <class F>
  bool bilden(int n, F schreiben) {
    syncs.setzen(Syncs::Art::Halten);
    faeden.emplace_back([=] { schreiben(0); });
    if (!syncs.warten_auf_sync()) return false;
    for (int i = 1; i < n; ++i) faeden.emplace_back([=] { schreiben(i); });
    return syncs.warten_auf_wartende(static_cast<size_t>(n - 1));
  }
  void loslassen(Syncs::Art art) {
    syncs.setzen(art);
    faeden.clear();
  }
};

// An answered rotation must survive a power cut: when the sync of its
// commit fails, every rotation of that group is refused, none hands out
// its successor, and every old token is still the live one afterwards.
TEST(SqliteSpeicher, AFailedSyncRefusesEveryWriteOfItsGroupAndNoneStands) {
  constexpr int N = 4;
  Syncs syncs;
  auto s = oeffne_sqlite(quorvel::testing::fresh_directory("sync") / "konto.sqlite3", syncs.naehte());
  for (int i = 0; i < N; ++i) {
    const std::string id = "k" + std::to_string(i);
    ASSERT_TRUE(s->konto_anlegen(konto_fuer(id)));
    Sitzung sitzung;
    sitzung.id = "s" + std::to_string(i);
    sitzung.konto_id = id;
    s->sitzung_anlegen(sitzung, "alt" + std::to_string(i));
  }
  enum Ausgang { Offen, Abgelehnt, Token };
  std::vector<std::atomic<int>> ausgang(N);
  Gruppe gruppe{syncs, {}};
  ASSERT_TRUE(gruppe.bilden(N, [&](int i) {
    try {
      s->erneuern("alt" + std::to_string(i), "neu" + std::to_string(i), "g", "", 50);
      ausgang[i] = Token;
    } catch (const SpeicherFehler&) {
      ausgang[i] = Abgelehnt;
    }
  }));
  // Nothing is answered while its commit is not on disk.
  for (int i = 0; i < N; ++i) EXPECT_EQ(ausgang[i], Offen) << i;
  gruppe.loslassen(Syncs::Art::Scheitern);
  for (int i = 0; i < N; ++i) EXPECT_EQ(ausgang[i], Abgelehnt) << i;

  syncs.setzen(Syncs::Art::Durch);
  for (int i = 0; i < N; ++i) {
    EXPECT_FALSE(s->sitzung_des_tokens("neu" + std::to_string(i))) << i;
    EXPECT_EQ(s->erneuern("alt" + std::to_string(i), "neu" + std::to_string(i), "g", "", 60).art,
              Erneuerung::Art::Gedreht)
        << i;
  }
}

// A write of the group that fails on its own takes only itself back: the
// others of its group are committed with what they wrote.
TEST(SqliteSpeicher, AWriteThatFailsInAGroupTakesOnlyItselfBack) {
  Syncs syncs;
  auto s = oeffne_sqlite(quorvel::testing::fresh_directory("gruppe") / "konto.sqlite3", syncs.naehte());
  ASSERT_TRUE(s->konto_anlegen(konto_fuer("k")));
  // The second new session reuses the first's token: its session row is
  // written before the token's refusal, and must go with it.
  const std::vector<std::pair<std::string, std::string>> neu = {{"s0", "t0"}, {"s1", "t0"}, {"s2", "t2"}};
  std::vector<std::atomic<int>> gelungen(neu.size());
  Gruppe gruppe{syncs, {}};
  ASSERT_TRUE(gruppe.bilden(static_cast<int>(neu.size()), [&](int i) {
    Sitzung sitzung;
    sitzung.id = neu[i].first;
    sitzung.konto_id = "k";
    try {
      s->sitzung_anlegen(sitzung, neu[i].second);
      gelungen[i] = 1;
    } catch (const SpeicherFehler&) {
      gelungen[i] = -1;
    }
  }));
  gruppe.loslassen(Syncs::Art::Durch);
  EXPECT_EQ(gelungen[0], 1);
  EXPECT_EQ(gelungen[1], -1);
  EXPECT_EQ(gelungen[2], 1);
  EXPECT_TRUE(s->sitzung("s0"));
  EXPECT_FALSE(s->sitzung("s1"));
  EXPECT_TRUE(s->sitzung("s2"));
  EXPECT_EQ(s->sitzung_des_tokens("t0"), "s0");
  EXPECT_EQ(s->sitzung_des_tokens("t2"), "s2");
}

// The WAL is copied into the database file while writes go on, so it does
// not grow without end; until a checkpoint the database file keeps the
// size it had.
TEST(SqliteSpeicher, WritesReachTheDatabaseFileWhileTheServiceRuns) {
  const auto datei = quorvel::testing::fresh_directory("wal") / "konto.sqlite3";
  auto s = oeffne_sqlite(datei);
  const auto anfang = std::filesystem::file_size(datei);
  // Some 1,600 pages: past the size at which the WAL is copied.
  for (int i = 0; i < 100; ++i) {
    Konto k = konto_fuer("k" + std::to_string(i));
    k.einstellungen = "{\"x\":\"" + std::string(64 * 1024, 'x') + "\"}";
    ASSERT_TRUE(s->konto_anlegen(k));
  }
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::filesystem::file_size(datei) <= anfang && std::chrono::steady_clock::now() < frist)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(std::filesystem::file_size(datei), anfang);
  EXPECT_EQ(s->konto("k99")->einstellungen.size(), 64u * 1024 + 8);
}

// Writes that come without a pause, as under load: the WAL is copied while
// they go on and then written from its beginning again, so the file stops
// growing at the size the copying needs instead of taking every commit.
TEST(SqliteSpeicher, UnderWritesWithoutPauseTheWalStartsOverInsteadOfGrowing) {
  const auto datei = quorvel::testing::fresh_directory("wal_rund") / "konto.sqlite3";
  auto s = oeffne_sqlite(datei);
  ASSERT_TRUE(s->konto_anlegen(konto_fuer("k")));
  // Each write a page of its own and more: some 12,000 pages in all.
  constexpr int FAEDEN = 32;
  constexpr int JE = 200;
  const std::string blob(3500, 'b');
  std::atomic<int> fehler{0};
  {
    std::vector<std::jthread> faeden;
    for (int f = 0; f < FAEDEN; ++f)
      faeden.emplace_back([&, f] {
        for (int i = 0; i < JE; ++i)
          if (!s->sync_blob_setzen("k", 0, std::to_string(f) + "-" + std::to_string(i), blob, 1, 0)) ++fehler;
      });
  }
  EXPECT_EQ(fehler, 0);
  std::filesystem::path wal = datei;
  wal += "-wal";
  // A frame is a page and its 24-byte head.
  const auto seiten = std::filesystem::file_size(wal) / (4096 + 24);
  EXPECT_LT(seiten, 6000u);
  EXPECT_EQ(s->sync_blob("k", 0, "31-199")->blob, blob);
}

TEST(SqliteSpeicher, AnUnknownStorageAddressIsRefused) {
  EXPECT_THROW(oeffnen("mysql://x", quorvel::testing::fresh_directory("x")), SpeicherFehler);
}

}  // namespace
}  // namespace quorvel::konto::speicher::testing
