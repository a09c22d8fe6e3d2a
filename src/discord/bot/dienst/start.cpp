#include <openssl/rand.h>

#include <condition_variable>
#include <mutex>

#include "core/text/regex.h"
#include "core/text/utf.h"
#include "discord/bot/bausteine/bausteine.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/dienst/zustand.h"
#include "discord/bot/einstellungen.h"
#include "discord/bot/fassade.h"
#include "discord/bot/laufteile.h"
#include "discord/bot/pid_datei.h"
#include "discord/bot/sprache/piper_dienst.h"
#include "discord/bot/sprache/sprach_backend.h"
#include "discord/bot/sprache/whisper_dienst.h"
#include "discord/bot/steuerung_http.h"
#include "discord/bot/weiche.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/job_objekt.h"
#include "discord/bot_kern/kind.h"
#include "discord/bot_kern/logdatei.h"
#include "platform/clock.h"

// The start sequence: every child of a run in its fixed order, ready only
// once the bot has named its control port, answered on it and been let in
// by Discord. Any failure or cancel cleans up before its report.
namespace quorvel::discord_bot::dienst {

using fehler::DiscordBotFehler;
using nlohmann::ordered_json;

namespace {

std::string zufall_hex(std::size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("no random source");
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : b) {
    out += HEX[c >> 4];
    out += HEX[c & 15];
  }
  return out;
}

platform::Micros sekunden(double s) {
  return std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(s));
}

const text::Regex& bereit_muster() {
  static const text::Regex muster(U"QUORVEL_BOT_BEREIT\\s+([0-9]+)");
  return muster;
}

DiscordBotFehler bot_tot(const kind::Kind& bot) {
  if (bot.port_belegt()) {
    return DiscordBotFehler("port", "Ein Netzanschluss war schon von einem anderen Programm belegt. Starte den Bot noch einmal.");
  }
  return DiscordBotFehler("start",
                          "Der Bot ist beim Start abgebrochen. Versuche es noch einmal; hilft das nicht, prüfe den "
                          "Bot-Schlüssel und die Internetverbindung.");
}

// What the bot's reader thread hands the start thread: the ports of its
// ready lines, in order.
struct Bereit {
  std::mutex mx;
  std::condition_variable cv;
  std::vector<int> gemeldet;
  std::atomic<bool> gesetzt{false};
};

// The program's own speech services: the bot's whisper.cpp server and its
// Piper voice, joined for the engine facade.
std::optional<Sprachteile> eigene_sprache(const Bauteile& teile, const SprachStart& start) {
  if (!teile.whisper || !teile.whisper_modell || !teile.piper || !teile.stimme) return std::nullopt;
  sprache::WhisperOptionen wo;
  wo.bei_start = start.bei_start;
  wo.threads = start.whisper_threads;
  auto whisper = std::make_shared<sprache::WhisperDienst>(*teile.whisper, *teile.whisper_modell, start.whisper_log,
                                                          start.job, std::move(wo));
  sprache::PiperOptionen po;
  po.bei_start = start.bei_start;
  auto piper = std::make_shared<sprache::PiperDienst>(*teile.piper, *teile.stimme, start.piper_ausgabe,
                                                      start.piper_log, start.job, std::move(po));
  return Sprachteile{whisper, piper, std::make_shared<sprache::Backend>(whisper, piper)};
}

}  // namespace

