#include "ui/shell/bild_quellen.h"

#include <gtest/gtest.h>

#include <QColor>

#include <filesystem>
#include <fstream>
#include <thread>

#include "data_folders.h"
#include "ui/widgets/icons.h"
#include "widgets_app.h"

namespace fs = std::filesystem;

namespace quorvel::ui_qml {
namespace {

class LucideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widgets_app();
    ordner = fs::temp_directory_path() / ("lucide_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    std::ofstream(ordner / "quadrat.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="currentColor"/></svg>)";
    ui::icons::_set_icons_dir_for_tests(ordner);
    ui::icons::svg_text_cache_clear();
    ui::icons::tinted_svg_cache_clear();
  }
  void TearDown() override {
    ui::icons::_set_icons_dir_for_tests(std::nullopt);
    fs::remove_all(ordner);
  }
  fs::path ordner;
  LucideImageProvider quelle;
};

TEST_F(LucideTest, SizesFollowTheDefaultAndTheDoubling) {
  struct Fall {
    QSize gefragt, erwartet;
  };
  for (const Fall& f : {Fall{QSize(), QSize(64, 64)}, Fall{QSize(0, 0), QSize(64, 64)},
                        Fall{QSize(24, 24), QSize(48, 48)}, Fall{QSize(64, 48), QSize(128, 96)},
                        Fall{QSize(65, 20), QSize(65, 20)}, Fall{QSize(20, -1), QSize(40, 64)}}) {
    QSize gemeldet;
    const QImage bild = quelle.requestImage(QStringLiteral("quadrat/ff0000"), &gemeldet, f.gefragt);
    EXPECT_EQ(bild.size(), f.erwartet) << f.gefragt.width() << "x" << f.gefragt.height();
    EXPECT_EQ(gemeldet, bild.size());
  }
}

TEST_F(LucideTest, ColourAlphaAndDefaults) {
  const QImage weiss = quelle.requestImage(QStringLiteral("quadrat"), nullptr, QSize(8, 8));
  EXPECT_EQ(QColor(weiss.pixel(8, 8)), QColor(255, 255, 255));
  const QImage halb = quelle.requestImage(QStringLiteral("quadrat/3b82f6/80"), nullptr, QSize(8, 8));
  const QColor c = halb.pixelColor(8, 8);
  EXPECT_NEAR(c.alpha(), 0x80, 2);
  EXPECT_NEAR(c.red(), 0x3b, 3);
  EXPECT_NEAR(c.blue(), 0xf6, 3);
  const QImage fehlt = quelle.requestImage(QStringLiteral("gibtsnicht/ff0000"), nullptr, QSize(8, 8));
  EXPECT_EQ(fehlt.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(fehlt.pixel(4, 4)), 0);
}

TEST_F(LucideTest, CaseOfTheColourSharesAnEntryAndTheOldestUseGoesFirst) {
  quelle.requestImage(QStringLiteral("quadrat/3B82F6"), nullptr, QSize(10, 10));
  quelle.requestImage(QStringLiteral("quadrat/3b82f6"), nullptr, QSize(10, 10));
  EXPECT_EQ(quelle.cache_groesse(), 1u);
  LucideImageProvider voll;
  for (int i = 0; i < static_cast<int>(LucideImageProvider::GRENZE); ++i) {
    voll.requestImage(QStringLiteral("leer"), nullptr, QSize(100 + i, 100));
  }
  // A hit on the oldest makes it the newest; the next new one evicts the
  // second-oldest.
  voll.requestImage(QStringLiteral("leer"), nullptr, QSize(100, 100));
  voll.requestImage(QStringLiteral("leer"), nullptr, QSize(5000, 1));
  EXPECT_EQ(voll.cache_groesse(), LucideImageProvider::GRENZE);
  std::size_t vorher = voll.cache_groesse();
  voll.requestImage(QStringLiteral("leer"), nullptr, QSize(100, 100));
  EXPECT_EQ(voll.cache_groesse(), vorher);  // still there: a hit
}

