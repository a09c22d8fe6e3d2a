#include "core/tonlesen/tonlesen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "data_folders.h"
#include "platform/process.h"
#include "test_files.h"

namespace quorvel::tonlesen {
namespace {

namespace fs = std::filesystem;

void ffmpeg(std::vector<std::string> args) {
  platform::ProcessRequest r;
  r.program = "ffmpeg";
  r.arguments = {"-hide_banner", "-loglevel", "error", "-y"};
  r.arguments.insert(r.arguments.end(), args.begin(), args.end());
  r.timeout = std::chrono::minutes(2);
  const auto aus = platform::run_process(r);
  ASSERT_TRUE(aus.ok()) << "ffmpeg did not run";
  ASSERT_EQ(aus.value.exit_code, 0) << aus.value.err;
}

std::string sinus(double sekunden, int rate, int hz = 440) {
  return "sine=frequency=" + std::to_string(hz) + ":sample_rate=" + std::to_string(rate) +
         ":duration=" + std::to_string(sekunden);
}

// Everything the read loop tells its sink, in order: "k" the header, "<"
// and ">" around a frame, "+" samples. Raises on the frame it is told to.
class Protokoll final : public Senke {
 public:
  explicit Protokoll(Form form, int werfen_bei = -1) : form_(form), werfen_bei_(werfen_bei) {}
  void kopf(const Kopf& k) override {
    folge += 'k';
    kopf_ = k;
  }
  void vor_rahmen() override {
    if (rahmen_ == werfen_bei_) throw std::logic_error("Senke");
    folge += '<';
  }
  void* platz(std::size_t n) override {
    raum_.resize(n * (form_ == Form::flt ? 4 : 2));
    return raum_.data();
  }
  void dazu(std::size_t m) override {
    if (m == 0) return;
    if (folge.empty() || folge.back() != '+') folge += '+';
    for (std::size_t i = 0; i < m; ++i) {
      if (form_ == Form::flt) {
        float x;
        std::memcpy(&x, raum_.data() + 4 * i, 4);
        werte.push_back(x);
      } else {
        std::int16_t x;
        std::memcpy(&x, raum_.data() + 2 * i, 2);
        werte.push_back(static_cast<float>(x) / 32768.0F);
      }
    }
  }
  void nach_rahmen(double zeit) override {
    folge += '>';
    zeiten.push_back(zeit);
    ++rahmen_;
  }

  std::string folge;
  std::vector<float> werte;
  std::vector<double> zeiten;
  Kopf kopf_;

 private:
  Form form_;
  int werfen_bei_;
  int rahmen_ = 0;
  std::vector<unsigned char> raum_;
};

class Tonlesen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ordner = new fs::path(quorvel::testing::fresh_directory("tonlesen"));
    const fs::path& o = *ordner;
    ffmpeg({"-f", "lavfi", "-i", sinus(1, 44100), "-ac", "2", (o / "cd.wav").string()});
    ffmpeg({"-f", "lavfi", "-i", sinus(3, 8000), (o / "telefon.wav").string()});
    ffmpeg({"-f", "lavfi", "-i", sinus(2.5, 48000), "-ac", "6", "-c:a", "flac", (o / "raum.flac").string()});
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=1", "-c:v", "mpeg4", (o / "stumm.mp4").string()});
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=2", "-f", "lavfi", "-i", sinus(2, 22050),
            "-c:v", "mpeg4", "-c:a", "pcm_s16le", (o / "film.mkv").string()});
    // Raw MP3 and ADTS streams carry no header of their own, so two of them
    // in a row are one stream whose rate or channel count changes midway.
    for (const auto& [name, rate, kanaele] : {std::tuple{"44k.mp3", 44100, "1"}, std::tuple{"22k.mp3", 22050, "1"}})
      ffmpeg({"-f", "lavfi", "-i", sinus(2, rate), "-ac", kanaele, "-c:a", "libmp3lame", "-write_xing", "0",
              "-id3v2_version", "0", (o / name).string()});
    for (const auto& [name, kanaele] : {std::pair{"mono.aac", "1"}, std::pair{"stereo.aac", "2"}})
      ffmpeg({"-f", "lavfi", "-i", sinus(1.5, 16000), "-ac", kanaele, "-c:a", "aac", "-f", "adts",
              (o / name).string()});
    using quorvel::testing::read_file;
    quorvel::testing::write_file(o / "rate.mp3", read_file(o / "44k.mp3") + read_file(o / "22k.mp3"));
    quorvel::testing::write_file(o / "zu_mono.aac", read_file(o / "stereo.aac") + read_file(o / "mono.aac"));
    quorvel::testing::write_file(o / "zu_stereo.aac", read_file(o / "mono.aac") + read_file(o / "stereo.aac"));
    // Half of the samples its header promises.
    const std::string telefon = read_file(o / "telefon.wav");
    quorvel::testing::write_file(o / "halb.wav", telefon.substr(0, telefon.find("data") + 8 + 2 * 12000));
  }
  static void TearDownTestSuite() { delete ordner; }
  static fs::path datei(const char* name) { return *ordner / name; }
  static fs::path* ordner;
};
fs::path* Tonlesen::ordner = nullptr;

