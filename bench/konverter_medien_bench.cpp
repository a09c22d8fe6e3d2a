#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "daten_ordner.h"
#include "im_kind_messen.h"
#include "files/konverter/medien/farben.h"
#include "files/konverter/medien/medien.h"
#include "files/konverter/medien/wachen.h"
#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

// The media conversions against the ffmpeg program doing the same work in
// the same run; the HDR tone mapping per picture; the peak memory of a long
// portrait GIF and of reading a long text aloud; the workshop's target list
// for 1000 files. QUORVEL_BENCH_KURZ shortens the sources.
namespace {

namespace fs = std::filesystem;
namespace k = quorvel::konverter;

quorvel::bench::DatenOrdner daten("konverter-medien-bench");
const bool KURZ = std::getenv("QUORVEL_BENCH_KURZ") != nullptr;

fs::path machen(const std::string& name, const std::string& args) {
  return quorvel::bench::ffmpeg_datei(daten.wurzel, name, args);
}

const fs::path& quelle_1080p() {
  static const fs::path p = machen("1080p.mkv", std::string("-f lavfi -i testsrc2=s=1920x1080:r=25:d=") +
                                                     (KURZ ? "1" : "4") + " -c:v mpeg4 -q:v 2");
  return p;
}

double frames() { return KURZ ? 25 : 100; }

void BM_Video1080pNachMp4(benchmark::State& state) {
  const auto e = k::erkennung::erkenne(quelle_1080p());
  k::ziele::Ziel z;
  z.id = "mp4";
  const auto f = k::ziele::faehigkeiten();
  for (auto _ : state)
    k::medien::video_umwandeln(e, z, {}, f, daten.wurzel / "aus.mp4", {}, k::fehler::Abbruch());
  state.counters["fps"] = benchmark::Counter(frames() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Video1080pNachMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same plan through the ffmpeg program: libx264 "medium" at CRF 23 with
// as many threads as our encoder gets.
void BM_FfmpegProgramm1080pNachMp4(benchmark::State& state) {
  const std::string befehl = "ffmpeg -hide_banner -loglevel error -y -i '" + quelle_1080p().string() +
                             "' -c:v libx264 -preset medium -crf 23 -threads " +
                             std::to_string(k::medien::kerne()) + " -pix_fmt yuv420p '" +
                             (daten.wurzel / "ref.mp4").string() + "'";
  for (auto _ : state)
    if (std::system(befehl.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  state.counters["fps"] = benchmark::Counter(frames() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegProgramm1080pNachMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HdrNachSdr(benchmark::State& state) {
  const int b = static_cast<int>(state.range(0)), h = b * 9 / 16;
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P10LE;
  f->width = b;
  f->height = h;
  av_frame_get_buffer(f, 0);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < (p ? h / 2 : h); ++y)
      for (int x = 0; x < (p ? b / 2 : b); ++x)
        reinterpret_cast<std::uint16_t*>(f->data[p] + y * f->linesize[p])[x] = static_cast<std::uint16_t>((x + y) & 1023);
  for (auto _ : state) benchmark::DoNotOptimize(k::medien::hdr_nach_sdr(f, b, h, "pq", 9));
  av_frame_free(&f);
}
BENCHMARK(BM_HdrNachSdr)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

using quorvel::bench::spitze_mib;

void BM_GifHochformatSpitze(benchmark::State& state) {
  const fs::path q = machen("hoch.mkv", std::string("-f lavfi -i testsrc2=s=1080x1920:r=30:d=") + (KURZ ? "5" : "30") +
                                            " -c:v mpeg4 -q:v 4");
  const auto e = k::erkennung::erkenne(q);
  k::ziele::Ziel z;
  z.id = "gif";
  k::ziele::Optionen o;
  o.qualitaet = k::ziele::Qualitaet::BESTE;
  double spitze = 0;
  for (auto _ : state)
    spitze = spitze_mib([&] { k::medien::gif_umwandeln(e, z, o, {}, daten.wurzel / "aus.gif", {}, k::fehler::Abbruch()); });
  state.counters["peak_MiB"] = spitze;
}
BENCHMARK(BM_GifHochformatSpitze)->Unit(benchmark::kMillisecond)->Iterations(1);

// A voice that says 0.5 s per part: the memory stays flat whatever the length.
struct Stimme : k::ziele_tonwerk::Sprecher {
  std::vector<float> sprich(const std::string&, const std::string&, const std::string&) override {
    return std::vector<float>(22050, 0.1f);
  }
};

void BM_VorlesenSpeicher(benchmark::State& state) {
  std::vector<k::ziele_tonwerk::Teil> teile(static_cast<std::size_t>(state.range(0)), {"absatz", "Ein Satz zum Lesen."});
  double spitze = 0;
  for (auto _ : state)
    spitze = spitze_mib([&] {
      k::fehler::Abbruch ab;
      auto strom = k::ziele_tonwerk::sprich_teile(teile, std::make_shared<Stimme>(), "leo", "de", 1.2, ab, {});
      k::ziele_tonwerk::schreibe_strom(daten.wurzel / "vorlesen.m4a", *strom, k::ziele_tonwerk::RATE, "m4a", ab);
    });
  state.counters["peak_MiB"] = spitze;
}
BENCHMARK(BM_VorlesenSpeicher)->Arg(20)->Arg(KURZ ? 200 : 2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TonwerkZiele1000(benchmark::State& state) {
  k::ziele::Faehigkeiten f;
  f.h264 = "libx264";
  f.aac = f.mp3 = f.opus = f.vp9 = f.flac = f.pcm = f.av_da = true;
  std::vector<k::erkennung::Erkannt> dateien;
  const k::erkennung::Typ typen[] = {k::erkennung::Typ::VIDEO, k::erkennung::Typ::AUDIO, k::erkennung::Typ::BILD,
                                     k::erkennung::Typ::DOKUMENT};
  for (int i = 0; i < 1000; ++i) {
    k::erkennung::Erkannt e(daten.wurzel / ("d" + std::to_string(i) + ".mp4"), typen[i % 4], i % 4 == 3 ? "txt" : "mp4",
                            "x");
    e.hat_ton = e.hat_bild = true;
    e.breite = 1280;
    e.hoehe = 720;
    e.dauer = 60;
    dateien.push_back(e);
  }
  for (auto _ : state)
    for (const auto& e : dateien) benchmark::DoNotOptimize(k::ziele_tonwerk::ziele_fuer(e, f));
}
BENCHMARK(BM_TonwerkZiele1000)->Unit(benchmark::kMillisecond);

}  // namespace
