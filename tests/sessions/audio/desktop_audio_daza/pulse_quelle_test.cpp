#include "sessions/audio/desktop_audio_daza/pulse_quelle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>

namespace quorvel::desktop_audio_daza {
namespace {

class Attrappe final : public desktop_audio::Mitschnitt {
 public:
  explicit Attrappe(std::string art) : art_(std::move(art)) {}
  QuellFormat format() const override { return {48000, 2, 32, true, 8, 3}; }
  std::string name() const override { return art_; }
  std::string geraet() const override { return {}; }
  void start() override {}
  std::vector<Paket> lies() override { return {}; }
  void stop() noexcept override {}
  void frei() noexcept override {}

 private:
  std::string art_;
};

// The process openings answer in turn: 0 opens, anything else fails with it.
struct Wahl {
  std::deque<std::uint32_t> prozess;
  std::vector<std::pair<std::uint32_t, bool>> gefragt;
  void einsetzen(PulsQuelle& q) {
    q.setze_oeffner({[this](std::uint32_t pid, bool aus) -> std::unique_ptr<desktop_audio::Mitschnitt> {
                       gefragt.emplace_back(pid, aus);
                       const std::uint32_t hr = prozess.empty() ? 0 : prozess.front();
                       if (!prozess.empty()) prozess.pop_front();
                       if (hr != 0) throw MitschnittFehler("ActivateAudioInterfaceAsync", hr);
                       return std::make_unique<Attrappe>("prozess");
                     },
                     [](const std::string&) { return std::make_unique<Attrappe>("endpunkt"); }});
  }
};

std::string oeffne(PulsQuelle& q) { return q.oeffne("")->name(); }

const auto ICH = static_cast<std::uint32_t>(::getpid());

TEST(QuellenWahl, OneProcessOnlyOrTheWholeMix) {
  {
    PulsQuelle q(false, 0u);  // 0 is no process
    Wahl w;
    w.einsetzen(q);
    EXPECT_EQ(oeffne(q), "endpunkt");
    EXPECT_TRUE(w.gefragt.empty());
  }
  {
    PulsQuelle q(false, 77u);
    Wahl w;
    w.einsetzen(q);
    EXPECT_EQ(oeffne(q), "prozess");
    EXPECT_EQ(w.gefragt, (std::vector<std::pair<std::uint32_t, bool>>{{77, false}}));
    EXPECT_TRUE(q.eigener_ton_drin());
  }
  {
    PulsQuelle q(false, 77u);
    Wahl w{{0x80004005u}, {}};
    w.einsetzen(q);
    EXPECT_EQ(oeffne(q), "endpunkt");
    EXPECT_EQ(oeffne(q), "endpunkt");
    EXPECT_EQ(w.gefragt.size(), 1u);  // given up for good
  }
}

TEST(QuellenWahl, WithoutOwnSoundFallsBackOnceAndNeverAfterItWorked) {
  struct Fall {
    std::deque<std::uint32_t> antworten;
    std::vector<std::string> soll;  // per opening: the capture, or "fehler"
    std::string rueckfall;
    bool drin_danach;
  };
  const std::vector<Fall> faelle = {
      {{0}, {"prozess"}, "", false},
      {{0x88890008u}, {"endpunkt", "endpunkt"}, "Prozess-Loopback geht nicht auf (ActivateAudioInterfaceAsync: 0x88890008)", true},
      {{0x88890004u, 0}, {"fehler", "prozess"}, "", false},
      {{0, 0x88890008u}, {"prozess", "fehler"}, "", false},
  };
  for (const Fall& f : faelle) {
    PulsQuelle q(true, std::nullopt);
    Wahl w{f.antworten, {}};
    w.einsetzen(q);
    EXPECT_TRUE(q.eigener_ton_drin());  // before any opening
    for (const auto& soll : f.soll) {
      std::string ist;
      try {
        ist = oeffne(q);
      } catch (const MitschnittFehler&) {
        ist = "fehler";
      }
      EXPECT_EQ(ist, soll) << f.rueckfall;
    }
    EXPECT_EQ(q.rueckfall(), f.rueckfall);
    EXPECT_EQ(q.eigener_ton_drin(), f.drin_danach);
    for (const auto& [pid, aus] : w.gefragt) {
      EXPECT_EQ(pid, ICH);
      EXPECT_TRUE(aus);
    }
  }
}

}  // namespace
}  // namespace quorvel::desktop_audio_daza
