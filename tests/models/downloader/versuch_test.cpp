#include <gtest/gtest.h>

#include "download_fixture.h"
#include "models/downloader/intern.h"

namespace quorvel::downloader {
namespace {

using namespace intern;
namespace fs = std::filesystem;
using Art = testing::FakeModelHost::Art;

constexpr std::int64_t GROESSE = 300'000;  // several blocks
constexpr std::int64_t HABE = 100'000;

struct VersuchTest : DownloadTest {
  void SetUp() override {
    DownloadTest::SetUp();
    hash = datei("/m.bin", GROESSE);
    fs::create_directories(fs::path(ziel()).parent_path());
  }
  fs::path teil() const { return ziel() + ".part"; }
  void teil_mit(std::int64_t n, unsigned seed = 1) { testing::write_file(teil(), Host::bytes(seed, 0, n)); }
  void versuchen(std::optional<std::string> sha, std::optional<std::int64_t> size) {
    auto o = mit(std::move(sha), size);
    ein_versuch({host.url("/m.bin"), ziel(), teil(), o.expected_size, o.progress, 5.0, o.sha256, uhr.get()});
  }
  std::string ganz() const { return Host::bytes(1, 0, GROESSE); }
  std::string hash;
};

TEST_F(VersuchTest, APartFileIsContinuedWithAnOpenEndedRangeAndTheHeadersOfTheProgram) {
  teil_mit(HABE);
  versuchen(std::nullopt, std::nullopt);
  auto a = host.anfragen();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].range, "bytes=100000-");
  EXPECT_EQ(a[0].user_agent, intern::user_agent());
  EXPECT_FALSE(a[0].accept_encoding);
  EXPECT_EQ(testing::read_file(ziel()), ganz());
  EXPECT_FALSE(fs::exists(teil()));
  ASSERT_FALSE(berichte.empty());
  EXPECT_GT(berichte.front().done, HABE);
  EXPECT_EQ(berichte.back(), (Bericht{GROESSE, GROESSE}));
}

TEST_F(VersuchTest, AServerThatIgnoresTheRangeRestartsThePartFile) {
  teil_mit(HABE, 9);  // other bytes: they must not survive
  host.fehler("/m.bin", {Host::nur(Art::RangeIgnorieren)});
  versuchen(std::nullopt, std::nullopt);
  EXPECT_EQ(testing::read_file(ziel()), ganz());
  EXPECT_LT(berichte.front().done, HABE);  // counted from 0
}

// A 206 is appended only when its Content-Range starts where the part file
// ends; from byte 0 it is the file from the start, from anywhere else the
// part file goes and the file is loaded again from 0. No digest is known, so
// nothing else would notice a wrong file.
TEST_F(VersuchTest, A206ThatDoesNotStartWhereAskedIsNeverAppended) {
  for (std::int64_t ab : {std::int64_t{0}, HABE - 1000, HABE + 1000}) {
    SCOPED_TRACE(ab);
    fs::remove(ziel());
    teil_mit(HABE, 9);  // other bytes: they must not survive
    host.fehler("/m.bin", {Host::bereich_ab(ab)});
    versuchen(std::nullopt, std::nullopt);
    EXPECT_EQ(testing::read_file(ziel()), ganz());
    EXPECT_FALSE(fs::exists(teil()));
  }
}

// Asked for the whole file, a 206 that starts later is no file at all: it is
// refused with the server's reason, never kept as the file.
TEST_F(VersuchTest, WithoutAPartFileA206ThatStartsLaterIsRefused) {
  for (bool mit_teil : {false, true}) {
    SCOPED_TRACE(mit_teil);
    if (mit_teil) teil_mit(HABE, 9);  // taken back to 0 first, then the same answer
    host.fehler("/m.bin", {Host::bereich_ab(1000), Host::bereich_ab(1000)});
    try {
      versuchen(std::nullopt, std::nullopt);
      ADD_FAILURE() << "no error";
    } catch (const DownloadError& e) {
      EXPECT_EQ(e.grund, GRUND_SERVER);
    }
    EXPECT_FALSE(fs::exists(ziel()));
    EXPECT_FALSE(fs::exists(teil()));
  }
}

