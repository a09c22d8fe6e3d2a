#include "dictation/audio/audio_recorder.h"

#include <gtest/gtest.h>

#include "dictation/audio/eingabegeraet.h"
#include "recorder_fixture.h"
#include "ton_server.h"
#include "ci_pflicht.h"

namespace quorvel::audio {
namespace {

using testing::RecorderWelt;

class AudioRecorderTest : public ::testing::Test, public RecorderWelt {};

TEST_F(AudioRecorderTest, ConstructionAndRepeatedStart) {
  AudioRecorder r(mikro_wasapi, std::nullopt, umgebung);
  EXPECT_EQ(r.erwarteter_name, "");
  EXPECT_FALSE(r.recording);
  r.start();
  r.start();
  EXPECT_TRUE(r.recording);
  ASSERT_EQ(sim.sys->oeffnungen().size(), 1u) << "no second stream, and no candidate stream for "
                                                  "a device that is its own WASAPI twin";
  EXPECT_EQ(sim.sys->oeffnungen()[0].device, mikro_wasapi);
  EXPECT_EQ(r.orig_sr(), 48000);
  EXPECT_EQ(r.geraet_ist, "Mikrofon (USB)");
  EXPECT_EQ(r.hostapi_ist, "Windows WASAPI");
}

TEST_F(AudioRecorderTest, PrefersTheWasapiTwinAtItsOwnRateThenTheActualRate) {
  geraet(mikro_wasapi).ist_rate = 47999.6;
  AudioRecorder r(mikro_mme, "Mikrofon (USB)", umgebung);
  r.start();
  ASSERT_EQ(sim.sys->oeffnungen().size(), 1u);
  EXPECT_EQ(sim.sys->oeffnungen()[0].device, mikro_wasapi);
  EXPECT_EQ(sim.sys->oeffnungen()[0].sample_rate, 48000.0);
  EXPECT_EQ(sim.sys->oeffnungen()[0].channels, 1);
  EXPECT_EQ(r.orig_sr(), 48000) << "the actual rate, rounded";
  EXPECT_EQ(r.device, mikro_mme) << "the choice itself never changes";
}

TEST_F(AudioRecorderTest, FailingCandidateFallsBackToTheChosenDevice) {
  auto log = testing::LogFang::an();
  geraet(mikro_wasapi).oeffnen_scheitert = "Unanticipated host error";
  AudioRecorder r(mikro_mme, std::nullopt, umgebung);
  r.start();
  const auto opens = sim.sys->oeffnungen();
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[1].device, mikro_mme);
  EXPECT_EQ(opens[1].sample_rate, 44100.0) << "the chosen device's own rate";
  EXPECT_EQ(r.orig_sr(), 44100);
  EXPECT_EQ(log->zaehle("WASAPI-Aufnahme nicht moeglich (Unanticipated host error) - Rueckfall auf "
                        "den bisherigen Weg (Geraet " +
                        std::to_string(mikro_mme) + ")"),
            1);
  log->ab();
}

TEST_F(AudioRecorderTest, WrongDeviceIsRefusedNeverReplaced) {
  // The driver opens the headset although the USB microphone was asked for.
  geraet(mikro_wasapi).oeffnet_stattdessen = headset;
  AudioRecorder r(mikro_wasapi, "Mikrofon (USB)", umgebung);
  try {
    r.start();
    FAIL() << "no FalschesGeraet";
  } catch (const FalschesGeraet& e) {
    EXPECT_EQ(e.erwartet, "Mikrofon (USB)");
    EXPECT_EQ(e.bekommen, "Headset");
  }
  EXPECT_FALSE(r.recording);
  EXPECT_FALSE(RecorderTestzugang::hat_stream(r));
  EXPECT_EQ(sim.sys->offene_streams(), 0);
  EXPECT_EQ(sim.sys->oeffnungen().size(), 1u) << "no silent second try on another device";
}

TEST_F(AudioRecorderTest, NameMatchIgnoresCaseSpacingAndUnknownNames) {
  AudioRecorder a(mikro_wasapi, "  mikrofon   (usb) ", umgebung);
  EXPECT_NO_THROW(a.start());
  platform::audio::SimGeraet namenlos;
  namenlos.info = {"", mme, 1, 16000.0};
  const int ohne_name = sim.sys->geraet_hinzu(namenlos);
  AudioRecorder b(ohne_name, "Irgendwas", umgebung);
  EXPECT_NO_THROW(b.start()) << "an unknown opened name is not a wrong one";
  EXPECT_EQ(b.geraet_ist, "");
}

TEST_F(AudioRecorderTest, OpeningErrors) {
  setze_audio_system(nullptr, "libportaudio.so.2 fehlt");
  AudioRecorder ohne(std::nullopt, std::nullopt, umgebung);
  try {
    ohne.start();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("libportaudio.so.2 fehlt"), std::string::npos);
  }
  setze_audio_system(sim.sys);

