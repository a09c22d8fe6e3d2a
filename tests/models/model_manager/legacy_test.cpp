#include <unistd.h>

#include <optional>

#include "modell_fixture.h"
#include "platform/byte_lock.h"

namespace quorvel::model_manager {
namespace {

using downloader::Bericht;
using downloader::fehler_von;

class LegacyTest : public ModellTest {
 protected:
  void SetUp() override {
    ModellTest::SetUp();
    repo = *models_catalog::get("de", "legacy").ct2_repo;
    gepinnt = std::string(40, 'd');
    listing(repo, gepinnt, alt_de);
  }
  fs::path repo_ordner() const { return _models_root() / _hub_ordner(repo); }
  void ref(const std::string& text) { ablegen(repo_ordner() / "refs" / "main", text); }
  std::string repo, gepinnt;
};

TEST_F(LegacyTest, ThePinnedCommitIsFetchedIntoTheHubCacheLayoutAndVerified) {
  fs::path ordner = ensure_legacy_ct2("de-AT", mitschrift());
  EXPECT_EQ(ordner, repo_ordner() / "snapshots" / gepinnt);
  for (const Pin& p : alt_de) {
    fs::path eintrag = ordner / p.name;
    ASSERT_TRUE(fs::is_symlink(eintrag)) << p.name;
    EXPECT_EQ(fs::read_symlink(eintrag), fs::path("../../blobs") / p.sha256);
    EXPECT_EQ(testing::read_file(eintrag), p.inhalt());
    EXPECT_TRUE(beleg(eintrag, p)) << p.name;
    EXPECT_TRUE(fs::exists(_models_root() / ".locks" / _hub_ordner(repo) / (p.sha256 + ".lock")));
    EXPECT_FALSE(fs::exists(repo_ordner() / "blobs" / (p.sha256 + ".incomplete")));
  }
  EXPECT_EQ(testing::read_file(repo_ordner() / "refs" / "main"), gepinnt);
  EXPECT_EQ(phasen, (std::vector<std::string>{"download", "verifying"}));
  ASSERT_GE(berichte.size(), 2u);
  for (const Bericht& b : berichte) EXPECT_EQ(b, (Bericht{0, 0})) << "no byte figures on this road";

  std::size_t vorher = host.anfragen().size();
  EXPECT_EQ(ensure_legacy_ct2_repo(repo), ordner.string());
  EXPECT_EQ(host.anfragen().size(), vorher + 1) << "the listing only";
}

// What refs/main holds decides the commit; a malformed one is ignored.
TEST_F(LegacyTest, OnlyAWellFormedRecordedCommitCountsAsHistorical) {
  const std::pair<std::string, bool> faelle[] = {
      {gepinnt + "\n", false},
      {std::string(40, 'E'), false},
      {std::string(39, 'e'), false},
      {"\xc3\xa4" + std::string(38, 'e'), false},
      {"  " + std::string(40, 'e') + "\r\n", true},
  };
  fs::path alt = repo_ordner() / "snapshots" / std::string(40, 'e');
  for (const auto& [text, historisch] : faelle) {
    fs::remove_all(repo_ordner());
    ref(text);
    for (const char* kern : {"model.bin", "config.json", "tokenizer.json"}) ablegen(alt / kern, "x");
    EXPECT_EQ(ensure_legacy_ct2_repo(repo), (historisch ? alt : repo_ordner() / "snapshots" / gepinnt).string())
        << text;
  }
}

TEST_F(LegacyTest, AUsableHistoricalCommitIsUsedOfflineAndNeverHashed) {
  std::string frueher(40, 'e');
  ref(frueher);
  fs::path alt = repo_ordner() / "snapshots" / frueher;
  for (const char* kern : {"model.bin", "config.json", "tokenizer.json"}) ablegen(alt / kern, "alt");
  EXPECT_EQ(ensure_legacy_ct2_repo(repo, std::nullopt, mitschrift()), alt.string());
  EXPECT_TRUE(host.anfragen().empty());
  EXPECT_FALSE(fs::exists(_receipt_root()));
  EXPECT_EQ(phasen, std::vector<std::string>{"download"});
}

TEST_F(LegacyTest, AnUnusableHistoricalCommitIsCompletedAtThatCommitWithinTheAllowedNames) {
  std::string frueher(40, 'e');
  ref(frueher);
  fs::path alt = repo_ordner() / "snapshots" / frueher;
  ablegen(alt / "config.json", "alt");
  ablegen(alt / "tokenizer.json", "alt");
  ablegen(alt / "model.bin", "");
  auto dateien = commit_dateien(repo, frueher,
                                {{"model.bin", 2000}, {"config.json", 3}, {"vocabulary.txt", 40}, {"extra.py", 10}});
  listing(repo, frueher, dateien);
  EXPECT_EQ(ensure_legacy_ct2_repo(repo), alt.string());
  EXPECT_EQ(testing::read_file(alt / "model.bin"), dateien[0].inhalt());
  EXPECT_EQ(testing::read_file(alt / "config.json"), "alt") << "a present file stays";
  EXPECT_TRUE(fs::exists(alt / "vocabulary.txt"));
  EXPECT_FALSE(fs::exists(alt / "extra.py"));
  EXPECT_EQ(testing::read_file(repo_ordner() / "refs" / "main"), frueher) << "the recorded commit stays";
  EXPECT_FALSE(fs::exists(_receipt_root()));
}

TEST_F(LegacyTest, APinnedFileOfOtherContentIsDamage) {
  fs::path ordner = repo_ordner() / "snapshots" / gepinnt;
  for (const Pin& p : alt_de) ablegen(ordner / p.name, p.inhalt());
  ablegen(ordner / alt_de[2].name, std::string(static_cast<std::size_t>(alt_de[2].size), '?'));
  auto e = fehler_von([&] { ensure_legacy_ct2_repo(repo); });
  EXPECT_STREQ(e.what(), "Das vorherige CPU-Modell ist unvollständig oder beschädigt.");
  EXPECT_EQ(e.grund, downloader::GRUND_BESCHAEDIGT);
  EXPECT_TRUE(fs::exists(ordner / alt_de[2].name)) << "nothing in the cache is deleted";
}

TEST_F(LegacyTest, BrokenPinsAreRefusedBeforeTheDisk) {
  using K = models_catalog::Katalog;
  struct Fall {
    const char* was;
    std::function<void(K&)> aenderung;
    const char* text;
  };
  auto pin = [](K& k) -> models_catalog::CpuPin& { return k.LEGACY_CT2_ARTIFACTS[1].second; };
  const Fall faelle[] = {
      {"upper-case revision", [&](K& k) { pin(k).revision = std::string(40, 'D'); },
       "Missing pinned legacy model revision"},
      {"no files", [&](K& k) { pin(k).files.clear(); }, "Missing pinned legacy model files"},
      {"size 0", [&](K& k) { pin(k).files[0].second.size = 0; }, "Invalid pinned legacy model file"},
      {"63 digits", [&](K& k) { pin(k).files[1].second.sha256.pop_back(); }, "Invalid pinned legacy model file"},
      {"a slash", [&](K& k) { pin(k).files[1].first = "a/b"; }, "Invalid pinned legacy model file"},
      {"a colon", [&](K& k) { pin(k).files[1].first = "c:b"; }, "Invalid pinned legacy model file"},
  };
  for (const Fall& f : faelle) {
    katalog_aendern(f.aenderung);
    try {
      ensure_legacy_ct2("de");
      ADD_FAILURE() << f.was;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), f.text) << f.was;
    }
  }
  try {
    ensure_legacy_ct2_repo("fremd/repo");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Missing pinned legacy model revision");
  }
  EXPECT_FALSE(fs::exists(_models_root()));
  EXPECT_TRUE(host.anfragen().empty());
}

