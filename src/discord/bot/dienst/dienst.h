#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discord/bot/ampel.h"
#include "discord/bot/gedaechtnis.h"
#include "discord/bot/modelle.h"
#include "discord/bot/pfade.h"
#include "discord/bot/rest/discord_rest.h"

// The voice bot service: the one object behind the bot's window. Every
// operation may block on disk, network or children, so the window calls it
// only from workers; foreseen failures are fehler::DiscordBotFehler. Includes
// the standard library, the JSON forward declarations and the service's
// light value headers; children, logs and the control client stay opaque.
namespace quorvel::discord_bot::kind {
class Kind;
}
namespace quorvel::discord_bot::logdatei {
class Logdatei;
}
namespace quorvel::discord_bot::laufteile {
class Steuerung;
class EreignisLeser;
class Sprachdienst;
}  // namespace quorvel::discord_bot::laufteile
namespace quorvel::discord_bot::job_objekt {
class JobObjekt;
}
namespace quorvel::discord_bot::fassade {
class EngineFassade;
class SprachBackend;
}
namespace quorvel::discord_bot::weiche {
class KiWeiche;
}
namespace quorvel::discord_bot::bausteine {
struct Stand;
struct Fortschritt;
}
namespace quorvel::platform {
class Clock;
}
namespace quorvel::core {
class CancelEvent;
}

namespace quorvel::discord_bot::dienst {

enum class Phase { aus, startet, bereit, fehler };
std::string_view phase_text(Phase phase);

// One status report: `code` only for the phase "fehler".
struct Meldung {
  std::string phase;
  std::string schritt;
  std::optional<std::string> fehler;
  std::optional<std::string> code;
};
using Melder = std::function<void(const Meldung&)>;

// Where one start finds its components; a missing one is none.
struct Bauteile {
  std::optional<std::filesystem::path> node, einstieg, paket_ordner, piper, stimme, llm_datei, llama, whisper,
      whisper_modell;
};

// What the speech services of one run get: their logs, the run's job and
// the registration of every program they start.
struct SprachStart {
  std::shared_ptr<logdatei::Logdatei> whisper_log, piper_log;
  std::shared_ptr<job_objekt::JobObjekt> job;
  std::function<void(std::shared_ptr<kind::Kind>)> bei_start;
  std::filesystem::path piper_ausgabe;
  // The recogniser's threads; 0: the engine thread rule.
  int whisper_threads = 0;
};
struct Sprachteile {
  std::shared_ptr<laufteile::Sprachdienst> whisper, piper;
  std::shared_ptr<fassade::SprachBackend> backend;
};

// The parts a start builds; each empty one takes the program's own.
struct Fabrik {
  std::function<Bauteile(const std::string& variante, const nlohmann::ordered_json& ki)> bauteile;
  std::function<bool(const nlohmann::ordered_json& ki)> ollama_da;
  // Empty: the bot's own whisper.cpp server and Piper voice.
  std::function<std::optional<Sprachteile>(const Bauteile&, const SprachStart&)> sprache;
  std::function<std::shared_ptr<laufteile::Steuerung>(int port, const std::string& token, std::optional<int> pid)>
      steuerung;
};

struct Optionen {
  Fabrik fabrik;
  // None: the standard base folder as it is when the service is made.
  std::optional<std::filesystem::path> basis;
  discord_rest::Adressen discord;
  // What every wait of the service runs on, and the graphics detection;
  // empty: the machine's.
  std::shared_ptr<platform::Clock> uhr;
  std::function<ampel::Gpu()> gpu_messen;
  // The installed memory in GB; empty: the machine's.
  std::function<double()> ram_gb;
  // Models found on the PC and those of a running Ollama (none: it does not
  // answer); empty: the program's own search.
  std::function<std::vector<modelle::Eintrag>()> gefundene;
  std::function<std::optional<std::vector<modelle::Eintrag>>()> ollama_modelle;
  // The bot recogniser's threads; 0: the engine thread rule.
  int whisper_threads = 0;
  // Where a running Ollama answers.
  std::string ollama_url = "http://127.0.0.1:11434";
};

inline constexpr double GPU_ZEIT = 120.0;
inline constexpr double LLM_STARTFRIST = 300.0;
inline constexpr int LLM_PORT_VERSUCHE = 3;
inline constexpr double LLM_TAKT_S = 0.3;
inline constexpr double WACHE_TAKT_S = 1.0;
inline constexpr double START_WARTEN_S = 30.0;
inline constexpr double WACHE_WARTEN_S = 3.0;
inline constexpr double OLLAMA_ENTLADEN_S = 5.0;
inline constexpr double BOT_STARTFRIST = 90.0;
inline constexpr double DISCORD_ANMELDEFRIST = 45.0;
// Names the bot may inherit from the user's environment, upper case.
extern const std::vector<std::string_view> BOT_UMGEBUNG;
inline constexpr double LLM_PROBE_S = 2.0;
inline constexpr std::string_view LLM_STARTFEHLER = "Die KI konnte nicht starten.";

// "vulkan" when the card's engine can run on Vulkan and Vulkan is there,
// else "cpu".
std::string variante_fuer(const ampel::Gpu& gpu);
// Layers on the card: 0 off Vulkan, 99 for unknown memory or 4.5 GB and
// more, 20 from 2.8 GB, else 0.
int ngl_fuer(std::string_view variante, double grafikspeicher_gb);
// max(2, n / 2); 4 processors assumed when the count is unknown.
int llm_threads(std::optional<unsigned> logische);
// The model's name for the server and the bot: an Ollama model's name, an
// own file's chosen name (80 characters at most) or its stem, or the tier's.
std::string ki_anzeige(const nlohmann::ordered_json& ki, const std::optional<std::filesystem::path>& modell);
// The environment names through which the language-model server takes its
// key: the one this build of it reads and the one later builds read.
inline constexpr std::string_view LLAMA_KEY_ENV = "LLAMA_API_KEY";
inline constexpr std::string_view LLAMA_ARG_KEY_ENV = "LLAMA_ARG_API_KEY";

inline constexpr std::string_view KEIN_BOT = "Der Bot läuft nicht. Starte ihn zuerst.";
inline constexpr std::string_view KEIN_SCHLUESSEL = "Es ist noch kein Bot-Schlüssel gespeichert.";

class DiscordBotDienst {
 public:
  // Fills fields only: no folder, file, thread or process.
  explicit DiscordBotDienst(Optionen optionen = {});
  ~DiscordBotDienst();
  DiscordBotDienst(const DiscordBotDienst&) = delete;
  DiscordBotDienst& operator=(const DiscordBotDienst&) = delete;