  geraet(headset).oeffnen_scheitert = "Device unavailable";
  AudioRecorder r(headset, std::nullopt, umgebung);
  EXPECT_THROW(r.start(), std::runtime_error);
  EXPECT_FALSE(r.recording);
  EXPECT_FALSE(RecorderTestzugang::hat_stream(r));
}

TEST_F(AudioRecorderTest, FailedStartClosesTheStreamItOpened) {
  geraet(headset).starten_scheitert = "Stream start failed";
  AudioRecorder r(headset, std::nullopt, umgebung);
  EXPECT_THROW(r.start(), std::runtime_error);
  EXPECT_FALSE(r.recording);
  EXPECT_EQ(sim.sys->offene_streams(), 0);
  geraet(headset).starten_scheitert.reset();
  r.start();
  EXPECT_TRUE(r.recording) << "the recorder can be started again";
}

TEST_F(AudioRecorderTest, FirstBlockAndStartTime) {
  geraet(headset).erste_bloecke_still = 2;
  AudioRecorder r(headset, std::nullopt, umgebung);
  EXPECT_EQ(r.anlauf_s(), std::nullopt);
  r.start();
  sim.sys->liefern(2);
  EXPECT_FALSE(r.hat_ton());
  EXPECT_EQ(r.anlauf_s(), std::nullopt);
  uhr = 1001.5;
  sim.sys->liefern(1);
  EXPECT_TRUE(r.hat_ton());
  EXPECT_DOUBLE_EQ(*r.anlauf_s(), 1.5);
  EXPECT_GE(*r.anlauf_s(), ANLAUF_LANGSAM_S);
  uhr = 1003.0;
  sim.sys->liefern(1);
  EXPECT_DOUBLE_EQ(*r.anlauf_s(), 1.5) << "only the first block counts";
  EXPECT_DOUBLE_EQ(r.elapsed(), 3.0);
}

TEST_F(AudioRecorderTest, SampleRateChoice) {
  AudioRecorder r(headset, std::nullopt, umgebung);
  EXPECT_EQ(r._pick_samplerate(), 16000);
  EXPECT_EQ(r._pick_samplerate(mikro_mme), 44100);
  EXPECT_EQ(r._pick_samplerate(std::nullopt), 44100) << "the default input";
  EXPECT_EQ(r._pick_samplerate(99), 16000);
}

TEST_F(AudioRecorderTest, LostMicrophoneKeepsTheAudioRecordedSoFar) {
  geraet(headset).block_frames = 1600;
  geraet(headset).weg_nach_bloecken = 5;
  AudioRecorder r(headset, std::nullopt, umgebung);
  r.start();
  sim.sys->liefern(20);
  EXPECT_TRUE(r.schliessen());
  EXPECT_TRUE(r.geraet_weg_wahrend_aufnahme);
  EXPECT_FALSE(r.schliessen()) << "not recording any more";
  EXPECT_EQ(r.hole_alles(true).ton.size(), 8000u) << "five blocks of 0.1 s at 16 kHz";
  EXPECT_TRUE(r.stop().ton.empty()) << "no take runs any more";
}

TEST_F(AudioRecorderTest, StopHandsOverTheTakeEvenWhenTheCloseHookFails) {
  geraet(headset).block_frames = 1600;
  AudioRecorder r(headset, std::nullopt, umgebung);
  r.start();
  sim.sys->liefern(25);
  int rufe = 0;
  const TakeTon take = r.stop([&] {
    ++rufe;
    EXPECT_EQ(sim.sys->offene_streams(), 0) << "the hook runs once the microphone is closed";
    throw std::runtime_error("mute not released");
  });
  EXPECT_EQ(rufe, 1);
  EXPECT_EQ(take.ton.size(), 40000u) << "2.5 s at 16 kHz";
  EXPECT_TRUE(r.stop([&] { ++rufe; }).ton.empty());
  EXPECT_EQ(rufe, 2) << "the hook runs also without a take";
}