TEST_F(VersuchTest, WithoutAPartFileNoRangeIsSentAndEvenA206IsWrittenFromZero) {
  versuchen(std::nullopt, std::nullopt);
  EXPECT_EQ(host.anfragen().at(0).range, "");
  EXPECT_EQ(testing::read_file(ziel()), ganz());
  fs::remove(ziel());
  testing::write_file(teil(), "");
  host.fehler("/m.bin", {Host::nur(Art::Immer206)});
  versuchen(std::nullopt, std::nullopt);
  EXPECT_EQ(host.anfragen().back().range, "");
  EXPECT_EQ(testing::read_file(ziel()), ganz());
}

TEST_F(VersuchTest, A416OnACompletePartFileThatPassesCostsNoTransfer) {
  teil_mit(GROESSE);
  host.fehler("/m.bin", {Host::status(416)});
  versuchen(hash, std::nullopt);
  EXPECT_EQ(anfragen(), 1u);
  EXPECT_EQ(testing::read_file(ziel()), ganz());
  EXPECT_FALSE(fs::exists(teil()));
}

TEST_F(VersuchTest, A416OtherwiseDiscardsThePartFileAndLoadsFromZeroOnce) {
  for (bool mit_hash : {false, true}) {
    teil_mit(HABE, 9);
    host.fehler("/m.bin", {Host::status(416)});
    versuchen(mit_hash ? std::optional(hash) : std::nullopt, std::nullopt);
    auto a = host.anfragen();
    EXPECT_EQ(a.back().range, "");
    EXPECT_EQ(a[a.size() - 2].range, "bytes=100000-");
    EXPECT_EQ(testing::read_file(ziel()), ganz());
  }
  EXPECT_EQ(anfragen(), 4u);
  host.fehler("/m.bin", {Host::status(416)});
  fs::remove(ziel());
  EXPECT_THROW(versuchen(hash, GROESSE), HttpStatusFehler);  // no part file: nothing to settle
  EXPECT_FALSE(fs::exists(ziel()));
}

