#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "core/config.h"
#include "data_folders.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class BrueckeStile : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::widget_app();
    config::config_path_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    cfg = std::make_unique<config::Config>();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(cfg.get());
  }
  void TearDown() override {
    b.reset();
    verdrahtung::nachbarn::zuruecksetzen();
    DataFolderTest::TearDown();
  }
  std::unique_ptr<config::Config> cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
};

// A sample starts from the user's own clean-up choices, switched on and with
// the common fillers added, without touching the stored settings.
TEST_F(BrueckeStile, SamplesFollowTheUsersCleanupSwitchedOn) {
  cfg->set("cleanup", Json{{"enabled", false}, {"capitalize", false}, {"fillers", Json::array({"hmm", "also"})}});
  const QString klein = b->styleSampleOf("standard", "also hmm das treffen ist um zehn uhr.");
  EXPECT_FALSE(klein.contains("hmm")) << klein.toStdString();
  EXPECT_FALSE(klein.contains("also")) << klein.toStdString();
  EXPECT_TRUE(klein.startsWith("das")) << "capitals stay off: " << klein.toStdString();
  EXPECT_EQ(cfg->get("cleanup", Json())["fillers"], Json::array({"hmm", "also"}));
  EXPECT_EQ(cfg->get("cleanup", Json())["enabled"], false);

  cfg->set("cleanup", Json{{"capitalize", true}});
  const QString gross = b->styleSampleOf("", "uh das treffen ist um zehn uhr.");
  EXPECT_TRUE(gross.startsWith("Das")) << gross.toStdString();
  EXPECT_EQ(gross, b->styleSampleOf("standard", "uh das treffen ist um zehn uhr."));
  // The note style writes everything small, whatever the user chose.
  EXPECT_TRUE(b->styleSampleOf("notiz", "Das Treffen ist um zehn.").toLower() ==
              b->styleSampleOf("notiz", "Das Treffen ist um zehn."));
  EXPECT_EQ(b->styleSampleOf("email", ""), "");
}

TEST_F(BrueckeStile, TheCardsComeInOrderWithTheirSamples) {
  const auto karten = b->_get_style_presets();
  ASSERT_EQ(karten.size(), 4);
  const char* ids[] = {"standard", "email", "chat", "notiz"};
  const char* icons[] = {"file-text", "mail", "message-circle", "notebook-pen"};
  for (int i = 0; i < 4; ++i) {
    const auto k = karten[i].toMap();
    EXPECT_EQ(k.value("id").toString(), ids[i]);
    EXPECT_EQ(k.value("icon").toString(), icons[i]);
    EXPECT_FALSE(k.value("name").toString().isEmpty());
    EXPECT_EQ(k.value("sample").toString(), b->styleSample(ids[i]));
    EXPECT_FALSE(k.value("sample").toString().isEmpty());
  }
}

TEST_F(BrueckeStile, TheChosenStyleAndTheHistoryViewAreSettings) {
  QSignalSpy stile(b.get(), &fenster::Hauptbruecke::stylesChanged);
  for (const Json& roh : {Json(""), Json("alt"), Json(3)}) {
    cfg->set("style_preset", roh);
    EXPECT_EQ(b->_get_style_preset(), "standard") << roh.dump();
  }
  b->setStylePreset("chat");
  EXPECT_EQ(cfg->get("style_preset", ""), "chat");
  b->setStylePreset("chat");
  b->setStylePreset("fremd");
  EXPECT_EQ(cfg->get("style_preset", ""), "standard");
  EXPECT_EQ(stile.count(), 3);

  QSignalSpy ansicht(b.get(), &fenster::Hauptbruecke::historyViewChanged);
  b->setHistoryDetailed(true);
  b->setHistoryDetailed(true);
  EXPECT_EQ(ansicht.count(), 1);
  EXPECT_TRUE(b->_get_history_detailed());
  EXPECT_EQ(cfg->get("history_detailed", false), true);
}

}  // namespace
}  // namespace quorvel::start
