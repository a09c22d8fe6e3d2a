// Joining an hour of screen pieces (three, 64 × 48 at one frame a second)
// with an hour of 16 kHz sound, against copying the same pieces' video
// samples into one file without sound, in the same run; the peak memory of
// the process after each, which stays flat since both stream.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "sessions/screen/bild_aufnahme_daza/medien.h"
#include "sessions/screen/bild_aufnahme_daza/schreiber.h"
#include "sessions/screen/bild_aufnahme_daza/vereine.h"

namespace {

using namespace quorvel;
namespace daza = bild_aufnahme_daza;
namespace fs = std::filesystem;

constexpr int STUECKE = 3, SEKUNDEN = 3600, RATE = 16000;

struct Satz {
  fs::path ordner;
  std::vector<daza::Stueck> stuecke;
  fs::path wav;
};

void le(std::ofstream& o, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

const Satz& satz() {
  static const Satz s = [] {
    Satz neu;
    std::string muster = (fs::temp_directory_path() / "quorvel-vereinbench-XXXXXX").string();
    neu.ordner = mkdtemp(muster.data());
    const int je = SEKUNDEN / STUECKE;
    for (int n = 0; n < STUECKE; ++n) {
      const auto p = neu.ordner / ("bild-" + std::to_string(n + 1) + ".mp4");
      daza::SchreiberWahl w;
      w.hardware = false;
      auto sch = daza::oeffne_schreiber(p, 64, 48, 1, w);
      for (int i = 0; i < je; ++i) {
        sch.schreibe(std::int64_t{i} * 10'000'000, 10'000'000, [i](std::uint8_t* a, int schritt) {
          std::memset(a, (i * 7) % 256, static_cast<std::size_t>(schritt) * 48);
        });
      }
      sch.schliesse();
      neu.stuecke.push_back({p, std::int64_t{n} * je * 10'000'000});
    }
    neu.wav = neu.ordner / "ton.wav";
    std::ofstream o(neu.wav, std::ios::binary);
    const std::uint32_t daten = static_cast<std::uint32_t>(SEKUNDEN) * RATE * 2;
    o.write("RIFF", 4), le(o, 36 + daten, 4), o.write("WAVEfmt ", 8), le(o, 16, 4), le(o, 1, 2), le(o, 1, 2);
    le(o, RATE, 4), le(o, RATE * 2, 4), le(o, 2, 2), le(o, 16, 2), o.write("data", 4), le(o, daten, 4);
    std::vector<char> block(RATE * 2);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 13);
    for (int i = 0; i < SEKUNDEN; ++i) o.write(block.data(), static_cast<std::streamsize>(block.size()));
    return neu;
  }();
  // The hour of media goes when the bench ends.
  static const struct Weg {
    fs::path p;
    ~Weg() {
      std::error_code egal;
      fs::remove_all(p, egal);
    }
  } weg{s.ordner};
  return s;
}

double spitze_mb() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_maxrss) / 1024.0;
}

void BM_JoinAnHour(benchmark::State& state) {
  const auto marke = daza::beginne();
  const Satz& s = satz();
  for (auto _ : state) daza::vereine(s.stuecke, s.wav, s.ordner / "vereint.mp4", 24000);
  daza::beende(marke);
  state.counters["spitze_mb"] = spitze_mb();
}

void BM_StreamCopyWithoutSound(benchmark::State& state) {
  const auto marke = daza::beginne();
  const Satz& s = satz();
  for (auto _ : state) {
    auto erster = daza::_oeffne_leser(s.stuecke.front().pfad);
    const auto typ = daza::_eigener_typ(*erster, daza::LESER_VIDEO);
    auto w = daza::_neuer_schreiber(s.ordner / "kopie.mp4", false);
    std::uint32_t strom = 0;
    w->AddStream(*typ, &strom);
    w->SetInputMediaType(strom, *typ, nullptr);
    w->BeginWriting();
    for (const auto& st : s.stuecke) {
      auto l = daza::_oeffne_leser(st.pfad);
      for (;;) {
        const auto g = daza::_lies_probe(*l, daza::LESER_VIDEO);
        if (g.probe) {
          g.probe->SetSampleTime(g.zeit + st.start);
          w->WriteSample(strom, *g.probe);
        }
        if (g.ende) break;
      }
    }
    w->Finalize();
  }
  daza::beende(marke);
  state.counters["spitze_mb"] = spitze_mb();
}

BENCHMARK(BM_StreamCopyWithoutSound)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_JoinAnHour)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
