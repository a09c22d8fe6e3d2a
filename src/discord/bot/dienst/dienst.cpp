#include "discord/bot/dienst/dienst.h"

#include "discord/bot/dienst/zustand.h"
#include "discord/bot/einstellungen.h"
#include "discord/bot/pid_datei.h"
#include "discord/bot/laufteile.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "discord/bot_kern/logdatei.h"
#include "platform/clock.h"

namespace quorvel::discord_bot::dienst {

using nlohmann::ordered_json;

std::string_view phase_text(Phase phase) {
  switch (phase) {
    case Phase::aus: return "aus";
    case Phase::startet: return "startet";
    case Phase::bereit: return "bereit";
    case Phase::fehler: return "fehler";
  }
  return "aus";
}

DiscordBotDienst::Zustand::Zustand(Optionen o)
    : pfade(o.basis),
      speicher(pfade.schluessel()),
      rest(std::move(o.discord)),
      uhr(o.uhr ? std::move(o.uhr) : platform::system_clock()),
      gpu_messen(std::move(o.gpu_messen)),
      ollama_url(std::move(o.ollama_url)),
      fabrik(std::move(o.fabrik)),
      ram_gb(std::move(o.ram_gb)),
      gefundene(std::move(o.gefundene)),
      ollama_modelle(std::move(o.ollama_modelle)),
      whisper_threads(o.whisper_threads) {}

DiscordBotDienst::DiscordBotDienst(Optionen optionen) : z_(std::make_unique<Zustand>(std::move(optionen))) {}

DiscordBotDienst::~DiscordBotDienst() {
  stoppen();
  // Whatever a stop gave up waiting for ends now, before the fields go;
  // joined outside the lock, which such a thread may still want.
  std::vector<Faden> verwaist;
  {
    const std::lock_guard l(z_->lock);
    verwaist.swap(z_->verwaist);
  }
  for (auto& f : verwaist) {
    if (f.faden.joinable() && f.faden.get_id() != std::this_thread::get_id()) f.faden.join();
  }
}

platform::Clock& DiscordBotDienst::uhr() const { return *z_->uhr; }

const pfade::Pfade& DiscordBotDienst::pfade() const { return z_->pfade; }

ordered_json DiscordBotDienst::einstellungen() {
  const std::lock_guard l(z_->lock);
  if (!z_->einst) z_->einst = einstellungen::laden(z_->pfade.einstellungen());
  return *z_->einst;
}

ordered_json DiscordBotDienst::einstellungen_setzen(const ordered_json& teil) {
  ordered_json neu;
  std::shared_ptr<laufteile::Steuerung> s;
  {
    const std::lock_guard l(z_->lock);
    const ordered_json aktuell = einstellungen();
    neu = einstellungen::pruefen(teil, aktuell);
    einstellungen::speichern(z_->pfade.einstellungen(), neu);
    z_->einst = neu;
    s = z_->steuerung.load();
  }
  // Outside the lock: a slow bot must not hold up other settings calls.
  ordered_json fuer_bot = ordered_json::object();
  if (teil.is_object()) {
    for (const auto& [name, wert] : teil.items()) {
      (void)wert;
      for (const auto feld : einstellungen::BOT_FELDER) {
        if (name == feld && neu.contains(name)) fuer_bot[name] = neu[name];
      }
    }
  }
  if (s && phase() == Phase::bereit && !fuer_bot.empty()) {
    try {
      s->config_setzen(fuer_bot);
    } catch (const fehler::DiscordBotFehler& e) {
      dlog("Einstellung nicht an den Bot gegeben: " + e.text());
    }
  }
  return neu;
}

std::vector<gedaechtnis::Eintrag> DiscordBotDienst::gedaechtnis() const {
  return gedaechtnis::liste(z_->pfade.daten() / "memory.db");
}

int DiscordBotDienst::gedaechtnis_loeschen(const gedaechtnis::Auswahl& auswahl) const {
  return gedaechtnis::loeschen(z_->pfade.daten() / "memory.db", auswahl);
}

Phase DiscordBotDienst::phase() const { return z_->phase.load(); }

bool DiscordBotDienst::laeuft() const { return phase() == Phase::bereit && bot_lebt(); }

bool DiscordBotDienst::bot_lebt() const {
  const auto liste = z_->kinder.load();
  for (const auto& k : *liste) {
    if (k->name() == "bot") return k->lebt();
  }
  return false;
}

void DiscordBotDienst::melder_setzen(Melder melder) {
  z_->melden.store(melder ? std::make_shared<const Melder>(std::move(melder)) : nullptr);
}

void DiscordBotDienst::phase_melden(Phase phase, std::string_view schritt, std::optional<std::string> fehler,
                                    std::optional<std::string> code) noexcept {
  z_->phase.store(phase);
  try {
    const auto melden = z_->melden.load();
    if (!melden) return;
    Meldung m{std::string(phase_text(phase)), std::string(schritt), std::move(fehler),
              phase == Phase::fehler ? std::move(code) : std::nullopt};
    (*melden)(m);
  } catch (...) {
    // A report never fails the start, the watchdog or the stop.
  }
}

void DiscordBotDienst::kind_registrieren(std::shared_ptr<kind::Kind> k) {
  const std::lock_guard l(z_->aufraeum_sperre);
  auto neu = std::make_shared<Kinder>();
  for (const auto& alt : *z_->kinder.load()) {
    if (alt->name() != k->name()) neu->push_back(alt);
  }
  neu->push_back(std::move(k));
  z_->kinder.store(neu);
  pid_datei::pid_merken(z_->pfade.pid_datei(), *neu);
}

std::vector<std::shared_ptr<kind::Kind>> DiscordBotDienst::kinder() const { return *z_->kinder.load(); }

void DiscordBotDienst::steuerung_setzen(std::shared_ptr<laufteile::Steuerung> s) { z_->steuerung.store(std::move(s)); }
void DiscordBotDienst::leser_setzen(std::shared_ptr<laufteile::EreignisLeser> l) { z_->leser.store(std::move(l)); }
void DiscordBotDienst::sprachdienste_setzen(std::shared_ptr<laufteile::Sprachdienst> whisper,
                                            std::shared_ptr<laufteile::Sprachdienst> piper) {
  z_->whisper.store(std::move(whisper));
  z_->piper.store(std::move(piper));
}
void DiscordBotDienst::fassade_setzen(std::shared_ptr<fassade::EngineFassade> f) { z_->fassade.store(std::move(f)); }

void DiscordBotDienst::dienstlog_setzen(std::shared_ptr<logdatei::Logdatei> log) { z_->dienstlog.store(std::move(log)); }

void DiscordBotDienst::dlog(std::string_view text) noexcept {
  try {
    if (const auto log = z_->dienstlog.load()) log->schreiben("[dienst] " + std::string(text));
  } catch (...) {
    // The service log never fails its caller.
  }
}

}  // namespace quorvel::discord_bot::dienst
