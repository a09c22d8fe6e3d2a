#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "core/file_ops.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/dienst/zustand.h"
#include "discord/bot/fassade.h"
#include "discord/bot/komponenten.h"
#include "discord/bot/laufteile.h"
#include "discord/bot/weiche.h"
#include "discord/bot_kern/job_objekt.h"
#include "discord/bot_kern/kind.h"
#include "platform/clock.h"

extern char** environ;

// The bot's environment, the watchdog, the clean-up and the stop.
namespace quorvel::discord_bot::dienst {

using nlohmann::ordered_json;

const std::vector<std::string_view> BOT_UMGEBUNG = {
    "ALL_PROXY",   "APPDATA",    "COMMONPROGRAMFILES", "COMPUTERNAME",           "COMSPEC",
    "HOMEDRIVE",   "HOMEPATH",   "HTTPS_PROXY",        "HTTP_PROXY",             "LANG",
    "LOCALAPPDATA", "NODE_EXTRA_CA_CERTS", "NO_PROXY", "NUMBER_OF_PROCESSORS",   "OS",
    "PATH",        "PATHEXT",    "PROCESSOR_ARCHITECTURE", "PROCESSOR_IDENTIFIER", "PROGRAMDATA",
    "PROGRAMFILES", "PROGRAMFILES(X86)", "PUBLIC",     "SYSTEMDRIVE",            "SYSTEMROOT",
    "TEMP",        "TMP",        "TZ",                 "USERNAME",               "USERPROFILE",
    "WINDIR"};

namespace {

platform::Micros sekunden(double s) {
  return std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(s));
}

std::string gross(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// Waits for a thread of the service with a limit; one that does not end in
// time is kept to be joined when the service goes.
void abwarten(std::optional<Faden> f, double grenze_s, std::vector<Faden>& verwaist, std::recursive_mutex& lock) {
  if (!f || !f->faden.joinable()) return;
  if (f->faden.get_id() == std::this_thread::get_id()) {
    const std::lock_guard l(lock);
    verwaist.push_back(std::move(*f));
    return;
  }
  if (f->fertig->wait_for(std::chrono::duration<double>(grenze_s))) {
    f->faden.join();
  } else {
    const std::lock_guard l(lock);
    verwaist.push_back(std::move(*f));
  }
}

}  // namespace

std::map<std::string, std::string> DiscordBotDienst::bot_env(const std::string& token, const std::string& engine_token,
                                                             const std::string& steuer_token, int llm_port,
                                                             int steuer_port) const {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view eintrag(*e);
    const auto gleich = eintrag.find('=');
    if (gleich == std::string_view::npos || gleich == 0) continue;
    const std::string name(eintrag.substr(0, gleich));
    if (std::find(BOT_UMGEBUNG.begin(), BOT_UMGEBUNG.end(), gross(name)) != BOT_UMGEBUNG.end()) {
      env[name] = std::string(eintrag.substr(gleich + 1));
    }
  }
  const auto fassade = z_->fassade.load();
  const auto weiche = z_->weiche.load();
  const auto plan = z_->llm_plan.load();
  std::string modell;
  if (plan && plan->is_object() && plan->contains("anzeige") && (*plan)["anzeige"].is_string()) {
    modell = (*plan)["anzeige"].get<std::string>();
  }
  if (modell.empty()) modell = std::string(komponenten::LLM_ANZEIGENAME);
  env["DISCORD_TOKEN"] = token;
  env["MORVANE_DATA"] = z_->pfade.daten().string();
  env["MORVANE_ENGINE_URL"] = fassade ? fassade->url() : std::string();
  env["QUORVEL_ENGINE_TOKEN"] = engine_token;
  env["LLM_KIND"] = "openai";
  env["LLM_URL"] = weiche ? weiche->url() : "http://127.0.0.1:" + std::to_string(llm_port);
  env["LLM_MODEL"] = modell;
  env["LLM_API_KEY"] = *z_->llm_key.load();
  env["MORVANE_CONTROL_PORT"] = std::to_string(steuer_port);
  env["QUORVEL_CONTROL_TOKEN"] = steuer_token;
  env["NODE_ENV"] = "production";
  return env;
}

