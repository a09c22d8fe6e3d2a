#include "sessions/roh_lager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <thread>

#include "data_folders.h"
#include "platform/disk_space.h"
#include "sessions/besitzer_kennung.h"
#include "test_files.h"

namespace quorvel::roh_lager {
namespace {

using audio::SpeicherFehler;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

std::string fehler_text(const std::function<void()>& tu) {
  try {
    tu();
  } catch (const SpeicherFehler& e) {
    return e.what();
  }
  return "(kein SpeicherFehler)";
}

class RohLagerTest : public quorvel::testing::DataFolderTest {
 protected:
  // The machine's own free space plays no part: a shared disk may be nearly
  // full while the tests run.
  void SetUp() override {
    DataFolderTest::SetUp();
    frei(std::uint64_t{1} << 40);
  }
  void TearDown() override {
    platform::set_statvfs({});
    DataFolderTest::TearDown();
  }
  std::filesystem::path spur() const { return work() / "sitzung" / "mikro"; }
  // Free space as the system would report it, byte exact.
  static void frei(std::uint64_t bytes) {
    platform::set_statvfs([bytes](const char*, struct statvfs* out) {
      *out = {};
      out->f_frsize = 1;
      out->f_bsize = 1;
      out->f_bavail = bytes;
      out->f_bfree = bytes;
      return 0;
    });
  }
};

TEST_F(RohLagerTest, AppendsAreCountedAndReadBackByASecondStore) {
  RohLager w(spur(), "  konto-1 ", {48000});
  EXPECT_EQ(w.size(), 0);
  std::vector<float> zehn(10), fuenfundzwanzig(25);
  for (std::size_t i = 0; i < 10; ++i) zehn[i] = static_cast<float>(i);
  for (std::size_t i = 0; i < 25; ++i) fuenfundzwanzig[i] = 100.0f + static_cast<float>(i);
  EXPECT_EQ(w.append(zehn), 10);
  EXPECT_EQ(w.append(fuenfundzwanzig), 35);
  EXPECT_EQ(w.append({}), 35);
  EXPECT_EQ(std::filesystem::file_size(spur() / DATEI), 140u);
  EXPECT_EQ(read_file(spur() / KOPF), "{\"version\": 2, \"besitzer\": \"" + sitzung::besitzer_kennung("konto-1") +
                                          "\", \"sample_rate\": 48000}");
  EXPECT_FALSE(std::filesystem::exists(spur() / "meta.tmp"));
  EXPECT_EQ(std::filesystem::status(spur()).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(spur().parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  RohLager r(spur(), "konto-1", {48000, false});
  EXPECT_EQ(r.len(), 35);
  EXPECT_EQ(r.read(8, 12), (std::vector<float>{8, 9, 100, 101}));
}

TEST_F(RohLagerTest, ReadsAreClampedToTheTrack) {
  {
    RohLager w(spur(), "k", {16000});
    std::vector<float> x(10);
    for (std::size_t i = 0; i < 10; ++i) x[i] = static_cast<float>(i);
    w.append(x);
    EXPECT_TRUE(w.read(0, 0).empty());
    EXPECT_EQ(fehler_text([&] { w.read(0, 1); }), "Zum Lesen eigens öffnen");
  }
  RohLager r(spur(), "k", {16000, false});
  struct Fall {
    std::int64_t a, b;
    std::vector<float> soll;
  };
  for (const Fall& f : {Fall{-5, 3, {0, 1, 2}}, Fall{8, 20, {8, 9}}, Fall{12, 20, {}}, Fall{5, 2, {}}}) {
    EXPECT_EQ(r.read(f.a, f.b), f.soll) << f.a << ".." << f.b;
  }
  EXPECT_EQ(fehler_text([&] { r.append(std::vector<float>{1}); }), "Aufnahmespeicher nicht schreibbar");
}

TEST_F(RohLagerTest, TornTailBytesNeverCount) {
  { RohLager w(spur(), "k", {16000}); }
  for (int rest = 1; rest <= 3; ++rest) {
    write_file(spur() / DATEI, std::string(8 + rest, '\x01'));
    RohLager r(spur(), "k", {16000, false});
    EXPECT_EQ(r.len(), 2);
    EXPECT_EQ(r.read(0, 10).size(), 2u);
  }
}

TEST_F(RohLagerTest, AnEmptyWritableStoreReadsNothing) {
  RohLager w(spur(), "k", {16000});
  EXPECT_TRUE(w.read(0, 1).empty());
}

TEST_F(RohLagerTest, FreeSpaceMustCoverThePieceAndFiveHundredTwelveMebibytes) {
  RohLager w(spur(), "k", {16000});
  const std::vector<float> stueck(100, 0.5f);
  frei(400 + MIN_FREI);
  EXPECT_EQ(w.append(stueck), 100);
  frei(400 + MIN_FREI - 1);
  EXPECT_EQ(w.append({}), 100);  // an empty piece asks for nothing
  EXPECT_EQ(fehler_text([&] { w.append(stueck); }), "Datenträger fast voll");
  frei(std::uint64_t{1} << 40);
  EXPECT_EQ(fehler_text([&] { w.append(stueck); }), "Aufnahmespeicher nicht schreibbar");
  EXPECT_EQ(w.size(), 100);
}

TEST_F(RohLagerTest, AFailedSpaceQueryFailsTheStore) {
  RohLager w(spur(), "k", {16000});
  platform::set_statvfs([](const char*, struct statvfs*) {
    errno = EIO;
    return -1;
  });
  EXPECT_THROW(w.append(std::vector<float>{1}), SpeicherFehler);
  platform::set_statvfs({});
  EXPECT_EQ(fehler_text([&] { w.append(std::vector<float>{1}); }), "Aufnahmespeicher nicht schreibbar");
}

TEST_F(RohLagerTest, HeaderMustMatchOwnerRateAndFormat) {
  { RohLager w(spur(), "k", {48000}); }
  const std::string gut = read_file(spur() / KOPF);
  const std::string besitzer = sitzung::besitzer_kennung("k");
  struct Fall {
    std::string kopf;
    const char* text;
  };
  for (const Fall& f : {Fall{gut, nullptr},
                        Fall{"{\"sample_rate\": 48000, \"besitzer\": \"" + besitzer + "\", \"version\": 2.0}", nullptr},
                        Fall{"{\"version\": 1, \"besitzer\": \"" + besitzer + "\", \"sample_rate\": 48000}",
                             "Aufnahme gehört zu anderem Konto oder Format"},
                        Fall{"{\"version\": 2, \"besitzer\": \"" + besitzer + "\", \"sample_rate\": 48000, \"x\": 1}",
                             "Aufnahme gehört zu anderem Konto oder Format"},
                        Fall{"{\"version\": 2, \"besitzer\": \"" + besitzer + "\", \"sample_rate\": 96000}",
                             "Aufnahme gehört zu anderem Konto oder Format"},
                        Fall{"[2]", "Aufnahme gehört zu anderem Konto oder Format"}}) {
    write_file(spur() / KOPF, f.kopf);
    if (f.text) {
      EXPECT_EQ(fehler_text([&] { RohLager(spur(), "k", {48000, false}); }), f.text) << f.kopf;
    } else {
      EXPECT_NO_THROW(RohLager(spur(), "k", {48000, false})) << f.kopf;
    }
  }
  write_file(spur() / KOPF, gut);
  EXPECT_EQ(fehler_text([&] { RohLager(spur(), "anderer", {48000, false}); }), "Aufnahme gehört zu anderem Konto oder Format");
  write_file(spur() / KOPF, "\xEF\xBB\xBF" + gut);
  EXPECT_EQ(fehler_text([&] { RohLager(spur(), "k", {48000, false}); }).rfind("Aufnahme nicht lesbar: ", 0), 0u);
  std::filesystem::remove(spur() / KOPF);
  EXPECT_EQ(fehler_text([&] { RohLager(spur(), "k", {48000, false}); }).rfind("Aufnahme nicht lesbar: ", 0), 0u);
}

TEST_F(RohLagerTest, OwnerKeyAndRateAreCheckedFirst) {
  EXPECT_EQ(RohLager::_besitzer("k"), sitzung::besitzer_kennung("k"));
  EXPECT_EQ(sitzung::besitzer_kennung("k").size(), 64u);
  EXPECT_EQ(fehler_text([&] { RohLager(spur(), " \t ", {0}); }), "Konto fehlt für die Aufnahme");
  EXPECT_THROW(RohLager(spur(), "k", {0}), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(spur()));
}

TEST_F(RohLagerTest, AnExistingFolderIsNeverReused) {
  std::filesystem::create_directories(spur());
  EXPECT_THROW(RohLager(spur(), "k", {16000}), std::system_error);
  EXPECT_TRUE(std::filesystem::is_empty(spur()));
}

TEST_F(RohLagerTest, IstRohLooksForTheTrackFileOnly) {
  std::filesystem::create_directories(work() / "a");
  write_file(work() / "a" / KOPF, "{}");
  EXPECT_FALSE(ist_roh(work() / "a"));
  write_file(work() / "a" / "audio.bin", "x");
  EXPECT_FALSE(ist_roh(work() / "a"));
  std::filesystem::create_directories(work() / "b" / DATEI);
  EXPECT_FALSE(ist_roh(work() / "b"));
  write_file(work() / "c" / DATEI, "");
  EXPECT_TRUE(ist_roh(work() / "c"));
}

TEST_F(RohLagerTest, CloseEndsWritingAndReading) {
  RohLager w(spur(), "k", {16000});
  w.append(std::vector<float>{1, 2});
  w.close();
  w.close();
  EXPECT_THROW(w.append(std::vector<float>{3}), SpeicherFehler);
  EXPECT_EQ(fehler_text([&] { w.append(std::vector<float>{3}); }), "Aufnahmespeicher nicht schreibbar");
  RohLager r(spur(), "k", {16000, false});
  r.close();
  EXPECT_THROW(r.read(0, 1), SpeicherFehler);
  EXPECT_TRUE(r.read(1, 1).empty());
}

TEST_F(RohLagerTest, ConcurrentReadsSeeTheirOwnRanges) {
  {
    RohLager w(spur(), "k", {16000});
    std::vector<float> x(100000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
    w.append(x);
  }
  RohLager r(spur(), "k", {16000, false});
  std::atomic<int> falsch{0};
  {
    std::vector<std::jthread> faeden;
    for (int t = 0; t < 4; ++t) {
      faeden.emplace_back([&, t] {
        for (std::int64_t a = t * 1000; a < 100000; a += 4000) {
          const auto teil = r.read(a, a + 999);
          for (std::size_t i = 0; i < teil.size(); ++i) {
            if (teil[i] != static_cast<float>(a + static_cast<std::int64_t>(i))) ++falsch;
          }
        }
      });
    }
  }
  EXPECT_EQ(falsch, 0);
}

}  // namespace
}  // namespace quorvel::roh_lager

#include "sessions/audio/sitzung_ton/leser.h"

namespace quorvel::roh_lager {
namespace {

// The saver reads a stereo track through the store reader: frames with the
// channels in stored order, silence outside, a trailing half frame left out.
TEST_F(RohLagerTest, ReadsAsATrackThroughTheStoreReader) {
  {
    RohLager w(spur(), "k", {96000});
    w.append(std::vector<float>{1, 2, 3, 4, 5});
  }
  RohLager r(spur(), "k", {96000, false});
  sitzung_ton::LagerLeser leser(r, 2);
  EXPECT_EQ(leser.rahmen(), 2);
  const auto b = leser.lies(-1, 3);
  EXPECT_EQ(std::vector<float>(b.werte().begin(), b.werte().end()), (std::vector<float>{0, 0, 1, 2, 3, 4, 0, 0}));
}

}  // namespace
}  // namespace quorvel::roh_lager
