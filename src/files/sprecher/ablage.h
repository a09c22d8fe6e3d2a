#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The speakers of a recording in its session folder: the block and the
// user's names in sitzung.json, each sentence's speaker in
// erkennung/ergebnis.json. Reads and writes take the session folder's own
// lock, the one every writer of the header takes; every other field of both
// files stays as it was. Qt-free.
namespace quorvel::sprecher::ablage {

using Json = nlohmann::ordered_json;

inline constexpr const char* META = "sitzung.json";
inline constexpr const char* ERK_ORDNER = "erkennung";
inline constexpr const char* ERK_ERGEBNIS = "ergebnis.json";
// Beside each file while it is rewritten.
inline constexpr const char* WERKSTUECK = ".w2teil";

// No session folder of that id (its text is the id).
class SitzungFehlt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stored data does not allow the save: "ergebnis_unlesbar" or
// "saetze_veraendert".
class DatenUngueltig : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether entry `v` of speaker `k` carries a name of the user's own: its
// `eigen` when it has one (only the boolean true counts), else a name other
// than the default one.
bool _eigen(const std::string& k, const Json& v);
// Whether pairwise start and end times differ by at most 0.05 s; pairs
// without readable times give no verdict.
bool _gleiche_zeiten(const Json& alt, const Json& neu);

class SitzungsAblage {
 public:
  // `frist_s` bounds the wait for another writer of a folder.
  explicit SitzungsAblage(std::filesystem::path basis, double frist_s = 2.0);

  // The recording's existing audio file, or none. Takes no lock.
  std::optional<std::string> audio_pfad(std::string_view kennung) const;
  // The recording dict (`saetze`, and `sprecher` with the user's names laid
  // over it), or none without a session folder. Raises
  // sitzung::OrdnerBelegt when the folder stays held.
  std::optional<Json> laden(std::string_view kennung) const;
  // Writes the speaker parts of `daten` back: the result file first, then
  // the header, each atomically. Raises SitzungFehlt, DatenUngueltig,
  // std::system_error for a failed write (its target unchanged),
  // sitzung::OrdnerBelegt, and std::invalid_argument for a block whose
  // `liste` is set but no object; nothing is written before every check
  // passed.
  void speichern(std::string_view kennung, const Json& daten) const;

 private:
  std::optional<std::filesystem::path> _ordner(std::string_view kennung) const;

  std::filesystem::path basis_;
  double frist_s_;
};

}  // namespace quorvel::sprecher::ablage
