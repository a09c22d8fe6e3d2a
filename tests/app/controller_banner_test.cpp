#include <gtest/gtest.h>

#include "controller_fixture.h"
#include "core/meldungen.h"

namespace quorvel::start {
namespace {

class ControllerBannerTest : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    meldungen::LOG().leeren();
    c = bauen();
  }
  void TearDown() override {
    c.reset();
    meldungen::LOG().leeren();
    ControllerFixture::TearDown();
  }
  std::vector<std::string> zeile() const {
    const fenster::Hauptbruecke& b = *c->window()->backend();
    return {b.error_banner().toStdString(), b.error_banner_quelle().toStdString(), b.error_banner_code().toStdString()};
  }
  std::unique_ptr<controller::Controller> c;
};

using Art = controller::Controller::BannerArt;
const std::string SCHLIMM(meldungen::SCHLIMM);

TEST_F(ControllerBannerTest, OnlyLoudMessagesTakeTheLineButEveryOneIsRecorded) {
  c->banner("leise Sache");
  EXPECT_EQ(zeile(), (std::vector<std::string>{"", "", ""}));
  c->banner("Mikrofon weg", Art{.dauerhaft = true, .quelle = "", .stufe = SCHLIMM});
  EXPECT_EQ(zeile(), (std::vector<std::string>{"Mikrofon weg", "", ""}));
  EXPECT_TRUE(c->banner_dauerhaft());
  c->banner("Mikrofon weg", Art{.dauerhaft = false, .quelle = "mikrofon", .stufe = SCHLIMM});
  EXPECT_EQ(zeile(), (std::vector<std::string>{"Mikrofon weg", "mikrofon", ""}));
  EXPECT_FALSE(c->banner_dauerhaft());
  auto eintraege = meldungen::LOG().eintraege();
  ASSERT_EQ(eintraege.size(), 2u);
  EXPECT_EQ(eintraege[0].text, "Mikrofon weg");
  EXPECT_EQ(eintraege[0].anzahl, 2);
  // A quiet message leaves line, persistence and source as they were.
  c->banner("noch leiser");
  EXPECT_EQ(c->banner_quelle(), "mikrofon");
}

TEST_F(ControllerBannerTest, ADictationLineCarriesTheDictationsCode) {
  c->set_diktat_code("D-204");
  c->banner("Text kam nicht an", Art{.dauerhaft = false, .quelle = "diktat", .stufe = SCHLIMM});
  EXPECT_EQ(zeile(), (std::vector<std::string>{"Text kam nicht an", "diktat", "D-204"}));
  c->banner("Aufnahme voll", Art{.dauerhaft = false, .quelle = "aufnahme", .stufe = SCHLIMM});
  EXPECT_EQ(zeile(), (std::vector<std::string>{"Aufnahme voll", "aufnahme", ""}));
}

TEST_F(ControllerBannerTest, OnlyTheWriterTakesItsLineBackAlsoFromAWorker) {
  c->banner("Text kam nicht an", Art{.dauerhaft = true, .quelle = "diktat", .stufe = SCHLIMM});
  std::thread([&] {
    c->banner_loeschen("mikrofon");
    c->banner_loeschen("diktat");
  }).join();
  EXPECT_EQ(zeile()[0], "Text kam nicht an");  // nothing happens off the interface thread
  QCoreApplication::processEvents();
  EXPECT_EQ(zeile(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(c->banner_quelle(), "");
  EXPECT_FALSE(c->banner_dauerhaft());
}

// Lines from workers arrive in the order they were posted.
TEST_F(ControllerBannerTest, MessagesFromWorkersArriveInOrderOnTheInterfaceThread) {
  std::vector<std::string> gesehen;
  QObject::connect(c.get(), &controller::Controller::sig_banner, c.get(), [&](const QString& m) { gesehen.push_back(m.toStdString()); });
  std::thread([&] {
    c->banner("eins", Art{.dauerhaft = true, .quelle = "a", .stufe = SCHLIMM});
    c->banner("zwei", Art{.dauerhaft = true, .quelle = "b", .stufe = SCHLIMM});
    c->banner("");
  }).join();
  EXPECT_TRUE(gesehen.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(gesehen, (std::vector<std::string>{"eins", "zwei", ""}));
  EXPECT_EQ(c->banner_quelle(), "");
}

}  // namespace
}  // namespace quorvel::start
