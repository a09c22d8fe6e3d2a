#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/uhr_ereignis.h"
#include "watch/verbrauch_eimer.h"

// The usage centre: one per process, fed by the sampler and the dictation
// path, read by the usage page. It keeps the raw ring of the newest samples,
// minute buckets for two days and hour buckets for a year of running time,
// the newest dictations with the peaks measured during them, and the latest
// split by part; it loads and saves them in verbrauch.json. No interface
// code, no system call but the file's; the clock is handed in.
namespace quorvel::verbrauch {

// Wall-clock seconds since the Unix epoch.
using Uhr = std::function<double()>;
double wanduhr();

using Reihe = std::array<std::optional<double>, G>;

struct RingEintrag {
  double t = 0.0;
  Reihe werte{};
  bool diktat = false;
};

// The booking arguments after the wait.
struct Buchung {
  Json ton_s{};  // null: not given
  Json code = "D-000";
  bool kaltstart = false;
  Json neuversuche = 0;
  Json geraet = "";
  Json modell = "";
  std::optional<double> ts{};
};

struct ZentraleOptionen {
  Uhr uhr{};  // default: the wall clock
  std::optional<double> ram_gesamt_mb{};
};

// The stores as one save writes them: copied under the lock, written
// without it.
struct Schnappschuss {
  std::vector<Zeile> minuten;  // ascending by start
  std::vector<Zeile> stunden;
  std::vector<Json> diktate;   // oldest first
};

class Zentrale {
 public:
  explicit Zentrale(std::optional<std::filesystem::path> pfad = std::nullopt, ZentraleOptionen optionen = {});
  Zentrale(const Zentrale&) = delete;
  Zentrale& operator=(const Zentrale&) = delete;

  bool diktat_aktiv() const { return _diktat_aktiv.load(); }
  void melde_zustand(std::string_view zustand);
  // `werte`: quantity -> value (missing or unreadable: not measured);
  // `teile`: part -> (quantity -> value), null when the sample has none.
  void aufnehmen(const Json& werte, const Json& teile = nullptr, std::optional<double> ts = std::nullopt);
  // The booked record, or null when the outcome or the wait is not booked.
  Json diktat_fertig(const Json& warte_s, const Buchung& buchung = {});

  // For the usage page: the current values (six quantities with levels,
  // the split by part), the dictations newest first, one history curve.
  Json jetzt() const;
  Json diktate(std::optional<long long> n = std::nullopt) const;
  std::shared_ptr<const Json> verlauf(std::string_view groesse, std::string_view zeitraum);

  // The file: a snapshot of the stores and a save that writes only when
  // something changed (or when forced).
  Schnappschuss schnappschuss() const;
  Json daten() const;
  bool speichern(bool erzwingen = false);

  const std::optional<double> ram_gesamt_mb;
  platform::UhrEreignis wecker;
  const std::string& ladefehler() const { return _ladefehler; }

  // Read access for tests and the benches.
  std::size_t ring_groesse() const;
  std::size_t minuten_zahl() const;
  std::size_t stunden_zahl() const;
  bool geaendert() const;

 private:
  void laden();
  void beiseitelegen(const std::filesystem::path& pfad);
  bool schreiben();
  void aufraeumen(bool immer);
  Eimer& eimer_bei(std::map<std::int64_t, Eimer>& store, std::int64_t start);
  struct Raster {
    std::int64_t dauer;
    std::int64_t schritt;
    std::string quelle;
  };
  Raster raster(std::string_view zeitraum, double jetzt) const;
  void aus_ring(std::vector<Summe>& buckets, Summe& gesamt, std::int64_t anfang, std::int64_t schritt) const;
  Json ausgabe(std::string_view groesse, std::string_view zeitraum, const std::vector<Summe>& buckets,
               const Summe& gesamt, std::int64_t anfang, std::int64_t schritt, std::string_view quelle) const;

  std::optional<std::filesystem::path> _pfad;
  Uhr _uhr;
  mutable std::mutex _lock;
  std::deque<RingEintrag> _kurz;
  std::map<std::int64_t, Eimer> _minuten;
  std::map<std::int64_t, Eimer> _stunden;
  std::deque<Json> _diktate;
  Json _teile = Json::object();
  std::atomic<bool> _diktat_aktiv{false};
  std::optional<std::map<std::string, double>> _diktat_spitzen;
  std::map<std::pair<std::string, std::string>, std::pair<double, std::shared_ptr<const Json>>> _zwischen;
  bool _speichern_erlaubt = true;
  std::mutex _schreibsperre;
  bool _geaendert = false;
  std::string _ladefehler;
};

// The file text of a snapshot: one compact line, rows as plain integers,
// text outside ASCII as it is; built piece by piece.
std::string als_text(const Schnappschuss& daten);
// Why a dictation was slow: "kalt", "neu", "lang", "cpu" or "".
std::string grund_von(const Json& d);
// A count as the bookings and the file take it: truth values as 0 and 1,
// numbers cut toward zero, texts of digits; anything else, and below 0, 0.
std::int64_t ganzzahl_von(const Json& wert);
// A setting as text (null, false, 0 and empty values as ""), cut to its
// first `zeichen` code points.
std::string gekuerzt(const Json& wert, std::size_t zeichen);
// One stored dictation cleaned into the booked form, or null.
Json diktat_sauber(const Json& d);
// Local time's offset from UTC at `ts`, seconds, east positive.
std::int64_t ortsversatz(double ts);
// Three decimal places, exact ties to even; null stays null.
Json rund(std::optional<double> z);

}  // namespace quorvel::verbrauch
