#include <gtest/gtest.h>

#include <stdexcept>

#include "account/account.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "data_folders.h"

namespace quorvel::account {
namespace {

class TempoConfigTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    config::config_path_neu_bestimmen();
    // What lies on disk tells a fresh load from the live settings.
    config::Config auf_platte;
    auf_platte.set("tempo_bericht_id", "von-der-platte");
    ASSERT_FALSE(auf_platte.save());
  }
  void TearDown() override {
    set_config_quelle({});
    DataFolderTest::TearDown();
  }
};

TEST_F(TempoConfigTest, TheLiveSettingsWhileTheSourceAnswersThemElseAFreshLoad) {
  config::Config live;
  live.set("tempo_bericht_id", "live");
  struct Fall {
    const char* name;
    ConfigQuelle quelle;
    bool lebend;
  };
  const Fall faelle[] = {
      {"no source", {}, false},
      {"raising source", []() -> config::Config* { throw std::runtime_error("weg"); }, false},
      {"null answer", []() -> config::Config* { return nullptr; }, false},
      {"live settings", [&] { return &live; }, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    set_config_quelle(f.quelle);
    const auto cfg = _tempo_config();
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg.get() == &live, f.lebend);
    EXPECT_EQ(cfg->get("tempo_bericht_id", ""), f.lebend ? "live" : "von-der-platte");
  }
}

// The source is asked at every call, so a marks write lands in the settings
// the program holds at that moment.
TEST_F(TempoConfigTest, TheSourceIsAskedAnewAtEveryCall) {
  config::Config erste;
  config::Config zweite;
  config::Config* jetzt = &erste;
  set_config_quelle([&] { return jetzt; });
  EXPECT_EQ(_tempo_config().get(), &erste);
  jetzt = &zweite;
  _tempo_config()->set("tempo_pending_id", "neu");
  EXPECT_EQ(zweite.get("tempo_pending_id", ""), "neu");
  EXPECT_EQ(erste.get("tempo_pending_id", ""), "");
}

}  // namespace
}  // namespace quorvel::account