TEST_F(LucideTest, AnImageThatCannotBeHadIsNotCached) {
  QSize gemeldet(1, 1);
  const QImage riesig = quelle.requestImage(QStringLiteral("quadrat"), &gemeldet, QSize(1 << 20, 1 << 20));
  EXPECT_TRUE(riesig.isNull());
  EXPECT_EQ(gemeldet, QSize(0, 0));
  EXPECT_EQ(quelle.cache_groesse(), 0u);
}

TEST_F(LucideTest, ServesSeveralThreadsAtOnce) {
  std::vector<std::thread> faeden;
  for (int t = 0; t < 4; ++t) {
    faeden.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        const QImage b = quelle.requestImage(QStringLiteral("quadrat/00ff00"), nullptr, QSize(10 + (i + t) % 7, 10));
        EXPECT_FALSE(b.isNull());
      }
    });
  }
  for (auto& f : faeden) f.join();
  EXPECT_EQ(quelle.cache_groesse(), 7u);
}

TEST(PillSkinTest, IdsDefaultsAndTheSoftVariant) {
  testing::widgets_app();
  PillSkinImageProvider quelle;
  QSize gemeldet;
  const QImage scharf = quelle.requestImage(QString(), &gemeldet, QSize());
  EXPECT_LE(scharf.width(), 240);
  EXPECT_LE(scharf.height(), 70);
  EXPECT_EQ(gemeldet, scharf.size());
  // "Blur" is not "blur": the comparison is exact.
  quelle.requestImage(QStringLiteral("uA/solid/orig/ffffff/Blur"), nullptr, QSize());
  quelle.requestImage(QStringLiteral("uA/solid/orig/ffffff/blur"), nullptr, QSize());
  EXPECT_EQ(quelle.cache_groesse(), 3u);
  quelle.requestImage(QStringLiteral("uA//solid//orig"), nullptr, QSize());
  EXPECT_EQ(quelle.cache_groesse(), 3u);  // empty pieces drop out: the first id again

  const QImage klein = leeres_bild(7, 20);
  EXPECT_EQ(PillSkinImageProvider::_weichzeichnen(klein), klein);
  QImage bunt(240, 70, QImage::Format_ARGB32_Premultiplied);
  bunt.fill(Qt::red);
  EXPECT_EQ(PillSkinImageProvider::_weichzeichnen(bunt).size(), QSize(240, 70));
}

TEST(PillSkinTest, OffTheGuiThreadAPlaceholderAndTheCacheStaysAlone) {
  testing::widgets_app();
  PillSkinImageProvider quelle;
  QImage bild;
  std::thread([&] { bild = quelle.requestImage(QStringLiteral("uA"), nullptr, QSize(30, 12)); }).join();
  EXPECT_EQ(bild.size(), QSize(30, 12));
  EXPECT_EQ(qAlpha(bild.pixel(15, 6)), 0);
  EXPECT_EQ(quelle.cache_groesse(), 0u);
  quelle.requestImage(QStringLiteral("uA"), nullptr, QSize(30, 12));
  EXPECT_EQ(quelle.cache_groesse(), 1u);
}

TEST(PillSkinTest, TheFirstInsertedGoesWhenFull) {
  testing::widgets_app();
  PillSkinImageProvider quelle;
  for (int i = 0; i < static_cast<int>(PillSkinImageProvider::GRENZE); ++i) {
    quelle.requestImage(QStringLiteral("uA"), nullptr, QSize(10 + i, 10));
  }
  quelle.requestImage(QStringLiteral("uA"), nullptr, QSize(10, 10));  // a hit keeps its place
  quelle.requestImage(QStringLiteral("uA"), nullptr, QSize(9, 9));
  EXPECT_EQ(quelle.cache_groesse(), PillSkinImageProvider::GRENZE);
}

}  // namespace
}  // namespace quorvel::ui_qml
