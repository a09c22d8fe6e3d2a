#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {
class Nachschreiber;
}

// The durable usage figures of one account: words, dictations and speaking
// seconds per local calendar day, each day with a share per device, plus the
// measurements the badges read (hour counters, best single dictation,
// one-time markers, high-water marks) and the rule that carries an older
// streak over. Every finished dictation is booked once; figures only grow.
// One object per account file, shared through `get`.
namespace quorvel::stats {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view UNBEKANNT = "?";
inline constexpr std::string_view GERAET_ID_DATEI = "geraet.id";
inline constexpr std::size_t _MAX_RECENT = 50000;
inline constexpr int VERDICHTUNG_NACH_TAGEN = 60;
inline constexpr int FRUEH_VOR_STUNDE = 9;
inline constexpr long long ALLE_STUNDEN_MASKE = 0xFFFFFF;
inline constexpr long long WORDS_PER_LEVEL = 500;
inline constexpr double STILLE_SEKUNDEN = 60.0;
// The longest streak the account server may hand over.
inline constexpr long long SERVER_SERIE_MAX = 36600;
inline constexpr std::string_view MERKER_STILLE = "stille";
inline constexpr std::string_view MERKER_EXPORT = "export";
inline constexpr std::string_view MERKER_WORT_DE_PRAEFIX = "wort:de:";
inline constexpr std::string_view MERKER_WORT_EN_PRAEFIX = "wort:en:";
inline constexpr std::string_view SCHREIBFEHLER = "schreibfehler";

// One device's part of a day, or a day's values: "w", "d", "s".
struct Werte {
  long long w = 0;
  long long d = 0;
  double s = 0.0;
  Json als_json() const { return Json{{"w", w}, {"d", d}, {"s", s}}; }
  bool operator==(const Werte&) const = default;
};

// Whether the day's sum can be formed from the record: a map whose values, and
// those of each device share, read as numbers; with a breakdown the record's
// own values are only a floor, so they may be anything. What a merge needs.
bool tag_summierbar(const Json& satz);
// Whether every figure can read the record as it is stored: summable, and its
// own "w", "d" and "s" read as numbers.
bool tag_lesbar(const Json& satz);
// The day map without the records that fail `pruefung`; one line in the log
// names how many were dropped and where (`wo`), never a day or a value.
Json nur_lesbare_tage(const Json& tage, std::string_view wo, bool (*pruefung)(const Json&) = tag_lesbar);

// The highest stored value of one day over several versions of it; absent
// versions, versions that are no maps and unreadable values are passed over.
Werte tagesboden(const std::vector<const Json*>& versionen);
// The day's values from its breakdown, never below what the record stores.
// Throws std::invalid_argument for a value that reads as no number.
Werte tagessumme(const Json& bucket);
Werte _angehoben(const Werte& werte, const Werte& boden);
// The folded devices of a day ("k"): non-empty texts other than "?".
std::vector<std::string> _geraeteliste(const Json& bucket);
// Folds the breakdown of every day older than VERDICHTUNG_NACH_TAGEN days into
// one share "?"; a new map, the input is not changed.
Json verdichte(const Json& tage, std::optional<double> jetzt = std::nullopt);

// The local calendar day of `ts` ("%Y-%m-%d"); throws std::out_of_range for a
// time the local-time conversion cannot take.
std::string _day(double ts);
// The local calendar day of now, the day the figures count as today.
std::string heute();
// A stored speech time: a finite number above 0 (texts of one included).
std::optional<double> activity_at_value(const Json& wert);

// One day's stored "w", "d" and "s" as they stand; none where a key is
// missing, three nones for a day that is absent or empty.
using TagesRohwerte = std::array<std::optional<Json>, 3>;
// What a window of days reads from the day map: how many days it holds
// at all, the smallest day key (empty for none) and each window day's values.
struct TagesAbdruck {
  std::size_t anzahl = 0;
  std::string erster;
  std::vector<TagesRohwerte> fenster;
  bool operator==(const TagesAbdruck&) const = default;
};

class Stats {
 public:
  // The file of the account `key` (trimmed, lower-cased; empty: device-local).
  explicit Stats(std::string_view key = {});
  // `path` none: the device-local file.
  Stats(std::optional<std::filesystem::path> path, std::string_view key);
  virtual ~Stats();
  Stats(const Stats&) = delete;
  Stats& operator=(const Stats&) = delete;