TEST_F(AudioRecorderTest, MarkDeliversOnlyWhatIsNew) {
  geraet(headset).block_frames = 1600;
  AudioRecorder r(headset, std::nullopt, umgebung);
  r.start();
  sim.sys->liefern(10);
  const auto erst = r.hole_ab();
  EXPECT_FALSE(erst.empty());
  EXPECT_TRUE(r.hole_ab().empty()) << "nothing new";
  sim.sys->liefern(5);
  const auto neu = r.hole_ab();
  r.schliessen();
  const auto rest = r.hole_ab(std::nullopt, true);
  EXPECT_EQ(erst.size() + neu.size() + rest.size(), 24000u);
  EXPECT_EQ(r.hole_ab(0).size(), 24000u) << "from 0 again";
  EXPECT_TRUE(r.hole_ab(1'000'000).empty());
  EXPECT_EQ(r.hole_alles().ton.size(), 24000u);
}

class ZaehlSicherung : public Sicherung {
 public:
  explicit ZaehlSicherung(std::shared_ptr<std::vector<std::string>> spur) : spur_(std::move(spur)) {}
  void block(const BlockRef&) noexcept override { spur_->push_back("block"); }
  void anhalten() override { spur_->push_back("anhalten"); }
  void abgeschlossen() override { spur_->push_back("abgeschlossen"); }
  void journal_setzen(const std::string& kennung) override { spur_->push_back("journal " + kennung); }

 private:
  std::shared_ptr<std::vector<std::string>> spur_;
};

TEST_F(AudioRecorderTest, BackupGetsEveryBlockAndTheEndOfTheTake) {
  auto spur = std::make_shared<std::vector<std::string>>();
  int rate = 0;
  umgebung.sicherung = [&](int sr) {
    rate = sr;
    return std::make_unique<ZaehlSicherung>(spur);
  };
  AudioRecorder ohne(headset, std::nullopt, umgebung);
  EXPECT_NO_THROW(ohne.sicherung_abschliessen()) << "nothing to end";
  EXPECT_NO_THROW(ohne.sicherung_journal_setzen("142530-001")) << "no backup to tie";
  AudioRecorder r(mikro_wasapi, std::nullopt, umgebung);
  r.start();
  r.sicherung_starten();
  EXPECT_EQ(rate, 48000);
  sim.sys->liefern(3);
  r.schliessen();
  r.sicherung_journal_setzen("142530-001");
  r.sicherung_abschliessen();
  EXPECT_EQ(*spur, (std::vector<std::string>{"block", "block", "block", "anhalten", "journal 142530-001",
                                             "abgeschlossen"}));
}

}  // namespace
}  // namespace quorvel::audio

namespace quorvel::audio {
namespace {

// The machine's microphone; without one, the test's own sound server with a
// sine source as its default input, which ALSA reaches through the pulse
// plugin once the server runs.
TEST(AudioRecorderPortAudioTest, RecordsFromARealMicrophoneOrTheSoundServersSource) {
  std::string fehler;
  auto system = platform::audio::portaudio_system(&fehler);
  if (!system) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio not available: " << fehler);
  std::unique_ptr<quorvel::testing::TonServer> server;
  if (system->default_input() < 0) {
    std::string warum;
    server = quorvel::testing::TonServer::start(warum);
    QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
    ASSERT_TRUE(server->sinus_als_eingang());
    ASSERT_TRUE(system->geraete_neu_lesen());
    if (system->default_input() < 0) QUORVEL_SKIP_OR_FAIL_IN_CI("the sound server is no default input (ALSA's pulse plugin missing)");
  }
  setze_audio_system(system);
  {
    AudioRecorder r;
    r.start();
    // A real device needs real time; this waits for the first blocks only.
    EXPECT_TRUE(quorvel::testing::ton_bis([&] { return r.hat_ton(); }));
    EXPECT_FALSE(r.stop().ton.empty());
  }
  setze_audio_system(nullptr, "kein Audio im Test");
  if (server) {
    server.reset();
    system->geraete_neu_lesen();
  }
}

}  // namespace
}  // namespace quorvel::audio
