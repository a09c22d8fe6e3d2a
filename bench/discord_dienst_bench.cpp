// The voice bot service against a direct baseline in the same run: a whole
// start sequence with stand-ins (Ollama as the AI, fake speech services, the
// stand-in bot program) from the request to "bereit", against starting the
// stand-in bot alone and reading its ready line; and the clean-up of a run's
// three children against stopping the same children directly, also when
// the children ignore the request to end; and how soon a ready line reaches
// the start against reading the same line straight from a pipe.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <signal.h>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/cancel_event.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/fassade.h"
#include "discord/bot/laufteile.h"
#include "discord/bot_kern/kind.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::discord_bot;
using nlohmann::ordered_json;

const std::string KEY = std::string(26, 'M') + ".Gx1a2b." + std::string(38, 'k');

const fs::path& ordner() {
  static const fs::path p = [] {
    auto o = fs::temp_directory_path() / ("quorvel-discord-dienst-bench-" + std::to_string(::getpid()));
    fs::create_directories(o / "paket");
    std::ofstream(o / "paket" / "index.json") << R"({"art":"gut","protokoll":"/dev/null"})";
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

struct Still : laufteile::Sprachdienst {
  void starten(const quorvel::core::CancelEvent&) override {}
  void stoppen() noexcept override {}
};
struct Leer : fassade::SprachBackend {
  fassade::SttErgebnis stt(const std::string&, const std::string&) override { return {}; }
  std::string tts(const std::string&) override { return {}; }
  nlohmann::json status() override { return nlohmann::json::object(); }
  void laden(const std::string&, const std::string&, const std::string&) override {}
  void entladen(const std::string&) override {}
};

std::unique_ptr<dienst::DiscordBotDienst> dienst_mit_ersatz() {
  dienst::Optionen o;
  o.basis = ordner() / "bot";
  o.gpu_messen = [] { return ampel::Gpu{}; };
  o.fabrik.bauteile = [](const std::string&, const ordered_json&) {
    dienst::Bauteile t;
    t.node = fs::path(QUORVEL_FAKE_DISCORD_BOT);
    t.einstieg = ordner() / "paket" / "index.json";
    t.paket_ordner = ordner() / "paket";
    t.piper = t.stimme = t.whisper = t.whisper_modell = ordner() / "da";
    return t;
  };
  o.fabrik.ollama_da = [](const ordered_json&) { return true; };
  o.fabrik.sprache = [](const dienst::Bauteile&, const dienst::SprachStart&) -> std::optional<dienst::Sprachteile> {
    return dienst::Sprachteile{std::make_shared<Still>(), std::make_shared<Still>(), std::make_shared<Leer>()};
  };
  auto d = std::make_unique<dienst::DiscordBotDienst>(o);
  d->token_speichern(KEY);
  d->einstellungen_setzen({{"ki", {{"art", "ollama"}, {"ollama", "qwen3:4b"}}}});
  return d;
}

void BM_BotAlleinBisBereitzeile(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex m;
    std::condition_variable cv;
    bool bereit = false;
    kind::Optionen o;
    o.on_zeile = [&](const std::string& z) {
      if (!dienst::DiscordBotDienst::bereit_port(z)) return;
      {
        const std::lock_guard l(m);
        bereit = true;
      }
      cv.notify_all();
    };
    kind::Kind bot("bot", {QUORVEL_FAKE_DISCORD_BOT, (ordner() / "paket" / "index.json").string()}, o);
    bot.start();
    std::unique_lock l(m);
    cv.wait(l, [&] { return bereit; });
    l.unlock();
    state.PauseTiming();
    bot.stoppen();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BotAlleinBisBereitzeile)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartfolgeBisBereit(benchmark::State& state) {
  auto d = dienst_mit_ersatz();
  for (auto _ : state) {
    std::mutex m;
    std::condition_variable cv;
    std::string ende;
    d->starten([&](const dienst::Meldung& meldung) {
      if (meldung.phase == "startet") return;
      {
        const std::lock_guard l(m);
        ende = meldung.phase;
      }
      cv.notify_all();
    });
    std::unique_lock l(m);
    cv.wait(l, [&] { return !ende.empty(); });
    l.unlock();
    if (ende != "bereit") state.SkipWithError("start failed");
    state.PauseTiming();
    d->melder_setzen(nullptr);
    d->stoppen();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartfolgeBisBereit)->Unit(benchmark::kMillisecond)->Iterations(20);

std::vector<std::shared_ptr<kind::Kind>> drei_kinder() {
  std::vector<std::shared_ptr<kind::Kind>> k;
  for (const char* name : {"llama", "whisper", "bot"}) {
    k.push_back(std::make_shared<kind::Kind>(name, std::vector<std::string>{"/bin/sleep", "600"}, kind::Optionen{}));
    k.back()->start();
  }
  return k;
}

void BM_KinderDirektStoppen(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto kinder = drei_kinder();
    state.ResumeTiming();
    for (auto it = kinder.rbegin(); it != kinder.rend(); ++it) (*it)->stoppen();
  }
}
BENCHMARK(BM_KinderDirektStoppen)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Aufraeumen(benchmark::State& state) {
  dienst::Optionen o;
  o.basis = ordner() / "aufraeumen";
  dienst::DiscordBotDienst d(o);
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& k : drei_kinder()) d.kind_registrieren(k);
    state.ResumeTiming();
    d.aufraeumen();
  }
}
BENCHMARK(BM_Aufraeumen)->Unit(benchmark::kMillisecond)->Iterations(20);