// The holder of a blob's lock removes its lock file when it is done while a
// newer writer has already made and taken a new one: our wait goes on with
// the new file, and the blob is fetched only once that writer lets go.
TEST_F(LegacyTest, ABlobLockFileReplacedDuringTheWaitIsWaitedOnAnew) {
  using namespace std::chrono_literals;
  const Pin& p = alt_de.front();
  const fs::path lockdatei = _models_root() / ".locks" / _hub_ordner(repo) / (p.sha256 + ".lock");
  fs::create_directories(lockdatei.parent_path());
  auto alt = std::make_unique<platform::ByteLock>(lockdatei);
  ASSERT_TRUE(alt->try_lock());
  std::unique_ptr<platform::ByteLock> neu;
  std::optional<std::size_t> abrufe_vor_freigabe;
  uhr->zeit.schedule_after(5s, [&] {
    ASSERT_EQ(::unlink(lockdatei.c_str()), 0);
    neu = std::make_unique<platform::ByteLock>(lockdatei);
    ASSERT_TRUE(neu->try_lock());
    alt.reset();
  });
  uhr->zeit.schedule_after(20s, [&] {
    abrufe_vor_freigabe = abrufe(p);
    neu.reset();
  });
  fs::path ordner = ensure_legacy_ct2("de-AT");
  ASSERT_TRUE(abrufe_vor_freigabe) << "the download never waited for the new holder";
  EXPECT_EQ(*abrufe_vor_freigabe, 0u) << "fetched while the new lock file was held";
  EXPECT_EQ(abrufe(p), 1u);
  EXPECT_EQ(testing::read_file(ordner / p.name), p.inhalt());
}

