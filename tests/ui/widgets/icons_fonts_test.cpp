#include <gtest/gtest.h>

#include <QFontDatabase>

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "data_folders.h"
#include "test_files.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/icons.h"
#include "widgets_app.h"
#include "ci_pflicht.h"

namespace quorvel::ui {
namespace {
namespace fs = std::filesystem;

const std::string KREIS =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="currentColor"/></svg>)";

class Icons : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widgets_app();
    dir_ = testing::fresh_directory("icons");
    icons::_set_icons_dir_for_tests(dir_);
    leeren();
  }
  void TearDown() override {
    icons::_set_icons_dir_for_tests(std::nullopt);
    icons::_set_ratio_for_tests(std::nullopt);
    leeren();
  }
  static void leeren() {
    icons::svg_text_cache_clear();
    icons::tinted_svg_cache_clear();
    icons::pixmap_cache_clear();
  }
  fs::path dir_;
};

TEST_F(Icons, TintReplacesOnlyTheExactKeyword) {
  testing::write_file(dir_ / "mix.svg", "a=currentColor b=currentcolor c=CurrentColor d=currentColor");
  EXPECT_EQ(icons::tinted_svg("mix", "#F00").toStdString(), "a=#F00 b=currentcolor c=CurrentColor d=#F00");
  EXPECT_EQ(icons::tinted_svg("mix", "keine farbe").toStdString(),
            "a=keine farbe b=currentcolor c=CurrentColor d=keine farbe");
  testing::write_file(dir_ / "leer.svg", "");
  testing::write_file(dir_ / "kaputt.svg", "\xC3\x28 currentColor");
  testing::write_file(dir_.parent_path() / "aussen.svg", KREIS);
  for (const char* name : {"fehlt", "leer", "kaputt", "../aussen", "..\\aussen"}) {
    EXPECT_TRUE(icons::tinted_svg(name, "#fff").isEmpty()) << name;
    EXPECT_TRUE(icons::pixmap(name).isNull()) << name;
    EXPECT_TRUE(icons::icon(name).isNull()) << name;
  }
}

TEST_F(Icons, AMissingIconStaysMissingUntilTheCachesAreCleared) {
  EXPECT_TRUE(icons::pixmap("spaeter").isNull());
  testing::write_file(dir_ / "spaeter.svg", KREIS);
  EXPECT_TRUE(icons::pixmap("spaeter").isNull());
  leeren();
  EXPECT_FALSE(icons::pixmap("spaeter").isNull());
}

TEST_F(Icons, PixmapSideFollowsTheScreenRatioAndPaintsTheColour) {
  testing::write_file(dir_ / "kreis.svg", KREIS);
  struct Fall {
    double ratio;
    int size, seite;
  };
  for (Fall f : {Fall{1.0, 18, 18}, Fall{1.25, 18, 22}, Fall{1.5, 18, 27}, Fall{1.5, 1, 1}}) {
    icons::pixmap_cache_clear();
    icons::_set_ratio_for_tests(f.ratio);
    QPixmap p = icons::pixmap("kreis", "#ff0000", f.size);
    EXPECT_EQ(p.width(), f.seite) << f.ratio;
    EXPECT_EQ(p.height(), f.seite) << f.ratio;
    EXPECT_DOUBLE_EQ(p.devicePixelRatio(), f.ratio);
  }
  // A cached pixmap keeps the ratio it was made at; below one device pixel
  // there is nothing to draw.
  icons::pixmap_cache_clear();
  icons::_set_ratio_for_tests(1.5);
  icons::pixmap("kreis", "#ff0000", 18);
  icons::_set_ratio_for_tests(2.0);
  EXPECT_EQ(icons::pixmap("kreis", "#ff0000", 18).width(), 27);
  icons::_set_ratio_for_tests(0.5);
  EXPECT_TRUE(icons::pixmap("kreis", "#00ff00", 1).isNull());
  icons::_set_ratio_for_tests(std::nullopt);
  icons::pixmap_cache_clear();
  QImage bild = icons::pixmap("kreis", "#ff0000", 18).toImage();
  EXPECT_EQ(bild.pixelColor(bild.width() / 2, bild.height() / 2), QColor("#ff0000"));
  QImage blau = icons::pixmap("kreis", "#0000ff", 18).toImage();
  EXPECT_EQ(blau.pixelColor(1, 1), QColor("#0000ff"));
  for (int size : {0, -3}) EXPECT_TRUE(icons::pixmap("kreis", "#fff", size).isNull()) << size;
}

}  // namespace
}  // namespace quorvel::ui

