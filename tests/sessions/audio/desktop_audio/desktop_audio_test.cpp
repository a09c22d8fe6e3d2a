#include "sessions/audio/desktop_audio/desktop_audio.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sim_quelle.h"

namespace quorvel::desktop_audio {
namespace {

using testing::Ausgang;
using testing::ausgang;
using testing::SimQuelle;

constexpr std::int64_t SEK = 10'000'000;

std::string floats(std::size_t n, float v) {
  std::vector<float> x(n, v);
  return std::string(reinterpret_cast<const char*>(x.data()), n * 4);
}

struct Lauf {
  std::shared_ptr<quorvel::platform::VirtualClock> uhr = std::make_shared<quorvel::platform::VirtualClock>();
  std::shared_ptr<SimQuelle> quelle = std::make_shared<SimQuelle>(uhr);
  std::vector<std::size_t> bloecke;  // frames per block
  std::int64_t rahmen = 0;
  double summe = 0;
  std::unique_ptr<DesktopAudio> da;

  void baue(int rate, bool stereo, std::function<void()> zusatz = {}) {
    Optionen o;
    o.quelle = quelle;
    o.uhr = uhr;
    o.rate = rate;
    o.stereo = stereo;
    const std::size_t k = stereo ? 2 : 1;
    da = std::make_unique<DesktopAudio>(
        [this, k, zusatz](std::span<const float> b) {
          EXPECT_FALSE(b.empty());
          EXPECT_EQ(b.size() % k, 0u);
          bloecke.push_back(b.size() / k);
          rahmen += static_cast<std::int64_t>(b.size() / k);
          for (float v : b) summe += std::abs(v);
          if (zusatz) zusatz();
        },
        o);
  }
  // Stops from the capture thread once the clock reaches `bis`.
  void halt_bei(std::int64_t bis) {
    auto alt = quelle->vor_poll;
    quelle->vor_poll = [this, bis, alt](std::size_t n) {
      if (alt) alt(n);
      if (uhr->now().count() * 10 >= bis) ende();
    };
  }
  // Called on the capture thread: asks it to end and tells the test.
  void ende() {
    da->stop();
    std::lock_guard l(m);
    fertig = true;
    cv.notify_all();
  }
  void laufen() {
    da->start(60.0);
    {
      std::unique_lock l(m);
      EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(120), [this] { return fertig; }));
    }
    da->stop();
    EXPECT_FALSE(da->laeuft());
  }
  std::mutex m;
  std::condition_variable cv;
  bool fertig = false;
};

TEST(DesktopAudio, WithoutSoundTheTrackStillRunsInRealTime) {
  for (const auto& [rate, stereo] : std::vector<std::pair<int, bool>>{{16000, false}, {48000, true}}) {
    Lauf l;
    l.quelle->setze("a", ausgang("Lautsprecher"));
    l.quelle->standard("a");
    l.baue(rate, stereo);
    l.halt_bei(7 * SEK + 1234);
    l.laufen();
    EXPECT_EQ(l.rahmen, l.quelle->letztes_jetzt * rate / SEK);
    EXPECT_GT(l.bloecke.size(), 3u);  // catch-up steps while running
    EXPECT_EQ(l.summe, 0.0);
    EXPECT_EQ(l.da->zahlen().ausgabe, l.rahmen);
    EXPECT_EQ(l.da->geraet_name(), "Lautsprecher");
    EXPECT_TRUE(l.quelle->beendet);
    EXPECT_EQ(l.quelle->freigegeben, l.quelle->geoeffnet);
  }
}

TEST(DesktopAudio, SilenceOverTenSecondsGoesOutInPiecesBeforeThePacket) {
  Lauf l;
  Ausgang a = ausgang("x", {48000, 1, 32, true, 4, 0});
  a.polls = {{{floats(480, 0.5f), 480, 0, 0}}, {{floats(480, 0.5f), 480, 0, 25 * SEK}}};
  l.quelle->setze("a", a);
  l.quelle->standard("a");
  l.baue(48000, false);
  l.quelle->vor_poll = [&](std::size_t n) {
    if (n >= 2) l.ende();
  };
  l.laufen();
  ASSERT_GE(l.bloecke.size(), 5u);
  EXPECT_EQ(std::vector<std::size_t>(l.bloecke.begin(), l.bloecke.begin() + 5),
            (std::vector<std::size_t>{480, 480000, 480000, 25 * 48000 - 480 - 960000, 480}));
  EXPECT_EQ(l.da->zahlen().luecken, 1);
  EXPECT_EQ(l.da->zahlen().pakete, 2);
}

TEST(DesktopAudio, AShortGapJoinsThePacketsBlock) {
  Lauf l;
  Ausgang a = ausgang("x", {48000, 1, 32, true, 4, 0});
  a.polls = {{{floats(480, 0.5f), 480, 0, 0}, {std::nullopt, 480, desktop_audio_daza::PAKET_STILLE, 0},
              {floats(480, 0.5f), 480, desktop_audio_daza::PAKET_SPRUNG, SEK / 10}}};
  l.quelle->setze("a", a);
  l.quelle->standard("a");
  l.baue(48000, false);
  l.quelle->vor_poll = [&](std::size_t n) {
    if (n >= 1) l.ende();
  };
  l.laufen();
  ASSERT_FALSE(l.bloecke.empty());
  EXPECT_EQ(l.bloecke[0], 4800u + 480);  // 0.1 s from the start, then the third packet
  EXPECT_EQ(l.da->zahlen().spruenge, 1);
  EXPECT_EQ(l.summe, 0.5 * 960);
}

