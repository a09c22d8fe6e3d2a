#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "dictation/audio/ereignis.h"
#include "platform/clock.h"
#include "records/diktat_journal/faeden.h"
#include "records/diktat_journal/rettungs_anschluss.h"

namespace quorvel::aufnahme_speicher {
class TonProtokoll;
}

// The dictation journal: a write-ahead record on disk in which every
// dictation ends in exactly one end state, also across a crash. Each state
// change is one line of "journal.jsonl", written and synced by one writer
// thread; the next start reads the file, hands back the dictations that never
// ended and rescues their audio. Until it is activated the journal keeps its
// book in memory only.
namespace quorvel::diktat_journal {

using Json = nlohmann::ordered_json;
// The fields of one line after `k` and `t`, in file order.
using Felder = std::vector<std::pair<std::string, Json>>;
using Protokoll = std::function<void(const std::string& kontext, const std::string& text)>;

inline constexpr std::string_view AUFGENOMMEN = "aufgenommen";
inline constexpr std::string_view GESICHERT = "gesichert";
inline constexpr std::string_view ZUGESTELLT = "zugestellt";
inline constexpr std::string_view GEMELDET = "gemeldet";
inline constexpr std::array<std::string_view, 2> ENDZUSTAENDE{ZUGESTELLT, GEMELDET};
inline constexpr int LAUFEND_MAX_DATEIEN = 20;
inline constexpr int LAUFEND_MAX_ALTER_TAGE = 7;
inline constexpr double BEENDEN_FRIST_S = 1.0;
inline constexpr double WAECHTER_TAKT_S = 1.0;
inline constexpr double TOT_GNADE_S = 2.0;
inline constexpr double SICHERN_WARTEN_S = 10.0;
inline constexpr std::string_view JOURNAL_DATEI = "journal.jsonl";

// The watchdog's verdicts.
inline constexpr std::string_view TOT = "tot";
inline constexpr std::string_view FRIST = "frist";

bool ist_ende(std::string_view z);

// One dictation of this run. `sicher` is set while no safekeeping runs; a
// copy shares it with the journal's entry.
struct Eintrag {
  std::string z{AUFGENOMMEN};
  double t0 = 0.0;
  double dauer = 0.0;
  std::filesystem::path wav;
  std::string quelle = "mikrofon";
  std::string code;
  double ende_t = 0.0;
  std::filesystem::path gerettet;
  bool verloren = false;
  std::string owner_key;
  std::optional<double> speech_started_at;
  std::shared_ptr<audio::Ereignis> sicher;
  bool verwerfen = false;
};

// A dictation the previous run left open, or an archive no line mentions.
struct OffenesDiktat {
  std::string kennung;
  std::optional<std::filesystem::path> wav;
  double dauer = 0.0;
  std::string owner_key;
  std::optional<double> speech_started_at;
};

struct Beginn {
  double dauer_s = 0.0;
  std::string quelle = "mikrofon";
  std::optional<std::string> owner_key{};  // none: the active owner
  std::optional<double> speech_started_at{};
};

struct Befoerderung {
  std::string grund{};
  std::string sprache{};
  std::optional<std::string> owner_key{};  // none: whoever owns the dictation
  bool retry_unsafe = false;
};

struct EndeArt {
  bool protokoll = true;
  bool verwerfen = false;
};

// The seams of one journal; an empty member keeps the real behaviour.
struct Naehte {
  // Wall-clock seconds since the epoch (line times, ids, file ages).
  std::function<double()> wand;
  // The watchdog's monotonic clock: its ticks, deadlines and grace.
  std::shared_ptr<platform::Clock> uhr;
  // The writer's append of one line (line break included) and its sync.
  std::function<std::error_code(const std::filesystem::path& datei, std::string_view zeile)> zeile_schreiben;
};

// The deadline of a dictation with `dauer_s` seconds of audio.
double frist_fuer(std::optional<double> dauer_s);

// Whether a dictation that ended with `code` leaves audio worth keeping.
bool _ohne_ton(std::string_view code) noexcept;
bool _hat_ton(const std::shared_ptr<const std::vector<float>>& audio) noexcept;

// One journal line: `k`, `t`, then `felder`, on one line with ", " and ": ",
// non-ASCII as UTF-8 except the separators the reader splits lines at.
// Raises for a field named k or t.
std::string zeile(const std::string& kennung, double t, const Felder& felder);
// A folded record in the same layout.
std::string zeile(const Json& satz);

class Journal {
 public:
  explicit Journal(Naehte naehte = {});
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  void setze_rettung(RettungsAnschluss rettung);
  // The log hook (`protokoll`); the default does nothing.
  void setze_protokoll(Protokoll protokoll);

  bool aktiv() const;
  std::optional<std::filesystem::path> ordner() const;

  // Puts the journal on disk in `ordner` (none: the rescue store's running
  // folder) and answers the dictations the previous run left open. Never
  // raises.
  std::vector<OffenesDiktat> aktivieren(std::optional<std::filesystem::path> ordner = std::nullopt) noexcept;
  std::set<std::string> abgeschlossene_vorher() const;

  // Waits up to `warten` seconds until every queued line is handled.
  bool leeren(double warten = 5.0);
  // At quit: brings queued lines to disk within BEENDEN_FRIST_S, then stops
  // the writer, the safekeeping, the upkeep and the watchdogs and joins
  // them within BEENDEN_FRIST_S more. True when every line was handled.
  bool abschliessen(double frist = BEENDEN_FRIST_S) noexcept;

