#include "dictation/audio/ton_archiv.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>

#include "core/crypto_store.h"
#include "data_folders.h"

namespace quorvel::aufnahme_speicher {
namespace {

namespace fs = std::filesystem;

std::string inhalt(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void schreiben(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}
std::vector<float> rampe(std::size_t n, float ab) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), ab);
  return v;
}

class TonArchivTest : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    set_naht({});
    DataFolderTest::TearDown();
  }
  // An archive of sections of `groessen` samples, closed again.
  fs::path archiv(const std::vector<std::size_t>& groessen, int sr = 100, const std::string& owner = "account:ä1") {
    const fs::path d = work() / "take.qva" / "erkennung";
    TonArchiv w(d, owner, sr);
    float ab = 0;
    for (std::size_t n : groessen) {
      w.append(rampe(n, ab));
      ab += static_cast<float>(n);
    }
    w.close();
    return d;
  }
  std::shared_ptr<TonArchiv> leser(const fs::path& d, int sr = 100, std::int64_t klar = 0) {
    return std::make_shared<TonArchiv>(d, "account:ä1", sr, false, klar);
  }
};

TEST_F(TonArchivTest, BytesOnDiskAreTheFormat) {
  const auto d = archiv({1000, 500});
  EXPECT_EQ(inhalt(d / "meta.json"), "{\"version\": 1, \"owner_key\": \"account:ä1\", \"sample_rate\": 100}");
  const std::string bin = inhalt(d / "audio.bin");
  ASSERT_EQ(bin.substr(0, 4), "QRA1");
  std::uint64_t start, count;
  std::uint32_t sealed;
  std::memcpy(&start, bin.data() + 4, 8);
  std::memcpy(&count, bin.data() + 12, 8);
  std::memcpy(&sealed, bin.data() + 20, 4);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(count, 1000u);
  EXPECT_EQ(bin.substr(24 + sealed, 4), "QRA1");
  std::memcpy(&start, bin.data() + 24 + sealed + 4, 8);
  EXPECT_EQ(start, 1000u);
  float probe = 400.0f;
  EXPECT_EQ(bin.find(std::string(reinterpret_cast<const char*>(&probe), 4)), std::string::npos) << "sealed";

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((d / "index.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT start, count, offset, sealed_len FROM blocks ORDER BY start", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 2), 24);
  EXPECT_EQ(sqlite3_column_int64(st, 3), sealed);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 0), 1000);
  EXPECT_EQ(sqlite3_column_int64(st, 2), 24 + sealed + 24);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(TonArchivTest, ConstructionRefusals) {
  EXPECT_THROW(TonArchiv(work() / "a", "  ", 100), audio::SpeicherFehler);
  EXPECT_THROW(TonArchiv(work() / "b", "local", 0), std::invalid_argument);
  const auto d = archiv({10});
  EXPECT_THROW(TonArchiv(d, "account:ä1", 100), fs::filesystem_error) << "an existing folder is never rewritten";
  for (const auto& [owner, sr] : std::vector<std::pair<std::string, int>>{{"ACCOUNT:ä1", 100}, {"account:x", 100},
                                                                          {"account:ä1", 16000}}) {
    try {
      TonArchiv(d, owner, sr, false);
      ADD_FAILURE() << owner;
    } catch (const audio::SpeicherFehler& e) {
      EXPECT_STREQ(e.what(), "Aufnahme gehört zu anderem Konto oder Format");
    }
  }
  for (const char* kopf : {"{\"version\": 2, \"owner_key\": \"account:ä1\", \"sample_rate\": 100}",
                           "{\"version\": 1, \"owner_key\": \"account:ä1\", \"sample_rate\": 1e300}"}) {
    schreiben(d / "meta.json", kopf);
    EXPECT_THROW(TonArchiv(d, "account:ä1", 100, false), audio::SpeicherFehler) << kopf;
  }
}

