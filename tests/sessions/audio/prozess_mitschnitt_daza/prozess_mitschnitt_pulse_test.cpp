#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

#include "sessions/audio/desktop_audio/desktop_audio.h"
#include "sessions/audio/desktop_audio_daza/pulse_quelle.h"
#include "sessions/audio/prozess_mitschnitt_daza/prozess_mitschnitt.h"
#include "ton_server.h"

// The PC's sound without the program's own, against a real sound server.
namespace quorvel::prozess_mitschnitt_daza {
namespace {

TEST(ImBaum, TheProcessAndItsChildrenAreInsideOthersOutside) {
  EXPECT_TRUE(im_baum(static_cast<std::uint32_t>(::getpid()), static_cast<std::uint32_t>(::getpid())));
  EXPECT_FALSE(im_baum(1, static_cast<std::uint32_t>(::getpid())));
  EXPECT_FALSE(im_baum(0, static_cast<std::uint32_t>(::getpid())));
  const pid_t kind = ::fork();
  if (kind == 0) {
    ::pause();
    ::_exit(0);
  }
  EXPECT_TRUE(im_baum(static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(::getpid())));
  ::kill(kind, SIGKILL);
  ::waitpid(kind, nullptr, 0);
}

// A tone this very process plays until the object ends.
class EigenerTon {
 public:
  explicit EigenerTon(double hz) {
    pa_sample_spec art{PA_SAMPLE_S16LE, 48000, 1};
    int fehler = 0;
    s_ = pa_simple_new(nullptr, "selbst", PA_STREAM_PLAYBACK, nullptr, "Ton", &art, nullptr, nullptr, &fehler);
    if (!s_) return;
    faden_ = std::jthread([this, hz](std::stop_token halt) {
      std::vector<std::int16_t> stueck(480);
      std::size_t n = 0;
      while (!halt.stop_requested()) {
        for (auto& v : stueck) v = static_cast<std::int16_t>(16000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n++) / 48000));
        int fehler = 0;
        if (pa_simple_write(s_, stueck.data(), stueck.size() * 2, &fehler) != 0) return;
      }
    });
  }
  ~EigenerTon() {
    faden_ = {};
    if (s_) pa_simple_free(s_);
  }
  bool spielt() const { return s_ != nullptr; }

 private:
  pa_simple* s_ = nullptr;
  std::jthread faden_;
};

double anteil(const std::vector<float>& x, std::size_t a, std::size_t b, double hz) {
  double re = 0, im = 0;
  for (std::size_t i = a; i < b; ++i) {
    const double w = 2 * std::numbers::pi * hz * static_cast<double>(i) / 48000;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(b - a);
}

TEST(ProzessMitschnittPulse, WithoutOwnSoundTheProgramsToneIsThereAndOursIsNot) {
  std::string warum;
  auto server = testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  EigenerTon eigen(1000.0);
  ASSERT_TRUE(eigen.spielt());
  // A program outside this process tree: its shell ends at once, so the
  // player belongs to no one of ours.
  const auto datei = server->ton_datei("fremd", 440.0, 20.0);
  auto sh = server->programm("/bin/sh", {"-c", "paplay --raw --rate=48000 --channels=1 --format=s16le "
                                              "--client-name=fremd '" + datei.string() + "' &"});
  ASSERT_TRUE(sh);
  std::uint32_t fremd = 0;
  ASSERT_TRUE(testing::ton_bis([&] {
    const auto alle = server->verbindung()->stroeme();
    if (!alle) return false;
    for (const auto& s : *alle) {
      if (s.pid != 0 && !im_baum(s.pid, static_cast<std::uint32_t>(::getpid()))) fremd = s.pid;
    }
    return fremd != 0;
  }));

  std::mutex m;
  std::condition_variable cv;
  std::vector<float> links;
  desktop_audio::Optionen o;
  o.rate = 48000;
  o.stereo = true;
  o.ohne_eigenen_ton = true;
  o.quelle = std::make_shared<desktop_audio_daza::PulsQuelle>(true, std::nullopt, server->verbindung());
  desktop_audio::DesktopAudio da(
      [&](std::span<const float> b) {
        std::lock_guard l(m);
        for (std::size_t i = 0; i < b.size(); i += 2) links.push_back(b[i]);
        cv.notify_all();
      },
      o);
  da.start(60.0);
  EXPECT_TRUE(da.eigener_ton_ausgeschlossen());
  EXPECT_EQ(da.rueckfall(), "");
  std::size_t ab = 0;
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] {
      if (links.size() < 4800) return false;
      double s = 0;
      for (std::size_t i = links.size() - 4800; i < links.size(); ++i) s += std::abs(links[i]);
      if (!ab && s / 4800 > 0.05) ab = links.size();
      return ab && links.size() > ab + 24000;
    }));
  }
  da.stop();
  // The whole PC mix beside it does hear our own tone.
  std::vector<float> alles;
  {
    desktop_audio::Optionen ganz = o;
    ganz.ohne_eigenen_ton = false;
    ganz.quelle = std::make_shared<desktop_audio_daza::PulsQuelle>(false, std::nullopt, server->verbindung());
    desktop_audio::DesktopAudio pc(
        [&](std::span<const float> b) {
          std::lock_guard l(m);
          for (std::size_t i = 0; i < b.size(); i += 2) alles.push_back(b[i]);
          cv.notify_all();
        },
        ganz);
    pc.start(60.0);
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] {
      return alles.size() > 24000 && anteil(alles, alles.size() - 24000, alles.size(), 1000.0) > 0.2;
    }));
    l.unlock();
    pc.stop();
  }
  ::kill(static_cast<pid_t>(fremd), SIGKILL);
  testing::ton_bis([&] { return ::kill(static_cast<pid_t>(fremd), 0) != 0; });
  std::lock_guard l(m);
  EXPECT_GT(anteil(links, ab, ab + 24000, 440.0), 0.2);
  EXPECT_LT(anteil(links, ab, ab + 24000, 1000.0), 0.01);
}

// A pump held up in a step: stop() gives the caller back after its bound
// while the pump still runs; frei() then joins it and only afterwards lets
// the streams go.
TEST(ProzessMitschnittPulse, StopBoundsTheCallersWaitAndFreiStillJoinsThePump) {
  std::string warum;
  auto server = testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  ProzessMitschnitt m(server->verbindung(), ProzessWunsch{static_cast<std::uint32_t>(::getpid()), true});
  m.setze_stopp_frist(std::chrono::milliseconds(1));
  std::mutex lk;
  std::condition_variable cv;
  bool drin = false, los = false, danach = false;
  m.setze_schritt([&] {
    std::unique_lock l(lk);
    if (danach) return;
    drin = true;
    cv.notify_all();
    cv.wait(l, [&] { return los; });
    danach = true;
  });
  m.start();
  {
    std::unique_lock l(lk);
    cv.wait(l, [&] { return drin; });
  }
  // The pump cannot end while held, so the wait can only have ended by its bound.
  m.stop();
  EXPECT_FALSE(m.verbunden());
  {
    std::lock_guard l(lk);
    EXPECT_FALSE(danach);
    los = true;
  }
  cv.notify_all();
  m.frei();
  EXPECT_TRUE(m.verbunden());
  EXPECT_EQ(m.stroeme(), 0u);
  std::lock_guard l(lk);
  EXPECT_TRUE(danach);
}

}  // namespace
}  // namespace quorvel::prozess_mitschnitt_daza