std::optional<int> DiscordBotDienst::bereit_port(std::string_view zeile) {
  const std::u32string text = text::from_utf8(zeile);
  const auto treffer = bereit_muster().search(text);
  if (!treffer) return std::nullopt;
  const std::string ziffern = text::to_utf8(treffer->str(1));
  // A number too long for a port is no port at all.
  if (ziffern.size() > 5) return std::nullopt;
  const int port = std::stoi(ziffern);
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

void DiscordBotDienst::pruefe_abbruch() const {
  if (abbruch()->is_set()) throw DiscordBotFehler("abgebrochen", "Der Start wurde abgebrochen.");
}

void DiscordBotDienst::starten(Melder melden) {
  const std::lock_guard l(z_->lock);
  if (z_->start_faden && !z_->start_faden->fertig->is_set()) return;
  if (phase() == Phase::bereit && bot_lebt()) {
    melder_setzen(melden);
    try {
      if (melden) melden(Meldung{"bereit", "Der Bot läuft schon.", std::nullopt, std::nullopt});
    } catch (...) {
    }
    return;
  }
  melder_setzen(std::move(melden));
  abbruch_erneuern();
  z_->phase.store(Phase::startet);
  im_start_faden([this] { start_lauf(); });
}

void DiscordBotDienst::start_lauf() {
  try {
    starte_alles();
  } catch (const DiscordBotFehler& e) {
    aufraeumen();
    if (e.code() == "abgebrochen") {
      phase_melden(Phase::aus, "Der Bot ist aus.");
    } else {
      dlog("Start fehlgeschlagen (" + e.code() + "): " + e.text());
      phase_melden(Phase::fehler, "Der Start hat nicht geklappt.", e.text(), e.code());
    }
  } catch (const std::exception& e) {
    aufraeumen();
    dlog(std::string("Start fehlgeschlagen: ") + typeid(e).name());
    phase_melden(Phase::fehler, "Der Start hat nicht geklappt.",
                 "Beim Start ist etwas Unerwartetes passiert. Versuche es noch einmal.", "start");
  }
}

void DiscordBotDienst::starte_alles() {
  const auto melde = [this](std::string_view schritt) { phase_melden(Phase::startet, schritt); };
  melde("Alles wird vorbereitet.");
  z_->pfade.anlegen();
  std::filesystem::create_directories(z_->pfade.logs());
  const std::string token = this->token();
  const std::string engine_token = zufall_hex(32);
  const std::string steuer_token = zufall_hex(32);
  llm_key_setzen(zufall_hex(24));
  const std::string llm_key = *z_->llm_key.load();
  auto schwaerzer = std::make_shared<const logdatei::Schwaerzer>(std::vector{token, engine_token, steuer_token, llm_key});
  const auto logdatei = [&](const std::string& name) {
    return std::make_shared<logdatei::Logdatei>(z_->pfade.logs() / (name + ".log"), schwaerzer);
  };
  dienstlog_setzen(logdatei("dienst"));
  dlog("Start");

  const std::string variante = this->variante();
  const ordered_json einst = einstellungen();
  const ordered_json ki = einst.contains("ki") && einst["ki"].is_object() ? einst["ki"] : ordered_json::object();
  const bool spiel = einst.value("modus", "") == "spiel";
  const bool ollama = ki.value("art", "") == "ollama";
  Bauteile teile;
  if (z_->fabrik.bauteile) {
    teile = z_->fabrik.bauteile(variante, ki);
  } else {
    const bausteine::Bausteine b(z_->pfade, bausteine::Sprache{sprache::whisper_exe, sprache::whisper_modell});
    teile = {b.node_exe(), b.bot_einstieg(), b.paket_ordner(), b.piper_exe(), b.stimme_onnx(),
             ollama ? std::nullopt : b.llm_datei(ki), ollama ? std::nullopt : b.llama_exe(variante), b.whisper_exe(),
             b.whisper_modell()};
  }
  if (ollama) teile.llm_datei = teile.llama = std::nullopt;
  const bool fehlt = !teile.node || !teile.einstieg || !teile.piper || !teile.stimme ||
                     (!ollama && (!teile.llm_datei || !teile.llama));
  if (fehlt) {
    if (ki.value("art", "") == "datei" && !teile.llm_datei) {
      throw DiscordBotFehler("modell_datei", "Die gewählte Modelldatei ist nicht mehr da. Wähle eine andere KI.");
    }
    throw DiscordBotFehler("laufzeit_fehlt", "Es fehlen noch Bausteine. Lade sie zuerst im Schritt „Bausteine“.");
  }
  if (ollama) {
    const bool da = z_->fabrik.ollama_da ? z_->fabrik.ollama_da(ki) : bausteine::Bausteine::ollama_da(ki);
    if (!da) {
      throw DiscordBotFehler("ollama",
                             "Ollama läuft nicht oder kennt das gewählte Modell nicht. Starte Ollama oder wähle eine "
                             "andere KI.");
    }
  }
  llm_plan_setzen(ordered_json{{"ki", ki}, {"spiel", spiel}, {"variante", variante}, {"anzeige", ki_anzeige(ki, teile.llm_datei)}});
  constexpr std::string_view KEINE_ERKENNUNG =
      "Die Spracherkennung von Quorvel ist noch nicht eingerichtet. Diktiere einmal mit Quorvel, dann ist sie fertig.";
  if (!teile.whisper || !teile.whisper_modell) throw DiscordBotFehler("laufzeit_fehlt", KEINE_ERKENNUNG);
  pruefe_abbruch();

  if (const int reste = pid_datei::eigene_reste_beenden(z_->pfade.pid_datei()); reste > 0) {
    dlog(std::to_string(reste) + " eigene Reste eines früheren Laufs beendet");
  }
  auto job = std::make_shared<job_objekt::JobObjekt>();
  if (!job->aktiv()) dlog("Job-Objekt nicht verfügbar: " + job->fehler());
  job_setzen(job);

  std::shared_ptr<kind::Kind> llm;
  int llm_port = 0;
  if (!ollama) {
    melde("Die KI wird geladen. Beim ersten Mal dauert das etwas.");
    llm_port = kind::freier_port();
    llm = llm_starten(*teile.llama, *teile.llm_datei, llm_port, ngl(variante), logdatei("llama"));
    pruefe_abbruch();
  }

  melde("Die Spracherkennung wird gestartet.");
  SprachStart sprach_start{logdatei("whisper"), logdatei("piper"), job,
                           [this](std::shared_ptr<kind::Kind> k) { kind_registrieren(std::move(k)); },
                           z_->pfade.piper_ausgabe(), z_->whisper_threads};
  const auto sprache = z_->fabrik.sprache ? z_->fabrik.sprache(teile, sprach_start) : eigene_sprache(teile, sprach_start);
  if (!sprache || !sprache->whisper || !sprache->piper || !sprache->backend) {
    throw DiscordBotFehler("laufzeit_fehlt", KEINE_ERKENNUNG);
  }
  sprachdienste_setzen(sprache->whisper, sprache->piper);
  sprache->whisper->starten(*abbruch());
  pruefe_abbruch();
  melde("Die Sprachausgabe wird gestartet.");
  sprache->piper->starten(*abbruch());
  pruefe_abbruch();
  auto fassade = std::make_shared<fassade::EngineFassade>(sprache->backend, engine_token);
  fassade->starten();
  fassade_setzen(fassade);

  if (!ollama) {
    melde("Die KI wird fertig geladen.");
    auto llama_log = logdatei("llama");
    auf_llm_warten(llm, *teile.llama, *teile.llm_datei, llm_port, llama_log, true);
    llm_port = this->llm_port();
    pruefe_abbruch();
    weiche_starten(*teile.llama, *teile.llm_datei, llm_port, llama_log, spiel);
  }

  melde("Der Bot meldet sich bei Discord an.");
  auto bereit = std::make_shared<Bereit>();
  auto env = bot_env(token, engine_token, steuer_token, llm_port, 0);
  if (ollama) {
    env["LLM_KIND"] = "ollama";
    env["LLM_URL"] = z_->ollama_url;
    env["LLM_MODEL"] = ki.contains("ollama") && ki["ollama"].is_string() ? ki["ollama"].get<std::string>() : "";
    env["LLM_API_KEY"] = "";
    env["LLM_KEEP_ALIVE"] = spiel ? "5m" : "-1";
  }
  kind::Optionen o;
  o.env = std::move(env);
  o.cwd = teile.paket_ordner;
  o.log = logdatei("bot");
  o.job = job;
  o.on_zeile = [bereit](const std::string& zeile) {
    if (const auto port = bereit_port(zeile)) {
      {
        const std::lock_guard l(bereit->mx);
        bereit->gemeldet.push_back(*port);
        bereit->gesetzt.store(true);
      }
      bereit->cv.notify_all();
    }
  };
  auto bot = std::make_shared<kind::Kind>("bot", std::vector<std::string>{teile.node->string(), teile.einstieg->string()},
                                          std::move(o));
  try {
    bot->start();
  } catch (const kind::StartFehler&) {
    throw DiscordBotFehler("start", "Das Bot-Programm konnte nicht starten.");
  }
  kind_registrieren(bot);

  platform::Clock& u = uhr();
  const auto abbruch = this->abbruch();
  const double frist = u.seconds() + BOT_STARTFRIST;
  while (!bereit->gesetzt.load()) {
    pruefe_abbruch();
    if (!bot->lebt()) {
      bot->stoppen();  // drains its last lines for the port check
      throw bot_tot(*bot);
    }
    if (u.seconds() > frist) throw DiscordBotFehler("start", "Der Bot hat sich nicht rechtzeitig bei Discord angemeldet.");
    // The ready line wakes the wait at once; a stop at the latest after one
    // round.
    std::unique_lock l(bereit->mx);
    u.wait_for(bereit->cv, l, sekunden(0.2), [&] { return bereit->gesetzt.load() || abbruch->is_set(); });
  }
  int steuer_port = 0;
  {
    const std::lock_guard l(bereit->mx);
    steuer_port = bereit->gemeldet.front();
  }
  auto steuerung = z_->fabrik.steuerung ? z_->fabrik.steuerung(steuer_port, steuer_token, bot->pid())
                                        : steuerung_http::neu(steuer_port, steuer_token, bot->pid());
  steuerung_setzen(steuerung);
  try {
    steuerung->status();
  } catch (const DiscordBotFehler&) {
    throw DiscordBotFehler("start", "Der Bot ist gestartet, antwortet aber nicht.");
  }
  melde("Der Bot meldet sich bei Discord an.");
  auf_discord_warten(bot);
  try {
    steuerung->config_setzen(einstellungen::fuer_bot(einstellungen()));
  } catch (const DiscordBotFehler& e) {
    dlog("Einstellungen nicht übernommen: " + e.text());
  }
  if (const auto ruf = z_->ereignis_ruf.load()) {
    auto leser = steuerung->leser(*ruf);
    z_->leser.store(leser);
    leser->starten();
  }
  z_->phase.store(Phase::bereit);
  wache_starten();
  phase_melden(Phase::bereit, "Der Bot ist bereit.");
}

void DiscordBotDienst::auf_discord_warten(const std::shared_ptr<kind::Kind>& bot) {
  platform::Clock& u = uhr();
  const double frist = u.seconds() + DISCORD_ANMELDEFRIST;
  const auto steuerung = z_->steuerung.load();
  while (true) {
    pruefe_abbruch();
    if (!bot->lebt()) {
      bot->stoppen();
      throw bot_tot(*bot);
    }
    ordered_json st = ordered_json::object();
    try {
      if (steuerung) st = steuerung->status();
    } catch (const DiscordBotFehler&) {
      // No answer yet counts as no status yet.
    }
    if (st.is_object()) {
      if (st.contains("online") && st["online"] == ordered_json(true)) return;
      const auto wahr = [&](const char* name) {
        if (!st.contains(name)) return false;
        const auto& w = st[name];
        if (w.is_null()) return false;
        if (w.is_boolean()) return w.get<bool>();
        if (w.is_number()) return w.get<double>() != 0.0;
        if (w.is_string()) return !w.get_ref<const std::string&>().empty();
        return !w.empty();
      };
      if (wahr("error") && !wahr("loading")) {
        throw DiscordBotFehler("discord_anmeldung",
                               "Discord hat die Anmeldung abgelehnt. Prüfe den Bot-Schlüssel in Schritt 3 und die "
                               "Internetverbindung.");
      }
    }
    if (u.seconds() > frist) {
      throw DiscordBotFehler("start", "Der Bot hat sich nicht rechtzeitig bei Discord angemeldet. Prüfe die Internetverbindung.");
    }
    u.sleep_for(sekunden(0.5));
  }
}

}  // namespace quorvel::discord_bot::dienst