TEST(DesktopAudio, FollowsANewDefaultOutputWithoutATimeJump) {
  Lauf l;
  l.quelle->setze("a", ausgang("A"));
  l.quelle->setze("b", ausgang("B"));
  l.quelle->standard("a");
  l.baue(16000, false);
  l.quelle->vor_poll = [&](std::size_t n) {
    if (n == 70) l.quelle->standard("b");
    if (n == 300) l.ende();
  };
  l.laufen();
  EXPECT_EQ(l.da->zahlen().geraetewechsel, 1);
  EXPECT_EQ(l.da->geraet_name(), "B");
  EXPECT_EQ(l.rahmen, l.quelle->letztes_jetzt * 16000 / SEK);
}

// An announced default change is followed at the very next step; one only
// asked for, at the next check a second on.
TEST(DesktopAudio, AnAnnouncedDefaultChangeIsFollowedAtTheNextStep) {
  struct Fall {
    bool gemeldet;
    std::size_t erster_poll_auf_b;
  };
  for (const Fall f : {Fall{true, 71}, Fall{false, 100}}) {
    SCOPED_TRACE(f.gemeldet);
    Lauf l;
    l.quelle->setze("a", ausgang("A"));
    l.quelle->setze("b", ausgang("B"));
    l.quelle->standard("a");
    l.quelle->gemeldet = f.gemeldet;
    l.baue(16000, false);
    std::size_t auf_b = 0;
    l.quelle->vor_poll = [&](std::size_t n) {
      if (n == 70) l.quelle->standard("b");
      if (auf_b == 0 && l.quelle->geoeffnet == 2) auf_b = n;
      if (n == 300) l.ende();
    };
    l.laufen();
    EXPECT_EQ(auf_b, f.erster_poll_auf_b);
    EXPECT_EQ(l.da->zahlen().geraetewechsel, 1);
    EXPECT_EQ(l.rahmen, l.quelle->letztes_jetzt * 16000 / SEK);
  }
}

TEST(DesktopAudio, AVanishedOutputIsRetriedAndTheTrackKeepsItsLength) {
  Lauf l;
  Ausgang a = ausgang("A");
  a.weg_bei = 30;
  l.quelle->setze("a", a);
  l.quelle->standard("a");
  l.baue(48000, true);
  l.quelle->vor_poll = [&](std::size_t n) {
    if (n == 31) l.quelle->entferne("a");
  };
  std::atomic<bool> gestoppt{false};
  l.uhr->schedule_after(std::chrono::seconds(9), [&] {
    gestoppt = true;
    l.ende();
  });
  l.laufen();
  EXPECT_TRUE(gestoppt);
  EXPECT_GE(l.da->zahlen().fehlversuche, 10);  // every 0.5 s without an output
  EXPECT_EQ(l.da->zahlen().geraetewechsel, 1);  // the reopening after the first loss
  EXPECT_EQ(l.rahmen, l.quelle->letztes_jetzt * 48000 / SEK);
}

TEST(DesktopAudio, AThrowingCallbackNeitherStopsNorShortensTheTrack) {
  Lauf l;
  l.quelle->setze("a", ausgang("A"));
  l.quelle->standard("a");
  l.baue(16000, false, [] { throw std::runtime_error("kaputt"); });
  l.halt_bei(4 * SEK);
  l.laufen();
  EXPECT_EQ(l.rahmen, l.quelle->letztes_jetzt * 16000 / SEK);
  EXPECT_GT(l.bloecke.size(), 2u);
}

TEST(DesktopAudio, AFirstOpeningThatFailsFailsTheStart) {
  for (bool beim_start : {false, true}) {
    Lauf l;
    if (beim_start) {
      Ausgang a = ausgang("A");
      a.start_fehler = static_cast<std::int32_t>(0x88890008u);
      l.quelle->setze("a", a);
      l.quelle->standard("a");
    }
    l.baue(16000, false);
    try {
      l.da->start(60.0);
      ADD_FAILURE();
    } catch (const desktop_audio_daza::MitschnittFehler& e) {
      EXPECT_STREQ(e.what(), beim_start ? "Start: 0x88890008" : "kein Ausgang: 0x80070490");
    }
    EXPECT_FALSE(l.da->laeuft());
    EXPECT_FALSE(l.da->format());
    EXPECT_THROW(l.da->start(), LaeuftSchon);
    EXPECT_EQ(l.rahmen, 0);
    EXPECT_EQ(l.quelle->freigegeben, l.quelle->geoeffnet);
  }
}

TEST(DesktopAudio, OwnSoundIsExcludedOnlyWhenTheSourceSaysSo) {
  Lauf l;
  l.quelle->setze("a", ausgang("A"));
  l.quelle->standard("a");
  l.baue(16000, false);
  EXPECT_FALSE(l.da->eigener_ton_ausgeschlossen());
  EXPECT_EQ(l.da->rueckfall(), "");
}

}  // namespace
}  // namespace quorvel::desktop_audio