  const pfade::Pfade& pfade() const;

  // A copy of the stored settings, read from the file once per service.
  nlohmann::ordered_json einstellungen();
  // Validates and stores the change, then hands its bot fields to a ready
  // bot; a refusal by the bot is only logged. Returns the new settings.
  nlohmann::ordered_json einstellungen_setzen(const nlohmann::ordered_json& teil);

  std::vector<gedaechtnis::Eintrag> gedaechtnis() const;
  int gedaechtnis_loeschen(const gedaechtnis::Auswahl& auswahl) const;

  Phase phase() const;
  // Ready and the bot process still alive.
  bool laeuft() const;

  // The bot key: tested without keeping it, stored sealed, deleted.
  discord_rest::Pruefung token_pruefen(const std::optional<std::string_view>& token) const;
  void token_speichern(std::string_view token) const;
  bool token_vorhanden() const;
  void token_loeschen() const;
  // The stored key; "token_fehlt" without one.
  std::string token() const;
  // Who the bot is, kept (without the key) in bot.json after a success.
  discord_rest::Pruefung bot_info() const;
  std::string einladungslink() const;
  std::vector<discord_rest::ServerEintrag> server() const;
  std::filesystem::path bot_cache_pfad() const;

  // The bot's live status with the service's phase; a bot that does not
  // answer is "online" false with the sentence in "error".
  nlohmann::ordered_json status() const;
  // Servers with voice channels as the bot lists them: guildId, guildName,
  // channels [{id, name}]. "nicht_bereit" unless the bot is ready.
  nlohmann::ordered_json kanaele() const;
  void beitreten(const std::string& guild_id, const std::string& channel_id) const;
  void verlassen() const;
  // The recommended tier for this PC's graphics memory and RAM.
  std::string empfohlene_stufe();
  // The settings' AI choice with an empty tier meaning the recommendation.
  nlohmann::ordered_json ki();
  // Tiers, the recommendation, models found on the PC and in a running
  // Ollama, and the current choice.
  nlohmann::ordered_json ki_angebot();
  // Empty when the file can serve as own model, else one sentence.
  static std::string datei_pruefen(std::string_view pfad);
  // Registers the window's event listener, replacing an earlier one; a
  // reader runs at once while the bot is ready, else from the next start.
  void ereignisse(std::function<void(const nlohmann::ordered_json&)> ruf);
  // The components for the current variant and AI choice, and their
  // download, which blocks until done or cancelled.
  bausteine::Stand bausteine_stand();
  void bausteine_laden(const bausteine::Fortschritt& fortschritt, const core::CancelEvent& abbruch);
  // The hardware light for the base folder's drive, what is still to
  // download and the graphics record.
  ampel::Ergebnis anforderungen();
  // The application ends: the bot stops and no event is delivered any more.
  void schliessen() noexcept;