// What the holder we waited for left as the blob is looked at once the lock
// is ours: a whole blob is only linked in, one of the listed size but other
// content is fetched anew.
TEST_F(LegacyTest, ABlobLeftByTheHolderWeWaitedForIsCheckedOnceTheLockIsOurs) {
  using namespace std::chrono_literals;
  const Pin& p = alt_de.front();
  struct Fall {
    const char* name;
    std::string hinterlassen;
    std::size_t abrufe;
  };
  for (const Fall& f : {Fall{"whole", p.inhalt(), 0}, Fall{"other content", std::string(p.inhalt().size(), '?'), 1}}) {
    SCOPED_TRACE(f.name);
    fs::remove_all(_models_root());
    const std::size_t vorher = abrufe(p);
    const fs::path lockdatei = _models_root() / ".locks" / _hub_ordner(repo) / (p.sha256 + ".lock");
    fs::create_directories(lockdatei.parent_path());
    auto halter = std::make_unique<platform::ByteLock>(lockdatei);
    ASSERT_TRUE(halter->try_lock());
    uhr->zeit.schedule_after(5s, [&] {
      ablegen(repo_ordner() / "blobs" / p.sha256, f.hinterlassen);
      halter.reset();
    });
    fs::path ordner = ensure_legacy_ct2("de-AT");
    EXPECT_FALSE(halter) << "the download never waited for the holder";
    EXPECT_EQ(abrufe(p) - vorher, f.abrufe);
    EXPECT_EQ(fs::read_symlink(ordner / p.name), fs::path("../../blobs") / p.sha256);
    EXPECT_EQ(testing::read_file(ordner / p.name), p.inhalt());
  }
}

TEST_F(LegacyTest, ALegacyEntryWithPinnedFilesTakesTheCpuModelDownload) {
  katalog_aendern([](models_catalog::Katalog& k) { k.LEGACY_CT2_ARTIFACTS.clear(); });
  EXPECT_EQ(ensure_legacy_ct2("it"), cpu_eigen().string());
  EXPECT_TRUE(is_ct2_available("it", "legacy"));
}

}  // namespace
}  // namespace quorvel::model_manager
