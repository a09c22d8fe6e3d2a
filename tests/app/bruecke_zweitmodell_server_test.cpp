// The second recogniser's panel against the program's own provisioning and
// a loopback host serving a small generated model: the download the user
// asks for installs it, and a cancel in the middle of a transfer removes
// this user's unfinished files.
#include <gtest/gtest.h>

#include <QVariantMap>

#include <atomic>
#include <future>
#include <memory>

#include "../models/parakeet_provision/fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/verdrahtung.h"
#include "app_test_support.h"
#include "core/config.h"
#include "warten.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
namespace pp = parakeet_provision;

class ZweitmodellVomServer : public pp::testing::ParakeetTest {
 protected:
  void SetUp() override {
    ParakeetTest::SetUp();
    quorvel::testing::widget_app();
    config::config_path_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    verdrahtung::nachbarn::alle().parakeet = verdrahtung::parakeet_bereitstellung();
    pp::set_laufzeit_probe([](const std::string&) { return true; });
    klein_am_server();
    host->inhalt("/parakeet/manifest.json", "{}");
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(&cfg);
  }
  void TearDown() override {
    b.reset();
    verdrahtung::nachbarn::zuruecksetzen();
    ParakeetTest::TearDown();
  }
  void ende() const {
    ASSERT_TRUE(quorvel::testing::ruhig_bis([this] { return b->arbeit_laufend(); }));
  }
  QVariantMap info() const { return b->parakeetInfo().toMap(); }

  config::Config cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
};

TEST_F(ZweitmodellVomServer, TheUsersDownloadInstallsTheModelAndItBecomesTheActiveOne) {
  spiegel_bedienen();
  cfg.set("backend", "parakeet");
  EXPECT_FALSE(info().value("bereit").toBool());
  EXPECT_EQ(info().value("fehlt").toStringList(), QStringList{"modell"});
  b->parakeetLaden();
  ende();
  const QVariantMap m = info();
  EXPECT_EQ(m.value("fehler").toString(), "");
  EXPECT_EQ(m.value("prozent").toInt(), 100);
  EXPECT_TRUE(m.value("bereit").toBool());
  EXPECT_TRUE(m.value("fehlt").toList().isEmpty());
  EXPECT_EQ(m.value("teil_mb").toInt(), 0);
  EXPECT_TRUE(pp::modell_installiert());
  EXPECT_EQ(b->_get_aktives_modell(), "brimo");
}

TEST_F(ZweitmodellVomServer, AMissingFileEndsAsAFailureOfItsKind) {
  // Neither the mirror nor the hub has the files.
  b->parakeetLaden();
  ende();
  const QVariantMap m = info();
  EXPECT_FALSE(m.value("laeuft").toBool());
  EXPECT_FALSE(m.value("fehler").toString().isEmpty());
  EXPECT_NE(m.value("fehler").toString(), "offline");
  EXPECT_FALSE(m.value("angehalten").toBool());
  EXPECT_FALSE(pp::modell_installiert());
}

TEST_F(ZweitmodellVomServer, ACancelDuringTheTransferPassesTheDownloadLayerAndRemovesTheBuffer) {
  modell[0].inhalt = quorvel::testing::FakeModelHost::bytes(7, 0, 3 << 20);
  kleiner_katalog();
  spiegel_bedienen();
  // The transfer holds at its first bytes until the user's cancel is in.
  std::promise<void> gesehen, weiter;
  auto weiter_f = weiter.get_future().share();
  auto echt = verdrahtung::nachbarn::alle().parakeet.ensure_parakeet;
  std::atomic<bool> gemeldet{false};
  verdrahtung::nachbarn::alle().parakeet.ensure_parakeet = [&, echt](const downloader::Progress& p) {
    downloader::Progress relay = p;
    relay.report = [&, p](std::int64_t done, std::int64_t total) {
      if (done > 0 && !gemeldet.exchange(true)) {
        gesehen.set_value();
        weiter_f.wait();
      }
      p.report(done, total);
    };
    return echt(relay);
  };
  b->parakeetLaden();
  gesehen.get_future().wait();
  const fs::path teil = fs::path(paths::neben(eigen().string(), ".dl")) / "encoder-model.int8.onnx.part";
  b->_pk_abbrechen();
  weiter.set_value();
  ende();
  const QVariantMap m = info();
  EXPECT_TRUE(m.value("angehalten").toBool());
  EXPECT_EQ(m.value("fehler").toString(), "");
  EXPECT_FALSE(pp::modell_installiert());
  EXPECT_FALSE(fs::exists(teil));
  std::unique_lock frei(pp::SPERRE(), std::try_to_lock);
  EXPECT_TRUE(frei.owns_lock()) << "the run let go of the lock";
}

}  // namespace
}  // namespace quorvel::start
