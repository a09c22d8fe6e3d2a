#include "sessions/sitzung/sicherungstakt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "log_fang.h"
#include "sessions/sitzung/spur.h"

namespace quorvel::sitzung {
namespace {

using audio::SpeicherFehler;

struct Ablauf : ::testing::Test {
  std::vector<std::string> ereignisse;
  std::function<void(const std::string&)> mikro_wirft, desktop_wirft;
  int mikro_geschrieben = 0, desktop_geschrieben = 0;
  Spur mikro{SPUR_MIKRO, [this](std::span<const float>) {
               if (mikro_wirft) mikro_wirft("mikro");
               ++mikro_geschrieben;
             }};
  Spur desktop{SPUR_DESKTOP,
               [this](std::span<const float>) {
                 if (desktop_wirft) desktop_wirft("desktop");
                 ++desktop_geschrieben;
               },
               2};
  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();

  void SetUp() override { logging::get("sitzung").add_handler(fang); }
  void TearDown() override { logging::get("sitzung").remove_handler(fang); }

  SicherungsTakt takt(std::int64_t grenze = 1'000'000'000) {
    TaktHaken h;
    h.wach_pflegen = [this] { ereignisse.push_back("wach"); };
    h.quellen_wachen = [this] { ereignisse.push_back("wachen"); };
    h.meta_auffrischen = [this] { ereignisse.push_back("meta"); };
    h.grenze = [this] { ereignisse.push_back("grenze"); };
    h.abbruch = [this](const SpeicherFehler& e) { ereignisse.push_back(std::string("abbruch: ") + e.what()); };
    return SicherungsTakt({&mikro, &desktop}, grenze, std::move(h));
  }
  void zwei_sekunden() {
    mikro.nimm(std::vector<float>(96000, 0.1f));
    desktop.nimm(std::vector<float>(96000 * 2, 0.1f), 2);
  }
  long mache_weiter() {
    const auto z = fang->zeilen();
    return std::count(z.begin(), z.end(), "Sicherungsfaden: Fehler, mache weiter");
  }
};

TEST_F(Ablauf, AStoreThatRefusesEndsTheSessionInTheSamePass) {
  auto t = takt();
  zwei_sekunden();
  mikro_wirft = [](const std::string&) { throw SpeicherFehler("Datenträger fast voll"); };
  EXPECT_FALSE(t.pass());
  EXPECT_EQ(ereignisse, (std::vector<std::string>{"wach", "abbruch: Datenträger fast voll"}));
  EXPECT_EQ(desktop_geschrieben, 0);
  EXPECT_EQ(mikro.ausstehend(), 96000);  // left for the completion step
}

// `fehler` passes in a row fail with an error other than the store's.
void fehlerfolge(Ablauf& a, int fehler, bool endet) {
  auto t = a.takt();
  a.zwei_sekunden();
  int noch = fehler;
  a.mikro_wirft = [&](const std::string&) {
    if (noch > 0) {
      --noch;
      throw std::runtime_error("kein Speicher");
    }
  };
  bool weiter = true;
  for (int i = 0; i < fehler && weiter; ++i) weiter = t.pass();
  EXPECT_EQ(weiter, !endet);
  EXPECT_EQ(a.mache_weiter(), 2);  // the 1st and the 10th only
  // a failed pass reaches neither the desktop track nor the watch
  EXPECT_EQ(a.desktop_geschrieben, 0);
  EXPECT_EQ(std::count(a.ereignisse.begin(), a.ereignisse.end(), "wachen"), 0);
  if (endet) {
    EXPECT_EQ(a.ereignisse.back(), "abbruch: Sichern scheitert: kein Speicher");
  } else {
    EXPECT_EQ(t.sichern_fehler(), 39);
    EXPECT_TRUE(t.pass());
    EXPECT_EQ(t.sichern_fehler(), 0);
    EXPECT_EQ(a.mikro_geschrieben, 1);
    EXPECT_EQ(a.desktop_geschrieben, 1);
    EXPECT_EQ(a.ereignisse.back(), "meta");
  }
}

TEST_F(Ablauf, ThirtyNineOtherErrorsThenASuccessGoOnWithTheCountReset) { fehlerfolge(*this, 39, false); }
TEST_F(Ablauf, TheFortiethOtherErrorInARowAborts) { fehlerfolge(*this, 40, true); }

TEST_F(Ablauf, AFailingWatchSkipsTheHeaderButNotTheLimit) {
  TaktHaken h;
  h.quellen_wachen = [] { throw std::runtime_error("Quelle"); };
  h.meta_auffrischen = [this] { ereignisse.push_back("meta"); };
  h.grenze = [this] { ereignisse.push_back("grenze"); };
  SicherungsTakt t({&mikro, &desktop}, 96000, std::move(h));
  zwei_sekunden();
  EXPECT_FALSE(t.pass());
  EXPECT_EQ(ereignisse, (std::vector<std::string>{"grenze"}));
  EXPECT_EQ(fang->zeilen(), (std::vector<std::string>{"Sicherungsfaden: Wache gescheitert"}));
}

TEST_F(Ablauf, TheLimitEndsTheRecordingExactlyWhenTheLongestTrackReachesIt) {
  auto t = takt(96001);
  zwei_sekunden();
  EXPECT_TRUE(t.pass());
  desktop.nimm(std::vector<float>(2, 0.0f), 2);  // one frame more, on one track
  EXPECT_FALSE(t.pass());
  EXPECT_EQ(ereignisse.back(), "grenze");
}

}  // namespace
}  // namespace quorvel::sitzung
