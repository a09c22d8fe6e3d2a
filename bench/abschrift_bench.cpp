#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "daten_ordner.h"
#include "files/abschrift/dekodieren.h"
#include "files/abschrift/sitzung_datei.h"
#include "files/abschrift/suche/suche.h"
#include "files/abschrift_weiter/text.h"
#include "kurzlauf.h"

// File transcription's costs: decoding against FFmpeg's bare decode of the
// same file (resident memory reported, it must stay flat), the id of a huge
// file, index updates and queries against the direct scan, and the text
// preparation of a long transcript.
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace quorvel;

bench::DatenOrdner ordner("abschrift-bench");

double rss_mb() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_maxrss) / 1024.0;
}

const fs::path& opus_datei() {
  static const fs::path p = [] {
    const fs::path ziel = ordner.wurzel / (bench::kurzlauf() ? "kurz.opus" : "stunde.opus");
    const std::string dauer = bench::kurzlauf() ? "60" : "3600";
    const std::string befehl = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=" +
                               dauer + " -c:a libopus -b:a 24k '" + ziel.string() + "'";
    if (std::system(befehl.c_str()) != 0) std::abort();
    return ziel;
  }();
  return p;
}

void BM_DekodiereInWav(benchmark::State& state) {
  const fs::path ziel = ordner.wurzel / "aus" / "ton16k.wav";
  opus_datei();
  for (auto _ : state) benchmark::DoNotOptimize(abschrift::dekodieren::dekodiere_in_wav({opus_datei()}, ziel));
  state.counters["rss_mb"] = rss_mb();
}
BENCHMARK(BM_DekodiereInWav)->Unit(benchmark::kMillisecond)->Iterations(1);

// FFmpeg alone: read and decode every packet, nothing converted or written.
void BM_FfmpegBloss(benchmark::State& state) {
  opus_datei();
  for (auto _ : state) {
    AVFormatContext* f = nullptr;
    avformat_open_input(&f, opus_datei().c_str(), nullptr, nullptr);
    avformat_find_stream_info(f, nullptr);
    const int nr = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(f->streams[nr]->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, f->streams[nr]->codecpar);
    avcodec_open2(c, codec, nullptr);
    AVPacket* p = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    while (av_read_frame(f, p) >= 0) {
      if (p->stream_index == nr && avcodec_send_packet(c, p) >= 0) {
        while (avcodec_receive_frame(c, fr) >= 0) benchmark::DoNotOptimize(fr->nb_samples);
      }
      av_packet_unref(p);
    }
    av_frame_free(&fr);
    av_packet_free(&p);
    avcodec_free_context(&c);
    avformat_close_input(&f);
  }
  state.counters["rss_mb"] = rss_mb();
}
BENCHMARK(BM_FfmpegBloss)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KennungVierGigabyte(benchmark::State& state) {
  const fs::path gross = ordner.wurzel / "gross.mkv";
  { std::ofstream(gross).flush(); }
  fs::resize_file(gross, 4ull << 30);  // sparse: nothing is read
  for (auto _ : state) benchmark::DoNotOptimize(abschrift::sitzung_datei::kennung_fuer({gross}));
}
BENCHMARK(BM_KennungVierGigabyte)->Unit(benchmark::kMicrosecond);

