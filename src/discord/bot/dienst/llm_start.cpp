#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "core/http_client.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/dienst/zustand.h"
#include "discord/bot/komponenten.h"
#include "discord/bot/modelle.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "platform/clock.h"
#include "platform/cpu_info.h"
#include "platform/tcp.h"
#include "platform/windows_env.h"

// The language-model server the service runs itself for a tier or an own
// model file: its command line, its start as the child "llama" and the
// probe of its readiness.
namespace quorvel::discord_bot::dienst {

using nlohmann::ordered_json;

namespace {

std::string text_feld(const ordered_json& o, const char* name) {
  if (!o.is_object()) return {};
  const auto it = o.find(name);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first `n` code points, never half a character.
std::string erste_zeichen(const std::string& s, std::size_t n) {
  std::size_t i = 0, zeichen = 0;
  while (i < s.size() && zeichen < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    ++zeichen;
  }
  return s.substr(0, std::min(i, s.size()));
}

}  // namespace

std::string variante_fuer(const ampel::Gpu& gpu) {
  return gpu.vulkan && (gpu.engine == "cuda" || gpu.engine == "vulkan") ? "vulkan" : "cpu";
}

int ngl_fuer(std::string_view variante, double speicher) {
  if (variante != "vulkan") return 0;
  if (speicher < 0 || speicher >= 4.5) return 99;
  if (speicher >= 2.8) return 20;
  return 0;
}

int llm_threads(std::optional<unsigned> logische) {
  const unsigned n = logische && *logische > 0 ? *logische : 4;
  return std::max(2, static_cast<int>(n / 2));
}

std::string ki_anzeige(const ordered_json& ki, const std::optional<std::filesystem::path>& modell) {
  const std::string art = text_feld(ki, "art");
  if (art == "ollama") return text_feld(ki, "ollama");
  if (art == "datei") {
    std::string name = text_feld(ki, "anzeige");
    if (name.empty()) name = modell ? modell->stem().string() : "Eigenes Modell";
    return erste_zeichen(name, 80);
  }
  std::string stufe = text_feld(ki, "stufe");
  if (stufe.empty()) stufe = "leicht";
  const auto* s = modelle::stufe(stufe);
  if (!s) s = modelle::stufe("leicht");
  return s ? s->anzeige : std::string(komponenten::LLM_ANZEIGENAME);
}

ampel::Gpu DiscordBotDienst::gpu() {
  const double jetzt = z_->uhr->seconds();
  if (const auto stand = z_->gpu_stand.load(); stand && jetzt - stand->zeit < GPU_ZEIT) return stand->gpu;
  ampel::Gpu g;
  try {
    g = z_->gpu_messen ? z_->gpu_messen() : ampel::gpu();
  } catch (...) {
    g = ampel::Gpu{};  // no card, no Vulkan: the processor
  }
  z_->gpu_stand.store(std::make_shared<const Zustand::GpuStand>(Zustand::GpuStand{jetzt, g}));
  return g;
}

std::string DiscordBotDienst::variante() { return variante_fuer(gpu()); }

int DiscordBotDienst::ngl(std::string_view variante) {
  if (variante != "vulkan") return 0;
  return ngl_fuer(variante, ampel::grafikspeicher_gb(gpu()));
}

std::vector<std::string> DiscordBotDienst::llm_argumente(const std::filesystem::path& exe,
                                                         const std::filesystem::path& modell, int port,
                                                         int ngl) const {
  const auto plan_zeiger = z_->llm_plan.load();
  const ordered_json plan = plan_zeiger && plan_zeiger->is_object() ? *plan_zeiger : ordered_json::object();
  ordered_json ki = plan.contains("ki") ? plan["ki"] : ordered_json();
  if (!ki.is_object() || ki.empty()) ki = {{"art", "stufe"}, {"stufe", "leicht"}};
  std::string art = text_feld(ki, "art");
  if (!ki.contains("art")) art = "stufe";
  std::string stufe = text_feld(ki, "stufe");
  if (!ki.contains("stufe")) stufe = "leicht";
  const bool leicht = art == "stufe" && stufe == "leicht";
  std::vector<std::string> a = {exe.string(), "-m", modell.string(), "--host", "127.0.0.1", "--port",
                                std::to_string(port), "-c", "4096"};
  if (leicht || ngl == 0) {
    a.insert(a.end(), {"-ngl", std::to_string(ngl)});
  } else {
    a.insert(a.end(), {"--fit", "on", "--fit-target", "2560"});
  }
  std::string anzeige = text_feld(plan, "anzeige");
  if (anzeige.empty()) anzeige = std::string(komponenten::LLM_ANZEIGENAME);
  const int logisch = platform::logical_cores();
  a.insert(a.end(), {"-np", "1", "--no-webui", "--reasoning", "off", "-a", anzeige, "--threads",
                     std::to_string(llm_threads(logisch > 0 ? std::optional<unsigned>(logisch) : std::nullopt))});
  return a;
}

std::shared_ptr<kind::Kind> DiscordBotDienst::llm_starten(const std::filesystem::path& exe,
                                                          const std::filesystem::path& modell, int port, int ngl,
                                                          std::shared_ptr<logdatei::Logdatei> log) {
  kind::Optionen o;
  const std::string key = *z_->llm_key.load();
  if (!key.empty()) {
    auto env = platform::current_environment();
    env[std::string(LLAMA_KEY_ENV)] = key;
    env[std::string(LLAMA_ARG_KEY_ENV)] = key;
    o.env = std::move(env);
  }
  o.cwd = exe.parent_path();
  o.log = std::move(log);
  o.job = z_->job.load();
  z_->llm_port.store(port);
  auto k = std::make_shared<kind::Kind>("llama", llm_argumente(exe, modell, port, ngl), std::move(o));
  try {
    k->start();
  } catch (const kind::StartFehler&) {
    throw fehler::DiscordBotFehler("start", LLM_STARTFEHLER);
  }
  kind_registrieren(k);
  return k;
}

bool DiscordBotDienst::llm_bereit(int port) const {
  if (port < 1 || port > 65535) return false;
  const std::string key = *z_->llm_key.load();
  http::Anfrage a;
  a.url = "http://127.0.0.1:" + std::to_string(port) + "/health";
  a.frist_s = LLM_PROBE_S;
  a.gesamt_s = LLM_PROBE_S;
  if (!key.empty()) {
    std::optional<int> llama_pid;
    for (const auto& k : *z_->kinder.load()) {
      if (k->name() == "llama" && k->lebt()) llama_pid = k->pid();
    }
    const auto tabelle = platform::tcp_table();
    if (!llama_pid || !tabelle.ok()) return false;
    const bool unser = std::any_of(tabelle.value.begin(), tabelle.value.end(), [&](const platform::TcpEntry& e) {
      return e.listening && e.local_port == port && e.pid == llama_pid;
    });
    if (!unser) return false;
    a.kopf = {{"Authorization", "Bearer " + key}};
  }
  try {
    return http::senden(a).status == 200;
  } catch (const std::exception&) {
    return false;
  }
}

int DiscordBotDienst::llm_port() const { return z_->llm_port.load(); }

void DiscordBotDienst::llm_plan_setzen(ordered_json plan) {
  z_->llm_plan.store(std::make_shared<const ordered_json>(std::move(plan)));
}

void DiscordBotDienst::llm_key_setzen(std::string key) {
  z_->llm_key.store(std::make_shared<const std::string>(std::move(key)));
}

void DiscordBotDienst::job_setzen(std::shared_ptr<job_objekt::JobObjekt> job) { z_->job.store(std::move(job)); }

}  // namespace quorvel::discord_bot::dienst
