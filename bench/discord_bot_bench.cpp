// The voice bot's building blocks against a direct baseline in the same run:
// the safe unpacking of a 200 MB archive against libzip's plain extraction,
// one /stt request through the engine facade against the direct back-end
// call, a log line with four secrets against the bare append, and the model
// search over a hub cache of 10,000 files, scanned and remembered, and a
// streamed answer of 200 chunks through the AI switch against the same
// stream read straight from the server; how much the resident memory grows
// while each of the two unpackers runs; and the component status with the
// local-model lookup remembered and looked up afresh.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <random>
#include <thread>

#include "core/http_client.h"
#include "discord/bot/bausteine/bausteine.h"
#include "discord/bot/fassade.h"
#include "discord/bot/lokales_llm.h"
#include "discord/bot/modelle.h"
#include "discord/bot/weiche.h"
#include "platform/net/http_server.h"
#include "discord/bot_kern/entpacken.h"
#include "discord/bot_kern/logdatei.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::discord_bot;

const fs::path& ordner() {
  static const fs::path p = [] {
    auto o = fs::temp_directory_path() / ("quorvel-discord-bot-bench-" + std::to_string(::getpid()));
    fs::create_directories(o);
    return o;
  }();
  static const struct Weg {
    ~Weg() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } weg;
  return p;
}