const fs::path& sitzungen() {
  static const fs::path basis = [] {
    const fs::path b = ordner.wurzel / "sitzungen";
    const int n = bench::kurzlauf() ? 50 : 500;
    const int s = bench::kurzlauf() ? 30 : 300;
    const char* woerter[] = {"Vertrag", "Kündigung", "Straße", "Budget", "Termin", "Café", "Planung", "Angebot"};
    for (int i = 0; i < n; ++i) {
      const fs::path o = b / ("r" + std::to_string(i));
      fs::create_directories(o / "erkennung");
      std::ofstream(o / "sitzung.json") << Json{{"titel", "Aufnahme " + std::to_string(i)}, {"zustand", "aufgenommen"},
                                                {"begonnen", "2026-01-01T10:00:00+01:00"}}.dump();
      Json saetze = Json::array();
      for (int k = 0; k < s; ++k) {
        saetze.push_back({{"start_s", k * 3.0}, {"ende_s", k * 3.0 + 2.5},
                          {"text", std::string("Wir sprechen über ") + woerter[(i + k) % 8] + " und " +
                                       woerter[(i * 7 + k) % 8] + " in Satz " + std::to_string(k)}});
      }
      std::ofstream(o / "erkennung" / "ergebnis.json") << Json{{"saetze", saetze}}.dump();
    }
    return b;
  }();
  return basis;
}

void BM_IndexErstesMal(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    for (const char* e : {"", "-wal", "-shm"}) fs::remove(sitzungen() / (std::string("suchindex.db") + e), ec);
    abschrift::suche::Suche s(sitzungen());
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.aktualisiere());
  }
}
BENCHMARK(BM_IndexErstesMal)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IndexOhneAenderung(benchmark::State& state) {
  abschrift::suche::Suche s(sitzungen());
  s.aktualisiere();
  for (auto _ : state) benchmark::DoNotOptimize(s.aktualisiere());
}
BENCHMARK(BM_IndexOhneAenderung)->Unit(benchmark::kMillisecond);

// p50 and p99 of a mixed set of queries, index against the direct scan.
void abfragen(benchmark::State& state, abschrift::suche::Suche& s) {
  const char* fragen[] = {"kündigung vertrag", "\"über budget\"", "strasse", "cafe", "termin satz 12", "planung"};
  std::vector<double> ms;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.finde(fragen[i++ % 6]));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_AbfrageIndex(benchmark::State& state) {
  abschrift::suche::Suche s(sitzungen());
  s.aktualisiere();
  abfragen(state, s);
}
BENCHMARK(BM_AbfrageIndex)->Unit(benchmark::kMillisecond);

void BM_AbfrageErsatz(benchmark::State& state) {
  abschrift::suche::Suche::setze_fts_modul("fts_fehlt");
  abschrift::suche::Suche s(sitzungen(), std::nullopt, ordner.wurzel / "ohne.db");
  abfragen(state, s);
  abschrift::suche::Suche::setze_fts_modul("fts5");
}
BENCHMARK(BM_AbfrageErsatz)->Unit(benchmark::kMillisecond)->Iterations(bench::kurzlauf() ? 6 : 30);

void BM_NormalisiereUndBereiteAuf(benchmark::State& state) {
  Json saetze = Json::array();
  for (int k = 0; k < 20000; ++k) {
    saetze.push_back({{"start_s", k * 2.0}, {"ende_s", k * 2.0 + 1.5}, {"text", "  Ein Satz\tmit etwas Text " + std::to_string(k)},
                      {"sprecher", k % 3 ? "S1" : "S2"}});
  }
  for (auto _ : state) {
    const auto s = abschrift_weiter::text::normalisiere(saetze);
    benchmark::DoNotOptimize(abschrift_weiter::text::bereite_auf(s).text());
  }
}
BENCHMARK(BM_NormalisiereUndBereiteAuf)->Unit(benchmark::kMillisecond);

void BM_LiesUntertitel8MiB(benchmark::State& state) {
  std::string srt;
  for (int i = 1; srt.size() < (8u << 20); ++i) {
    srt += std::to_string(i) + "\n00:00:" + std::to_string(10 + i % 50) + ",000 --> 00:00:" + std::to_string(11 + i % 50) +
           ",500\n<i>Eine Zeile</i> mit Text\nund eine zweite\n\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(abschrift_weiter::text::lies_untertitel(srt));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(srt.size()));
}
BENCHMARK(BM_LiesUntertitel8MiB)->Unit(benchmark::kMillisecond);

}  // namespace
