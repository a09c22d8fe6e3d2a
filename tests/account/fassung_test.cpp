#include "account/fassung.h"

#include <gtest/gtest.h>

#include <fstream>

#include "account/konstanten.h"
#include "konto_fixture.h"
#include "platform/clock.h"

namespace quorvel::testing {
namespace {

class FassungTest : public KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    account::setze_uhren(mono, {});
    // Monotonic time 0 means "never"; a real clock is far past it.
    mono->advance(std::chrono::seconds(1000));
    account::_fassung_versuch_at.store(0.0);
    laeuft("1.0.69");
  }
  void TearDown() override {
    account::setze_app_version_quelle({});
    account::_fassung_versuch_at.store(0.0);
    account::setze_uhren(nullptr, {});
    KontoTest::TearDown();
  }
  void laeuft(std::string fassung) {
    account::setze_app_version_quelle([fassung] { return fassung; });
  }
  void gemeldet(const std::string& inhalt) {
    std::filesystem::create_directories(account::_fassung_pfad().parent_path());
    std::ofstream(account::_fassung_pfad(), std::ios::binary) << inhalt;
  }
  void vergehen(double s) { mono->advance(std::chrono::microseconds(static_cast<long long>(s * 1e6))); }

  std::shared_ptr<platform::VirtualClock> mono = std::make_shared<platform::VirtualClock>();
};

TEST_F(FassungTest, RecordedReleaseIsNotDue) {
  laeuft("1.0.68");
  gemeldet("1.0.68\n");
  EXPECT_EQ(account::_fassung_gemeldet(), "1.0.68");
  EXPECT_FALSE(account::_fassung_neu_zu_melden());
}

TEST_F(FassungTest, NewReleaseIsDueOncePerGap) {
  gemeldet("1.0.68");
  EXPECT_TRUE(account::_fassung_neu_zu_melden());
  vergehen(599.0);
  EXPECT_FALSE(account::_fassung_neu_zu_melden());
  vergehen(1.0);
  EXPECT_TRUE(account::_fassung_neu_zu_melden());
  account::_fassung_vermerken();
  EXPECT_EQ(account::_fassung_gemeldet(), "1.0.69");
  vergehen(600.0);
  EXPECT_FALSE(account::_fassung_neu_zu_melden());
}

TEST_F(FassungTest, NoRecordIsDueAndAnEmptyReleaseNever) {
  EXPECT_EQ(account::_fassung_gemeldet(), "");
  EXPECT_TRUE(account::_fassung_neu_zu_melden());
  account::_fassung_versuch_at.store(0.0);
  laeuft("");
  EXPECT_FALSE(account::_fassung_neu_zu_melden());
  account::_fassung_vermerken();
  EXPECT_FALSE(std::filesystem::exists(account::_fassung_pfad()));
}

TEST_F(FassungTest, LongReleaseNeverMatchesItsCutRecord) {
  const std::string lang(40, '7');
  laeuft(lang);
  account::_fassung_vermerken();
  EXPECT_EQ(account::_fassung_gemeldet(), std::string(32, '7'));
  EXPECT_TRUE(account::_fassung_neu_zu_melden());
  vergehen(600.0);
  EXPECT_TRUE(account::_fassung_neu_zu_melden());
}

TEST_F(FassungTest, UnreadableRecordCountsAsNone) {
  gemeldet("1.0.69\xff");
  EXPECT_EQ(account::_fassung_gemeldet(), "");
}

}  // namespace
}  // namespace quorvel::testing