  // What the run's own parts use: the start, the watchdog and the stop.
  void melder_setzen(Melder melder);
  // Sets the phase first; the listener's failures never reach the caller.
  void phase_melden(Phase phase, std::string_view schritt, std::optional<std::string> fehler = std::nullopt,
                    std::optional<std::string> code = std::nullopt) noexcept;
  // Replaces a child of the same name and records the list in the PID file.
  void kind_registrieren(std::shared_ptr<kind::Kind> k);
  std::vector<std::shared_ptr<kind::Kind>> kinder() const;
  bool bot_lebt() const;
  void steuerung_setzen(std::shared_ptr<laufteile::Steuerung> s);
  void leser_setzen(std::shared_ptr<laufteile::EreignisLeser> l);
  void sprachdienste_setzen(std::shared_ptr<laufteile::Sprachdienst> whisper,
                            std::shared_ptr<laufteile::Sprachdienst> piper);
  void fassade_setzen(std::shared_ptr<fassade::EngineFassade> f);
  void dienstlog_setzen(std::shared_ptr<logdatei::Logdatei> log);
  // "[dienst] " and the text into the service log once one is open.
  void dlog(std::string_view text) noexcept;

  // The language-model server. The graphics record is measured at most
  // once per GPU_ZEIT.
  ampel::Gpu gpu();
  std::string variante();
  int ngl(std::string_view variante);
  // The command line without the key: the key goes in the environment,
  // since every local user can read a process's arguments.
  std::vector<std::string> llm_argumente(const std::filesystem::path& exe, const std::filesystem::path& modell, int port,
                                         int ngl) const;
  // Starts the child "llama" and registers it; "start" when it cannot run.
  std::shared_ptr<kind::Kind> llm_starten(const std::filesystem::path& exe, const std::filesystem::path& modell,
                                          int port, int ngl, std::shared_ptr<logdatei::Logdatei> log);
  // GET /health answered 200. The key goes only to a port our own "llama"
  // child listens on: the port was free a moment ago and may have been
  // taken by another program since.
  bool llm_bereit(int port) const;
  int llm_port() const;
  void llm_plan_setzen(nlohmann::ordered_json plan);
  void llm_key_setzen(std::string key);
  void job_setzen(std::shared_ptr<job_objekt::JobObjekt> job);

  // The cancel flag of the current start; a new start gets a fresh one.
  std::shared_ptr<core::CancelEvent> abbruch() const;
  void abbruch_erneuern();
  platform::Clock& uhr() const;

  // Waits for a server just started, for LLM_STARTFRIST in all: a taken
  // port moves to a new one (three times at most), a breakdown on the card
  // retries once on the processor. Returns the child that answered.
  std::shared_ptr<kind::Kind> auf_llm_warten(std::shared_ptr<kind::Kind> llm, const std::filesystem::path& exe,
                                             const std::filesystem::path& modell, int port,
                                             std::shared_ptr<logdatei::Logdatei> log, bool beim_start = true);
  // The AI switch in front of the server ready on `port`; it wakes and
  // stops servers itself through the service afterwards.
  void weiche_starten(const std::filesystem::path& exe, const std::filesystem::path& modell, int port,
                      std::shared_ptr<logdatei::Logdatei> log, bool spiel);
  std::shared_ptr<weiche::KiWeiche> weiche() const;
  // Stops every "llama" child; they stay listed until the clean-up.
  void llm_runter() noexcept;
  bool llm_laeuft() const;
  // Asks a running Ollama to drop the model at once; never raises.
  static void ollama_entladen(const std::string& url, const std::string& name) noexcept;

  // The bot's whole environment: the allowed names of ours, then the run's.
  std::map<std::string, std::string> bot_env(const std::string& token, const std::string& engine_token,
                                             const std::string& steuer_token, int llm_port, int steuer_port) const;
  // Starts the watchdog: while ready, a vital child that died cleans up and
  // reports "fehler" with "unerwartet".
  void wache_starten();
  // Ends the run's parts, children and job; again or at once: harmless.
  void aufraeumen() noexcept;
  // Brings the service to "aus" from any phase; never waits for its own
  // thread, so a listener on the start or watchdog thread may call it.
  void stoppen() noexcept;
  // Runs the start on the service's start thread, which stoppen waits for.
  void im_start_faden(std::function<void()> lauf);

  // Asks for a start and returns at once; its course comes as reports to
  // `melden`. Nothing while a start runs; one "bereit" report while the bot
  // already runs.
  void starten(Melder melden);
  // The port of a ready line ("QUORVEL_BOT_BEREIT <port>" anywhere in it),
  // none for any other line or a port outside 1..65535.
  static std::optional<int> bereit_port(std::string_view zeile);

 private:
  void start_lauf();
  void starte_alles();
  void pruefe_abbruch() const;
  void auf_discord_warten(const std::shared_ptr<kind::Kind>& bot);

 public:

 private:
  struct Zustand;
  std::unique_ptr<Zustand> z_;
};

}  // namespace quorvel::discord_bot::dienst
