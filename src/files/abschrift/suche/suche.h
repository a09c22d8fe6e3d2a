#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The search over every transcript under one sessions base: a derived
// SQLite FTS5 index (suchindex.db) that an update keeps in step by the two
// files' size and time, and a direct scan of the result files whenever the
// index cannot serve. Case, ß/ss and (in the index) accents do not count;
// other accounts' recordings stay hidden. Calls on one object take turns.
namespace quorvel::abschrift::suche {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline constexpr const char* INDEX_DATEI = "suchindex.db";
inline constexpr int VERSION = 1;

struct Zaehlung {
  int neu = 0;
  int geaendert = 0;
  int entfernt = 0;
  int gleich = 0;
  bool operator==(const Zaehlung&) const = default;
};

struct Treffer {
  std::string kennung;
  std::string titel;
  std::string begonnen;
  std::string herkunft;
  long long nr = -1;                 // -1: the title
  std::optional<double> start_s;     // none for the title
  std::string sprecher;
  std::string text;
  std::string ausschnitt;            // about 160 characters around the first find
  std::vector<std::pair<int, int>> markierungen;  // [von, bis) in code points of the snippet
  bool operator==(const Treffer&) const = default;
};

// Full case folding: "Straße" and "STRASSE" both give "strasse".
std::string normiere(const std::string& text);
// The words of a query, each normalised, and whether it is a phrase in quotes.
std::pair<std::vector<std::string>, bool> tokens(const std::string& frage);
// The FTS5 expression; none for a query without a word.
std::optional<std::string> match(const std::string& frage);
std::pair<std::string, std::vector<std::pair<int, int>>> ausschnitt(const std::string& text,
                                                                     const std::vector<std::string>& woerter,
                                                                     int breite = 160);

class Suche {
 public:
  // `besitzer`: none shows every owner's recordings, an empty key only those
  // without owner. Touches neither disk nor database.
  explicit Suche(fs::path basis, std::optional<std::string> besitzer = std::nullopt,
                 std::optional<fs::path> index = std::nullopt);

  // Brings the index to the state of the disk; never raises a database or
  // file-system error. A true `abbruch` stops the scan.
  Zaehlung aktualisiere(const std::function<bool()>& abbruch = {});
  // Best first; `limit` clamped to 1..500; `kennung` restricts to one recording.
  std::vector<Treffer> finde(const std::string& frage, long long limit = 50,
                             const std::optional<std::string>& kennung = std::nullopt);

  // "size:ns|size:ns" of the head and the result file, "-" for one that is missing.
  static std::string signatur(const fs::path& ordner);
  bool sichtbar(const Json& angaben) const;

  const fs::path& basis() const { return basis_; }
  const fs::path& index() const { return index_; }
  // none: not yet known whether the index serves.
  std::optional<bool> fts() const;
  bool neubau() const { return neubau_; }

  // Test seam: the module name the full-text table is created with, so a
  // library without FTS5 can be played.
  static void setze_fts_modul(std::string name);
  // Test seam: how long a connection waits for another writer (30 s).
  static void setze_belegt_frist_ms(int ms);
  // Test seam: the listing of the base; none plays a base that cannot be listed.
  using Liste = std::function<std::optional<std::vector<fs::path>>(const fs::path& basis)>;
  static void setze_liste(Liste liste);

 private:
  struct Db;
  enum class Bereit { Ja, Nein, Gesperrt };
  Zaehlung aktualisiere_l(const std::function<bool()>& abbruch);
  Db verbinde() const;
  Bereit bereit(Db& c) const;
  void indexiere(Db& c, const fs::path& ordner, const std::string& kennung, const Json& angaben,
                 const std::string& sig, bool neu_gesehen) const;
  std::optional<std::vector<fs::path>> ordner() const;
  void verwerfe_index() const;
  std::vector<Treffer> finde_fts(const std::string& frage, const std::string& ausdruck, long long limit,
                                 const std::optional<std::string>& nur) const;
  std::vector<Treffer> finde_linear(const std::string& frage, long long limit,
                                    const std::optional<std::string>& nur) const;

  fs::path basis_;
  fs::path index_;
  std::optional<std::string> eigen_;
  bool besitzer_bekannt_ = false;
  std::atomic<int> fts_{-1};  // -1 unknown, 0 off, 1 in use
  std::atomic<bool> neubau_{false};
  std::mutex m_;
};

}  // namespace quorvel::abschrift::suche