namespace quorvel::ui::fonts {
namespace {

const fs::path SCHRIFTEN = fs::path(QUORVEL_TEST_SOURCE_ROOT) / "assets" / "fonts";

TEST(Fonts, EqualFilesCountOnceAndUnreadableOnesStay) {
  fs::path dir = testing::fresh_directory("fonts");
  testing::write_file(dir / "a.ttf", "gleich");
  testing::write_file(dir / "b.ttf", "gleich");
  testing::write_file(dir / "c.ttf", "anders");  // same length, other bytes
  std::vector<fs::path> pfade{dir / "a.ttf", dir / "fehlt.ttf", dir / "b.ttf", dir / "c.ttf"};
  EXPECT_EQ(ohne_doppelte(pfade), (std::vector<fs::path>{dir / "a.ttf", dir / "fehlt.ttf", dir / "c.ttf"}));
}

// A face under two names is registered once; upper-case endings count,
// other files do not.
TEST(Fonts, RegistersTheFolderOnceWithTheFallbackChainAndHinting) {
  if (!fs::exists(SCHRIFTEN / "Geologica_500Medium.ttf")) QUORVEL_SKIP_OR_FAIL_IN_CI("tools/fetch-assets.sh has not run");
  testing::widgets_app();
  fs::path dir = testing::fresh_directory("fonts");
  fs::copy_file(SCHRIFTEN / "Geologica_500Medium.ttf", dir / "Geologica-500.ttf");
  fs::copy_file(SCHRIFTEN / "Geologica_500Medium.ttf", dir / "Geologica-Medium.TTF");
  testing::write_file(dir / "liesmich.txt", "x");
  testing::write_file(dir / "kaputt.otf", "keine schrift");
  _set_fonts_dir_for_tests(dir);
  std::vector<std::string> familien = load_fonts();
  EXPECT_TRUE(std::is_sorted(familien.begin(), familien.end()));
  EXPECT_EQ(std::adjacent_find(familien.begin(), familien.end()), familien.end());
  EXPECT_NE(std::find(familien.begin(), familien.end(), "Geologica"), familien.end());
  // Qt keeps substitute names in lower case.
  std::vector<std::string> kette = ersatzkette_setzen();
  ASSERT_EQ(kette.size(), ERSATZKETTE.size());
  for (size_t i = 0; i < kette.size(); ++i) EXPECT_EQ(QString::fromStdString(kette[i]).compare(QString::fromStdString(ERSATZKETTE[i]), Qt::CaseInsensitive), 0);
  EXPECT_EQ(QGuiApplication::font().hintingPreference(), QFont::PreferVerticalHinting);
  _set_fonts_dir_for_tests(dir / "fehlt");
  EXPECT_TRUE(load_fonts().empty());
  _set_fonts_dir_for_tests(std::nullopt);
}

// A second call hands back the same families and adds no face again: the
// slot a probe left free stays free for the probe.
TEST(Fonts, ASecondCallRegistersNothingAgain) {
  if (!fs::exists(SCHRIFTEN / "Geologica_500Medium.ttf")) QUORVEL_SKIP_OR_FAIL_IN_CI("tools/fetch-assets.sh has not run");
  testing::widgets_app();
  fs::path dir = testing::fresh_directory("fonts_zweimal");
  fs::copy_file(SCHRIFTEN / "Geologica_500Medium.ttf", dir / "Geologica-500.ttf");
  fs::path probe = testing::fresh_directory("fonts_zweimal_probe") / "Probe.ttf";
  fs::copy_file(SCHRIFTEN / "Geologica_500Medium.ttf", probe);
  _set_fonts_dir_for_tests(dir);
  const std::vector<std::string> erste = load_fonts();
  ASSERT_FALSE(erste.empty());
  const int frei = QFontDatabase::addApplicationFont(QString::fromStdString(probe.string()));
  ASSERT_GE(frei, 0);
  ASSERT_TRUE(QFontDatabase::removeApplicationFont(frei));
  EXPECT_EQ(load_fonts(), erste);
  const int wieder = QFontDatabase::addApplicationFont(QString::fromStdString(probe.string()));
  EXPECT_EQ(wieder, frei) << "the second call registered a face again";
  QFontDatabase::removeApplicationFont(wieder);
  EXPECT_EQ(QGuiApplication::font().hintingPreference(), QFont::PreferVerticalHinting);
  _set_fonts_dir_for_tests(std::nullopt);
}

// The registration started beside the caller is complete once its thread
// has ended: the family is known before the caller registers anything, the
// caller's load_fonts() then adds no face again and hands back the same
// families, and a font of that family resolves to it on the caller's thread.
TEST(Fonts, RegisteredOnAThreadOfItsOwnAndUsedOnTheInterfaceThreadAfterwards) {
  if (!fs::exists(SCHRIFTEN / "Geist-Bold.ttf")) QUORVEL_SKIP_OR_FAIL_IN_CI("tools/fetch-assets.sh has not run");
  testing::widgets_app();
  ASSERT_FALSE(QFontDatabase::families().contains(QStringLiteral("Geist"))) << "another test registered the family";
  fs::path dir = testing::fresh_directory("fonts_nebenher");
  fs::copy_file(SCHRIFTEN / "Geist-Bold.ttf", dir / "Geist-Bold.ttf");
  fs::path probe = testing::fresh_directory("fonts_nebenher_probe") / "Probe.ttf";
  fs::copy_file(SCHRIFTEN / "Geist-Bold.ttf", probe);
  _set_fonts_dir_for_tests(dir);
  std::jthread faden = registrieren_nebenher();
  ASSERT_TRUE(faden.joinable());
  EXPECT_NE(faden.get_id(), std::this_thread::get_id());
  faden.join();
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Geist")));
  const int frei = QFontDatabase::addApplicationFont(QString::fromStdString(probe.string()));
  ASSERT_GE(frei, 0);
  ASSERT_TRUE(QFontDatabase::removeApplicationFont(frei));
  const std::vector<std::string> familien = load_fonts();
  EXPECT_EQ(familien, std::vector<std::string>{"Geist"});
  const int wieder = QFontDatabase::addApplicationFont(QString::fromStdString(probe.string()));
  EXPECT_EQ(wieder, frei) << "load_fonts() registered a face again";
  QFontDatabase::removeApplicationFont(wieder);
  QFont schrift(QStringLiteral("Geist"));
  schrift.setWeight(QFont::Bold);
  EXPECT_EQ(QFontInfo(schrift).family(), QStringLiteral("Geist"));
  EXPECT_EQ(QGuiApplication::font().hintingPreference(), QFont::PreferVerticalHinting);
  _set_fonts_dir_for_tests(std::nullopt);
}

}  // namespace
}  // namespace quorvel::ui::fonts
