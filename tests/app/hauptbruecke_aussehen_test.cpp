#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "core/config.h"
#include "core/funktionsschalter.h"
#include "core/paths.h"
#include "overlays/pill/skins/katalog.h"
#include "scoped_env.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class Aussehen : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    b.set_config(&cfg);
    config::set_save_hook([this] { ++saves_; });
    // Every look signal in the order it came, with skinChanged's values.
    for (const auto& [signal, name] : std::vector<std::pair<void (fenster::Hauptbruecke::*)(), const char*>>{
             {&fenster::Hauptbruecke::themeChanged, "theme"},
             {&fenster::Hauptbruecke::pillChanged, "pill"},
             {&fenster::Hauptbruecke::ladebalkenChanged, "ladebalken"},
             {&fenster::Hauptbruecke::untertitelChanged, "untertitel"},
             {&fenster::Hauptbruecke::avatarStillChanged, "avatar_still"},
             {&fenster::Hauptbruecke::avatarAusChanged, "avatar_aus"}}) {
      QObject::connect(&b, signal, [this, n = std::string(name)] { folge_.push_back(n); });
    }
    QObject::connect(&b, &fenster::Hauptbruecke::skinChanged, [this](const QString& skin, const QString& bg) {
      folge_.push_back("skin " + skin.toStdString() + " " + bg.toStdString());
    });
  }
  void TearDown() override {
    config::set_save_hook({});
    paths::set_frozen_for_tests(std::nullopt);
    StartTest::TearDown();
  }
  std::vector<std::string> nimm_folge() { return std::exchange(folge_, {}); }

  config::Config cfg;
  fenster::Hauptbruecke b;
  int saves_ = 0;
  std::vector<std::string> folge_;
};

using Folge = std::vector<std::string>;

TEST_F(Aussehen, APreviewShowsWithoutStoringAndARevertDropsIt) {
  b.previewTheme("light", "");
  EXPECT_EQ(b._preview_theme(), "light");
  EXPECT_FALSE(b._preview_accent());
  b.previewTheme("blau", "#22a06b");
  EXPECT_EQ(b._preview_theme(), "light") << "a mode other than dark or light leaves the preview's mode";
  EXPECT_EQ(b._preview_accent(), "#22a06b");
  EXPECT_EQ(nimm_folge(), (Folge{"theme", "theme"}));
  EXPECT_EQ(saves_, 0);
  EXPECT_EQ(cfg.get("theme"), "dark");

  b.revertTheme();
  EXPECT_FALSE(b._preview_theme());
  EXPECT_FALSE(b._preview_accent());
  EXPECT_EQ(nimm_folge(), Folge{"theme"});
  b.revertTheme();
  b.commitTheme();
  EXPECT_EQ(nimm_folge(), Folge{}) << "no preview: revert and commit do nothing";
  EXPECT_EQ(saves_, 0);
  EXPECT_EQ(cfg.get("accent"), "");
}

TEST_F(Aussehen, ACommitStoresThePreviewAndRemembersAFreeAccent) {
  b.previewTheme("dark", "#22a06b");
  nimm_folge();
  b.commitTheme();
  EXPECT_EQ(cfg.get("theme"), "dark");
  EXPECT_EQ(cfg.get("accent"), "#22a06b");
  EXPECT_EQ(cfg.get("accent_eigen"), "#22A06B");
  EXPECT_FALSE(b._preview_theme());
  EXPECT_FALSE(b._preview_accent());
  EXPECT_EQ(nimm_folge(), Folge{}) << "the interface already shows what was committed";

  // A colour world's own accent is never remembered as the own colour.
  b.previewTheme("", "#1b4dff");
  b.commitTheme();
  EXPECT_EQ(cfg.get("accent"), "#1b4dff");
  EXPECT_EQ(cfg.get("accent_eigen"), "#22A06B");
}

