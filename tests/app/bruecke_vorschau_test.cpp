#include <gtest/gtest.h>

#include <QVariantMap>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "core/config.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class BrueckeVorschau : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    b_.set_config(&cfg_);
  }
  config::Config cfg_;
  fenster::Hauptbruecke b_;
};

// The page's switches lie over the saved cleanup settings for the preview
// only; keys it does not pass keep the user's setting.
TEST_F(BrueckeVorschau, ThePunctuationPreviewUsesThePagesSwitchesOverTheSavedOnes) {
  const QString roh = "ich gehe heute mit mit dem hund nach hause";
  cfg_.set("cleanup", Json{{"nachbearbeitung", false}});
  EXPECT_EQ(b_.previewPunctText(QVariantMap{}, roh), roh) << "saved: off";
  EXPECT_EQ(b_.previewPunctText(QVariant("kein Stand"), roh), roh) << "no map counts as empty";
  const QString an = b_.previewPunctText(QVariantMap{{"nachbearbeitung", true}, {"sprache", "de"}}, roh);
  EXPECT_NE(an, roh);
  EXPECT_EQ(cfg_.get("cleanup"), (Json{{"nachbearbeitung", false}})) << "the setting stays";
  // What the stage made of it is already right: unchanged the second time.
  EXPECT_EQ(b_.previewPunctText(QVariantMap{{"nachbearbeitung", true}, {"language", "de"}}, an), an);
  // Without a language the interface language serves.
  EXPECT_FALSE(b_.previewPunctText(QVariantMap{{"nachbearbeitung", true}}, roh).isEmpty());
  EXPECT_EQ(b_.previewPunctText(QVariantMap{{"nachbearbeitung", true}}, ""), "");
}

}  // namespace
}  // namespace quorvel::start
