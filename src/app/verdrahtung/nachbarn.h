#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/start/ohne_qt_rollen.h"
#include "core/einstellungen.h"
#include "models/downloader/fortschritt.h"

class QApplication;
class QDialog;
class QObject;
class QWidget;

// What the start needs of subsystems built above or beside it. Each owner
// registers its real operation here when it exists; until then every slot
// holds the least behaviour the start can live with, so the start runs end to
// end. Slots are set before the start runs and only read afterwards.
namespace quorvel::update {
class Aktualisierer;
}
namespace quorvel::app_update {
class AppUpdate;
}

namespace quorvel::verdrahtung::nachbarn {

using Json = nlohmann::ordered_json;
using Texte = std::map<std::string, std::string>;

// A role of the one executable: all arguments after the program name, the
// exit status.
using Rolle = std::function<int(const std::vector<std::string>& argumente)>;

// The installer hooks are the part of the roles that runs without Qt.
struct Rollen : start::ohne_qt::Haken {
  // Keyed by the switch of the branch table; a missing role cannot be loaded.
  std::map<std::string, Rolle, std::less<>> rollen;
  // The packaging self-test: validation raises the refusal's reason.
  std::function<void(const std::vector<std::string>& argumente)> probe_validate;
  Rolle probe_main;
};

// Signed notice, lock window and installer start hook.
struct Update {
  // Raises when the service cannot be used. Answers (status, details).
  std::function<std::pair<std::string, Json>(const std::string& version, config::Einstellungen& cfg)> evaluate;
  // The verified notice, or null.
  std::function<Json(config::Einstellungen& cfg)> fetch_and_cache;
  // Builds, runs and answers `uebergeben` of the lock window; raises when it
  // cannot be built.
  // `updater` is the running process's own (none at start-up): the window
  // offers the update through it.
  std::function<bool(const std::string& stufe, const std::string& url, config::Einstellungen* cfg,
                     update::Aktualisierer* updater, const std::function<void()>& beenden)>
      sperrfenster;
  std::function<void()> startup_hook;
  // The cached verified notice payload, checked again; null when none.
  std::function<Json()> cached_payload;
  // The handle of the update picture the new version's starter left
  // standing in front of this start, or none.
  std::function<std::optional<std::uintptr_t>()> rueckgabe_anzeige;
  // Puts the window `hwnd` of `fenster` exactly over the update picture
  // `anzeige`, whose progress follows `auftrag` (the app update job, or
  // none); false for an ordinary start.
  std::function<bool(QObject& fenster, std::uintptr_t hwnd, std::uintptr_t anzeige, app_update::AppUpdate* auftrag)>
      rueckgabe;
};

// Translations, look and the flat dialogs of the widget layer.
struct Oberflaeche {
  std::function<std::string(const std::string& key, const Texte& werte)> t;
  std::function<bool(const std::string& key)> hat;
  std::function<std::string(const std::optional<std::string>& bevorzugt)> init;
  std::function<std::vector<std::string>()> load_fonts;
  // load_fonts()'s registration started on a thread of its own, so the
  // start's next steps run beside it; no thread where there is nothing to
  // register. The thread is joined before the application goes.
  std::function<std::jthread()> load_fonts_nebenher;
  std::function<void(QApplication& app, const std::string& modus, const std::string& akzent)> theme_apply;
  // The flat error box, not shown yet; raises when it cannot be built.
  std::function<QDialog*(const std::string& titel, const std::string& text, const std::string& protokoll,
                         const std::string& code, std::function<bool()> senden)>
      fehlerkasten;
  // The window for an interface that cannot be loaded, with its reason, run
  // until it closes; true when the user chose the restart (then started).
  std::function<bool(const std::string& grund)> fehlerfenster;
};

// Clean-ups after earlier runs, watchdogs and session hooks.
struct Dienste {
  std::function<void()> whispercpp_cleanup_orphans;
  std::function<void()> modell_waisen_aufraeumen;
  std::function<std::string()> ton_nachstart_heilen;
  std::function<void()> fehlermodus_still;
  std::function<void(const Json& roh, const std::vector<std::string>& argv, const std::filesystem::path& appdata)>
      zeichnen_umgebung_setzen;
  std::function<void(QApplication& app)> sammelwache;
  std::function<void(std::function<bool()> pruefer)> sammelwache_ruhig;
  std::function<void(QApplication& app)> szenengraph_wache;
  std::function<void(QApplication& app, const std::filesystem::path& crash_log)> haengerwache;
  std::function<void(const std::filesystem::path& log)> fadenwache;
  std::function<void(QApplication& app)> sitzungsende_einhaengen;
  // Empty while the session-recording bridge is not loaded.
  std::function<void()> sitzungen_alle_sichern;
  // Log sinks of the shortcut hook (it hands over the caught failure itself),
  // the dictation journal and the word ledger.
  std::function<void(std::function<std::string(std::string_view, std::exception_ptr)>)> hotkeys_protokoll;
  std::function<void(std::function<void(const std::string&, const std::string&)>)> journal_protokoll;
  std::function<void(std::function<void(const std::string&, const std::string&)>)> buch_protokoll;
  // Reads the word ledger of the data folder, so the first booking or
  // question finds it in memory. Blocks on the disk: never on the interface
  // thread.
  std::function<void()> buch_laden;
};

// Native crash capture and the restart after a crash.
struct Absturz {
  std::function<void(const std::filesystem::path& crash_log)> faulthandler_einschalten;
  std::function<void(const std::string& exe)> localdumps_registrieren;
  std::function<bool(const std::filesystem::path& appdata)> neustart_erlaubt;
  std::function<void(const std::filesystem::path& appdata)> neustart_vermerken;
  std::function<bool()> neustart_registrieren;
  std::function<void(const std::filesystem::path& appdata)> lauf_beenden;
};

// Files handed over between starts.
struct Eingaenge {
  // Callable from any thread; keeps the files until the converter's bridge
  // takes them.
  std::function<void(const std::vector<std::string>& dateien, const std::string& quelle)> von_aussen;
};

// The Parakeet provisioning; each raises when it cannot be used.
struct Parakeet {
  std::function<std::string()> modell_dir;
  std::function<std::string()> laufzeit_dir;
  std::function<bool()> ist_bereit;
  // The megabytes that must be free for its set-up.
  std::function<double()> platzbedarf_mb;
  // Fetches what is missing, the runtime first; answers (model folder,
  // runtime folder). Raises DownloadError, and lets a cancel raised by
  // `progress` through.
  std::function<std::pair<std::string, std::string>(const downloader::Progress& progress)> ensure_parakeet;
  // What is missing ("modell", "laufzeit"), the bytes still to transfer,
  // and the removal of this user's unfinished files after a cancel.
  std::function<std::vector<std::string>()> fehlt;
  std::function<std::int64_t()> groesse_bytes;
  std::function<void()> reste_entfernen;
};

struct Alle {
  Rollen rollen;
  Update update;
  Oberflaeche oberflaeche;
  Dienste dienste;
  Absturz absturz;
  Eingaenge eingaenge;
  Parakeet parakeet;
};

// The process's neighbours, filled with the least behaviour on first use.
Alle& alle();
// Back to the least behaviour (tests).
void zuruecksetzen();

// The interface catalogue's text of `key`, none where no catalogue holds
// it: what the overlays take as their translation, so each keeps its own
// fallback sentence for a missing key.
std::optional<std::string> katalogtext(std::string_view key);

}  // namespace quorvel::verdrahtung::nachbarn
