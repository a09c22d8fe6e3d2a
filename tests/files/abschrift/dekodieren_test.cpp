#include "files/abschrift/dekodieren.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

#include "core/file_ops.h"
#include "data_folders.h"
#include "konverter_korpus.h"
#include "test_files.h"
#include "ton_wav.h"

#include <cmath>
#include <cstring>

namespace quorvel::abschrift::dekodieren {
namespace {

namespace fs = std::filesystem;
using fehler::AbschriftFehler;
using testing::read_file;
using testing::ton_wav;
using testing::write_file;

std::uint32_t u32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

std::string code_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const AbschriftFehler& e) {
    // The cause goes to the log, which never names a file.
    for (const char* endung : {".wav", ".m4a", ".opus", ".mkv"}) {
      EXPECT_EQ(e.technisch.find(endung), std::string::npos) << e.technisch;
    }
    return e.code + " " + e.meldung.text();
  }
  return "kein Fehler";
}

class Dekodieren : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path ziel() const { return work() / "sitzung" / "ton16k.wav"; }
  fs::path teil() const { return work() / "sitzung" / "ton16k.wav.teil"; }
};

TEST_F(Dekodieren, TenSecondsOfMonoGiveAWholeWavWithItsHeader) {
  const fs::path q = work() / "zehn.wav";
  ton_wav(q, 16000, 1, 10.0);
  write_file(teil(), std::string(1 << 20, 'x'));  // left by a killed run
  const Json r = dekodiere_in_wav({q}, ziel());
  const std::string wav = read_file(ziel());
  EXPECT_NEAR(r["rahmen"].get<double>(), 160000, 50);
  EXPECT_EQ(wav.size(), 44 + 2 * r["rahmen"].get<std::size_t>());
  EXPECT_EQ(wav.substr(0, 44), kopf(r["rahmen"].get<std::int64_t>()));
  EXPECT_EQ(u32(wav, 4), wav.size() - 8);
  EXPECT_EQ(u32(wav, 40), wav.size() - 44);
  EXPECT_EQ(r["teile"][0]["versatz_s"], 0.0);
  EXPECT_EQ(r["teile"][0]["hat_video"], false);
  EXPECT_EQ(r["abgeschnitten"], false);
  EXPECT_FALSE(fs::exists(teil()));
}

TEST_F(Dekodieren, TheHeaderOfTenSecondsIsTheWorkedExample) {
  const std::string k = kopf(160000);
  EXPECT_EQ(k.size(), 44u);
  EXPECT_EQ(u32(k, 4), 320036u);
  EXPECT_EQ(u32(k, 24), 16000u);
  EXPECT_EQ(u32(k, 28), 32000u);
  EXPECT_EQ(u32(k, 40), 320000u);
  EXPECT_EQ(k.substr(0, 4) + k.substr(8, 8) + k.substr(36, 4), "RIFFWAVEfmt data");
}

TEST_F(Dekodieren, SeveralSourcesStandInARowWithTheirGap) {
  const fs::path a = work() / "a.wav";
  const fs::path b = work() / "b.wav";
  ton_wav(a, 16000, 1, 2.0);
  ton_wav(b, 16000, 1, 2.0);
  const Json r = dekodiere_in_wav({a, b}, ziel());
  EXPECT_EQ(r["rahmen"], 80000);
  EXPECT_EQ(r["dauer_s"], 5.0);
  EXPECT_EQ(r["teile"][1]["versatz_s"], 3.0);
  EXPECT_EQ(r["teile"][1]["dauer_s"], 2.0);
  const std::string wav = read_file(ziel());
  EXPECT_EQ(wav.substr(44 + 2 * 32000, 2 * 16000), std::string(2 * 16000, '\0'));

  Optionen dicht;
  dicht.luecke_s = 0;
  const Json d = dekodiere_in_wav({a, b}, ziel(), dicht);
  EXPECT_EQ(d["teile"][1]["versatz_s"], d["teile"][0]["dauer_s"]);
  EXPECT_EQ(d["rahmen"], 64000);
}