TEST_F(TonArchivTest, TornTailAndForeignRecordsAreIgnored) {
  const auto d = archiv({100, 100, 100});
  const std::string bin = inhalt(d / "audio.bin");
  fs::remove(d / "index.sqlite");
  const std::size_t satz = bin.size() / 3;
  for (std::size_t schnitt : {bin.size() - 1, 2 * satz + 10, 2 * satz + 30}) {
    schreiben(d / "audio.bin", bin.substr(0, schnitt));
    EXPECT_EQ(leser(d)->size(), 200) << schnitt;
  }
  std::string fremd = bin;
  fremd[satz] = 'X';  // wrong magic of the middle record
  schreiben(d / "audio.bin", fremd);
  EXPECT_EQ(leser(d)->size(), 100);
  std::string luecke = bin;
  luecke[satz + 4] = 7;  // a start that leaves a gap
  schreiben(d / "audio.bin", luecke);
  EXPECT_EQ(leser(d)->size(), 100);
  EXPECT_FALSE(fs::exists(d / "index.sqlite")) << "a reader never writes the index";
}

TEST_F(TonArchivTest, IndexRowsBeyondTheFileAndADamagedIndex) {
  const auto d = archiv({100, 100});
  const std::string bin = inhalt(d / "audio.bin");
  const std::string index = inhalt(d / "index.sqlite");
  schreiben(d / "audio.bin", bin.substr(0, bin.size() - 1));
  auto r = leser(d);
  EXPECT_EQ(r->size(), 100);
  EXPECT_EQ(r->read(0, 100)[99], 99.0f);
  EXPECT_EQ(inhalt(d / "index.sqlite"), index) << "the reader keeps its correction in memory";
  schreiben(d / "audio.bin", bin);
  schreiben(d / "index.sqlite", "no database at all, just some bytes that are not sqlite");
  r = leser(d);
  EXPECT_EQ(r->size(), 200);
  EXPECT_EQ(r->read(150, 151)[0], 150.0f);
  EXPECT_EQ(inhalt(d / "index.sqlite").substr(0, 9), "no databa");
}

