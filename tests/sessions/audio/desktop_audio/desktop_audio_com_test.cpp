#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cmath>
#include <mutex>

#include "platform/clock.h"
#include "platform/sim/core_audio.h"
#include "sessions/audio/desktop_audio/desktop_audio.h"
#include "sessions/audio/desktop_audio_daza/endpunkt.h"

// The desktop track as a whole over the simulated Core Audio engine: the
// endpoint loopback as the capture, the engine's default as the output to
// follow, its packets and invalidation as the sound and the loss.
namespace quorvel::desktop_audio {
namespace {

namespace com = quorvel::platform::com;
using quorvel::platform::sim::CorePacket;

constexpr std::int64_t SEK = 10'000'000;

class ComQuelle final : public Quelle {
 public:
  ComQuelle(quorvel::platform::sim::SimCoreAudio& api, std::shared_ptr<quorvel::platform::VirtualClock> uhr)
      : api_(api), uhr_(std::move(uhr)) {}
  void anfang() override { api_.CoInitializeEx(nullptr, com::COINIT_MULTITHREADED); }
  std::int64_t jetzt() override {
    const std::int64_t t = uhr_->now().count() * 10;
    letztes_jetzt = t;
    return t;
  }
  std::unique_ptr<Mitschnitt> oeffne(const std::string& geraet_id) override {
    return desktop_audio_daza::endpunkt_mitschnitt(api_, geraet_id);
  }
  void ende() override { api_.CoUninitialize(); }
  std::optional<std::string> standard_id() override {
    std::lock_guard l(m_);
    return standard_;
  }
  void standard(const std::string& id) {
    api_.set_default(com::eRender, id);
    std::lock_guard l(m_);
    standard_ = id;
  }
  std::atomic<std::int64_t> letztes_jetzt{0};

 private:
  quorvel::platform::sim::SimCoreAudio& api_;
  std::shared_ptr<quorvel::platform::VirtualClock> uhr_;
  std::mutex m_;
  std::string standard_;
};

// Half a second of a steady stereo level at 48 kHz from `ab`, as 10 ms packets.
std::vector<CorePacket> halbe_sekunde(double ab_s, float pegel) {
  std::vector<CorePacket> p;
  const std::vector<float> rahmen(480 * 2, pegel);
  const std::string bytes(reinterpret_cast<const char*>(rahmen.data()), rahmen.size() * sizeof(float));
  for (int i = 0; i < 50; ++i) {
    const auto qpc = std::chrono::microseconds(static_cast<std::int64_t>(ab_s * 1e6) + i * 10'000);
    CorePacket k;
    k.bytes = bytes;
    k.frames = 480;
    k.qpc = qpc;
    p.push_back(k);
  }
  return p;
}

TEST(DesktopAudioCom, TheTrackFollowsTheDefaultSurvivesItsLossAndLeavesNothingBehind) {
  auto uhr = std::make_shared<quorvel::platform::VirtualClock>();
  quorvel::platform::sim::SimCoreAudio api{uhr};
  for (const auto& [id, name] : {std::pair{"{a}", "Lautsprecher"}, std::pair{"{b}", "Kopfhoerer"}}) {
    quorvel::platform::sim::CoreEndpointSpec e;
    e.id = id;
    e.name = name;
    api.add_endpoint(e);
  }
  auto quelle = std::make_shared<ComQuelle>(api, uhr);
  quelle->standard("{a}");

  std::int64_t rahmen = 0;
  double summe = 0;
  std::mutex m;
  std::condition_variable cv;
  bool fertig = false;
  Optionen o;
  o.quelle = quelle;
  o.uhr = uhr;
  auto da = std::make_unique<DesktopAudio>(
      [&](std::span<const float> b) {
        rahmen += static_cast<std::int64_t>(b.size());
        for (float v : b) summe += std::abs(v);
      },
      o);
  auto nach = [&](double s, std::function<void()> tun) {
    uhr->schedule_after(std::chrono::microseconds(static_cast<std::int64_t>(s * 1e6)), std::move(tun));
  };
  nach(0.2, [&] { api.add_packets("{a}", halbe_sekunde(0.2, 0.5f)); });
  nach(1.5, [&] { quelle->standard("{b}"); });
  nach(3.0, [&] { api.add_packets("{b}", halbe_sekunde(3.0, 0.25f)); });
  nach(4.0, [&] { api.invalidate("{b}"); });
  nach(5.0, [&] { quelle->standard("{a}"); });
  nach(6.0, [&] {
    // On the capture thread: it only asks the worker to end.
    da->stop();
    std::lock_guard l(m);
    fertig = true;
    cv.notify_all();
  });

  da->start(60.0);
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(120), [&] { return fertig; }));
  }
  da->stop();
  EXPECT_FALSE(da->laeuft());

  // As long as the session, whatever happened to the outputs.
  EXPECT_EQ(rahmen, quelle->letztes_jetzt * 16000 / SEK);
  EXPECT_GE(quelle->letztes_jetzt, 6 * SEK);
  // A to B, then back to A once B was gone.
  EXPECT_GE(da->zahlen().geraetewechsel, 2);
  EXPECT_GE(da->zahlen().fehlversuche, 1);
  EXPECT_EQ(da->geraet_name(), "Lautsprecher");
  // Both outputs' sound is in the track, each once: 0.5 s at 0.5 and 0.5 s at 0.25.
  EXPECT_NEAR(summe, 16000 * 0.5 * 0.5 + 16000 * 0.5 * 0.25, 60.0);
  da.reset();
  EXPECT_EQ(api.ledger().references, 0);
  EXPECT_EQ(api.ledger().blocks, 0);
}

}  // namespace
}  // namespace quorvel::desktop_audio
