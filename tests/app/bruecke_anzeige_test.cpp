#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "core/meldungen.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class BrueckeAnzeige : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widget_app();
    meldungen::LOG().leeren();
  }
  void TearDown() override { meldungen::LOG().leeren(); }
  fenster::Hauptbruecke b_;
};

TEST_F(BrueckeAnzeige, TheErrorLineAnnouncesOnlyChangesAndFindsItsLink) {
  QSignalSpy geaendert(&b_, &fenster::Hauptbruecke::errorBannerChanged);
  b_.set_error_banner("Mikrofon fehlt [D-101]", "mikrofon", "");
  EXPECT_EQ(geaendert.count(), 1);
  b_.set_error_banner("Mikrofon fehlt [D-101]", "mikrofon", "");
  EXPECT_EQ(geaendert.count(), 1) << "the same line again";
  b_.set_error_banner("Mikrofon fehlt [D-101]", "diktat", "");
  b_.set_error_banner("Mikrofon fehlt [D-101]", "diktat", "D-102");
  EXPECT_EQ(geaendert.count(), 3) << "source and code each count";
  EXPECT_EQ(b_._get_error_banner(), "Mikrofon fehlt [D-101]");
  const QVariantMap ziel = b_._get_error_banner_aktion();
  EXPECT_EQ(ziel.value("code").toString(), "D-101") << "the code in the text wins";
  EXPECT_FALSE(ziel.value("art").toString().isEmpty());

  b_.clearErrorBanner();
  EXPECT_EQ(geaendert.count(), 4);
  EXPECT_EQ(b_._get_error_banner(), "");
  EXPECT_TRUE(b_._get_error_banner_aktion().isEmpty());
  // No value is the empty text.
  b_.set_error_banner(QString(), QString(), QString());
  EXPECT_EQ(geaendert.count(), 4);
}

TEST_F(BrueckeAnzeige, TheMessageLogNewestFirst) {
  EXPECT_TRUE(b_.meldungsLog().isEmpty());
  meldungen::LOG().melde("erste", meldungen::LEISE, 100.0);
  meldungen::LOG().melde("zweite", std::string_view("schlimm"), 200.0);
  const QVariantList log = b_.meldungsLog();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0].toMap().value("text").toString(), "zweite");
  EXPECT_EQ(log[0].toMap().value("stufe").toString(), "schlimm");
  EXPECT_EQ(log[1].toMap().value("zeit").toDouble(), 100.0);
  EXPECT_EQ(log[1].toMap().value("anzahl").toInt(), 1);
}

TEST_F(BrueckeAnzeige, TheHintHandsOnOnlyANonEmptyPatch) {
  std::vector<std::string> folge;
  Json angewandt;
  QObject::connect(&b_, &fenster::Hauptbruecke::perfHintChanged, [&] { folge.push_back("hint"); });
  QObject::connect(&b_, &fenster::Hauptbruecke::perfApplyRequested, [&](const Json& p) {
    folge.push_back("apply");
    angewandt = p;
  });
  struct Fall {
    const char* name;
    QString text;
    Json patch;
    std::vector<std::string> erwartet;
  };
  for (const Fall& f : {Fall{"with patch", "schneller", {{"beam_size", 1}}, {"hint", "hint", "apply"}},
                        Fall{"empty text keeps no patch", "", {{"beam_size", 1}}, {"hint", "hint"}},
                        Fall{"no patch", "schneller", nullptr, {"hint", "hint"}},
                        Fall{"empty map", "schneller", Json::object(), {"hint", "hint"}}}) {
    SCOPED_TRACE(f.name);
    folge.clear();
    b_.set_perf_hint(f.text, f.patch);
    EXPECT_EQ(b_._get_perf_hint(), f.text);
    b_.applyPerfHint();
    EXPECT_EQ(folge, f.erwartet);
    EXPECT_EQ(b_._get_perf_hint(), "");
    folge.clear();
    b_.applyPerfHint();
    EXPECT_EQ(folge, (std::vector<std::string>{"hint"})) << "a second apply hands nothing on";
  }
  EXPECT_EQ(angewandt, (Json{{"beam_size", 1}}));
  b_.set_perf_hint("schneller", Json{{"beam_size", 2}});
  b_.dismissPerfHint();
  folge.clear();
  b_.applyPerfHint();
  EXPECT_EQ(folge, (std::vector<std::string>{"hint"})) << "dismissed: the patch is gone";
}

TEST_F(BrueckeAnzeige, TheStateIsObservedBeforeItIsAnnounced) {
  QSignalSpy geaendert(&b_, &fenster::Hauptbruecke::stateChanged);
  b_.set_state("idle");
  EXPECT_EQ(geaendert.count(), 0) << "idle from the start";
  EXPECT_FALSE(b_.neu_letzte_aktivitaet().has_value());
  std::vector<std::string> folge;
  b_.set_onb_test_beobachter([&](const QString& alt, const QString& neu) {
    folge.push_back((alt + ">" + neu).toStdString() + " at " + std::to_string(geaendert.count()));
  });
  b_.set_state("listening");
  EXPECT_TRUE(folge.empty()) << "no trial runs";
  EXPECT_TRUE(b_.neu_letzte_aktivitaet().has_value());
  b_.setOnbTestActive(true);
  b_.set_state("transcribing");
  EXPECT_EQ(folge, (std::vector<std::string>{"listening>transcribing at 1"}));
  EXPECT_EQ(geaendert.count(), 2);
  EXPECT_EQ(b_._get_state(), "transcribing");
}

}  // namespace
}  // namespace quorvel::start
