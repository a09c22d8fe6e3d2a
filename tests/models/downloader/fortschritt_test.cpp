#include "models/downloader/fortschritt.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "core/schreibsperre.h"
#include "download_fixture.h"
#include "models/downloader/intern.h"

namespace quorvel::downloader {
namespace {

using namespace intern;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(Meldetakt, DueAtOnceThenNotBeforeTwoTenthsFromTheLastRelease) {
  platform::VirtualClock uhr;
  Takt takt(uhr);
  EXPECT_TRUE(takt.faellig());
  uhr.advance(190ms);
  EXPECT_FALSE(takt.faellig());
  uhr.advance(10ms);
  EXPECT_TRUE(takt.faellig());  // exactly 0.2 s counts
  uhr.advance(199ms);
  EXPECT_FALSE(takt.faellig());
}

TEST(Anzeigefehler, StandardTypesAreSwallowedEveryOwnTypePasses) {
  Progress p;
  int art = 0;
  p.report = [&](std::int64_t, std::int64_t) {
    switch (art) {
      case 0: throw std::runtime_error("Objekt schon zerstört");
      case 1: throw std::domain_error("durch null");
      case 2: throw std::system_error(EBADF, std::system_category());
      case 3: throw std::bad_alloc();
      case 4: throw Abbruch();  // derives from runtime_error, yet is the caller's
      case 5: throw schreibsperre::SperreVerletzt("gesperrt");
      default: throw DownloadError("x");
    }
  };
  for (art = 0; art < 4; ++art) EXPECT_NO_THROW(melden(p, 1, 2)) << art;
  EXPECT_THROW(melden(p, 1, 2), Abbruch);
  ++art;
  EXPECT_THROW(melden(p, 1, 2), schreibsperre::SperreVerletzt);
  ++art;
  EXPECT_THROW(melden(p, 1, 2), DownloadError);
  EXPECT_NO_THROW(melden(Progress{}, 1, 2));
}

struct PruefsummeTest : DownloadTest {
  fs::path datei_mit(std::int64_t size) {
    auto pfad = work() / "f.bin";
    testing::write_file(pfad, Host::bytes(3, 0, size));
    return pfad;
  }
};

TEST_F(PruefsummeTest, AnEmptyFileHasTheEmptyDigestAndNoReport) {
  auto pfad = datei_mit(0);
  EXPECT_EQ(sha256_file(pfad, HASH_CHUNK, mit({}, {}).progress, *uhr), sha256::hex(""));
  EXPECT_TRUE(berichte.empty());
}

TEST_F(PruefsummeTest, TheLastReportCarriesTheFullSizeEvenWhenTheTickHeldItBack) {
  auto pfad = datei_mit(3 * 1000 + 500);
  EXPECT_EQ(sha256_file(pfad, 1000, mit({}, {}).progress, *uhr), sha256::hex(Host::bytes(3, 0, 3500)));
  EXPECT_EQ(berichte, (std::vector<Bericht>{{1000, 3500}, {3500, 3500}}));  // time stands still
  EXPECT_THROW(sha256_file(work() / "fehlt"), std::system_error);
}

TEST_F(PruefsummeTest, WithoutAKnownSizeEveryReportCountsWhatWasRead) {
  // The system reports 0 bytes for its status files, yet they have content.
  sha256_file("/proc/self/status", 64, mit({}, {}).progress, *uhr);
  ASSERT_FALSE(berichte.empty());
  for (const auto& b : berichte) EXPECT_EQ(b.total, b.done);
}

TEST_F(PruefsummeTest, WhileVerifyingTheMainDisplayStaysFullAndVerifySeesTheReading) {
  auto pfad = datei_mit(3 * HASH_CHUNK + 7);
  auto o = mit({}, {});
  std::vector<std::string> phasen;
  std::vector<Bericht> gelesen;
  o.progress.phase = [&](const std::string& name) { phasen.push_back(name); };
  o.progress.verify = [&](std::int64_t d, std::int64_t t) {
    gelesen.push_back({d, t});
    uhr->zeit.advance(200ms);
  };
  std::int64_t voll = 3 * HASH_CHUNK + 7;
  EXPECT_EQ(pruefsumme(pfad, o.progress, *uhr), sha256::hex(Host::bytes(3, 0, voll)));
  EXPECT_EQ(phasen, std::vector<std::string>{"verifying"});
  ASSERT_EQ(gelesen.size(), 4u);
  EXPECT_EQ(gelesen.front(), (Bericht{std::int64_t(HASH_CHUNK), voll}));
  EXPECT_EQ(gelesen.back(), (Bericht{voll, voll}));
  EXPECT_EQ(berichte, std::vector<Bericht>(4, {voll, voll}));
}

TEST_F(PruefsummeTest, ACancelStopsTheChecksumAndFromPhaseBeforeAnyByteIsRead) {
  auto pfad = datei_mit(3 * HASH_CHUNK);
  auto o = mit({}, {});
  int gelesen = 0;
  o.progress.verify = [&](std::int64_t, std::int64_t) {
    ++gelesen;
    throw Abbruch();
  };
  EXPECT_THROW(pruefsumme(pfad, o.progress, *uhr), Abbruch);
  EXPECT_EQ(gelesen, 1);
  o.progress.phase = [](const std::string&) { throw Abbruch(); };
  EXPECT_THROW(pruefsumme(pfad, o.progress, *uhr), Abbruch);
  EXPECT_EQ(gelesen, 1);
  o.progress.phase = [](const std::string&) { throw std::logic_error("Zeichnen"); };
  o.progress.verify = [](std::int64_t, std::int64_t) { throw std::domain_error("durch null"); };
  EXPECT_EQ(pruefsumme(pfad, o.progress, *uhr), sha256::hex(Host::bytes(3, 0, 3 * HASH_CHUNK)));
}

TEST_F(PruefsummeTest, WhichExistingFileIsTrusted) {
  auto pfad = datei_mit(100);
  auto hash = sha256::hex(Host::bytes(3, 0, 100));
  std::string gross = hash;
  std::transform(gross.begin(), gross.end(), gross.begin(), ::toupper);
  EXPECT_TRUE(file_ok(pfad, std::nullopt, std::nullopt, {}, *uhr));
  EXPECT_TRUE(file_ok(pfad, gross, 100, {}, *uhr));
  EXPECT_FALSE(file_ok(pfad, hash, 99, {}, *uhr));
  EXPECT_FALSE(file_ok(pfad, sha256::hex("x"), 100, {}, *uhr));
  EXPECT_FALSE(file_ok(work(), std::nullopt, std::nullopt, {}, *uhr));  // a folder
  testing::write_file(pfad, "");
  EXPECT_FALSE(file_ok(pfad, std::nullopt, std::nullopt, {}, *uhr));
  EXPECT_FALSE(file_ok(work() / "fehlt", std::nullopt, std::nullopt, {}, *uhr));
}

TEST_F(PruefsummeTest, TheMemoHoldsUntilTheFileChanges) {
  auto pfad = datei_mit(100);
  auto hash = sha256::hex(Host::bytes(3, 0, 100));
  EXPECT_FALSE(war_geprueft(pfad, hash, 100));
  merke_geprueft(pfad, hash);
  std::string gross = hash;
  std::transform(gross.begin(), gross.end(), gross.begin(), ::toupper);
  EXPECT_TRUE(war_geprueft(pfad, gross, 100));
  EXPECT_TRUE(war_geprueft(work() / "." / "f.bin", hash, 100));  // one key per file
  EXPECT_FALSE(war_geprueft(pfad, hash, 101));
  EXPECT_FALSE(war_geprueft(pfad, sha256::hex("x"), 100));
  fs::last_write_time(pfad, fs::last_write_time(pfad) + 1ns);
  EXPECT_FALSE(war_geprueft(pfad, hash, 100));
  merke_geprueft(work() / "fehlt", hash);
  EXPECT_FALSE(war_geprueft(work() / "fehlt", hash, 100));
}

struct PlatzTest : DownloadTest {
  void frei(std::uint64_t bytes) {
    platform::set_statvfs([this, bytes](const char*, struct statvfs* out) {
      ++gefragt;
      out->f_frsize = 1;
      out->f_bavail = bytes;
      return 0;
    });
  }
  int gefragt = 0;
};

TEST_F(PlatzTest, TheReserveStaysFreeAndAShortageNamesBothFigures) {
  frei(1000 + PLATZ_RESERVE);
  platz_pruefen(work(), 0);
  platz_pruefen(work(), -5);
  EXPECT_EQ(gefragt, 0);
  EXPECT_NO_THROW(platz_pruefen(work(), 1000));
  frei(999 + PLATZ_RESERVE);
  auto e = fehler_von([&] { platz_pruefen(work(), 1000); });
  EXPECT_EQ(e.grund, "platte_voll");
  EXPECT_STREQ(e.what(), "Zu wenig Speicherplatz: 268436456 Byte gebraucht, 268436455 Byte frei.");
  EXPECT_EQ(e.noetig, 268436456);
  EXPECT_EQ(e.frei, 268436455);
  frei(0);
  EXPECT_EQ(fehler_von([&] { platz_pruefen(work(), 6'000'000'000LL); }).noetig, 6'000'000'000LL + PLATZ_RESERVE);
}

TEST_F(PlatzTest, AVolumeThatCannotBeMeasuredLetsTheDownloadGoAhead) {
  EXPECT_NO_THROW(platz_pruefen(work() / "fehlt" / "auch", 1'000'000'000'000LL));
  platform::set_statvfs([](const char*, struct statvfs*) {
    errno = ENODEV;
    return -1;
  });
  EXPECT_NO_THROW(platz_pruefen(work(), 1'000'000'000'000LL));
}

}  // namespace
}  // namespace quorvel::downloader
