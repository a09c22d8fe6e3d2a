// A session on the real microphone road: PortAudio, through ALSA's pulse
// plugin, records the tests' own sound server, whose default input is the
// monitor of its null sink while paplay speaks a sentence into that sink.
// The saved WAV must hold the sentence where it was spoken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "ci_pflicht.h"
#include "data_folders.h"
#include "dictation/audio/audio_system.h"
#include "platform/audio_device.h"
#include "sessions/audio/sitzung_spieler/wav_lesen.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/sitzung.h"
#include "sessions/sitzung/speichern.h"
#include "ton_server.h"

namespace quorvel::sitzung {
namespace {
namespace fs = std::filesystem;

struct Ton {
  sitzung_spieler::TonKopf kopf;
  std::vector<float> werte;  // interleaved
};

Ton lies_wav(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  Ton t;
  t.kopf = sitzung_spieler::lies_kopf(f);
  const std::string roh{std::istreambuf_iterator<char>(f), {}};
  t.werte = sitzung_spieler::als_zahlen(roh, t.kopf);
  return t;
}

// First and last frame louder than `schwelle` on any channel, in seconds;
// none when no frame is.
std::optional<std::pair<double, double>> laute_strecke(const Ton& t, float schwelle) {
  const auto k = static_cast<std::size_t>(t.kopf.kanaele);
  std::optional<std::size_t> erst, letzt;
  for (std::size_t i = 0; i < t.werte.size(); ++i) {
    if (std::abs(t.werte[i]) < schwelle) continue;
    if (!erst) erst = i / k;
    letzt = i / k;
  }
  if (!erst) return std::nullopt;
  const double r = static_cast<double>(t.kopf.rate);
  return std::pair{static_cast<double>(*erst) / r, static_cast<double>(*letzt) / r};
}

// The process keeps one audio system: the test's own stays only for it.
struct PortAudioFuerDenTest {
  explicit PortAudioFuerDenTest(std::shared_ptr<platform::audio::AudioSystem> sys) {
    audio::setze_audio_system(std::move(sys));
  }
  ~PortAudioFuerDenTest() { audio::setze_audio_system(nullptr, "kein Audio im Test"); }
};

TEST(SitzungTonServer, ASessionRecordsTheSoundServersMicrophoneIntoItsWav) {
  const fs::path basis = testing::fresh_directory("sitzung-ton-server");
  const fs::path satz = basis / "satz.wav";
  const std::string sprich =
      "espeak-ng -v de -w '" + satz.string() + "' 'Eins, zwei, drei. Die Sitzung hört zu.' >/dev/null 2>&1";
  if (std::system(sprich.c_str()) != 0) QUORVEL_SKIP_OR_FAIL_IN_CI("espeak-ng cannot speak here");
  const Ton gesprochen = lies_wav(satz);
  ASSERT_GT(gesprochen.kopf.rahmen, 0);
  const double satz_s = static_cast<double>(gesprochen.kopf.rahmen) / static_cast<double>(gesprochen.kopf.rate);

  std::string warum;
  auto server = testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  const std::string monitor = std::string(testing::TonServer::SENKE) + ".monitor";
  auto eingang = server->programm("/usr/bin/pactl", {"set-default-source", monitor});
  ASSERT_TRUE(eingang && eingang->wait(std::chrono::seconds(30)) && eingang->exit_code() == 0)
      << "the sound server refused its sink's monitor as the input";

  std::string fehler;
  auto sys = platform::audio::portaudio_system(&fehler);
  if (!sys) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio not available: " << fehler);
  ASSERT_TRUE(sys->geraete_neu_lesen());  // PortAudio may have started before the server
  std::optional<int> pulse;
  for (int i = 0; i < sys->device_count(); ++i) {
    const auto d = sys->device(i);
    if (d.ok() && d.value.name == "pulse" && d.value.max_input_channels > 0) pulse = i;
  }
  if (!pulse) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio lists no pulse input (ALSA's pulse plugin missing)");
  PortAudioFuerDenTest eingerichtet(sys);

  const fs::path ordner = basis / "00112233445566778899aabbccddeeff";
  SitzungOptionen o;
  o.quelle = "mikro";
  o.mikro_device = pulse;
  o.mikro_name = "pulse";
  o.wach = [](bool) { return true; };
  Sitzung s(ordner, "konto", o);
  s.start();
  ASSERT_EQ(s.zustand(), Zustand::laeuft) << s.fehler_text();
  // Silence first, so the sentence cannot begin before the recording.
  ASSERT_TRUE(testing::ton_bis([&] { return s.dauer_s() > 0.5; }));

  const double vorher_s = s.dauer_s();
  auto spieler = server->programm("/usr/bin/paplay", {"--client-name=satz", satz.string()});
  ASSERT_TRUE(spieler);
  // paplay ends once the server has played it all; the monitor's own delay
  // is covered by a second of silence recorded after that.
  ASSERT_TRUE(spieler->wait(std::chrono::seconds(60)));
  ASSERT_EQ(spieler->exit_code(), 0);
  const double nachher_s = s.dauer_s();
  ASSERT_TRUE(testing::ton_bis([&] { return s.dauer_s() > nachher_s + 1.0; }));
  const auto angaben = s.stop();
  ASSERT_EQ(angaben["zustand"], "aufgenommen") << s.fehler_text();
  EXPECT_EQ(angaben["geraete"]["mikro"], "pulse");

  const fs::path datei = speichere(ordner, "konto", basis / "ablage");
  const Ton aufgenommen = lies_wav(datei);
  EXPECT_EQ(aufgenommen.kopf.rate, 48000);
  EXPECT_EQ(aufgenommen.kopf.kanaele, 2);
  EXPECT_EQ(aufgenommen.kopf.rahmen, lies_angaben(ordner)["abtastpunkte"].get<std::int64_t>());
  // The track is as long as the clock ran, within the device's blocks.
  EXPECT_NEAR(static_cast<double>(aufgenommen.kopf.rahmen) / 48000.0, angaben["dauer_s"].get<double>(), 0.25);

  // The sentence is there, after the leading silence and as long as it was
  // spoken: a lost or repeated stretch of blocks would move its ends. The
  // recognition file holds the track unchanged but for the rate; the user
  // file is raised and limited, so only its start is compared.
  const auto gesprochen_strecke = laute_strecke(gesprochen, 0.02f);
  ASSERT_TRUE(gesprochen_strecke);
  const double soll = gesprochen_strecke->second - gesprochen_strecke->first;
  const Ton erkennung = lies_wav(ordner / ERKENNUNG_DATEI);
  EXPECT_EQ(erkennung.kopf.rate, 16000);
  EXPECT_EQ(erkennung.kopf.kanaele, 1);
  const auto e_strecke = laute_strecke(erkennung, 0.02f);
  ASSERT_TRUE(e_strecke) << "the recognition file is silent";
  EXPECT_GE(e_strecke->first, vorher_s - 0.1);
  EXPECT_NEAR(e_strecke->second - e_strecke->first, soll, 0.25) << "spoken " << satz_s << " s";
  const auto strecke = laute_strecke(aufgenommen, 0.02f);
  ASSERT_TRUE(strecke) << "the saved WAV is silent";
  EXPECT_NEAR(strecke->first, e_strecke->first, 0.1);
}

}  // namespace
}  // namespace quorvel::sitzung
