#include "modell_fixture.h"

namespace quorvel::model_manager {
namespace {

using downloader::Bericht;
using downloader::fehler_von;

class WeckmodellTest : public ModellTest {
 protected:
  fs::path pfad() const { return eigen("models/ggml-base.bin"); }
  std::string sperrdatei() const { return pfad().string() + ".download.lock"; }
};

TEST_F(WeckmodellTest, AlwaysTheOwnFolderAndReadyOnlyWithAReceipt) {
  ablegen(gemeinsam("models/ggml-base.bin"), weck.inhalt());
  EXPECT_EQ(weckmodell_pfad(), (localappdata() / "Quorvel" / "models" / "ggml-base.bin").string());
  EXPECT_FALSE(ist_weckmodell_da());
  ablegen(pfad(), weck.inhalt());
  EXPECT_FALSE(ist_weckmodell_da()) << "copied by hand, not checked yet";
  // the first check reads it once, with no lock file and no download
  EXPECT_EQ(ensure_weckmodell(mitschrift()), pfad().string());
  EXPECT_TRUE(ist_weckmodell_da());
  EXPECT_EQ(berichte, (std::vector<Bericht>{{weck.size, weck.size}}));
  berichte.clear();
  EXPECT_EQ(ensure_weckmodell(mitschrift()), pfad().string());
  EXPECT_EQ(berichte, (std::vector<Bericht>{{weck.size, weck.size}}));
  EXPECT_FALSE(fs::exists(sperrdatei()));
  EXPECT_TRUE(host.anfragen().empty());
}

TEST_F(WeckmodellTest, AMissingModelIsDownloadedUnderBothLocksAndResumed) {
  ablegen(pfad().string() + ".part", weck.inhalt().substr(0, 1200));
  EXPECT_EQ(ensure_weckmodell(mitschrift()), pfad().string());
  EXPECT_TRUE(ist_weckmodell_da());
  EXPECT_TRUE(fs::exists(sperrdatei()));
  ASSERT_FALSE(phasen.empty());
  EXPECT_EQ(phasen.front(), "download");
  EXPECT_EQ(berichte.back(), (Bericht{weck.size, weck.size}));
  ASSERT_EQ(abrufe(weck), 1u);
  EXPECT_EQ(host.anfragen().back().range, "bytes=1200-");
}

TEST_F(WeckmodellTest, AReplacementDownloadIsCalledLikeTheDownloader) {
  std::string url, ziel;
  downloader::Optionen gesehen;
  Laden laden = [&](const std::string& u, const std::string& d, const downloader::Optionen& o) {
    url = u;
    ziel = d;
    gesehen = o;
    ablegen(d, weck.inhalt());
    return d;
  };
  EXPECT_EQ(ensure_weckmodell({}, laden), pfad().string());
  EXPECT_EQ(url, host.url(weck.url_pfad));
  EXPECT_EQ(ziel, pfad().string());
  EXPECT_EQ(gesehen.sha256, weck.sha256);
  EXPECT_EQ(gesehen.expected_size, weck.size);
  EXPECT_TRUE(gesehen.progress) << "the lock's heartbeat";
  EXPECT_TRUE(ist_weckmodell_da());

  fs::remove(pfad());
  Laden falsch = [&](const std::string&, const std::string& d, const downloader::Optionen&) {
    ablegen(d, std::string(static_cast<std::size_t>(weck.size), '?'));
    return d;
  };
  auto e = fehler_von([&] { ensure_weckmodell({}, falsch); });
  EXPECT_STREQ(e.what(), "Die Modelldatei hat die Prüfung nicht bestanden.");
  EXPECT_EQ(e.grund, downloader::GRUND_BESCHAEDIGT);
}

TEST_F(WeckmodellTest, AnUnverifiedLicenceIsRefusedBeforeTheDisk) {
  katalog_aendern([](models_catalog::Katalog& k) { k.WECKMODELL.license_verified = false; });
  auto e = fehler_von([&] { ensure_weckmodell(mitschrift()); });
  EXPECT_STREQ(e.what(), "Das kleine Hörmodell ist nicht als lizenzgeprüft freigegeben.");
  EXPECT_EQ(e.grund, downloader::GRUND_UNBEKANNT);
  EXPECT_FALSE(fs::exists(pfad().parent_path()));
  EXPECT_TRUE(berichte.empty());
}

TEST_F(WeckmodellTest, ADownloadFailurePassesAndReleasesTheLocks) {
  host.fehler(weck.url_pfad, {testing::FakeModelHost::status(404)});
  EXPECT_EQ(fehler_von([&] { ensure_weckmodell(); }).grund, downloader::GRUND_NICHT_DA);
  ASSERT_TRUE(_lock_for(pfad().string()).try_lock());
  _lock_for(pfad().string()).unlock();
  EXPECT_EQ(ensure_weckmodell(), pfad().string());
}

}  // namespace
}  // namespace quorvel::model_manager