TEST_F(Dekodieren, StereoAndVideoSourcesAreFoldedToOneTrack) {
  const fs::path stereo = work() / "stereo.wav";
  ton_wav(stereo, 48000, 2, 2.0);
  const Json s = dekodiere_in_wav({stereo}, ziel());
  EXPECT_NEAR(s["rahmen"].get<double>(), 32000, 100);

  const fs::path film = work() / "film.mkv";
  const fs::path stumm = work() / "stumm.mkv";
  testing::korpus::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", film.string()});
  testing::korpus::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v", "mpeg4",
                           stumm.string()});
  const Json f = dekodiere_in_wav({film}, ziel());
  EXPECT_EQ(f["teile"][0]["hat_video"], true);
  EXPECT_NEAR(f["rahmen"].get<double>(), 16000, 200);
  EXPECT_EQ(code_von([&] { dekodiere_in_wav({stumm}, ziel()); }), "A-KEIN-TON In dieser Datei ist kein Ton.");
}

TEST_F(Dekodieren, BadSourcesFailWithTheirSentenceAndLeaveNothing) {
  const fs::path leer = work() / "leer.opus";
  const fs::path kaputt = work() / "kaputt.m4a";
  write_file(leer, "");
  write_file(kaputt, std::string(4096, '\x17'));
  write_file(ziel(), "alt");
  EXPECT_EQ(code_von([&] { dekodiere_in_wav({}, ziel()); }), "A-LEER Es ist keine Datei ausgewählt.");
  EXPECT_EQ(code_von([&] { dekodiere_in_wav({leer}, ziel()); }), "A-LEER Die Datei ist leer, es steht nichts darin.");
  EXPECT_EQ(code_von([&] { dekodiere_in_wav({kaputt}, ziel()); }),
            "A-DEFEKT Die Datei ist beschädigt oder in einer Form, die Quorvel nicht lesen kann.");
  EXPECT_EQ(code_von([&] { dekodiere_in_wav({work()}, ziel()); }),
            "A-DATEI-FEHLT Die Datei gibt es nicht mehr. Wurde sie verschoben oder gelöscht?");

  const fs::path a = work() / "a.wav";
  ton_wav(a, 16000, 1, 0.5);
  EXPECT_EQ(code_von([&] { dekodiere_in_wav({a, work() / "weg.wav", a}, ziel()); }).substr(0, 13), "A-DATEI-FEHLT");
  EXPECT_FALSE(fs::exists(teil()));
  EXPECT_EQ(read_file(ziel()), "alt");
}

TEST_F(Dekodieren, ARefusedOrVanishedOpeningGetsItsOwnSentence) {
  const fs::path a = work() / "a.wav";
  ton_wav(a, 16000, 1, 0.5);
  struct Fall {
    int fehler;
    const char* code;
  };
  for (const Fall& f : {Fall{AVERROR(EACCES), "A-ZUGRIFF"}, Fall{AVERROR(EPERM), "A-ZUGRIFF"},
                        Fall{AVERROR(ENOENT), "A-DATEI-FEHLT"}, Fall{AVERROR(EIO), "A-DEFEKT"}}) {
    Optionen o;
    o.oeffnen = [&](int) { return f.fehler; };
    const std::string c = code_von([&] { dekodiere_in_wav({a}, ziel(), o); });
    EXPECT_EQ(c.substr(0, c.find(' ')), f.code) << f.fehler;
  }
  EXPECT_EQ(code_von([&] {
              Optionen o;
              o.oeffnen = [](int) { return AVERROR(EACCES); };
              dekodiere_in_wav({a}, ziel(), o);
            }),
            "A-ZUGRIFF Auf diese Datei darf Quorvel nicht zugreifen.");
  EXPECT_FALSE(fs::exists(teil()));
}

TEST_F(Dekodieren, TruncatedFilesEndQuietlyOrFailBeforeTheirFirstSample) {
  const fs::path wav = work() / "halb.wav";
  ton_wav(wav, 16000, 1, 4.0);
  fs::resize_file(wav, 44 + 2 * 16000);  // the header still promises 4 s
  const Json r = dekodiere_in_wav({wav}, ziel());
  EXPECT_NEAR(r["rahmen"].get<double>(), 16000, 50);
  EXPECT_EQ(r["abgeschnitten"], false) << "an early end without an error is no break";

  const fs::path m4a = work() / "halb.m4a";
  testing::korpus::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac", m4a.string()});
  fs::resize_file(m4a, fs::file_size(m4a) / 2);  // its index stood at the end
  EXPECT_EQ(code_von([&] { dekodiere_in_wav({m4a}, ziel()); }).substr(0, 8), "A-DEFEKT");
  EXPECT_FALSE(fs::exists(teil()));
}