TEST_F(Aussehen, ApplyStoresAtOnceAndEndsAPreview) {
  b.previewTheme("light", "#123456");
  nimm_folge();
  const int vorher = saves_;
  b.applyTheme("blau", "");
  EXPECT_EQ(saves_, vorher + 1) << "an empty patch is written too";
  EXPECT_FALSE(b._preview_theme());
  EXPECT_FALSE(b._preview_accent());
  EXPECT_EQ(cfg.get("theme"), "dark");
  EXPECT_EQ(cfg.get("accent"), "");
  EXPECT_EQ(nimm_folge(), Folge{"theme"});

  b.applyTheme("light", "#ABCDEF");
  EXPECT_EQ(cfg.get("theme"), "light");
  EXPECT_EQ(cfg.get("accent"), "#ABCDEF");
  EXPECT_EQ(cfg.get("accent_eigen"), "#ABCDEF");
  EXPECT_EQ(nimm_folge(), Folge{"theme"});
}

TEST_F(Aussehen, APillThatFollowsTheAccentHearsEveryThemeChange) {
  cfg.set("skin", "kA");
  cfg.set("skin_bg", "glass");
  cfg.set("skin_colors", Json{{"kA", "accent"}});
  b.previewTheme("", "#22a06b");
  EXPECT_EQ(nimm_folge(), (Folge{"theme", "pill", "skin kA glass"}));
  b.revertTheme();
  EXPECT_EQ(nimm_folge(), (Folge{"theme", "pill", "skin kA glass"}));
  b.applyTheme("dark", "");
  EXPECT_EQ(nimm_folge(), (Folge{"theme", "pill", "skin kA glass"}));

  cfg.set("skin_colors", Json{{"kA", "orig"}, {"pC", "accent"}});
  b.previewTheme("light", "");
  EXPECT_EQ(nimm_folge(), Folge{"theme"}) << "another skin's colour does not count";
}