void DiscordBotDienst::wache_starten() {
  auto fertig = std::make_shared<core::CancelEvent>();
  const auto abbruch = this->abbruch();
  std::jthread faden([this, fertig, abbruch] {
    ::pthread_setname_np(::pthread_self(), "discord-bot-wac");
    while (phase() == Phase::bereit && !abbruch->is_set()) {
      const bool mit_weiche = weiche() != nullptr;
      std::string tot;
      for (const auto& k : *z_->kinder.load()) {
        const bool wichtig = k->name() == "bot" || k->name() == "whisper" || (!mit_weiche && k->name() == "llama");
        if (wichtig && !k->lebt()) tot += (tot.empty() ? "" : ", ") + k->name();
      }
      if (!tot.empty()) {
        dlog("Unerwartet beendet: " + tot);
        aufraeumen();
        phase_melden(Phase::fehler, "Der Bot wurde unerwartet beendet.",
                     "Der Bot wurde unerwartet beendet. Starte ihn noch einmal.", "unerwartet");
        break;
      }
      // On the service's clock, so a stop wakes it at once and a test moves
      // it on without waiting.
      std::mutex m;
      std::condition_variable cv;
      std::unique_lock l(m);
      uhr().wait_for(cv, l, sekunden(WACHE_TAKT_S), [&] { return abbruch->is_set(); });
    }
    fertig->set();
  });
  const std::lock_guard l(z_->lock);
  if (z_->wach_faden) z_->verwaist.push_back(std::move(*z_->wach_faden));
  z_->wach_faden = Faden{std::move(faden), fertig};
}

void DiscordBotDienst::im_start_faden(std::function<void()> lauf) {
  auto fertig = std::make_shared<core::CancelEvent>();
  std::jthread faden([fertig, lauf = std::move(lauf)] {
    ::pthread_setname_np(::pthread_self(), "discord-bot-sta");
    try {
      lauf();
    } catch (...) {
      // The start reports its own failures; nothing may leave the thread.
    }
    fertig->set();
  });
  const std::lock_guard l(z_->lock);
  if (z_->start_faden) z_->verwaist.push_back(std::move(*z_->start_faden));
  z_->start_faden = Faden{std::move(faden), fertig};
}

void DiscordBotDienst::aufraeumen() noexcept {
  // The switch first and outside the clean-up lock: a wake holds the
  // switch's own lock while it waits for ours, so ours is never held while
  // the switch is stopped.
  const auto leser = z_->leser.exchange(nullptr);
  const auto steuerung = z_->steuerung.exchange(nullptr);
  const auto fassade = z_->fassade.exchange(nullptr);
  const auto weiche = z_->weiche.exchange(nullptr);
  if (weiche) weiche->stoppen();
  // Only the taking happens under the clean-up lock. A speech service holds
  // its own lock while it starts and registers its new child under ours
  // (a restart the bot asked for), so stopping it with ours held could wait
  // on each other for good.
  std::shared_ptr<const nlohmann::ordered_json> plan_alt;
  std::shared_ptr<const Kinder> kinder;
  std::shared_ptr<laufteile::Sprachdienst> piper, whisper;
  std::shared_ptr<job_objekt::JobObjekt> job;
  {
    const std::lock_guard l(z_->aufraeum_sperre);
    plan_alt = z_->llm_plan.exchange(nullptr);
    kinder = z_->kinder.exchange(std::make_shared<const Kinder>());
    piper = z_->piper.exchange(nullptr);
    whisper = z_->whisper.exchange(nullptr);
    job = z_->job.exchange(nullptr);
  }
  if (const auto& plan = plan_alt) {
    try {
      const ordered_json& ki = plan->contains("ki") ? (*plan)["ki"] : ordered_json();
      if (ki.is_object() && ki.value("art", "") == "ollama") {
        ollama_entladen(z_->ollama_url, ki.contains("ollama") && ki["ollama"].is_string() ? ki["ollama"].get<std::string>() : "");
      }
    } catch (...) {
    }
  }
  if (leser) leser->stoppen();
  const auto bot = std::find_if(kinder->begin(), kinder->end(), [](const auto& k) { return k->name() == "bot"; });
  if (steuerung && bot != kinder->end() && (*bot)->lebt()) {
    steuerung->beenden();
    for (int i = 0; i < 20 && (*bot)->lebt(); ++i) uhr().sleep_for(sekunden(0.1));
  }
  if (fassade) fassade->stoppen();
  for (auto it = kinder->rbegin(); it != kinder->rend(); ++it) (*it)->stoppen();
  if (piper) piper->stoppen();
  if (whisper) whisper->stoppen();
  if (job) job->schliessen();
  try {
    (void)file_ops::remove(z_->pfade.pid_datei());
  } catch (...) {
    // Under test the write lock may refuse; the next start ends the rest.
  }
}

void DiscordBotDienst::stoppen() noexcept {
  abbruch()->set();
  std::optional<Faden> start, wache;
  Phase vorher;
  {
    const std::lock_guard l(z_->lock);
    start = std::move(z_->start_faden);
    wache = std::move(z_->wach_faden);
    z_->start_faden.reset();
    z_->wach_faden.reset();
  }
  abwarten(std::move(start), START_WARTEN_S, z_->verwaist, z_->lock);
  abwarten(std::move(wache), WACHE_WARTEN_S, z_->verwaist, z_->lock);
  vorher = phase();
  aufraeumen();
  if (vorher != Phase::aus) phase_melden(Phase::aus, "Der Bot ist aus.");
  z_->phase.store(Phase::aus);
}

}  // namespace quorvel::discord_bot::dienst