TEST_F(Dekodieren, ABreakAfterTheFirstSamplesKeepsWhatCameAndFlagsTheSource) {
  const fs::path a = work() / "a.wav";
  ton_wav(a, 16000, 1, 3.0);
  Optionen o;
  o.nach_frame = [](int, std::int64_t frame) {
    if (frame == 3) throw std::runtime_error("kaputter Rahmen");
  };
  const Json r = dekodiere_in_wav({a, a}, ziel(), o);
  EXPECT_EQ(r["abgeschnitten"], true);
  EXPECT_EQ(r["teile"][0]["abgeschnitten"], true);
  EXPECT_GT(r["rahmen"].get<std::int64_t>(), 0);
  EXPECT_LT(r["teile"][0]["dauer_s"].get<double>(), 3.0);
}

TEST_F(Dekodieren, ACancelWhileDecodingRemovesThePartFile) {
  const fs::path a = work() / "a.wav";
  ton_wav(a, 16000, 1, 5.0);
  int frames = 0;
  Optionen o;
  o.nach_frame = [&](int, std::int64_t) { ++frames; };
  o.abbruch = std::function<bool()>([&] { return frames >= 2; });
  EXPECT_THROW(dekodiere_in_wav({a}, ziel(), o), fehler::KonverterAbbruch);
  EXPECT_EQ(frames, 2);
  EXPECT_FALSE(fs::exists(teil()));
  EXPECT_FALSE(fs::exists(ziel()));
}

TEST_F(Dekodieren, TheLengthLimitAndAFullDiskFailClearly) {
  const fs::path a = work() / "a.wav";
  ton_wav(a, 16000, 1, 1.0);
  const Json r = dekodiere_in_wav({a}, ziel());
  Optionen genau;
  genau.max_rahmen = r["rahmen"].get<std::int64_t>();
  EXPECT_NO_THROW(dekodiere_in_wav({a}, ziel(), genau));
  genau.max_rahmen -= 1;
  EXPECT_EQ(code_von([&] { dekodiere_in_wav({a}, ziel(), genau); }),
            "A-ZU-LANG Das ist länger als 30 Stunden Ton. Teile es in kleinere Stücke.");
  EXPECT_FALSE(fs::exists(teil()));

  int bloecke = 0;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) -> std::error_code {
    if (op == file_ops::Op::Write && p == teil() && ++bloecke > 3) return std::make_error_code(std::errc::no_space_on_device);
    return {};
  });
  EXPECT_EQ(code_von([&] { dekodiere_in_wav({a}, ziel()); }), "A-PLATZ Auf dem Laufwerk ist nicht genug Platz frei.");
  EXPECT_FALSE(fs::exists(teil()));
}

TEST_F(Dekodieren, ProgressRisesThroughEachSourceToExactlyOne) {
  const fs::path a = work() / "a.wav";
  ton_wav(a, 16000, 1, 2.0);
  std::vector<double> werte;
  Optionen o;
  o.fortschritt = [&](double w) { werte.push_back(w); };
  dekodiere_in_wav({a, a, a}, ziel(), o);
  ASSERT_GE(werte.size(), 6u);
  EXPECT_LT(werte.front(), 0.01);
  EXPECT_EQ(werte.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(werte.begin(), werte.end()));
  EXPECT_NE(std::find(werte.begin(), werte.end(), 1.0 / 3), werte.end());
  EXPECT_NE(std::find(werte.begin(), werte.end(), 2.0 / 3), werte.end());
  for (std::size_t i = 1; i < werte.size(); ++i) {
    const bool grenze = werte[i] == 1.0 / 3 || werte[i] == 2.0 / 3 || werte[i] == 1.0;
    if (!grenze) {
      EXPECT_GE(werte[i] - werte[i - 1], 0.002 - 1e-12) << i;
    }
  }
}

}  // namespace
}  // namespace quorvel::abschrift::dekodieren