  const std::string& key() const { return _key; }
  const std::filesystem::path& path() const { return _path; }
  const std::string& geraet() const { return _geraet; }
  // Goes up with every change of the figures and never back: with the same
  // object and the same day, what was read from them still holds.
  std::uint64_t stand() const noexcept { return _stand.load(); }
  // False only when the file was there but unreadable, or its streak rule
  // invalid: nothing is ever written over such a file.
  bool ist_lesbar() const { return _lesbar; }
  // "schreibfehler" while the last save failed, else empty.
  std::string stoerung() const;
  // Time of the first failed save of the current run of failures; 0.0 after a success.
  double speicherfehler_seit() const { return _speicherfehler_seit.load(); }

  // Books one finished dictation and saves. Throws std::out_of_range when the
  // local day of `ts` cannot be told (nothing is booked then).
  virtual void record(long long words, double duration = 0.0, std::optional<double> ts = std::nullopt,
                      const std::optional<std::vector<double>>& activity_ts = std::nullopt);
  // (words, dictations) of the local day of `now`.
  std::pair<long long, long long> words_today(std::optional<double> now = std::nullopt) const;
  // Words booked in this run at or after `ts` (NaN: 0).
  long long woerter_seit(double ts) const;

  // Streak carry-over.
  bool preserve_streak(const Json& count, std::string_view day);
  bool adopt_server_streak(const Json& count);
  // The run of days with words ending today or yesterday (older count);
  // `days` none: the object's own. Takes no lock.
  std::pair<long long, std::string> _legacy_streak(double now, bool imported = false,
                                                   const Json* days = nullptr) const;
  // First-start figures from the history's entries, once per file.
  void seed_from_history(const Json& items);
  // The streak rule as held (a copy).
  Json streak_rule() const;

  // From here on the saves of the figures the interface reads (markers,
  // high-water marks, the best streak, a sync's merged days) go to a writer
  // thread of this object's own, which forms the newest state and writes
  // it: such a change never waits for the disk. Bookings still land before
  // their call returns. Whatever is left to write is written by
  // `ausstehendes_schreiben` and at destruction.
  void nebenher_schreiben();
  // Returns once every save handed to the writer so far is on disk (or has
  // failed, which the log tells as for any save).
  void ausstehendes_schreiben();

  // The day map for the account sync, and the merged map back.
  virtual Json raw_days() const;
  void set_raw_days(const Json& days);

  // Days "tage" from `von` to `bis` (both included) and "erster_tag".
  virtual Json tagesreihe(std::string_view von, std::string_view bis) const;
  // The fingerprint values of a window: `fenster` maps each day key to its
  // place among `anzahl` places. Taken in one pass under the lock, copying
  // only those values; none when the object keeps no day map.
  virtual std::optional<TagesAbdruck> tage_abdruck(const std::unordered_map<std::string, std::size_t>& fenster,
                                                   std::size_t anzahl) const;

  long long streak_days(std::optional<double> now = std::nullopt) const;
  long long beste_serie(std::optional<double> now = std::nullopt);

  std::array<long long, 24> stunden_zaehler() const;
  Json fenster_werte(std::optional<double> now = std::nullopt) const;
  // Weekday 0 (Monday) to 6 -> (words, dictations).
  std::array<Werte, 7> wochentag_werte() const;
  long long tage_mit_mindestens(long long woerter) const;

  Json diktat_bestwerte() const;
  // Test seam: runs on the writer thread once it holds the days of the state
  // it formed, before it copies them, without the lock.
  void _set_vor_tage_kopie_for_tests(std::function<void()> haken);
  virtual bool merker_setzen(std::string_view id);
  std::set<std::string> merker_setzen_mehrere(const std::vector<std::string>& ids);
  bool merker_hat(std::string_view id) const;
  std::set<std::string> merker_alle() const;
  // Sets a marker for every vocabulary word the text holds for the first time.
  std::set<std::string> wortschatz_pruefen(std::string_view text);

  Json hoechststaende(const Json& werte);
  Json _bestwerte_heute() const;
  Json bestwerte();
  std::set<std::string> jahre_mit_diktat() const;

  long long total_words() const;
  long long total_dictates() const;
  double total_seconds() const;
  long long minutes_saved() const;
  Json day_word_map() const;

  Json wochenrueckblick(std::optional<double> now = std::nullopt) const;

  // For each day with speech of the last 90 days the moment of that speech.
  virtual std::vector<double> activity_times() const;
  std::vector<double> activity_times_bis(double now) const;