TEST_F(VersuchTest, AnEarlyCloseIsANetworkFailureWithBothCountsAndTheNextAttemptContinues) {
  host.fehler("/m.bin", {Host::abbrechen_nach(60'000)});
  auto e = fehler_von([&] { versuchen(std::nullopt, std::nullopt); });
  EXPECT_EQ(e.grund, "netz");
  EXPECT_STREQ(e.what(), "Die Verbindung ist nach 60000 von 300000 Byte abgerissen.");
  EXPECT_FALSE(e.ursache);
  EXPECT_EQ(fs::file_size(teil()), 60'000u);
  EXPECT_FALSE(fs::exists(ziel()));
  EXPECT_EQ(berichte.back(), (Bericht{60'000, GROESSE}));
  versuchen(std::nullopt, std::nullopt);
  EXPECT_EQ(host.anfragen().back().range, "bytes=60000-");
  EXPECT_EQ(testing::read_file(ziel()), ganz());
}

TEST_F(VersuchTest, WithoutALengthTheExpectedSizeIsTheTotal) {
  host.fehler("/m.bin", {Host::nur(Art::OhneLaenge), Host::nur(Art::OhneLaenge)});
  versuchen(std::nullopt, GROESSE);
  for (const auto& b : berichte) EXPECT_EQ(b.total, GROESSE);
  berichte.clear();
  fs::remove(ziel());
  versuchen(std::nullopt, std::nullopt);
  for (const auto& b : berichte) EXPECT_EQ(b.total, 0);
  EXPECT_EQ(testing::read_file(ziel()), ganz());
}

TEST_F(VersuchTest, ACutBodyWithoutAnyLengthIsNeverTakenForTheWholeFile) {
  Host::Fehler gekappt{Art::OhneLaenge, 0, 70'000, {}};
  host.fehler("/m.bin", {gekappt, gekappt});
  EXPECT_THROW(versuchen(std::nullopt, std::nullopt), TransportFehler);
  EXPECT_FALSE(fs::exists(ziel()));
  EXPECT_EQ(fehler_von([&] { versuchen(std::nullopt, GROESSE); }).grund, "netz");
  EXPECT_FALSE(fs::exists(ziel()));
}

TEST_F(VersuchTest, MoreBytesThanExpectedAreNoFaultOfTheAttempt) {
  host.fehler("/m.bin", {Host::nur(Art::OhneLaenge)});
  versuchen(std::nullopt, GROESSE - 1000);
  EXPECT_EQ(fs::file_size(ziel()), std::uintmax_t(GROESSE));
}

TEST_F(VersuchTest, AShortageForTheMissingBytesStopsBeforeThePartFileIsTouched) {
  teil_mit(HABE);
  platform::set_statvfs([&](const char*, struct statvfs* out) {
    out->f_frsize = 1;
    out->f_bavail = 10;
    return 0;
  });
  auto e = fehler_von([&] { versuchen(std::nullopt, std::nullopt); });
  EXPECT_EQ(e.noetig, GROESSE - HABE + PLATZ_RESERVE);
  EXPECT_EQ(testing::read_file(teil()), Host::bytes(1, 0, HABE));
}

TEST_F(VersuchTest, ACancelAtTheFirstReportKeepsTheFirstBlock) {
  auto o = mit(std::nullopt, std::nullopt);
  o.progress.report = [](std::int64_t, std::int64_t) { throw Abbruch(); };
  EXPECT_THROW(ein_versuch({host.url("/m.bin"), ziel(), teil(), std::nullopt, o.progress, 5.0, std::nullopt,
                            uhr.get()}),
               Abbruch);
  EXPECT_FALSE(fs::exists(ziel()));
  auto n = fs::file_size(teil());
  EXPECT_GT(n, 0u);
  EXPECT_LE(n, CHUNK);
  EXPECT_EQ(testing::read_file(teil()), Host::bytes(1, 0, static_cast<std::int64_t>(n)));
}

// Plain http is followed only to the loopback host the seam admits, as a
// test's fake hub; any other scheme never.
TEST_F(VersuchTest, ARedirectIsFollowedWithTheRangeKept) {
  const std::string erlaubt = host.url("/");
  set_umleitungs_seam([erlaubt](const std::string& url) { return url.rfind(erlaubt, 0) == 0; });
  host.datei("/umweg", 1);
  host.fehler("/umweg", {Host::umleitung(host.url("/m.bin"))});
  teil_mit(HABE);
  auto o = mit(std::nullopt, std::nullopt);
  ein_versuch({host.url("/umweg"), ziel(), teil(), std::nullopt, o.progress, 5.0, std::nullopt, uhr.get()});
  auto a = host.anfragen();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1].path, "/m.bin");
  EXPECT_EQ(a[1].range, "bytes=100000-");
  EXPECT_EQ(testing::read_file(ziel()), ganz());
  host.fehler("/umweg", {Host::umleitung("file:///etc/hostname")});
  fs::remove(ziel());
  const auto e = fehler_von([&] {
    ein_versuch({host.url("/umweg"), ziel(), teil(), std::nullopt, o.progress, 5.0, std::nullopt, uhr.get()});
  });
  EXPECT_EQ(e.grund, GRUND_BLOCKIERT);
  EXPECT_FALSE(fs::exists(ziel()));
}

TEST_F(VersuchTest, APartFileThatCannotBeRemovedIsReportedWithItsReason) {
  testing::write_file(teil(), "x");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Remove ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  auto e = fehler_von([&] { discard_partial(teil()); });
  EXPECT_EQ(e.grund, "gesperrt");
  EXPECT_EQ(std::string(e.what()), "Der beschädigte Downloadrest lässt sich nicht entfernen: Permission denied");
  EXPECT_TRUE(e.ursache);
  file_ops::set_fault_injector({});
  discard_partial(teil());
  EXPECT_NO_THROW(discard_partial(teil()));  // a missing one is fine
}

}  // namespace
}  // namespace quorvel::downloader
