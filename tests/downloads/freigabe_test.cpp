// The signed release files as the program reads them from the service:
// the kill-switch notice verified with the release key the build was
// given, the update feed beside it; a file missing or changed after signing
// is no notice at all.
#include <sys/stat.h>

#include "core/crypto_store_intern.h"
#include "einstellungen_im_speicher.h"
#include "fixture.h"
#include "update/aktualisierer.h"
#include "update/killswitch.h"

namespace quorvel::downloads {
namespace {

class Freigabe : public DienstTest {
 protected:
  void SetUp() override {
    DienstTest::SetUp();
    killswitch::setze_schluessel(schluessel().oeffentlich_b64());
    killswitch::setze_url(server_url("killswitch.json"));
    killswitch::setze_uhr([] { return 1'800'000'100.0; });
    update::setze_feed_url(dienst->basis());
  }
  void TearDown() override {
    update::setze_feed_url(std::nullopt);
    killswitch::setze_uhr({});
    killswitch::setze_url(std::nullopt);
    killswitch::setze_schluessel(std::nullopt);
    DienstTest::TearDown();
  }
  nlohmann::ordered_json notiz_datei() const {
    return nlohmann::ordered_json::parse(testing::read_file(freigabe / "killswitch.json"));
  }
  testing::EinstellungenImSpeicher cfg;
};

TEST_F(Freigabe, TheNoticeAndTheFeedComeFromTheServerAndAreVerified) {
  const auto pay = killswitch::fetch_and_cache(cfg);
  ASSERT_TRUE(pay.has_value());
  EXPECT_EQ((*pay)["purpose"], "killswitch");
  EXPECT_EQ((*pay)["epoch"], 1'800'000'000);
  EXPECT_EQ((*pay)["safe"], "1.2.3");
  EXPECT_EQ(killswitch::evaluate("1.2.3", cfg).first, killswitch::ALLOWED);
  const auto versionen = update::versions_manifest();
  ASSERT_TRUE(versionen.has_value());
  EXPECT_EQ((*versionen)["versionen"][0]["version"], "1.2.3");
}

// The update package lies in the folder; feed and notice name its digest.
TEST_F(Freigabe, AnUpdatePackageIsOfferedWithItsDigestInTheFeedAndTheSignedNotice) {
  const fs::path paket = work() / "quorvel-1.2.4.tar";
  testing::write_file(paket, "PAKET");
  Freigabeauftrag a;
  a.version = "1.2.4";
  a.update_paket = paket;
  machen(a);
  const auto feed = nlohmann::json::parse(testing::read_file(freigabe / "feed.json"));
  EXPECT_EQ(feed["datei"], "quorvel-1.2.4.tar");
  EXPECT_EQ(feed["groesse"], 5);
  EXPECT_EQ(feed["sha256"], sha256::hex("PAKET"));
  EXPECT_EQ(testing::read_file(freigabe / "quorvel-1.2.4.tar"), "PAKET");
  const auto pay = killswitch::fetch_and_cache(cfg);
  ASSERT_TRUE(pay.has_value());
  EXPECT_EQ((*pay)["latest"], "1.2.4");
  EXPECT_EQ((*pay)["latest_sha256"], sha256::hex("PAKET"));
}

TEST_F(Freigabe, AMissingOrChangedNoticeIsRefused) {
  const auto original = notiz_datei();
  const auto anders = [&](const std::function<void(nlohmann::ordered_json&)>& aendern) {
    auto n = original;
    aendern(n);
    testing::write_file(freigabe / "killswitch.json", n.dump());
  };
  const auto nutzlast = [](const nlohmann::ordered_json& n) {
    const auto roh = crypto_store::intern::base64_aus(n["payload"].get<std::string>());
    return nlohmann::ordered_json::parse(std::string(roh->begin(), roh->end()));
  };
  struct Fall {
    const char* name;
    std::function<void()> tun;
  };
  const Fall faelle[] = {
      {"missing", [&] { fs::remove(freigabe / "killswitch.json"); }},
      {"payload changed after signing",
       [&] {
         anders([&](auto& n) {
           auto p = nutzlast(n);
           p["shattered"] = {"1.2.3"};
           n["payload"] = base64(p.dump());
         });
       }},
      {"signed by another key",
       [&] {
         const auto fremd = Freigabeschluessel::laden(work() / "fremd" / "release.key");
         anders([&](auto& n) {
           const std::string p = nutzlast(n).dump();
           n["sig"] = n["sig2"] = base64(fremd.signieren(p));
         });
       }},
      {"no signature", [&] { anders([](auto& n) { n.erase("sig2"); n.erase("sig"); }); }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    f.tun();
    EXPECT_FALSE(killswitch::fetch_and_cache(cfg).has_value());
    EXPECT_TRUE(killswitch::_watermark(cfg).second.empty());
    testing::write_file(freigabe / "killswitch.json", original.dump());
  }
}

TEST_F(Freigabe, TheSigningKeyIsMadeOnceAndOnlyItsOwnerCanReadIt) {
  const fs::path datei = work() / "daten" / "release.key";
  struct stat st {};
  ASSERT_EQ(::stat(datei.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string vorher = schluessel().oeffentlich_b64();
  machen();
  EXPECT_EQ(schluessel().oeffentlich_b64(), vorher);
  EXPECT_EQ(testing::read_file(datei).find(vorher), std::string::npos) << "the secret half is no public key";
  testing::write_file(datei, "kaputt");
  EXPECT_THROW(schluessel(), std::runtime_error);
}

}  // namespace
}  // namespace quorvel::downloads