  struct Datei;

 private:
  struct Speicherstand {
    Json inhalt;
    unsigned long long generation = 0;
    // The days as they stood, for the writer to put into `inhalt` outside
    // the lock (set only for a state formed for the writer thread).
    std::shared_ptr<const Json> tage;
  };

  void _load();
  // `nebenher`: with a writer thread, only marks the state to be written.
  std::optional<Speicherstand> _save_locked(bool nebenher = false);
  // `tage_teilen`: the days are left out of `inhalt` (their place is kept)
  // and handed over in `tage`, so the lock is not held while they are copied.
  Speicherstand _stand_bilden_locked(bool tage_teilen = false);
  // The stored days under the lock; changed only through _days_aendern,
  // which gives the changes a copy of their own while a writer still holds
  // the days it was handed.
  const Json& _days() const { return *_tage; }
  Json& _days_aendern();
  void _days_ersetzen(Json tage);
  void _schreiber_lauf();
  bool _schreiben(Speicherstand stand);
  bool _nach_aenderung(std::optional<Speicherstand> stand) { return stand ? _schreiben(std::move(*stand)) : false; }
  Json& _bucket(const std::string& tag);
  void _buche(const std::string& tag, long long words, double duration);
  void _buche_zusatz(const std::string& tag, double ts, long long words, double duration);
  void _mark_activity(const Json& zeit);
  long long _streak_days_locked(double now) const;
  Json _days_werte() const;  // day -> {w, d, s} under the lock
  // `f(tag, satz)` for each stored day under the lock: a sum over the days
  // needs no copy of them.
  template <class F>
  void _jeder_tag(F&& f) const;
  Json _hoechststaende_locked(const Json& werte, bool& geaendert);
  std::string _dateiname_fuer_meldung() const;

  mutable std::mutex _lock;
  std::atomic<std::uint64_t> _stand{0};
  std::filesystem::path _path;
  std::atomic<bool> _schreibfehler{false};
  std::atomic<double> _speicherfehler_seit{0.0};
  std::string _key;
  // Shared with the writer thread only under the lock, and given back
  // under it, so the count of holders is exact while the lock is held.
  std::shared_ptr<Json> _tage = std::make_shared<Json>(Json::object());
  std::function<void()> _vor_tage_kopie;  // test seam; guarded by _lock
  std::optional<long long> _best_streak;
  Json _hoechst = Json::object();
  std::map<int, long long> _stunden;
  std::map<std::string, long long> _tag_stunden;
  long long _max_woerter_diktat = 0;
  double _max_dauer_diktat = 0.0;
  double _max_tempo_diktat = 0.0;
  std::set<std::string> _merker;
  std::vector<std::pair<double, long long>> _recent;
  std::string _geraet;
  bool _existed = false;
  Json _streak_rule;  // null: none
  bool _allow_preserve_streak = false;
  bool _seed_legacy_rule = false;
  bool _lesbar = true;
  Json _passthrough_fields = Json::object();
  // Days booked since raw_days handed out its copy (a sync running).
  // none while no copy is out.
  mutable std::optional<std::set<std::string>> _seit_kopie;
  std::shared_ptr<Datei> _datei;
  std::unique_ptr<Nachschreiber> _schreiber;  // set once under _lock
};

// The device-local file ("stats.json" in the app data folder), fixed once.
std::filesystem::path STATS_PATH();
std::filesystem::path _path_for(std::string_view key);
// The normalised key the shared object is bound to.
std::string account_key();
std::shared_ptr<Stats> get();
void set_account(std::string_view key);
void _adopt_device_local(std::string_view key);
// This computer's short device id ("?" when none can be formed).
std::string _geraet_id();
// Forms the device id on a worker, so the first object does not wait.
void geraet_id_vorbereiten();

// Makes `stats` the shared object (tests, and the binding to another account).
void binden(std::shared_ptr<Stats> stats);
// The program's choice: the shared object, now and after every binding,
// hands the interface's saves to its writer (`Stats::nebenher_schreiben`).
void nebenher_schreiben();
// What the shared object still has to write, written (the quit sequence).
void ausstehendes_schreiben();

// Test seams: the fingerprint and random sources of the device id (empty
// functions restore the real ones), and a reset of the module's state.
void _geraet_quellen_setzen(std::function<std::string()> fingerabdruck,
                            std::function<std::optional<std::string>()> zufall);
void _test_zuruecksetzen();

}  // namespace quorvel::stats
