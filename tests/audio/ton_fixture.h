#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "audio/ducking/ton.h"
#include "core/config_appdata.h"
#include "core/logging.h"
#include "log_sammler.h"
#include "platform/process.h"
#include "sim_desktop.h"

// The ducking controller against the simulated desktop's playback: its
// audio thread sleeps on the desktop's virtual clock, so holds and ramps
// take no real time and every change carries its virtual time.
namespace quorvel::daempfung::testing {

using Json = nlohmann::ordered_json;

class TonFixture : public ::quorvel::testing::SimDesktopTest {
 protected:
  void SetUp() override {
    logging::get("ton").set_level(logging::Level::Debug);
    for (const char* endung : {"", ".neu", ".wpid", ".log"}) std::filesystem::remove(pfad.native() + endung);
  }
  void TearDown() override {
    ton.reset();
    logging::get("ton").set_level(logging::Level::NotSet);
  }

  Tonsteuerung& steuerung(Json einstellungen) {
    ton = std::make_unique<Tonsteuerung>(Optionen{.pfad = pfad, .uhr = nullptr, .eigene_pid = 0, .waechter = false});
    ton->configure(einstellungen);
    return *ton;
  }
  // The audio thread has worked through every job queued before: the
  // device question queues behind them and waits for its answer.
  void abwarten() { ton->geraete_lage(600.0); }
  int musik(std::uint32_t pid, float volume = 1.0F, std::string exe = "C:\\Apps\\Player\\player.exe") {
    return sim.add_session({.pid = pid, .exe = std::move(exe), .state = platform::com::AudioSessionStateActive, .volume = volume,
                            .mute = false, .endpoint = "{speakers}"});
  }
  // The levels one target was set to, in order.
  std::vector<double> werte(const std::string& was, const std::string& ziel) const {
    std::vector<double> v;
    for (const auto& c : sim.calls()) {
      if (c.what == was && c.target == ziel) v.push_back(c.value);
    }
    return v;
  }
  bool geloggt(const std::string& teil) const {
    const auto z = log.zeilen();
    return std::any_of(z.begin(), z.end(), [&](const std::string& l) { return l.find(teil) != std::string::npos; });
  }

  platform::sim::SimPlayback& sim = *desk.playback();
  std::filesystem::path pfad = config::appdata_dir() / "ton_journal.json";
  ::quorvel::testing::LogSammler log{"ton"};
  std::unique_ptr<Tonsteuerung> ton;
};

}  // namespace quorvel::daempfung::testing