// Children that ignore SIGTERM: each one costs the stop's grace period
// before it is killed.
std::vector<std::shared_ptr<kind::Kind>> drei_haengende() {
  std::vector<std::shared_ptr<kind::Kind>> k;
  for (const char* name : {"llama", "whisper", "bot"}) {
    k.push_back(std::make_shared<kind::Kind>(
        name, std::vector<std::string>{"/bin/sh", "-c", "trap '' TERM; echo da; while :; do sleep 1; done"},
        kind::Optionen{}));
    k.back()->start();
  }
  // Only once each shell has set its trap does it ignore the request.
  for (auto& kind : k) kind::warten_bis([&] { return !kind->letzte().empty(); }, 10.0);
  return k;
}

void BM_HaengendeDirektToeten(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto kinder = drei_haengende();
    state.ResumeTiming();
    for (auto it = kinder.rbegin(); it != kinder.rend(); ++it) ::kill((*it)->pid(), SIGKILL);
    for (auto it = kinder.rbegin(); it != kinder.rend(); ++it) (*it)->stoppen(0.0);
  }
}
BENCHMARK(BM_HaengendeDirektToeten)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AufraeumenHaengend(benchmark::State& state) {
  dienst::Optionen o;
  o.basis = ordner() / "aufraeumen-haengend";
  dienst::DiscordBotDienst d(o);
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& k : drei_haengende()) d.kind_registrieren(k);
    state.ResumeTiming();
    d.aufraeumen();
  }
}
BENCHMARK(BM_AufraeumenHaengend)->Unit(benchmark::kMillisecond)->Iterations(3);

// The line carries the moment it was written (CLOCK_REALTIME in ns).
constexpr const char* BEREIT_MIT_ZEIT = "sleep 0.02; echo \"[morvane] QUORVEL_BOT_BEREIT 4711 $(date +%s%N)\"";

double seit_ns(const std::string& zeile) {
  const auto jetzt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  return static_cast<double>(jetzt - std::stoll(zeile.substr(zeile.rfind(' ') + 1)));
}

void BM_BereitzeileDurchDenLeser(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex m;
    std::condition_variable cv;
    double ns = -1;
    kind::Optionen o;
    o.on_zeile = [&](const std::string& z) {
      if (!dienst::DiscordBotDienst::bereit_port(z)) return;
      const double d = seit_ns(z);
      {
        const std::lock_guard l(m);
        ns = d;
      }
      cv.notify_all();
    };
    kind::Kind bot("bot", {"/bin/sh", "-c", BEREIT_MIT_ZEIT}, o);
    bot.start();
    std::unique_lock l(m);
    cv.wait(l, [&] { return ns >= 0; });
    state.SetIterationTime(ns / 1e9);
    l.unlock();
    bot.stoppen();
  }
}
BENCHMARK(BM_BereitzeileDurchDenLeser)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

void BM_BereitzeileDirektAusDerPipe(benchmark::State& state) {
  for (auto _ : state) {
    FILE* p = ::popen((std::string("/bin/sh -c '") + "sleep 0.02; echo \"QUORVEL_BOT_BEREIT 4711 $(date +%s%N)\"'").c_str(), "r");
    char puffer[256] = {};
    const bool gelesen = std::fgets(puffer, sizeof puffer, p) != nullptr;
    std::string zeile(puffer);
    while (!zeile.empty() && (zeile.back() == '\n' || zeile.back() == '\r')) zeile.pop_back();
    const bool passt = gelesen && dienst::DiscordBotDienst::bereit_port(zeile).has_value();
    state.SetIterationTime(seit_ns(zeile) / 1e9);
    ::pclose(p);
    if (!passt) state.SkipWithError("no ready line");
  }
}
BENCHMARK(BM_BereitzeileDirektAusDerPipe)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

}  // namespace
