// Listening runs on every microphone all the time: a 20 ms block and its
// tick must cost a small multiple of merely copying the block. Compare
// BM_LauschenJeBlock/N with BM_BlockKopieren/N. A minute of audio sent to
// the real whisper-server costs little more than the server's own
// /inference exchange: BM_AnfrageMinuteEchterServer (ueber_ms, verhaeltnis).
#include <benchmark/benchmark.h>

#include "core/http_client.h"
#include "notes/sprachnotizen/erkennung/whisper_server.h"
#include "notes/sprachnotizen/hoeren/lauscher.h"
#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "notes/sprachnotizen/toene.h"
#include "notes/sprachnotizen/wav.h"

#include <chrono>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

namespace {

using namespace quorvel::sprachnotizen;

std::vector<float> block(int n) {
  std::vector<float> b(320);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<float>(0.01 * std::sin(0.1 * (i + n)));
  return b;
}

void BM_LauschenJeBlock(benchmark::State& state) {
  const auto spuren = static_cast<std::size_t>(state.range(0));
  hoeren::SofortPruefer pruefer([](const hoeren::Audio&) { return std::string(); });
  double jetzt = 0.0;
  hoeren::Lauscher l(hoeren::LauschKonfig{}, pruefer, [&] { return jetzt; });
  for (std::size_t s = 0; s < spuren; ++s) l.mikro_anmelden("M" + std::to_string(s));
  const auto b = block(0);
  for (auto _ : state) {
    for (std::size_t s = 0; s < spuren; ++s) l.block(b, s);
    jetzt += 0.02;
    l.takt();
  }
}
BENCHMARK(BM_LauschenJeBlock)->Arg(1)->Arg(6);

void BM_BlockKopieren(benchmark::State& state) {
  const auto spuren = static_cast<std::size_t>(state.range(0));
  const auto b = block(0);
  std::vector<std::vector<float>> ziel(spuren, std::vector<float>(320));
  for (auto _ : state) {
    for (auto& z : ziel) std::copy(b.begin(), b.end(), z.begin());
    benchmark::DoNotOptimize(ziel.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlockKopieren)->Arg(1)->Arg(6);

// From the end of speech to the wake hit, with a recogniser that takes
// 300 ms on its own thread, fed in real time, as the listener measures it
// itself: seconds since the speech ended and since the check was asked.
// The listener's own share is what lies above the 300 ms (ueber_ms).
void BM_WeckwortNachSprechende(benchmark::State& state) {
  using Uhr = std::chrono::steady_clock;
  const auto sekunden = [] { return std::chrono::duration<double>(Uhr::now().time_since_epoch()).count(); };
  double sprechende_ms = 0.0, gestellt_ms = 0.0;
  int treffer = 0;
  for (auto _ : state) {
    hoeren::FadenPruefer pruefer([](const hoeren::Audio&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return std::string("Hey Quorvel");
    });
    std::atomic<bool> geweckt{false};
    hoeren::Rueckrufe r;
    r.bei_weckwort = [&] { geweckt = true; };
    r.bei_messung = [&](double seit_sprechende_s, double seit_gestellt_s) {
      sprechende_ms += seit_sprechende_s * 1000.0;
      gestellt_ms += seit_gestellt_s * 1000.0;
      ++treffer;
    };
    hoeren::Lauscher l(hoeren::LauschKonfig{}, pruefer, sekunden, r);
    auto speise = [&](double s, double db) {
      const auto amp = static_cast<float>(std::pow(10.0, db / 20.0));
      for (int b = 0; b < static_cast<int>(std::lround(s * 50)) && !geweckt; ++b) {
        l.block(hoeren::Audio(320, b % 2 ? amp : -amp), 0);
        l.takt();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    };
    speise(0.1, -70.0);
    speise(0.5, -30.0);
    speise(3.0, -70.0);
    pruefer.schliessen();
  }
  state.counters["treffer"] = treffer;
  state.counters["seit_sprechende_ms"] = treffer ? sprechende_ms / treffer : 0.0;
  state.counters["seit_gestellt_ms"] = treffer ? gestellt_ms / treffer : 0.0;
  state.counters["ueber_ms"] = treffer ? gestellt_ms / treffer - 300.0 : 0.0;
}
BENCHMARK(BM_WeckwortNachSprechende)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Goal: far below 10 ms, since it runs on the thread that saw the wake phrase.
void BM_TonAn(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(toene::ton_an());
}
BENCHMARK(BM_TonAn)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

// The address the server child listens at, from its own command line: the
// bench sends the bare exchange to the very server our client uses.
std::optional<std::string> basis_von(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  const std::string roh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> argumente;
  std::size_t von = 0;
  for (std::size_t i = 0; i < roh.size(); ++i) {
    if (roh[i] == '\0') {
      argumente.push_back(roh.substr(von, i - von));
      von = i + 1;
    }
  }
  std::optional<std::string> port, pfad;
  for (std::size_t i = 0; i + 1 < argumente.size(); ++i) {
    if (argumente[i] == "--port") port = argumente[i + 1];
    if (argumente[i] == "--request-path") pfad = argumente[i + 1];
  }
  if (!port || !pfad) return std::nullopt;
  return "http://127.0.0.1:" + *port + *pfad;
}

// What the client answers was last, for the client-side row below.
std::string& letzte_antwort() {
  static std::string a;
  return a;
}

wav::Audio minute() {
  wav::Audio a(60 * wav::ABTASTRATE);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(0.1 * std::sin(static_cast<double>(i) * 0.05));
  return a;
}

// The fields our client sends, in its order.
const std::vector<std::pair<std::string, std::string>>& felder() {
  static const std::vector<std::pair<std::string, std::string>> f{
      {"response_format", "verbose_json"}, {"no_language_probabilities", "true"}, {"language", "de"},
      {"temperature", "0.00"}, {"temperature_inc", "0.20"}, {"beam_size", "5"}, {"split_on_word", "true"},
  };
  return f;
}

// A minute of audio through our client (WAV and multipart built, sent, the
// verbose answer read) against the bare /inference exchange of the same
// body, in each iteration on the same server run, their order alternating.
// The model with the short text context answers a minute in seconds even
// on a loaded machine, well inside the request limit; two server threads.
void BM_AnfrageMinuteEchterServer(benchmark::State& state) {
  const fs::path exe = fs::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1" / "bin" / "whisper-server";
  const fs::path modell = fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-kurz.bin";
  if (!fs::exists(exe) || !fs::exists(modell)) {
    state.SkipWithError("whisper-server or ggml-tiny-kurz.bin missing (tools/build-engines.sh, the test models)");
    return;
  }
  erkennung::ServerOptionen o;
  o.threads = 2;
  erkennung::WhisperServer server(exe, modell, o);
  server.starten();
  const auto pid = server.pid();
  const auto basis = pid ? basis_von(*pid) : std::nullopt;
  if (!basis) {
    state.SkipWithError("the server's address cannot be read");
    return;
  }
  const wav::Audio audio = minute();
  auto [typ, body] = erkennung::multipart(felder(), "audio.wav", wav::wav_bytes(audio));
  quorvel::http::Anfrage roh;
  roh.methode = "POST";
  roh.url = *basis + "/inference";
  roh.kopf = {{"Content-Type", typ}};
  roh.body = std::move(body);
  roh.frist_s = 600.0;
  // The first exchange after loading is slower than the rest.
  if (quorvel::http::senden(roh).status != 200) {
    state.SkipWithError("the bare exchange failed");
    return;
  }
  double eigen_s = 0.0, roh_s = 0.0;
  int n = 0;
  using Uhr = std::chrono::steady_clock;
  const auto sekunden = [](Uhr::time_point a, Uhr::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  for (auto _ : state) {
    const bool eigen_zuerst = n % 2 == 0;
    for (int schritt = 0; schritt < 2; ++schritt) {
      const auto t0 = Uhr::now();
      if ((schritt == 0) == eigen_zuerst) {
        benchmark::DoNotOptimize(server.transkribieren(audio, "de"));
        eigen_s += sekunden(t0, Uhr::now());
      } else {
        auto antwort = quorvel::http::senden(roh);
        roh_s += sekunden(t0, Uhr::now());
        if (antwort.status != 200) state.SkipWithError("the bare exchange failed");
        letzte_antwort() = std::move(antwort.body);
      }
    }
    ++n;
  }
  server.stoppen();
  state.counters["eigen_ms"] = n ? eigen_s / n * 1000.0 : 0.0;
  state.counters["inferenz_ms"] = n ? roh_s / n * 1000.0 : 0.0;
  state.counters["ueber_ms"] = n ? (eigen_s - roh_s) / n * 1000.0 : 0.0;
  state.counters["verhaeltnis"] = roh_s > 0.0 ? eigen_s / roh_s : 0.0;
}
BENCHMARK(BM_AnfrageMinuteEchterServer)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The client's own work on that minute, without the server's noise: the
// WAV and multipart body built and the server's last verbose answer read.
void BM_AnfrageMinuteClientAnteil(benchmark::State& state) {
  const std::string antwort = letzte_antwort();
  if (antwort.empty()) {
    state.SkipWithError("no answer of the real server to read (BM_AnfrageMinuteEchterServer skipped)");
    return;
  }
  const wav::Audio audio = minute();
  for (auto _ : state) {
    benchmark::DoNotOptimize(erkennung::multipart(felder(), "audio.wav", wav::wav_bytes(audio)));
    benchmark::DoNotOptimize(erkennung::verbose_json_lesen(antwort));
  }
}
BENCHMARK(BM_AnfrageMinuteClientAnteil)->Unit(benchmark::kMillisecond);

}  // namespace