  std::string beginnen(const Beginn& beginn = {});
  void zustand(const std::string& kennung, std::string_view z);
  // Saves the audio in the background; returns at once.
  void sichern(const std::string& kennung, std::shared_ptr<const std::vector<float>> audio,
               int sample_rate = 16000);
  void sichern(const std::string& kennung, std::shared_ptr<const aufnahme_speicher::TonProtokoll> archiv);
  bool ton_verloren(const std::string& kennung, double warten = 0.0);
  std::optional<std::filesystem::path> wav(const std::string& kennung, double warten = SICHERN_WARTEN_S);
  std::optional<std::filesystem::path> befoerdern(const std::string& kennung,
                                                  const Befoerderung& befoerderung = {}) noexcept;
  bool ende(const std::string& kennung, std::string_view ergebnis, std::string_view code, EndeArt art = {});
  bool offen(const std::string& kennung) const;
  std::optional<Eintrag> eintrag(const std::string& kennung) const;

  // The watchdog's verdict from the given times (monotonic seconds).
  std::optional<std::string_view> pruefe(const std::string& kennung, std::optional<bool> lebt, double jetzt,
                                         double frist_ende, std::optional<double> tot_seit) const;
  // Starts the watchdog of one dictation. `faden` answers whether its worker
  // still lives (empty: cannot be told); `bei_fehler` gets the verdict on
  // the watchdog's thread.
  void waechter(const std::string& kennung, double frist_s, std::function<bool()> faden,
                std::function<void(const std::string& kennung, std::string_view urteil)> bei_fehler);

  // Drops day-old finished entries from memory, then limits the running folder.
  void aufraeumen(std::optional<double> jetzt = std::nullopt) noexcept;
  void _laufend_begrenzen(const std::set<std::string>& schutz = {}) noexcept;
  std::vector<std::filesystem::path> ersatz_ordner() const noexcept;
  // Deletes one WAV, or one archive folder lying in a folder of the store.
  void _weg(const std::filesystem::path& pfad) const;
  // Deletes a take's audio (its WAV or archive folder) once the end line of
  // `kennung` is on disk, at once when no file holds lines of that take; kept
  // for the next start when the end line never reaches the disk.
  void weg_nach_ende(const std::string& kennung, const std::filesystem::path& pfad) noexcept;

 private:
  struct Zeile {
    std::filesystem::path datei;
    std::string text;
    // The take this line ends; empty for every other line.
    std::string ende_von;
  };

  double jetzt() const;
  void melden(const std::string& kontext, const std::string& text) const;
  // False when the line was not queued (an inactive journal).
  bool _schreibe(const std::string& kennung, const Felder& felder, bool endzeile = false) noexcept;
  void _ende_geschrieben(const std::string& kennung);
  void _schreiber_starten();
  void _schreib_lauf(std::stop_token stop);
  void pflege_anstossen();
  void pflege_lauf(std::stop_token stop);
  void sicherung(const std::string& kennung, std::shared_ptr<const std::vector<float>> audio, int sample_rate,
                 std::filesystem::path ziel);
  std::optional<std::filesystem::path> ersatzweise(const std::string& kennung, const std::vector<float>& audio,
                                                   int sample_rate);
  void sicherung_gescheitert(const std::string& kennung);
  void archiv_sicherung(const std::string& kennung, std::shared_ptr<const aufnahme_speicher::TonProtokoll> archiv);
  void sicherung_starten(const std::string& kennung, std::function<void()> arbeit, bool hat_ton);
  void waechter_lauf(std::stop_token stop, const std::string& kennung, double frist_ende,
                     const std::function<bool()>& faden,
                     const std::function<void(const std::string&, std::string_view)>& bei_fehler);
  std::set<std::string> geschuetzt(const std::set<std::string>& schutz) const;
  RettungsAnschluss rettung() const;

  const Naehte _naehte;

  mutable std::recursive_mutex _lock;
  std::map<std::string, Eintrag> _e;
  std::atomic<std::uint64_t> _n{1};
  std::optional<std::filesystem::path> _ordner;
  std::map<std::string, Json> _vorher;
  std::set<std::string> _abgeschlossene_vorher;
  // Every take found in the folder when its journal could not be read.
  std::set<std::string> _schutz_unlesbar;
  RettungsAnschluss _rettung;
  Protokoll _protokoll;

  // The queue between callers and the writer; `_offen` counts the lines not
  // yet handled (queued or being written).
  std::mutex _schlange_m;
  std::condition_variable_any _schlange_cv;
  std::deque<Zeile> _schlange;
  std::size_t _offen = 0;
  bool _schreiber_lebt = false;
  // Takes whose end line is on disk, and the audio waiting for that line.
  std::set<std::string> _enden_auf_platte;
  std::map<std::string, std::vector<std::filesystem::path>> _weg_wartet;
  // Held by the writer for each line and by recovery while it reads and
  // replaces the file, so no line of this run lands in the file it replaces.
  std::mutex _datei;

  std::mutex _pflege_m;
  std::condition_variable_any _pflege_cv;
  bool _pflege_angefordert = false;
  bool _pflege_laeuft = false;

  // Last, so its threads end before anything they use goes.
  Faeden _faeden;
};

// The process-wide journal: created inactive on first use, never destroyed,
// so no thread it owns outlives it.
Journal& JOURNAL();

}  // namespace quorvel::diktat_journal
