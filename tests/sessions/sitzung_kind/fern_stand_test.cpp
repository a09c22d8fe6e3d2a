#include "sessions/sitzung_kind/fern_stand.h"

#include <gtest/gtest.h>

namespace quorvel::sitzung_kind {
namespace {
using nlohmann::ordered_json;
using namespace std::chrono_literals;

struct Uhrwerk {
  std::chrono::steady_clock::time_point jetzt{};
  FernStand::Uhr uhr() {
    return [this] { return jetzt; };
  }
};

TEST(FernStand, LevelsKeepThePeakUntilTaken) {
  FernStand s;
  for (double w : {0.2, 0.5, 0.1}) s.nimm_puls({{"ev", "puls"}, {"zustand", "laeuft"}, {"pegel", {{"mikro", w}}}});
  s.nimm_puls({{"ev", "puls"}, {"pegel", ordered_json::object()}});
  s.nimm_puls({{"ev", "puls"}, {"pegel", {{"desktop", 0.3}}}});
  EXPECT_EQ(s.pegel(), (std::map<std::string, double>{{"mikro", 0.5}, {"desktop", 0.3}}));
  EXPECT_TRUE(s.pegel().empty());
  EXPECT_EQ(s.zustand(), "laeuft");  // a push without state keeps it
}

TEST(FernStand, ScreenTroubleChangesOnlyWhenTheKeyIsThere) {
  FernStand s;
  s.nimm_puls({{"bild_stoerung", "Bildschirm weg"}});
  s.nimm_puls({{"zustand", "laeuft"}});
  EXPECT_EQ(s.bild_stoerung(), "Bildschirm weg");
  s.nimm_stand({{"zustand", "laeuft"}});
  EXPECT_EQ(s.bild_stoerung(), "Bildschirm weg");
  s.nimm_puls({{"bild_stoerung", ""}});
  EXPECT_EQ(s.bild_stoerung(), "");
  s.nimm_stand({{"bild_stoerung", "wieder"}});
  s.nimm_stand({{"bild_stoerung", nullptr}});
  EXPECT_EQ(s.bild_stoerung(), "");
}

TEST(FernStand, StateRecordKeepsErrorsAndMarksUnlessGiven) {
  FernStand s;
  s.nimm_stand({{"zustand", "laeuft"}, {"fehler", "Platte voll"}, {"marken", {1.0, 2.5}}});
  s.nimm_stand({{"zustand", "pause"}, {"fehler", ""}});
  EXPECT_EQ(s.fehler(), "Platte voll");
  EXPECT_EQ(s.marken(), (std::vector<double>{1.0, 2.5}));
  EXPECT_EQ(s.zustand(), "pause");
  s.nimm_stand({{"zustand", ""}, {"marken", ordered_json::array()}});
  EXPECT_TRUE(s.marken().empty());
  EXPECT_EQ(s.zustand(), "pause");
  s.nimm_stand(ordered_json::object());  // changes nothing, not even the duration
  EXPECT_EQ(s.zustand(), "pause");
}

TEST(FernStand, EndWithoutRecordMeansRecorded) {
  FernStand s;
  s.nimm_stand({{"zustand", "laeuft"}});
  s.nimm_ende({{"ev", "ende"}});
  EXPECT_TRUE(s.ende_da());
  EXPECT_EQ(s.zustand(), "aufgenommen");
  EXPECT_EQ(s.angaben(), ordered_json::object());
  FernStand f;
  f.nimm_ende({{"ev", "ende"}, {"angaben", {{"zustand", "fehler"}, {"kennung", "k"}}}});
  EXPECT_EQ(f.zustand(), "fehler");
  EXPECT_EQ(f.angaben()["kennung"], "k");
}

TEST(FernStand, DurationRunsOnAtMostOneSecondWhileRecordingAndConnected) {
  Uhrwerk u;
  FernStand s(u.uhr());
  s.nimm_puls({{"zustand", "laeuft"}, {"dauer_s", 10.0}});
  u.jetzt += 400ms;
  EXPECT_DOUBLE_EQ(s.dauer_s(true), 10.4);
  u.jetzt += 1h;
  EXPECT_DOUBLE_EQ(s.dauer_s(true), 11.0);
  EXPECT_DOUBLE_EQ(s.dauer_s(false), 10.0);
  s.nimm_puls({{"zustand", "pause"}, {"dauer_s", 12.0}});
  u.jetzt += 500ms;
  EXPECT_DOUBLE_EQ(s.dauer_s(true), 12.0);
  s.nimm_puls({{"zustand", "laeuft"}});  // no duration: 0.0, as the push says
  EXPECT_DOUBLE_EQ(s.dauer_s(true), 0.0);
}

}  // namespace
}  // namespace quorvel::sitzung_kind