TEST_F(Aussehen, TheLiveRestartIsOnlyForTheDeveloperLiveRun) {
  const auto live = (work() / "Quorvel-Live" / "Local").string();
  struct Fall {
    const char* name;
    bool gepackt;
    std::optional<std::string> schalter;
    std::optional<std::string> ort;
    bool erwartet;
  };
  const std::vector<Fall> faelle = {
      {"developer live run", false, "1", live, true},
      {"blanks around the folder", false, "1", "  " + live + "  ", true},
      {"packaged", true, "1", live, false},
      {"switch not exactly 1", false, "ja", live, false},
      {"no local folder", false, "1", std::nullopt, false},
      {"blank local folder", false, "1", "   ", false},
      {"another profile", false, "1", (work() / "Quorvel" / "Local").string(), false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    paths::set_frozen_for_tests(f.gepackt);
    testing::ScopedEnv schalter("QUORVEL_LIVE", f.schalter);
    testing::ScopedEnv ort("LOCALAPPDATA", f.ort);
    EXPECT_EQ(b.property("liveRestartAvailable").toBool(), f.erwartet);
    QSignalSpy neustart(&b, &fenster::Hauptbruecke::liveRestartRequested);
    b.restartLive();
    EXPECT_EQ(neustart.count(), f.erwartet ? 1 : 0);
  }
}

TEST_F(Aussehen, PillValuesReadFromTheSettingsWithTheirFallbacks) {
  EXPECT_EQ(b.property("pillSkin").toString(), "pC");
  EXPECT_EQ(b.property("pillBg").toString(), "solid");
  EXPECT_EQ(b.property("pillColor").toString(), "orig");
  struct Fall {
    Json skin;
    const char* erwartet;
  };
  for (const Fall& f : std::vector<Fall>{{5, "pC"}, {"", "pC"}, {nullptr, "pC"}, {"gibtsnicht", "gibtsnicht"}}) {
    cfg.set("skin", f.skin);
    EXPECT_EQ(b._get_pill_skin(), f.erwartet) << f.skin.dump();
  }
  cfg.set("skin_bg", false);
  EXPECT_EQ(b._get_pill_bg(), "solid");
  cfg.set("skin_colors", "kaputt");
  EXPECT_EQ(b._get_pill_color(), "orig");
}

TEST_F(Aussehen, SkinSurfaceAndColourAreStoredAndReachThePill) {
  for (const char* falsch : {"", "Glass", "blau"}) {
    b.setPillBg(falsch);
    EXPECT_EQ(nimm_folge(), Folge{}) << falsch;
  }
  EXPECT_EQ(saves_, 0);
  EXPECT_EQ(cfg.get("skin_bg"), "solid");

  b.setPillBg("glass");
  EXPECT_EQ(cfg.get("skin_bg"), "glass");
  EXPECT_EQ(nimm_folge(), (Folge{"pill", "skin pC glass"}));

  b.setPillSkin("kA");
  EXPECT_EQ(nimm_folge(), (Folge{"pill", "skin kA glass"}));
  cfg.set("skin_colors", Json{{"pC", "#101010"}, {"zZ", "orig"}});
  b.setPillColor("accent");
  EXPECT_EQ(cfg.get("skin_colors"), (Json{{"pC", "#101010"}, {"zZ", "orig"}, {"kA", "accent"}}));
  EXPECT_EQ(b.property("pillColor").toString(), "accent");
  EXPECT_EQ(nimm_folge(), (Folge{"pill", "skin kA glass"}));

  b.setPillSkin("pC");
  EXPECT_EQ(b.property("pillColor").toString(), "#101010") << "each skin keeps its own colour";
  b.setPillSkin("neu");
  EXPECT_EQ(b.property("pillColor").toString(), "orig");
  EXPECT_EQ(cfg.get("skin"), "neu") << "an id is stored without a test";
}

TEST_F(Aussehen, EachDisplaySwitchStoresItsValueAndTellsOnce) {
  struct Fall {
    void (fenster::Hauptbruecke::*slot)(bool);
    const char* key;
    const char* signal;
  };
  const std::vector<Fall> faelle = {
      {&fenster::Hauptbruecke::setLadebalkenAktiv, "ladebalken_aktiv", "ladebalken"},
      {&fenster::Hauptbruecke::setUntertitelAktiv, "untertitel", "untertitel"},
      {&fenster::Hauptbruecke::setAvatarStill, "avatar_still", "avatar_still"},
      {&fenster::Hauptbruecke::setAvatarAus, "avatar_aus", "avatar_aus"},
  };
  for (const Fall& f : faelle) {
    for (const bool an : {true, false}) {
      (b.*f.slot)(an);
      EXPECT_EQ(cfg.get(f.key), an) << f.key;
      EXPECT_EQ(nimm_folge(), Folge{f.signal}) << f.key;
    }
  }
}

TEST_F(Aussehen, TheGalleryListsEverySkinInOrderAndTheStructureSwitches) {
  const QVariantList liste = b.property("pillSkins").toList();
  const auto& skins = ui::pill::skins::SKINS();
  ASSERT_EQ(liste.size(), static_cast<qsizetype>(skins.size()));
  for (std::size_t i = 0; i < skins.size(); ++i) {
    const QVariantMap item = liste[static_cast<qsizetype>(i)].toMap();
    EXPECT_EQ(item.keys(), (QStringList{"cat", "id", "mode", "name", "rahmen"}));
    EXPECT_EQ(item["id"].toString().toStdString(), skins[i].id);
    EXPECT_EQ(item["name"].toString().toStdString(), skins[i].name);
    EXPECT_EQ(item["cat"].toString().toStdString(), skins[i].cat);
    EXPECT_EQ(item["mode"].toString().toStdString(), skins[i].mode);
    EXPECT_EQ(item["rahmen"].toBool(), ui::pill::skins::braucht_stage_rahmen(skins[i]));
  }

  const QVariantMap struktur = b.property("struktur").toMap();
  const auto schalter = funktionsschalter::struktur_schalter();
  EXPECT_EQ(struktur.size(), static_cast<qsizetype>(schalter.size()));
  for (const auto& [name, an] : schalter) {
    EXPECT_EQ(struktur.value(QString::fromStdString(name)), QVariant(an)) << name;
  }
}

// The colour values as the look page reads them, for each kind of stored
// accent: a world colour in lower case, a free grey, no colour at all, none.
TEST_F(Aussehen, TheColourValuesFollowTheStoredAccent) {
  struct Fall {
    const char* accent;
    const char* welt;
    bool eigen_aktiv;
    const char* eigen;
    const char* wirksam;
  };
  for (const Fall& f : {Fall{"#1b4dff", "blau", false, "", "#1b4dff"},
                        Fall{"#808080", "graphit", true, "#808080", "#808080"},
                        Fall{"  tomato ", "blau", false, "", "tomato"},
                        Fall{"", "blau", false, "", "#1B4DFF"}}) {
    cfg.set("accent", f.accent);
    EXPECT_EQ(b.property("farbwelt").toString(), f.welt) << f.accent;
    EXPECT_EQ(b.property("eigeneFarbeAktiv").toBool(), f.eigen_aktiv) << f.accent;
    EXPECT_EQ(b.property("eigeneFarbe").toString(), f.eigen) << f.accent;
    EXPECT_EQ(b.property("accentColor").toString(), f.wirksam) << f.accent;
  }
  // A preview counts first: blanks fall through, a theme is taken as it is.
  cfg.set("accent", "#AA490F");
  b.previewTheme("light", "#783ED8");
  EXPECT_EQ(b.property("accentColor").toString(), "#783ED8");
  EXPECT_EQ(b.property("farbwelt").toString(), "iris");
  EXPECT_EQ(b.property("themeMode").toString(), "light");
  b.revertTheme();
  EXPECT_EQ(b.property("accentColor").toString(), "#AA490F");
  EXPECT_EQ(b.property("themeMode").toString(), "dark");

  const QVariantList welten = b.property("farbwelten").toList();
  ASSERT_EQ(welten.size(), 8);
  EXPECT_EQ(welten.front().toMap().value("id"), "blau");
  EXPECT_EQ(welten.front().toMap().value("akzent"), "#1B4DFF");
  EXPECT_EQ(welten.back().toMap().value("name_en"), "Graphite");
}

// Choosing a world keeps a free colour as the own one, which one click
// brings back; a world replacing a world leaves the own colour alone.
TEST_F(Aussehen, AWorldKeepsTheFreeColourItReplacesAsTheOwnOne) {
  cfg.set("accent", "#22a06b");
  b.setFarbwelt("GLUT");
  b.setFarbwelt(" glut");
  EXPECT_EQ(cfg.get("accent"), "#22a06b") << "only an exact world id counts";
  EXPECT_EQ(nimm_folge(), Folge{});

  b.setFarbwelt("glut");
  EXPECT_EQ(cfg.get("accent"), "#AA490F");
  EXPECT_EQ(cfg.get("accent_eigen"), "#22A06B");
  EXPECT_EQ(b.property("eigeneFarbe").toString(), "#22A06B");
  EXPECT_FALSE(b.property("eigeneFarbeAktiv").toBool());
  EXPECT_EQ(nimm_folge(), Folge{"theme"});

  b.setFarbwelt("iris");
  EXPECT_EQ(cfg.get("accent"), "#783ED8");
  EXPECT_EQ(cfg.get("accent_eigen"), "#22A06B");

  b.eigeneFarbeWaehlen();
  EXPECT_EQ(cfg.get("accent"), "#22A06B");
  EXPECT_EQ(cfg.get("theme"), "dark") << "the mode stays";
  EXPECT_TRUE(b.property("eigeneFarbeAktiv").toBool());

  cfg.set("accent", "#1B4DFF");
  cfg.set("accent_eigen", "");
  nimm_folge();
  b.eigeneFarbeWaehlen();
  EXPECT_EQ(nimm_folge(), Folge{}) << "no own colour: nothing happens";
  EXPECT_EQ(cfg.get("accent"), "#1B4DFF");
}

}  // namespace
}  // namespace quorvel::start
