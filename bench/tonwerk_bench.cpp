#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "daten_ordner.h"
#include "im_kind_messen.h"
#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "files/tonwerk/audio.h"
#include "files/tonwerk/aufraeumen_lauf.h"
#include "files/tonwerk/pipeline.h"
#include "files/tonwerk/ocr_erkenner.h"
#include "files/tonwerk/stille.h"
#include "dictation/audio/stimmerkenner.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

// The audio clean-up of 10 minutes of stereo at 48 kHz (all three steps: up
// to five decoding passes) against one plain decode of the same file, and a
// cut of a 1 min 720p video against a plain re-encode of it, in the same
// run; the 10 minutes cut by the workshop's job against a stream copy of
// them. QUORVEL_BENCH_KURZ shortens the sources to a tenth. The live voice
// detector's wait for the shared model session while a silence analysis
// runs window after window on another thread, against the detector alone.
// The OCR recogniser on a 1536x1152 page of 24 printed lines, upright and
// turned by 3 degrees, on PP-OCRv4's weights, split by its progress reports
// into detector (loading and preparing the page included), skew (with the
// turn and second detector run when the page is tilted) and reading (boxes,
// order, line reader, merging).
namespace {

namespace fs = std::filesystem;
namespace k = quorvel::konverter;
namespace tw = quorvel::tonwerk;

quorvel::bench::DatenOrdner daten("tonwerk-bench");
const bool KURZ = std::getenv("QUORVEL_BENCH_KURZ") != nullptr;

fs::path machen(const std::string& name, const std::string& args) {
  return quorvel::bench::ffmpeg_datei(daten.wurzel, name, args);
}

const fs::path& ton() {
  static const fs::path p = machen("ton.wav", std::string("-f lavfi -i sine=f=440:sample_rate=48000:d=") +
                                                  (KURZ ? "60" : "600") +
                                                  " -f lavfi -i anoisesrc=a=0.02:r=48000 -filter_complex "
                                                  "\"[0][1]amix=inputs=2:duration=first\" -ac 2 -c:a pcm_s16le");
  return p;
}

const fs::path& film() {
  static const fs::path p = machen("film.mkv", std::string("-f lavfi -i testsrc2=s=1280x720:r=25:d=") +
                                                   (KURZ ? "6" : "60") +
                                                   " -f lavfi -i sine=sample_rate=48000 -shortest -c:v mpeg4 -q:v 3 "
                                                   "-c:a pcm_s16le");
  return p;
}

double sekunden() { return KURZ ? 60 : 600; }

void BM_TonDekodieren(benchmark::State& state) {
  ton();  // made outside the measurement
  for (auto _ : state) {
    tw::audio::StromLeser l(ton(), 48000, 2);
    std::size_t n = 0;
    while (auto s = l.naechstes()) n += s->laenge();
    benchmark::DoNotOptimize(n);
  }
  state.counters["x_echtzeit"] =
      benchmark::Counter(sekunden() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TonDekodieren)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Aufraeumen(benchmark::State& state) {
  const auto e = k::erkennung::erkenne(ton());
  k::fehler::Abbruch abbruch;
  for (auto _ : state) {
    tw::aufraeumen_lauf::Auftrag a;
    a.e = &e;
    a.tmp = daten.wurzel / "sauber.wav";
    a.container = "wav";
    a.ton = tw::pipeline::TonZiel{"pcm_s16le", 48000, 2, std::nullopt};
    a.rauschen = 0.6;
    a.ziel_lufs = -16.0;
    a.spitzen_dbtp = -1.5;
    a.abbruch = &abbruch;
    a.t = [](const std::string& s, k::texte::Werte w) { return k::ziele_tonwerk::t(s, std::move(w)); };
    benchmark::DoNotOptimize(tw::aufraeumen_lauf::rechnen(a));
  }
  state.counters["x_echtzeit"] =
      benchmark::Counter(sekunden() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Aufraeumen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void schnitt_lauf(benchmark::State& state, bool mit_schnitt) {
  const auto e = k::erkennung::erkenne(film());
  k::fehler::Abbruch abbruch;
  k::ziele::VideoPlan p;
  p.codec = "mpeg4";
  p.breite = 1280;
  p.hoehe = 720;
  p.fps = 25;
  p.bit_rate = 4000000;
  for (auto _ : state) {
    tw::pipeline::Auftrag a;
    a.e = &e;
    a.tmp = daten.wurzel / "schnitt.mkv";
    a.container = "matroska";
    a.video = &p;
    a.ton = tw::pipeline::TonZiel{"aac", 48000, 2, 128000};
    if (mit_schnitt) a.entfernen = {{1.0, 2.0}, {3.0, 4.52}};
    a.abbruch = &abbruch;
    tw::pipeline::transkodiere(a);
  }
}
void BM_FilmNeuKodiert(benchmark::State& state) { schnitt_lauf(state, false); }
void BM_FilmGeschnitten(benchmark::State& state) { schnitt_lauf(state, true); }
BENCHMARK(BM_FilmNeuKodiert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FilmGeschnitten)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Ten minutes of stereo WAV with two stretches cut out by the workshop's cut
// job (seams faded, the rest re-encoded) against a plain stream copy of the
// same file by the ffmpeg program, in the same run.
void BM_TonGeschnitten(benchmark::State& state) {
  const auto e = k::erkennung::erkenne(ton());
  k::fehler::Abbruch abbruch;
  k::ziele::Optionen o;
  const double f = KURZ ? 0.1 : 1.0;
  using J = nlohmann::ordered_json;
  o.extra = J{{"entfernen", J::array({J::array({60.0 * f, 120.0 * f}), J::array({300.0 * f, 330.5 * f})})}};
  k::ziele::Ziel z;
  z.id = "schnitt";
  const auto schnitt = k::ziele_tonwerk::arbeiter("schnitt");
  for (auto _ : state) {
    benchmark::DoNotOptimize((*schnitt)(e, z, o, k::ziele::faehigkeiten(), daten.wurzel / "ton-schnitt.wav", {}, abbruch));
  }
  state.counters["x_echtzeit"] =
      benchmark::Counter(sekunden() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_TonStromKopie(benchmark::State& state) {
  ton();
  const fs::path kopie = daten.wurzel / "ton-kopie.wav";
  for (auto _ : state) {
    fs::remove(kopie);
    quorvel::bench::ffmpeg_datei(daten.wurzel, kopie.filename().string(), "-i '" + ton().string() + "' -c copy");
  }
  state.counters["x_echtzeit"] =
      benchmark::Counter(sekunden() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TonGeschnitten)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TonStromKopie)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);


// Pieces of a sine without end, until `halt` is set.
class EndlosStrom final : public tw::stille::Strom {
 public:
  explicit EndlosStrom(const std::atomic<bool>& halt) : halt_(halt) {}
  std::optional<std::vector<float>> naechstes() override {
    if (halt_.load()) return std::nullopt;
    std::vector<float> v(16000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.3F * std::sin(0.05F * static_cast<float>(i));
    return v;
  }

 private:
  const std::atomic<bool>& halt_;
};

void live_lauf(benchmark::State& state, bool mit_analyse) {
  auto live = quorvel::stimmerkenner::holen();
  if (!live.verfuegbar()) {
    state.SkipWithError("voice model not beside the benchmark");
    return;
  }
  std::atomic<bool> halt{false};
  std::jthread analyse;
  if (mit_analyse) {
    analyse = std::jthread([&] {
      EndlosStrom s(halt);
      benchmark::DoNotOptimize(tw::stille::silero_wahrscheinlichkeiten(s));
    });
  }
  std::vector<float> block(512);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = 0.2F * std::sin(0.07F * static_cast<float>(i));
  double zeit = 0.0, laengste = 0.0;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(live.block(block, zeit));
    laengste = std::max(laengste, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
    zeit += 0.032;
  }
  halt = true;
  state.counters["laengste_us"] = laengste;
}
void BM_LiveAllein(benchmark::State& state) { live_lauf(state, false); }
void BM_LiveNebenAnalyse(benchmark::State& state) { live_lauf(state, true); }
BENCHMARK(BM_LiveAllein)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3000);
BENCHMARK(BM_LiveNebenAnalyse)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3000);

fs::path seite(bool schief) {
  const fs::path text = daten.wurzel / "seite.txt";
  if (!fs::exists(text)) {
    std::ofstream t(text);
    for (int i = 1; i <= 24; ++i)
      t << "Zeile " << i << ": the quick brown fox jumps over the lazy dog, " << 1000 + 37 * i << "\n";
  }
  std::string filter = "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:textfile='" + text.string() +
                       "':fontsize=30:line_spacing=12:fontcolor=black:x=80:y=60";
  if (schief) filter += ",rotate=3*PI/180:c=white";
  return machen(schief ? "seite-schief.png" : "seite.png",
                "-f lavfi -i color=white:s=1536x1152 -vf \"" + filter + "\" -frames:v 1");
}

void ocr_lauf(benchmark::State& state, bool schief) {
  const fs::path modelle = QUORVEL_TONWERK_OCR_ECHT;
  if (!tw::ocr::vorhanden(modelle)) {
    state.SkipWithError("PP-OCRv4 models not fetched (tools/fetch-onnx.sh)");
    return;
  }
  const fs::path bild = seite(schief);
  tw::ocr::Texterkenner t(modelle, 2);
  k::fehler::Abbruch abbruch;
  t.erkenne(bild, abbruch, {});  // loading the models is not measured
  using Uhr = std::chrono::steady_clock;
  double det = 0, schiefe = 0, lesen = 0;
  std::size_t zeilen = 0;
  for (auto _ : state) {
    const auto a = Uhr::now();
    Uhr::time_point nach_det{}, nach_schiefe{}, ende{};
    const auto e = t.erkenne(bild, abbruch, [&](double v) {
      const auto jetzt = Uhr::now();
      if (v == 0.3 && nach_det == Uhr::time_point{}) nach_det = jetzt;
      if (v == 0.5 && nach_schiefe == Uhr::time_point{}) nach_schiefe = jetzt;
      ende = jetzt;
    });
    auto ms = [](Uhr::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    det += ms(nach_det - a);
    schiefe += ms(nach_schiefe - nach_det);
    lesen += ms(ende - nach_schiefe);
    zeilen = e.zeilen.size();
  }
  state.counters["detektor_ms"] = benchmark::Counter(det, benchmark::Counter::kAvgIterations);
  state.counters["schiefe_ms"] = benchmark::Counter(schiefe, benchmark::Counter::kAvgIterations);
  state.counters["lesen_ms"] = benchmark::Counter(lesen, benchmark::Counter::kAvgIterations);
  state.counters["zeilen"] = static_cast<double>(zeilen);
}
void BM_OcrSeite(benchmark::State& state) { ocr_lauf(state, false); }
void BM_OcrSeiteSchief(benchmark::State& state) { ocr_lauf(state, true); }
BENCHMARK(BM_OcrSeite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OcrSeiteSchief)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