// 50 entries of 4 MiB of pseudo-random bytes, stored: the unpacking, not
// the inflating, is what is measured.
const fs::path& archiv() {
  static const fs::path pfad = [] {
    auto z = ordner() / "gross.zip";
    int fehler = 0;
    zip_t* a = zip_open(z.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
    std::mt19937_64 zufall(3);
    for (int i = 0; i < 50; ++i) {
      auto* daten = static_cast<std::uint64_t*>(std::malloc(4 << 20));
      for (std::size_t k = 0; k < (4u << 20) / 8; ++k) daten[k] = zufall();
      auto idx = zip_file_add(a, ("d/f" + std::to_string(i)).c_str(), zip_source_buffer(a, daten, 4 << 20, 1), 0);
      zip_set_file_compression(a, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    zip_close(a);
    return z;
  }();
  return pfad;
}

long rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string zeile; std::getline(status, zeile);) {
    if (zeile.rfind("VmRSS:", 0) == 0) return std::stol(zeile.substr(6));
  }
  return 0;
}

// The highest resident size seen every millisecond while it runs, above the
// size before it began.
struct RssZuwachs {
  RssZuwachs() : vorher(rss_kb()), hoechst(vorher), faden([this] {
    while (!ende.load()) {
      const long jetzt = rss_kb();
      if (jetzt > hoechst.load()) hoechst.store(jetzt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }) {}
  double mb() {
    ende.store(true);
    if (faden.joinable()) faden.join();
    return static_cast<double>(hoechst.load() - vorher) / 1024.0;
  }
  long vorher;
  std::atomic<long> hoechst;
  std::atomic<bool> ende{false};
  std::thread faden;
};

void BM_SicherEntpacken(benchmark::State& state) {
  const auto ziel = ordner() / "sicher";
  archiv();
  double zuwachs = 0;
  for (auto _ : state) {
    fs::remove_all(ziel);
    RssZuwachs rss;
    benchmark::DoNotOptimize(entpacken::sicher_entpacken(archiv(), ziel));
    zuwachs = std::max(zuwachs, rss.mb());
  }
  state.SetBytesProcessed(state.iterations() * 200LL * 1048576);
  state.counters["rss_zuwachs_mb"] = zuwachs;
}
BENCHMARK(BM_SicherEntpacken)->Unit(benchmark::kMillisecond);

void BM_LibzipSchlicht(benchmark::State& state) {
  const auto ziel = ordner() / "schlicht";
  std::vector<char> puffer(1 << 20);
  archiv();
  double zuwachs = 0;
  for (auto _ : state) {
    fs::remove_all(ziel);
    RssZuwachs rss;
    int fehler = 0;
    zip_t* a = zip_open(archiv().c_str(), ZIP_RDONLY, &fehler);
    for (zip_int64_t i = 0; i < zip_get_num_entries(a, 0); ++i) {
      const fs::path pfad = ziel / zip_get_name(a, static_cast<zip_uint64_t>(i), 0);
      fs::create_directories(pfad.parent_path());
      std::ofstream aus(pfad, std::ios::binary);
      zip_file_t* f = zip_fopen_index(a, static_cast<zip_uint64_t>(i), 0);
      for (zip_int64_t n; (n = zip_fread(f, puffer.data(), puffer.size())) > 0;) aus.write(puffer.data(), n);
      zip_fclose(f);
    }
    zip_discard(a);
    zuwachs = std::max(zuwachs, rss.mb());
  }
  state.SetBytesProcessed(state.iterations() * 200LL * 1048576);
  state.counters["rss_zuwachs_mb"] = zuwachs;
}
BENCHMARK(BM_LibzipSchlicht)->Unit(benchmark::kMillisecond);

struct Stumm : fassade::SprachBackend {
  fassade::SttErgebnis stt(const std::string& pcm, const std::string& lang) override {
    return {std::to_string(pcm.size()), lang, 0};
  }
  std::string tts(const std::string&) override { return {}; }
  nlohmann::json status() override { return nlohmann::json::object(); }
  void laden(const std::string&, const std::string&, const std::string&) override {}
  void entladen(const std::string&) override {}
};

const std::string PCM(3 * 32000, '\0');  // three seconds of speech

void BM_SttDirekt(benchmark::State& state) {
  Stumm b;
  for (auto _ : state) benchmark::DoNotOptimize(b.stt(PCM, "de"));
}
BENCHMARK(BM_SttDirekt)->Unit(benchmark::kMicrosecond);

void BM_SttDurchDieFassade(benchmark::State& state) {
  const std::string token(64, 'a');
  fassade::EngineFassade f(std::make_shared<Stumm>(), token);
  f.starten();
  quorvel::http::Anfrage a;
  a.methode = "POST";
  a.url = f.url() + "/stt?lang=de";
  a.kopf = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/octet-stream"}};
  a.body = PCM;
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::http::senden(a).status);
  f.stoppen();
}
BENCHMARK(BM_SttDurchDieFassade)->Unit(benchmark::kMicrosecond);

const std::string ZEILE = "[bot] llm antwortet mit " + std::string(40, 'x') + " und token abcdef0123456789 fertig";

void BM_LogMitVierGeheimnissen(benchmark::State& state) {
  auto s = std::make_shared<logdatei::Schwaerzer>(
      std::vector<std::string>{"abcdef0123456789", std::string(64, 'f'), std::string(64, 'e'), std::string(48, 'd')});
  logdatei::Logdatei log(ordner() / "mit.log", s);
  for (auto _ : state) log.schreiben(ZEILE);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMitVierGeheimnissen);

void BM_LogSchlicht(benchmark::State& state) {
  for (auto _ : state) {
    std::ofstream aus(ordner() / "schlicht.log", std::ios::app | std::ios::binary);
    aus << ZEILE << "\r\n";
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogSchlicht);

const fs::path& hub() {
  static const fs::path h = [] {
    auto home = ordner() / "home";
    const auto cache = home / ".cache" / "huggingface" / "hub";
    for (int i = 0; i < 10000; ++i) {
      const auto p = cache / ("models--a--m" + std::to_string(i / 100)) / "snapshots" / ("f" + std::to_string(i) + (i % 10 ? ".bin" : ".gguf"));
      fs::create_directories(p.parent_path());
      std::ofstream(p) << "x";
    }
    return home;
  }();
  return h;
}

void BM_GefundeneGescannt(benchmark::State& state) {
  double uhr = 0;
  modelle::set_uhr([&] { return uhr; });
  for (auto _ : state) {
    uhr += 100;
    benchmark::DoNotOptimize(modelle::gefundene(hub()).size());
  }
  modelle::set_uhr({});
}
BENCHMARK(BM_GefundeneGescannt)->Unit(benchmark::kMillisecond);

void BM_GefundeneGemerkt(benchmark::State& state) {
  modelle::set_uhr([] { return 0.0; });
  modelle::gefundene(hub());
  for (auto _ : state) benchmark::DoNotOptimize(modelle::gefundene(hub()).size());
  modelle::set_uhr({});
}
BENCHMARK(BM_GefundeneGemerkt)->Unit(benchmark::kMicrosecond);

// The component status of the light tier: every part's files asked on disk,
// the user's local model copy looked up afresh each time or remembered.
bausteine::Bausteine bausteine_im_ordner() {
  return bausteine::Bausteine(pfade::Pfade(ordner() / "stand"), {});
}

void BM_StandUngemerkt(benchmark::State& state) {
  const auto b = bausteine_im_ordner();
  double uhr = 0;
  lokales_llm::set_uhr([&] { return uhr; });
  const nlohmann::ordered_json ki{{"art", "stufe"}, {"stufe", "leicht"}};
  for (auto _ : state) {
    uhr += 100;
    benchmark::DoNotOptimize(b.stand("cpu", ki).fertig);
  }
  lokales_llm::set_uhr({});
}
BENCHMARK(BM_StandUngemerkt)->Unit(benchmark::kMicrosecond);

void BM_StandGemerkt(benchmark::State& state) {
  const auto b = bausteine_im_ordner();
  lokales_llm::set_uhr([] { return 0.0; });
  const nlohmann::ordered_json ki{{"art", "stufe"}, {"stufe", "leicht"}};
  b.stand("cpu", ki);
  for (auto _ : state) benchmark::DoNotOptimize(b.stand("cpu", ki).fertig);
  lokales_llm::set_uhr({});
}
BENCHMARK(BM_StandGemerkt)->Unit(benchmark::kMicrosecond);

// The language-model server's stand-in: 200 server-sent chunks, then the close.
struct Strom {
  std::unique_ptr<quorvel::platform::net::HttpServer> server;
  Strom() {
    server = std::make_unique<quorvel::platform::net::HttpServer>(
        quorvel::platform::net::ServerOptionen{},
        [](const quorvel::platform::net::Anfrage& a, quorvel::platform::net::Verbindung& v) {
          v.lesen_genau(std::stoul(a.feld("Content-Length").value_or("0")));
          v.schliessen_danach();
          v.schreiben("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n");
          for (int i = 0; i < 200; ++i) v.schreiben("data: {\"choices\": [{\"delta\": {\"content\": \"wort\"}}]}\n\n");
        });
    server->starten();
  }
};

quorvel::http::Anfrage frage(const std::string& url, const std::string& token) {
  quorvel::http::Anfrage a;
  a.methode = "POST";
  a.url = url + "/v1/chat/completions";
  a.kopf = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
  a.body = R"({"messages": [], "stream": true})";
  a.frist_s = 30;
  a.stueckweise = [](std::string_view s) { benchmark::DoNotOptimize(s.size()); };
  return a;
}

void BM_StromDirekt(benchmark::State& state) {
  Strom s;
  const auto a = frage("http://127.0.0.1:" + std::to_string(s.server->port()), "x");
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::http::senden(a).status);
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_StromDirekt)->Unit(benchmark::kMicrosecond);

void BM_StromDurchDieWeiche(benchmark::State& state) {
  Strom s;
  const std::string token(48, 'a');
  weiche::KiWeiche w(token, [&] { return weiche::Ziel{s.server->port(), ""}; }, [] {}, [] { return true; }, {});
  w.starten();
  const auto a = frage(w.url(), token);
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::http::senden(a).status);
  state.SetItemsProcessed(state.iterations() * 200);
  w.stoppen();
}
BENCHMARK(BM_StromDurchDieWeiche)->Unit(benchmark::kMicrosecond);

}  // namespace