// The rows of index.sqlite are outside input: a row that cannot name a
// record of audio.bin, or whose record header names another one, never
// yields samples and lets no other error out than the archive's own. A last
// row that does not hold is dropped, so the scan finds its record again.
TEST_F(TonArchivTest, CraftedIndexRowsNeverYieldOtherSamples) {
  const auto d = archiv({100, 100, 100});
  const std::string index = inhalt(d / "index.sqlite");
  struct Fall {
    const char* sql;
    std::int64_t kaputt;  // the section whose reads must fail, -1 for none
  };
  const Fall faelle[] = {
      {"UPDATE blocks SET offset = (SELECT offset FROM blocks WHERE start = 100) WHERE start = 0", 0},
      {"UPDATE blocks SET start = 50 WHERE start = 0", 0},
      {"UPDATE blocks SET offset = -16777000, sealed_len = 16777217 WHERE start = 0", 0},
      {"UPDATE blocks SET sealed_len = -1 WHERE start = 0", 0},
      {"UPDATE blocks SET count = -5 WHERE start = 0", 0},
      {"UPDATE blocks SET offset = 9223372036854775807, sealed_len = 9223372036854775807 WHERE start = 0", 0},
      {"UPDATE blocks SET count = 9223372036854775807 WHERE start = 200", -1},
      {"UPDATE blocks SET count = 150 WHERE start = 200", -1},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.sql);
    schreiben(d / "index.sqlite", index);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((d / "index.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, f.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto r = leser(d);
    EXPECT_EQ(r->size(), 300);
    for (std::int64_t s : {0, 100, 200}) {
      if (s == f.kaputt) {
        EXPECT_THROW(r->read(s + 50, s + 60), audio::SpeicherFehler);
      } else {
        EXPECT_EQ(r->read(s, s + 100), rampe(100, static_cast<float>(s))) << s;
      }
    }
  }
}

TEST_F(TonArchivTest, AppendLimitsAndFailures) {
  TonArchiv w(work() / "w", "local", 16000);
  EXPECT_EQ(w.append(std::vector<float>{}), 0);
  EXPECT_EQ(w.append(std::vector<float>(2'097'152)), 2'097'152);
  EXPECT_THROW(w.append(std::vector<float>(2'097'153)), std::invalid_argument);
  EXPECT_EQ(w.append(std::vector<float>(10), false), 2'097'162) << "still writable";

  std::uintmax_t platz = 40 + MIN_FREE;
  ArchivNaht n;
  n.frei = [&](const fs::path&) { return std::optional(platz); };
  set_naht(n);
  EXPECT_EQ(w.append(std::vector<float>(10), false), 2'097'172) << "exactly enough";
  platz -= 1;
  try {
    w.append(std::vector<float>(10));
    ADD_FAILURE();
  } catch (const audio::SpeicherFehler& e) {
    EXPECT_STREQ(e.what(), "Datenträger fast voll");
  }
  platz = UINTMAX_MAX / 2;
  try {
    w.append(std::vector<float>(10));
    ADD_FAILURE();
  } catch (const audio::SpeicherFehler& e) {
    EXPECT_STREQ(e.what(), "Aufnahmespeicher nicht schreibbar");
  }
  EXPECT_EQ(w.size(), 2'097'172);
}

TEST_F(TonArchivTest, SealingIsRetriedFiveTimes) {
  int absagen = 4;
  double geschlafen = 0;
  ArchivNaht n;
  n.dpapi = [&](std::span<const std::uint8_t> d, bool enc, std::span<const std::uint8_t> e) {
    if (absagen-- > 0) return std::optional<std::vector<std::uint8_t>>();
    return crypto_store::dpapi(d, enc, e);
  };
  n.schlafen = [&](double s) { geschlafen += s; };
  set_naht(n);
  TonArchiv w(work() / "w", "local", 100);
  EXPECT_EQ(w.append(rampe(5, 0)), 5);
  EXPECT_EQ(w.dpapi_wiederholt(), 4);
  EXPECT_NEAR(geschlafen, 0.2, 1e-9);
  absagen = 5;
  geschlafen = 0;
  EXPECT_THROW(w.append(rampe(5, 0)), audio::SpeicherFehler);
  EXPECT_NEAR(geschlafen, 0.3, 1e-9);
  EXPECT_EQ(w.read(0, 5)[4], 4.0f);
}

TEST_F(TonArchivTest, ForcingFollowsTheFlags) {
  std::vector<int> erzwungen;
  bool verweigern = false;
  ArchivNaht n;
  n.fsync = [&](int fd) {
    erzwungen.push_back(fd);
    if (verweigern) {
      errno = EIO;
      return -1;
    }
    return 0;
  };
  set_naht(n);
  TonArchiv w(work() / "w", "local", 100);
  w.sichern();
  EXPECT_EQ(erzwungen.size(), 1u) << "meta.json only";
  w.append(rampe(5, 0), false);
  w.sichern();
  EXPECT_EQ(erzwungen.size(), 3u) << "audio.bin, then index.sqlite";
  w.sichern();
  EXPECT_EQ(erzwungen.size(), 3u);
  w.append(rampe(5, 0), false);
  verweigern = true;
  EXPECT_THROW(w.sichern(), audio::SpeicherFehler);
  verweigern = false;
  w.sichern();
  EXPECT_EQ(erzwungen.size(), 6u) << "a refused forcing is repeated";
  w.close();
  w.close();
}

TEST_F(TonArchivTest, ReadingClampsBoundsAndCaches) {
  const auto d = archiv({60, 60, 60, 60, 60, 100}, 5);
  auto r = leser(d, 5);
  EXPECT_TRUE(r->read(5, 3).empty());
  EXPECT_EQ(r->read(-10, 10), rampe(10, 0));
  EXPECT_TRUE(r->read(400, 500).empty());
  EXPECT_EQ(r->read(50, 130), rampe(80, 50)) << "across three sections";
  EXPECT_EQ(r->read(0, 300).size(), 300u) << "exactly one minute";
  EXPECT_THROW(r->read(0, 301), audio::SpeicherFehler);
  EXPECT_EQ(r->at(-1), 399.0);
  EXPECT_EQ(r->at(-400), 0.0);
  EXPECT_THROW(r->at(400), std::out_of_range);
  EXPECT_THROW(r->als_array(), audio::SpeicherFehler);
  EXPECT_EQ(r->alles(), rampe(400, 0)) << "two one-minute reads";
  EXPECT_EQ(r->alles(80.0), rampe(400, 0));
  EXPECT_THROW(r->alles(79.9), audio::SpeicherFehler);
  auto kopie = r->read(0, 10);
  kopie[0] = 42;
  EXPECT_EQ(r->read(0, 1)[0], 0.0f) << "results never share the cache";
}

TEST_F(TonArchivTest, ViewsAreClampedAgainstTheArchive) {
  auto r = leser(archiv({1000}));
  EXPECT_EQ(r->view(0, 1'000'000'000'000).laenge(), 1000u);
  const auto sub = r->view(100, 200).view(50, 500);
  EXPECT_EQ(sub.laenge(), 450u);
  EXPECT_EQ(sub.slice(0, 1)[0], 150.0f);
  EXPECT_EQ(r->view().laenge(), 1000u);
}

TEST_F(TonArchivTest, DamagedSectionFailsOnlyItsReads) {
  const auto d = archiv({100, 100});
  std::string bin = inhalt(d / "audio.bin");
  bin[30] ^= 0x55;
  schreiben(d / "audio.bin", bin);
  auto r = leser(d);
  try {
    r->read(0, 10);
    ADD_FAILURE();
  } catch (const audio::SpeicherFehler& e) {
    EXPECT_STREQ(e.what(), "Tonabschnitt 0 nicht lesbar");
  }
  EXPECT_EQ(r->read(100, 110), rampe(10, 100));
}

TEST_F(TonArchivTest, PlaintextHandOver) {
  const fs::path d = work() / "k";
  TonArchiv w(d, "account:ä1", 100, true, 3 * 40);
  for (int i = 0; i < 5; ++i) w.append(rampe(10, static_cast<float>(10 * i)), false);
  w.append(rampe(31, 50), false);  // larger than the budget: not kept, evicts nothing
  audio::KlarKopie k = w.klar_abgeben();
  ASSERT_EQ(k.abschnitte.size(), 3u);
  EXPECT_EQ(k.abschnitte[0].first, 20);
  EXPECT_EQ(k.budget, 120u);
  EXPECT_TRUE(w.klar_abgeben().abschnitte.empty());
  k.abschnitte.emplace_back(999, std::make_shared<const std::vector<float>>(5, 0.0f));
  k.abschnitte.emplace_back(50, std::make_shared<const std::vector<float>>(3, 0.0f));
  w.close();
  std::string bin = inhalt(d / "audio.bin");
  std::uint32_t sealed;
  std::memcpy(&sealed, bin.data() + 20, 4);
  bin[2 * (24 + sealed) + 25] ^= 1;  // the section at 20 now opens only from plaintext
  schreiben(d / "audio.bin", bin);
  EXPECT_THROW(leser(d)->read(20, 30), audio::SpeicherFehler);
  auto r = leser(d);
  r->klar_uebernehmen(k);
  EXPECT_EQ(r->read(20, 30), rampe(10, 20));
  EXPECT_EQ(r->klar_abgeben().budget, 120u) << "the giver's budget is adopted";
  r->klar_freigeben();
  EXPECT_THROW(r->read(20, 30), audio::SpeicherFehler);
}

}  // namespace
}  // namespace quorvel::aufnahme_speicher
