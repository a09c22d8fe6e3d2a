#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The word ledger `woerter_buch.jsonl`: every delivered dictation's word
// count is written here as an open row before anything goes to the network,
// and only the server's receipt closes it. The file is an append log of whole
// rows; the last line of a row's identifier is its state. Only account keys,
// numbers and short codes are stored, never text.
namespace quorvel::woerter_buch {

using Zeile = nlohmann::ordered_json;

inline constexpr const char* OFFEN = "offen";
inline constexpr const char* GEMELDET = "gemeldet";
// Booked without an account, or words that by rule do not count, with
// their reason: never sent.
inline constexpr const char* OHNE = "ohne";
// Words that by rule did not count, as earlier versions wrote them; read
// as finished, never written any more.
inline constexpr const char* NICHT_GEZAEHLT = "nicht_gezaehlt";
// What an earlier version set aside as too old to send.
inline constexpr const char* VERFALLEN = "verfallen";
// Refused by the server for good.
inline constexpr const char* VERWORFEN = "verworfen";

inline constexpr const char* DATEI_NAME = "woerter_buch.jsonl";
// A load rewrites the file without its finished rows older than
// AUFBEWAHREN_S once it holds more than this many lines and more than two
// per row.
inline constexpr std::size_t VERDICHTEN_AB = 400;
inline constexpr double AUFBEWAHREN_S = 30.0 * 86400.0;
// An open row waits FRIST_ERSTER_VERSUCH_S before its first try; after n
// counted failures WARTE_START_S doubled n-1 times, at most WARTE_MAX_S.
inline constexpr double FRIST_ERSTER_VERSUCH_S = 20.0;
inline constexpr double WARTE_START_S = 30.0;
inline constexpr double WARTE_MAX_S = 3600.0;
// The reason earlier versions closed rows with for their age alone.
inline constexpr const char* GRUND_ZU_ALT = "zu_alt";

// The empty text for an empty value; the trimmed text when it is an HTTP
// status, an error type's name or a lower-case code; else "fehler". Only such
// codes enter the ledger, never foreign text.
std::string sicherer_fehler(std::string_view wert);

// A random UUID of version 4 in its 36-character form.
std::string neue_uuid();

struct Buchung {
  bool nachtrag = false;
  std::optional<std::string> kennung{};
  std::string tag{};
  // Unix seconds of the dictation; none: now, 0: unknown.
  std::optional<double> diktat_at{};
};

// Safe from several threads. No operation raises: a failure is one log line
// and the neutral answer.
class Buch {
 public:
  using Ort = std::function<std::filesystem::path()>;
  using Uhr = std::function<double()>;
  using Protokoll = std::function<void(const std::string& bereich, const std::string& text)>;

  // `ort` is asked before each operation, so a new data folder brings its
  // own ledger; `uhr` gives unix seconds (default: the local clock's).
  explicit Buch(Ort ort, Uhr uhr = {});

  void setze_protokoll(Protokoll protokoll);
  // A line of the ledger's log area "woerter".
  void protokoll(const std::string& text) const noexcept;

  std::optional<Zeile> buchen(const std::string& konto, long long woerter, const Buchung& b = {});
  void beginne_senden(const std::string& id);
  std::optional<Zeile> gemeldet(const std::string& id, bool doublette = false);
  std::optional<Zeile> fehlgeschlagen(const std::string& id, std::string_view fehler = {}, bool zaehlen = true);
  // The row's dictation time; 0.0 when unknown, missing or not a number.
  double diktat_zeit(const std::string& id);
  // A copy of the row, or none.
  std::optional<Zeile> zeile(const std::string& id);
  std::optional<Zeile> notieren(const std::string& konto, long long woerter, const std::string& grund);
  // Open rows of `konto` whose wait is over (see wartezeit, counted from the
  // last try, else the booking) and that are not being sent, oldest booking
  // first. `zeitpunkt`: unix seconds, none for now.
  std::vector<Zeile> faellig(const std::string& konto, std::optional<double> zeitpunkt = std::nullopt);
  // Open rows of `konto` (none: of every account), oldest booking first.
  std::vector<Zeile> offene(const std::optional<std::string>& konto = std::nullopt);
  // The words of the account's open rows, from the figure published after
  // the last change: never waits for the lock or the disk, 0 before the
  // first load.
  long long in_pruefung(const std::string& konto) const noexcept;
  // Figures of `konto` (none: all): "offen_zeilen", "offen_woerter",
  // "aeltester_offen_s", "gemeldet_woerter", "verworfen_woerter",
  // "ohne_woerter", "speicher_ok".
  Zeile lage(const std::optional<std::string>& konto = std::nullopt);
  // Reopens the rows of `konto` earlier versions closed for their age; the
  // number reopened.
  int altlasten_wiederbeleben(const std::string& konto);
  // Reads the file now, so the first question does not wait for it.
  void laden();
  // Refused by the server for good, with its reason code.
  std::optional<Zeile> verworfen(const std::string& id, const std::string& grund);
  // Hands the open rows of account key `alt` to `neu`, each keeping its id
  // so the server never books one twice; the number of rows handed over.
  int umschreiben(const std::string& alt, const std::string& neu) noexcept;

  // False since a load, rewrite or append failed, until an append succeeds.
  bool speicher_ok() const noexcept;

  // The wait after `versuche` counted failures before a row is due again.
  static double wartezeit(long long versuche);

 private:
  void laden_wenn_noetig();
  // Appends one full or update line; a failure keeps the change in memory.
  void schreiben(const Zeile& zeile);
  // A line read from the file into its row, keyed by the id's text.
  void mischen(const Zeile& zeile);
  void beiseite_legen(const std::string& grund) noexcept;
  // The rows as full lines in place of the file; `verdichten` first drops
  // the finished rows past AUFBEWAHREN_S and orders by booking time.
  void neu_schreiben(bool verdichten) noexcept;
  Zeile anfuegen(Zeile zeile);
  // The row in memory, after loading the current file; null when unknown.
  Zeile* finden(const std::string& id);
  std::optional<Zeile> aendern(const std::string& id, const std::function<void(Zeile&)>& aenderung);
  std::vector<Zeile> auswahl(const std::optional<std::string>& konto, const std::function<bool(const Zeile&)>& passt);
  // Publishes the open words per account for in_pruefung.
  void veroeffentlichen();
  void fehler(const char* wo) const noexcept;
  double jetzt() const;

  Ort ort_;
  Uhr uhr_;
  mutable std::recursive_mutex sperre_;
  Protokoll protokoll_;
  std::filesystem::path geladen_;
  bool ist_geladen_ = false;
  // Rows in the order their ids first appeared; `index_` finds them by id.
  std::vector<Zeile> zeilen_;
  std::unordered_map<std::string, std::size_t> index_;
  // The file does not end in a line feed: the next line starts with one.
  bool halbe_zeile_ = false;
  std::atomic<bool> speicher_ok_{true};
  std::atomic<std::shared_ptr<const std::map<std::string, long long>>> offen_je_konto_;
  std::set<std::string> im_versand_;
};

// The installation's ledger in the app data folder.
Buch& BUCH();

}  // namespace quorvel::woerter_buch
