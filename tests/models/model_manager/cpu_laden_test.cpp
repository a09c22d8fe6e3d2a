#include "modell_fixture.h"

namespace quorvel::model_manager {
namespace {

using downloader::Bericht;
using downloader::fehler_von;
using Host = testing::FakeModelHost;

class CpuLadenTest : public ModellTest {
 protected:
  void SetUp() override {
    ModellTest::SetUp();
    gesamt = 0;
    for (const Pin& p : cpu) gesamt += p.size;
  }
  std::size_t alle_abrufe() const {
    std::size_t n = 0;
    for (const Pin& p : cpu) n += abrufe(p);
    return n;
  }
  void platz(std::uint64_t frei) {
    platform::set_statvfs([this, frei](const char*, struct statvfs* out) {
      ++platz_gefragt;
      out->f_frsize = 1;
      out->f_bavail = frei;
      return 0;
    });
  }
  std::int64_t gesamt = 0;
  int platz_gefragt = 0;
};

TEST_F(CpuLadenTest, DownloadsThePackageFileByFileWithPackageWideProgress) {
  EXPECT_EQ(ensure_ct2("de", mitschrift()), cpu_eigen().string());
  EXPECT_TRUE(is_ct2_available("de"));
  for (const Pin& p : cpu) {
    EXPECT_EQ(testing::read_file(cpu_eigen() / p.name), p.inhalt()) << p.name;
    EXPECT_EQ(abrufe(p), 1u) << p.name;
  }
  ASSERT_FALSE(berichte.empty());
  EXPECT_EQ(berichte.back(), (Bericht{gesamt, gesamt}));
  for (std::size_t i = 1; i < berichte.size(); ++i) {
    EXPECT_LE(berichte[i - 1].done, berichte[i].done);
    EXPECT_EQ(berichte[i].total, gesamt);
  }
  // after each file, the sum of the finished files
  std::int64_t fertig = 0;
  for (const Pin& p : cpu) {
    fertig += p.size;
    EXPECT_NE(std::find(berichte.begin(), berichte.end(), Bericht{fertig, gesamt}), berichte.end()) << p.name;
  }
  EXPECT_EQ(std::count(phasen.begin(), phasen.end(), "download"), 5);
  // The download's own hash reports per file; the receipt from that check
  // spares a second read, which would report package positions.
  ASSERT_FALSE(pruefungen.empty());
  for (const Bericht& b : pruefungen) EXPECT_NE(b.total, gesamt);

  berichte.clear();
  EXPECT_EQ(ensure_ct2("de", mitschrift()), cpu_eigen().string());
  EXPECT_EQ(berichte.back(), (Bericht{gesamt, gesamt}));
  EXPECT_EQ(alle_abrufe(), 5u);
}

TEST_F(CpuLadenTest, AVerifiedCacheCopyIsReturnedWithoutDownloadOrSpaceCheck) {
  fs::path ordner = snapshot(home() / ".cache" / "huggingface" / "hub");
  cpu_ablegen(ordner, false);
  platz(0);
  EXPECT_EQ(ensure_ct2("de", mitschrift()), ordner.string());
  EXPECT_EQ(berichte.back(), (Bericht{gesamt, gesamt}));
  for (const Bericht& b : std::vector<Bericht>(berichte.begin(), berichte.end() - 1)) {
    EXPECT_EQ(b, (Bericht{0, gesamt}));
  }
  ASSERT_FALSE(pruefungen.empty());
  EXPECT_EQ(pruefungen.back().total, gesamt);
  EXPECT_EQ(alle_abrufe(), 0u);
  EXPECT_EQ(platz_gefragt, 0);
  EXPECT_FALSE(fs::exists(cpu_eigen()));
}

// The own folder is complete but one file is damaged: its good files get
// their receipts, and the next complete candidate wins. A candidate with a
// file missing is never read.
TEST_F(CpuLadenTest, CandidatesAreVerifiedWholeAndSkippedWhenAFileIsMissing) {
  cpu_ablegen(cpu_eigen(), false);
  ablegen(cpu_eigen() / cpu[1].name, std::string(static_cast<std::size_t>(cpu[1].size), '?'));
  cpu_ablegen(snapshot(_models_root()), false);
  fs::remove(snapshot(_models_root()) / cpu[0].name);
  fs::path heim = snapshot(home() / ".cache" / "huggingface" / "hub");
  cpu_ablegen(heim, false);
  EXPECT_EQ(ensure_ct2("de"), heim.string());
  for (std::size_t i = 0; i < cpu.size(); ++i) {
    EXPECT_EQ(beleg(cpu_eigen() / cpu[i].name, cpu[i]), i != 1) << cpu[i].name;
    EXPECT_FALSE(beleg(snapshot(_models_root()) / cpu[i].name, cpu[i])) << cpu[i].name;
  }
  EXPECT_EQ(alle_abrufe(), 0u);
}

TEST_F(CpuLadenTest, AnIntactFileWithoutReceiptIsKeptAndOnlyTheRestIsFetched) {
  ablegen(cpu_eigen() / cpu[0].name, cpu[0].inhalt());
  ablegen(cpu_eigen() / (cpu[3].name + ".part"), cpu[3].inhalt().substr(0, 100));
  EXPECT_EQ(ensure_ct2("de"), cpu_eigen().string());
  EXPECT_EQ(abrufe(cpu[0]), 0u);
  EXPECT_EQ(alle_abrufe(), 4u);
  EXPECT_EQ(host.anfragen().back().path, cpu.back().url_pfad);
  bool fortgesetzt = false;
  for (const auto& a : host.anfragen()) fortgesetzt |= a.path == cpu[3].url_pfad && a.range == "bytes=100-";
  EXPECT_TRUE(fortgesetzt);
}

TEST_F(CpuLadenTest, TooLittleSpaceStopsBeforeAnyByteWithTheNeedOfTheMissingFiles) {
  cpu_ablegen(cpu_eigen(), false);
  fs::remove(cpu_eigen() / cpu[0].name);
  ablegen(cpu_eigen() / (cpu[0].name + ".part"), std::string(1000, 'x'));
  ASSERT_TRUE(asr_integrity::record_verified(cpu_eigen() / cpu[2].name, cpu[2].size, cpu[2].sha256, _receipt_root()));
  fs::remove(cpu_eigen() / cpu[1].name);  // a missing candidate file: no copy to reuse
  platz(1000);
  auto e = fehler_von([&] { ensure_ct2("de"); });
  EXPECT_EQ(e.grund, downloader::GRUND_PLATTE_VOLL);
  // model.bin less its part file, the unreceipted ones whole, the receipted one not
  std::int64_t noetig = (cpu[0].size - 1000) + cpu[1].size + cpu[3].size + cpu[4].size;
  EXPECT_EQ(e.noetig, noetig + downloader::PLATZ_RESERVE);
  EXPECT_EQ(e.frei, 1000);
  EXPECT_EQ(alle_abrufe(), 0u);
}

TEST_F(CpuLadenTest, RefusalsComeBeforeAnyLock) {
  struct Fall {
    const char* was;
    std::function<void(models_catalog::Katalog&)> aenderung;
    std::string text;
  };
  const Fall faelle[] = {
      {"licence", [](auto& k) { k.CATALOG[1].second.license_verified = false; },
       "Das CPU-Modell ist nicht lizenzgeprüft."},
      {"folder part", [](auto& k) { (*k.CATALOG[1].second.ct2_files)[2].first = "sub/x.json"; },
       "Ungültiger Name im CPU-Modellmanifest."},
      {"dot dot", [](auto& k) { (*k.CATALOG[1].second.ct2_files)[2].first = ".."; },
       "Ungültiger Name im CPU-Modellmanifest."},
      {"no pinned files", [](auto& k) { k.CATALOG[1].second.ct2_files.reset(); },
       "Dieses Modell verwendet keine verwalteten CT2-Dateien."},
  };
  for (const Fall& f : faelle) {
    katalog_aendern(f.aenderung);
    ASSERT_EQ(models_catalog::get("de").name, "Deutsch");
    try {
      ensure_ct2("de");
      ADD_FAILURE() << f.was;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), f.text) << f.was;
    }
    EXPECT_FALSE(fs::exists(cpu_eigen().string() + ".download.lock")) << f.was;
    EXPECT_FALSE(fs::exists(cpu_eigen())) << f.was;
  }
}

TEST_F(CpuLadenTest, AFailedFileLeavesTheFinishedOnesReceiptedAndACancelPasses) {
  host.fehler(cpu[1].url_pfad, {Host::nur(Host::Art::FalscheBytes)});
  EXPECT_EQ(fehler_von([&] { ensure_ct2("de"); }).grund, downloader::GRUND_BESCHAEDIGT);
  EXPECT_TRUE(beleg(cpu_eigen() / cpu[0].name, cpu[0]));
  EXPECT_FALSE(fs::exists(cpu_eigen() / cpu[1].name));

  downloader::Progress abbrechen;
  abbrechen.report = [&](std::int64_t done, std::int64_t) {
    if (done > cpu[0].size) throw Abgebrochen();
  };
  EXPECT_THROW(ensure_ct2("de", abbrechen), Abgebrochen);
  EXPECT_EQ(abrufe(cpu[0]), 1u);
  EXPECT_EQ(ensure_ct2("de"), cpu_eigen().string());
  EXPECT_EQ(abrufe(cpu[0]), 1u);
}

}  // namespace
}  // namespace quorvel::model_manager
