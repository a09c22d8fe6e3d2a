#include <chrono>

#include "core/http_client.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/dienst/zustand.h"
#include "discord/bot/weiche.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "platform/clock.h"

// The wait for a language-model server, its restarts, and the AI switch
// that later wakes and stops servers through the service.
namespace quorvel::discord_bot::dienst {

using fehler::DiscordBotFehler;

namespace {

constexpr std::string_view BEENDET = "Der Bot wurde beendet.";

platform::Micros sekunden(double s) {
  return std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(s));
}

}  // namespace

std::shared_ptr<core::CancelEvent> DiscordBotDienst::abbruch() const { return z_->abbruch.load(); }

void DiscordBotDienst::abbruch_erneuern() { z_->abbruch.store(std::make_shared<core::CancelEvent>()); }

std::shared_ptr<weiche::KiWeiche> DiscordBotDienst::weiche() const { return z_->weiche.load(); }

std::shared_ptr<kind::Kind> DiscordBotDienst::auf_llm_warten(std::shared_ptr<kind::Kind> llm,
                                                             const std::filesystem::path& exe,
                                                             const std::filesystem::path& modell, int port,
                                                             std::shared_ptr<logdatei::Logdatei> log, bool beim_start) {
  platform::Clock& u = uhr();
  const double ende = u.seconds() + LLM_STARTFRIST;
  const auto abbruch = this->abbruch();
  bool prozessor = false;
  int port_versuche = 0;
  int schichten = ngl(variante());
  // Strict: the server has the whole time, the end moment included.
  while (u.seconds() <= ende) {
    if (beim_start) {
      if (abbruch->is_set()) throw DiscordBotFehler("abgebrochen", "Der Start wurde abgebrochen.");
    } else if (phase() != Phase::bereit || abbruch->is_set() || !weiche()) {
      throw DiscordBotFehler("abgebrochen", BEENDET);
    }
    if (llm_bereit(port)) {
      z_->llm_port.store(port);
      return llm;
    }
    if (!llm->lebt()) {
      // The process can be gone before its reader has taken its last lines;
      // the port complaint is among them, so the output is drained first.
      llm->stoppen();
      if (llm->port_belegt()) {
        if (++port_versuche > LLM_PORT_VERSUCHE) {
          throw DiscordBotFehler("port", "Ein Netzanschluss war schon von einem anderen Programm belegt. Starte den Bot noch einmal.");
        }
        port = kind::freier_port();
        dlog("Port der KI war belegt, neuer Versuch mit anderem Port");
      } else {
        if (prozessor || schichten == 0) {
          throw DiscordBotFehler("start", "Die KI ist beim Laden abgebrochen. Vermutlich reicht der Speicher nicht.");
        }
        prozessor = true;
        schichten = 0;
        dlog("KI ist mit Grafikkarte abgebrochen, neuer Versuch auf dem Prozessor");
        if (beim_start) phase_melden(Phase::startet, "Die Grafikkarte reicht nicht, die KI rechnet auf dem Prozessor.");
      }
      llm = llm_starten(exe, modell, port, schichten, log);
    }
    u.sleep_for(sekunden(LLM_TAKT_S));
  }
  throw DiscordBotFehler("start", "Die KI wurde nicht rechtzeitig bereit.");
}

void DiscordBotDienst::llm_runter() noexcept {
  for (const auto& k : *z_->kinder.load()) {
    if (k->name() == "llama") k->stoppen();
  }
}

bool DiscordBotDienst::llm_laeuft() const {
  for (const auto& k : *z_->kinder.load()) {
    if (k->name() == "llama" && k->lebt()) return true;
  }
  return false;
}

void DiscordBotDienst::weiche_starten(const std::filesystem::path& exe, const std::filesystem::path& modell, int port,
                                      std::shared_ptr<logdatei::Logdatei> log, bool spiel) {
  const std::string key = *z_->llm_key.load();
  // The switch lives inside the service and is stopped by its clean-up
  // before the service goes, so its callbacks may hold the service.
  auto hoch = [this, exe, modell, log]() -> weiche::Ziel {
    std::shared_ptr<kind::Kind> llm;
    int port = 0;
    {
      const std::lock_guard l(z_->aufraeum_sperre);
      if (abbruch()->is_set() || !weiche()) throw DiscordBotFehler("abgebrochen", BEENDET);
      llm_runter();
      port = kind::freier_port();
      llm = llm_starten(exe, modell, port, ngl(variante()), log);
    }
    try {
      auf_llm_warten(llm, exe, modell, port, log, false);
    } catch (...) {
      llm_runter();
      throw;
    }
    return {z_->llm_port.load(), *z_->llm_key.load()};
  };
  weiche::Optionen o;
  o.spiel = spiel;
  o.protokoll = [this](const std::string& zeile) { dlog(zeile); };
  auto w = std::make_shared<weiche::KiWeiche>(
      key, std::move(hoch), [this] { llm_runter(); }, [this] { return llm_laeuft(); }, std::move(o));
  w->ziel_setzen({port, key});
  w->starten();
  z_->weiche.store(w);
  dlog(std::string("KI-Modus: ") + (spiel ? "Spiel (schläft nach fünf Minuten)" : "Vollgas"));
}

void DiscordBotDienst::ollama_entladen(const std::string& url, const std::string& name) noexcept {
  if (name.empty()) return;
  try {
    const nlohmann::json body = {{"model", name}, {"keep_alive", 0}};
    http::Anfrage a;
    a.methode = "POST";
    a.url = url + "/api/generate";
    a.kopf = {{"Content-Type", "application/json"}};
    a.body = body.dump();
    a.frist_s = OLLAMA_ENTLADEN_S;
    a.gesamt_s = OLLAMA_ENTLADEN_S;
    a.hoechstens_bytes = 4096;
    http::senden(a);
  } catch (...) {
    // Ollama keeps the model a while longer; nothing of ours is at stake.
  }
}

}  // namespace quorvel::discord_bot::dienst