// The resampler's tail is drained to the last sample: whole seconds of PCM
// give exactly their samples at 16 kHz, in both forms.
TEST_F(Tonlesen, PcmGivesExactlyItsSamplesAtSixteenKilohertz) {
  struct Fall {
    const char* name;
    std::size_t werte;
  } faelle[] = {{"cd.wav", 16000}, {"telefon.wav", 48000}, {"raum.flac", 40000}, {"halb.wav", 24000}};
  for (const auto& f : faelle) {
    for (const Form form : {Form::flt, Form::s16}) {
      Protokoll p(form);
      lies(datei(f.name), form, p);
      EXPECT_EQ(p.werte.size(), f.werte) << f.name << (form == Form::flt ? " flt" : " s16");
      float spitze = 0;
      for (const float x : p.werte) spitze = std::max(spitze, std::abs(x));
      // FFmpeg's sine is at an eighth of full scale; six channels fold
      // down to less.
      EXPECT_GT(spitze, 0.02F) << f.name;
      EXPECT_LT(spitze, 1.01F) << f.name;
    }
  }
}

// A stream whose rate or channel count changes midway is read at its own
// pace on both sides of the change: nothing sped up, nothing read past a
// frame's channels.
TEST_F(Tonlesen, AFormatChangeMidwayGetsItsOwnResampler) {
  struct Fall {
    const char* name;
    double sekunden;
    double toleranz;  // each encoder's priming and last frame, never removed in raw streams
  } faelle[] = {{"rate.mp3", 4.0, 0.15}, {"zu_mono.aac", 3.0, 0.25}, {"zu_stereo.aac", 3.0, 0.25}};
  for (const auto& f : faelle) {
    Protokoll p(Form::flt);
    lies(datei(f.name), Form::flt, p);
    EXPECT_NEAR(static_cast<double>(p.werte.size()) / RATE, f.sekunden, f.toleranz) << f.name;
    // Both halves sound.
    const std::size_t mitte = p.werte.size() / 2;
    for (const std::size_t von : {std::size_t{0}, mitte}) {
      float spitze = 0;
      for (std::size_t i = von; i < von + mitte; ++i) spitze = std::max(spitze, std::abs(p.werte[i]));
      EXPECT_GT(spitze, 0.05F) << f.name << " from " << von;
    }
  }
}

// The header once before anything else, each frame's samples between its
// two calls, the drained tail after the last frame; what the sink raises
// ends the read unchanged.
TEST_F(Tonlesen, TheSinkHearsTheHeaderThenEachFrameThenTheTail) {
  Protokoll p(Form::s16);
  lies(datei("film.mkv"), Form::s16, p);
  ASSERT_GE(p.folge.size(), 4U);
  EXPECT_EQ(p.folge.substr(0, 2), "k<");
  EXPECT_EQ(p.folge.find('k', 1), std::string::npos);
  EXPECT_EQ(p.folge.back(), '+') << "the tail comes after the last frame";
  EXPECT_EQ(p.folge.find("<<"), std::string::npos);
  EXPECT_EQ(p.folge.find(">>"), std::string::npos);
  EXPECT_TRUE(p.kopf_.hat_video);
  ASSERT_TRUE(p.kopf_.dauer_us.has_value());
  EXPECT_NEAR(static_cast<double>(*p.kopf_.dauer_us), 2e6, 1e5);
  ASSERT_FALSE(p.zeiten.empty());
  EXPECT_EQ(p.zeiten.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(p.zeiten.begin(), p.zeiten.end()));
  EXPECT_NEAR(p.zeiten.back(), 2.0, 0.1);

  Protokoll abbruch(Form::flt, 2);
  EXPECT_THROW(lies(datei("cd.wav"), Form::flt, abbruch), std::logic_error);
  EXPECT_EQ(abbruch.folge, "k<+><+>");
}

TEST_F(Tonlesen, FailuresNameTheirStep) {
  quorvel::testing::write_file(datei("quatsch.m4a"), std::string(4096, '\x5a'));
  struct Fall {
    const char* name;
    Schritt schritt;
  } faelle[] = {{"fehlt.wav", Schritt::oeffnen}, {"quatsch.m4a", Schritt::oeffnen}, {"stumm.mp4", Schritt::kein_ton}};
  for (const auto& f : faelle) {
    Protokoll p(Form::flt);
    try {
      lies(datei(f.name), Form::flt, p);
      ADD_FAILURE() << f.name << " was read";
    } catch (const Fehler& e) {
      EXPECT_EQ(e.schritt, f.schritt) << f.name;
      EXPECT_LT(e.averror, 0) << f.name;
      EXPECT_FALSE(e.ursache.empty()) << f.name;
      EXPECT_EQ(e.ursache.find(f.name), std::string::npos) << e.ursache;
    }
    EXPECT_EQ(p.folge, "") << f.name << ": no header for a file that has no audio to read";
  }
}

}  // namespace
}  // namespace quorvel::tonlesen
