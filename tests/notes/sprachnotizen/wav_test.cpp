#include "notes/sprachnotizen/wav.h"

#include "core/atomic_file.h"
#include "data_folders.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel::sprachnotizen::wav {
namespace {

namespace fs = std::filesystem;
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr float INF_F = std::numeric_limits<float>::infinity();

std::string hex(const std::string& bytes) {
  static const char* ziffern = "0123456789abcdef";
  std::string aus;
  for (unsigned char c : bytes) {
    if (!aus.empty()) aus += ' ';
    aus += ziffern[c >> 4];
    aus += ziffern[c & 15];
  }
  return aus;
}

std::string le(std::uint32_t v, int breite) {
  std::string s;
  for (int i = 0; i < breite; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return s;
}

std::string chunk(const std::string& id, const std::string& inhalt) { return id + le(inhalt.size(), 4) + inhalt; }

std::string fmt_block(int tag, int kanaele, std::uint32_t rate, int bits) {
  return le(tag, 2) + le(kanaele, 2) + le(rate, 4) + le(rate * kanaele * bits / 8, 4) + le(kanaele * bits / 8, 2) +
         le(bits, 2);
}

std::string riff(const std::string& chunks) { return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks; }

std::string wav(int kanaele, std::uint32_t rate, int bits, const std::string& daten, int tag = 1) {
  return riff(chunk("fmt ", fmt_block(tag, kanaele, rate, bits)) + chunk("data", daten));
}

std::string pcm16(std::initializer_list<int> werte) {
  std::string s;
  for (int v : werte) s += le(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2);
  return s;
}

std::string fehlertext(const std::string& bytes) {
  try {
    wav_aus_bytes(bytes);
  } catch (const WertFehler& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

TEST(NotizWav, EmptyAudioIsTheBareHeader) {
  const Audio leer;
  EXPECT_EQ(faktor(leer), 1.0);
  EXPECT_TRUE(angleichen(leer).empty());
  EXPECT_EQ(dauer_s(leer), 0.0);
  EXPECT_EQ(hex(wav_bytes(leer)),
            "52 49 46 46 24 00 00 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 01 00 80 3e 00 00 00 7d 00 00 "
            "02 00 10 00 64 61 74 61 00 00 00 00");
  EXPECT_TRUE(wav_aus_bytes(wav_bytes(leer)).empty());
}

TEST(NotizWav, SamplesAreClippedRoundedAndNeverMinus32768) {
  const std::string bytes = wav_bytes(Audio{0.5f, -1.0f, 2.0f, NAN_F});
  ASSERT_EQ(bytes.size(), 52u);
  EXPECT_EQ(hex(bytes.substr(4, 4)), "2c 00 00 00");
  EXPECT_EQ(hex(bytes.substr(40)), "08 00 00 00 00 40 01 80 ff 7f 00 00");
  EXPECT_EQ(hex(wav_bytes(Audio{0.25f, -0.5f, INF_F, -INF_F}).substr(44)), "00 20 00 c0 ff 7f 01 80");
  // 32767 read back is 32767/32768: writing and reading is not the identity.
  EXPECT_EQ(wav_aus_bytes(wav_bytes(Audio{1.0f})), Audio{static_cast<float>(32767.0 / 32768.0)});
}

TEST(NotizWav, RateIsTruncatedAndMustStayPositive) {
  EXPECT_EQ(hex(wav_bytes({}, 8000.9).substr(24, 8)), "40 1f 00 00 80 3e 00 00");
  EXPECT_THROW(wav_bytes({}, 0.99), WertFehler);
  EXPECT_THROW(wav_bytes({}, -5), WertFehler);
  EXPECT_THROW(wav_bytes({}, std::numeric_limits<double>::quiet_NaN()), WertFehler);
}

TEST(NotizWav, DurationCountsSamplesAtSixteenKilohertz) { EXPECT_EQ(dauer_s(Audio(24000)), 1.5); }

// A frame of 320 samples with RMS `rms` that begins with the samples `vorn`.
Audio rahmen_mit(double rms, std::initializer_list<float> vorn) {
  Audio a(320, 0.0f);
  double rest = rms * rms * 320;
  std::size_t i = 0;
  for (float v : vorn) {
    a[i++] = v;
    rest -= double{v} * v;
  }
  const double wert = std::sqrt(rest / static_cast<double>(320 - i));
  for (std::size_t j = i; j < a.size(); ++j) a[j] = static_cast<float>(j % 2 ? wert : -wert);
  return a;
}

TEST(NotizWav, GainFollowsTheLoudestFrame) {
  struct Fall {
    double rms;
    double erwartet;
  };
  for (const Fall& f : {Fall{0.01, 12.5}, Fall{0.001, 16.0}, Fall{0.0004, 1.0}, Fall{0.2, 1.0}}) {
    Audio a(3200, 0.0f);
    const Audio laut = rahmen_mit(f.rms, {});
    // The loud frame sits in the middle; the silent frames around it must not lower the level.
    std::copy(laut.begin(), laut.end(), a.begin() + 960);
    EXPECT_NEAR(faktor(a), f.erwartet, f.erwartet * 1e-5) << f.rms;
    EXPECT_EQ(angleichen(a).size(), a.size());
  }
}

TEST(NotizWav, RaisingIsLinearBelowTheKneeAndSoftAbove) {
  const Audio a = rahmen_mit(0.01, {0.02f, 0.08f});
  ASSERT_NEAR(faktor(a), 12.5, 1e-4);
  const Audio b = angleichen(a);
  EXPECT_NEAR(b[0], 0.25, 1e-5);
  EXPECT_NEAR(b[1], 0.976159, 1e-5);
  EXPECT_LT(b[1], 1.0f);
}

TEST(NotizWav, SingleSampleFormsOneShortFrame) { EXPECT_NEAR(angleichen(Audio{0.01f})[0], 0.125f, 1e-7); }

TEST(NotizWav, NonFiniteAudioIsLeftAloneAsACopy) {
  const Audio a{0.001f, NAN_F, 0.002f};
  EXPECT_EQ(faktor(a), 1.0);
  const Audio b = angleichen(a);
  EXPECT_EQ(b[0], a[0]);
  EXPECT_TRUE(std::isnan(b[1]));
  EXPECT_EQ(faktor(Audio{0.001f, INF_F}), 1.0);
}

TEST(NotizWav, ReadsEveryIntegerWidth) {
  EXPECT_EQ(wav_aus_bytes(wav(1, 16000, 8, std::string("\x80\x00\xff", 3))),
            (Audio{0.0f, -1.0f, static_cast<float>(127.0 / 128.0)}));
  EXPECT_EQ(wav_aus_bytes(wav(1, 16000, 24, std::string("\xff\xff\xff\x00\x00\x80\xff\xff\x7f", 9))),
            (Audio{static_cast<float>(-1.0 / 8388608), -1.0f, static_cast<float>(8388607.0 / 8388608)}));
  // Seven bytes of 24-bit mono: two whole samples, the last byte dropped.
  EXPECT_EQ(wav_aus_bytes(wav(1, 16000, 24, std::string(7, '\0'))).size(), 2u);
  EXPECT_EQ(wav_aus_bytes(wav(1, 16000, 32, le(0x40000000u, 4) + le(0x80000000u, 4))), (Audio{0.5f, -1.0f}));
}

TEST(NotizWav, StereoAt48kHzIsAveragedAndDownsampledByThree) {
  // Left and right differ; their mean per frame is 0, 3000, 6000, ... in units.
  std::string daten;
  std::vector<double> mittel;
  for (int i = 0; i < 9; ++i) {
    daten += pcm16({i * 1000 + 500, i * 1000 - 500});
    mittel.push_back(i * 1000 / 32768.0);
  }
  const Audio a = wav_aus_bytes(wav(2, 48000, 16, daten));
  ASSERT_EQ(a.size(), 3u);
  // Output k is the 3-tap mean around input 3k; at the start the outer tap is zero.
  EXPECT_FLOAT_EQ(a[0], static_cast<float>((mittel[0] + mittel[1]) / 3));
  EXPECT_FLOAT_EQ(a[1], static_cast<float>((mittel[2] + mittel[3] + mittel[4]) / 3));
  EXPECT_FLOAT_EQ(a[2], static_cast<float>((mittel[5] + mittel[6] + mittel[7]) / 3));
  for (auto [frames, samples] : {std::pair{3, 1u}, {2, 1u}, {1, 0u}}) {
    EXPECT_EQ(wav_aus_bytes(wav(2, 48000, 16, std::string(4 * frames, '\0'))).size(), samples) << frames;
  }
  // A trailing half frame of stereo is dropped, not an error.
  EXPECT_EQ(wav_aus_bytes(wav(2, 48000, 16, std::string(14, '\0'))).size(), 1u);
}

TEST(NotizWav, EightKilohertzDoublesAndRepeatsTheLastSample) {
  const Audio a = wav_aus_bytes(wav(1, 8000, 16, pcm16({0, 1000, 2000})));
  ASSERT_EQ(a.size(), 6u);
  EXPECT_FLOAT_EQ(a[1], 500 / 32768.0f);
  EXPECT_FLOAT_EQ(a[4], 2000 / 32768.0f);
  EXPECT_FLOAT_EQ(a[5], 2000 / 32768.0f);
}

TEST(NotizWav, BrokenFilesFailWithAReason) {
  const std::string fmt16 = chunk("fmt ", fmt_block(1, 1, 16000, 16));
  struct Fall {
    const char* name;
    std::string bytes;
    std::string meldung;  // empty: any reason
  };
  const std::string riff_klein = "RIFF" + le(3, 4) + "WAVE" + fmt16 + chunk("data", "");
  const Fall faelle[] = {
      {"empty", "", "kein gültiges WAV ()"},
      {"seven bytes", "RIFF\x04\0\0", "kein gültiges WAV ()"},
      {"float", wav(1, 16000, 32, "", 3), ""},
      {"forty bits", wav(1, 16000, 40, std::string(5, '\0')), "kein gültiges WAV (40 Bit)"},
      {"rate zero", wav(1, 0, 16, ""), "kein gültiges WAV (Kopf)"},
      {"data before fmt", riff(chunk("data", "") + fmt16), ""},
      {"no data", riff(fmt16), ""},
      {"no fmt", riff(chunk("LIST", "ab")), ""},
      {"not wave", "RIFF" + le(4, 4) + "AVI ", ""},
      {"riff size too small", riff_klein, ""},
      {"short fmt", riff(chunk("fmt ", std::string(10, '\0')) + chunk("data", "")), "kein gültiges WAV ()"},
      {"zero channels", wav(0, 16000, 16, ""), ""},
      {"cut inside a 16-bit sample", riff(fmt16 + "data" + le(4, 4) + std::string(3, '\0')), ""},
  };
  for (const Fall& f : faelle) {
    const std::string m = fehlertext(f.bytes);
    if (f.meldung.empty()) {
      EXPECT_TRUE(m.starts_with("kein gültiges WAV (") && m.size() > std::string("kein gültiges WAV ()").size())
          << f.name << ": " << m;
    } else {
      EXPECT_EQ(m, f.meldung) << f.name;
    }
  }
}

TEST(NotizWav, ExtensibleOnlyWithPcm) {
  const std::string guid_pcm("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  const std::string guid_float("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  const auto ext = [&](const std::string& guid) {
    return riff(chunk("fmt ", fmt_block(0xFFFE, 1, 16000, 16) + le(22, 2) + le(16, 2) + le(4, 4) + guid) +
                chunk("data", pcm16({16384})));
  };
  EXPECT_EQ(wav_aus_bytes(ext(guid_pcm)), Audio{0.5f});
  EXPECT_TRUE(fehlertext(ext(guid_float)).starts_with("kein gültiges WAV ("));
}

TEST(NotizWav, LenientWhereTheFileIsOnlyShortOrLong) {
  // The data chunk claims four samples but the file ends after two.
  std::string kurz = riff(chunk("fmt ", fmt_block(1, 1, 16000, 16)) + "data" + le(8, 4) + pcm16({100, 200}));
  EXPECT_EQ(wav_aus_bytes(kurz).size(), 2u);
  // Skipped chunks keep their pad byte; bytes past the RIFF size are never read.
  std::string mit_liste = riff(chunk("LIST", "abc") + std::string(1, '\0') + chunk("fmt ", fmt_block(1, 1, 16000, 16)) +
                               chunk("data", pcm16({16384})));
  EXPECT_EQ(wav_aus_bytes(mit_liste), Audio{0.5f});
  const std::string sauber = wav(1, 16000, 16, pcm16({16384}));
  EXPECT_EQ(wav_aus_bytes(sauber + pcm16({1, 2, 3})), Audio{0.5f});
  // A data size larger than the RIFF size allows stops at the RIFF end.
  std::string gekappt = wav(1, 16000, 16, pcm16({16384, 16384}));
  gekappt.replace(4, 4, le(std::uint32_t(gekappt.size() - 8 - 2), 4));
  EXPECT_EQ(wav_aus_bytes(gekappt), Audio{0.5f});
}

class NotizWavDatei : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  std::vector<std::string> namen() const {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(work())) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
};

TEST_F(NotizWavDatei, WritesAndReadsBack) {
  fs::create_directories(work());
  schreibe_wav(work() / "aufnahme.wav", Audio{0.5f, -0.25f});
  EXPECT_EQ(lies_wav(work() / "aufnahme.wav"), (Audio{0.5f, -8192 / 32768.0f}));
  EXPECT_EQ(namen(), std::vector<std::string>{"aufnahme.wav"});
}

TEST_F(NotizWavDatei, NeverReplacesAnExistingFile) {
  fs::create_directories(work());
  const fs::path ziel = work() / "aufnahme.wav";
  testing::write_file(ziel, "fremd");
  try {
    schreibe_wav(ziel, Audio{0.5f});
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_exists);
  }
  EXPECT_EQ(testing::read_file(ziel), "fremd");
  EXPECT_EQ(namen(), std::vector<std::string>{"aufnahme.wav"});
}

TEST_F(NotizWavDatei, AFailedWriteLeavesNothing) {
  fs::create_directories(work());
  for (auto schritt : {atomic_file::Step::Write, atomic_file::Step::Flush}) {
    atomic_file::set_fault_injector([schritt](atomic_file::Step s, const fs::path&) {
      return s == schritt ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    });
    try {
      schreibe_wav(work() / "aufnahme.wav", Audio{0.5f});
      FAIL() << "no error";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::no_space_on_device);
    }
    EXPECT_TRUE(namen().empty());
  }
}

TEST_F(NotizWavDatei, UnreadableFileIsASystemError) {
  EXPECT_THROW(lies_wav(work() / "fehlt.wav"), std::system_error);
  fs::create_directories(work());
  testing::write_file(work() / "kaputt.wav", "RIFF");
  EXPECT_THROW(lies_wav(work() / "kaputt.wav"), WertFehler);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::wav
