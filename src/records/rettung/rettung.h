#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::aufnahme_speicher {
class TonArchiv;
}

// The rescue store: the audio of dictations whose recognition or delivery
// failed waits in "Gerettete Aufnahmen" for a second recognition, as plain
// 16-bit WAV files anyone can play, or as sealed long-recording archives
// (".qva" folders), each with a side file naming its owner. Only its owner
// lists, loads, dismisses or deletes an entry; the empty owner key is nobody.
// Nothing is cached: every call reads the disk and asks the account client.
// The operations of a dictation's failure path never raise.
namespace quorvel::rettung {

namespace fs = std::filesystem;

inline constexpr std::string_view ORDNER_NAME = "Gerettete Aufnahmen";
inline constexpr std::string_view LAUFEND_NAME = "_laufend";

// Per owner: recordings kept, bytes of WAVs kept, age limit in days.
inline constexpr int MAX_DATEIEN = 20;
inline constexpr std::int64_t MAX_BYTES = 1073741824;
inline constexpr double MAX_ALTER_TAGE = 30;

// One rescued recording.
struct Eintrag {
  fs::path pfad;  // the WAV or the archive folder, directly in the rescue folder
  double zeit = 0;  // seconds since the epoch
  double dauer_s = 0;
  std::uintmax_t bytes = 0;  // the WAV, or every file of an archive
  std::string grund;         // the dictation code of the failure
  std::string owner_key;
  bool retry_unsafe = false;
  std::optional<double> speech_started_at;  // kept only when positive and finite

  Eintrag(fs::path pfad, double zeit, double dauer_s, std::uintmax_t bytes, std::string grund = {},
          std::string owner_key = {}, bool retry_unsafe = false,
          std::optional<double> speech_started_at = std::nullopt);

  std::string name() const;
  // The tray menu's line: "06.08.2026 14:03  (3:07 min)".
  std::string beschriftung() const;
};

// "42 s" below a minute, else "3:07 min"; whole seconds, halves upward.
std::string dauer_text(double sekunden);

// A refused access: the entry is not the active owner's, or may not be
// recognised again automatically. what() is the store's own sentence.
class Verweigert : public std::system_error {
 public:
  explicit Verweigert(const std::string& text);
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// A WAV that cannot be read as one (not RIFF/WAVE, not PCM, cut off).
class WavFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folders, created with missing parents on every call and private to
// this user; the file-system error of creating them is raised.
fs::path ordner();
fs::path laufend_ordner();

// What is known of a recording being saved or promoted. `owner_key` none
// is the active owner; an empty text is nobody.
struct Angaben {
  int sample_rate = 16000;
  std::optional<double> dauer;  // none or 0: from the audio
  std::string grund;
  std::string sprache;
  std::optional<std::string> owner_key;
  bool retry_unsafe = false;
  std::optional<double> speech_started_at;
};

struct SichernAngaben : Angaben {
  std::optional<double> zeit;  // none or 0: now
};

// Saves the audio of a failed dictation as a new entry and enforces the
// limits; the entry's path, or none. An archive is closed and moved in as it
// is (unless it names another owner; then it stays open where it is).
std::optional<fs::path> sichere(std::span<const float> audio, const SichernAngaben& angaben = {}) noexcept;
std::optional<fs::path> sichere(const std::shared_ptr<aufnahme_speicher::TonArchiv>& archiv,
                                const SichernAngaben& angaben = {}) noexcept;

// Writes a WAV to `ziel` through "<stem>.teil", on disk before the rename;
// none for empty audio or any failure. A rate of 0 is 16000.
std::optional<fs::path> schreibe_wav(const fs::path& ziel, std::span<const float> audio,
                                     int sample_rate = 16000) noexcept;

// Moves a recording saved beforehand (a complete WAV, or an archive of the
// owner) into the store under a free name, its side file first; the entry's
// path after the limits, or none (then the source stays where it was).
std::optional<fs::path> uebernehmen(const fs::path& quelle, const Angaben& angaben = {}) noexcept;

// The owner's entries newest first: without dismissed ones, with them, the
// first of the former.
std::vector<Eintrag> liste(const std::optional<std::string>& owner_key = std::nullopt) noexcept;
std::vector<Eintrag> alle(const std::optional<std::string>& owner_key = std::nullopt) noexcept;
std::optional<Eintrag> neueste(const std::optional<std::string>& owner_key = std::nullopt) noexcept;

bool versteckt(const fs::path& pfad) noexcept;
// Dismisses an own entry from the main window's card; file errors are dropped.
void verstecke(const fs::path& pfad);
// Locks the automatic retry of the entry whose side file names `owner_key`.
bool markiere_unsicher(const fs::path& pfad, const std::string& owner_key) noexcept;

// A loaded recording: a WAV's samples, or an open archive that the caller
// reads in pieces and closes.
struct Ton {
  std::vector<float> samples;
  std::shared_ptr<aufnahme_speicher::TonArchiv> archiv;
  int sample_rate = 16000;
};

// For a second recognition: raises Verweigert unless the entry is the active
// owner's and may be retried (not unsafe, its code allows a direct retry);
// read errors pass on.
Ton lade(const fs::path& pfad);
// For listening and checking: own entries only, whatever their retry state.
Ton lade_original(const fs::path& pfad);

// Deletes an own entry with its side file; anything else stays.
void entferne(const fs::path& pfad) noexcept;

// The translation key of the reason shown for a failure, by the error's
// exact type: "main.err.grund.zeit", ".weg", ".speicher" or ".allgemein".
std::string_view grund_schluessel(std::exception_ptr exc) noexcept;

// Keeps every owner within the limits, oldest first, and sweeps what
// interrupted writes left; the number of recordings deleted. Takes the
// store's lock itself, so no save may be holding it.
int aufraeumen(std::optional<int> max_dateien = std::nullopt, std::optional<std::int64_t> max_bytes = std::nullopt,
               std::optional<double> max_alter_tage = std::nullopt) noexcept;

// The members the journal, the recording backup and the controller use.
std::optional<Eintrag> _eintrag(const fs::path& pfad, bool ungefiltert = false) noexcept;
std::string _owner(const std::optional<std::string>& owner_key) noexcept;
std::string _aktiver_owner() noexcept;
bool _gehoert_aktivem_konto(const fs::path& pfad) noexcept;
std::optional<double> _speech_started_at(const nlohmann::ordered_json& value) noexcept;
std::optional<double> _speech_started_at(std::optional<double> value) noexcept;
inline std::optional<double> _speech_started_at(double value) noexcept {
  return _speech_started_at(std::optional<double>(value));
}

fs::path _neben(const fs::path& pfad);
std::string _dateiname(double zeit, double dauer_s);
std::string _wav_bytes(std::span<const float> audio, int sample_rate);
std::string _ton_key(const std::string& owner_key);

std::string _archiv_kopf(const fs::path& archiv) noexcept;
std::string _archiv_owner(const fs::path& archiv) noexcept;
std::string _archiv_schluessel(const fs::path& archiv, const std::string& owner_key) noexcept;
double _archiv_dauer(const fs::path& archiv, const std::string& owner_key) noexcept;

// The WAV files, then the archive folders, at the top of the rescue folder.
std::vector<fs::path> _aufnahmen();
std::vector<Eintrag> _alle_ungefiltert() noexcept;
// Loads with the account binding checked before and after reading.
Ton _lade_roh(const fs::path& pfad, const std::string& owner_key);
// Deletes one recording of any owner with its side file.
void _entferne_ungefiltert(const fs::path& pfad) noexcept;

// Test seam: where the active owner comes from (empty: the account client).
void set_owner_quelle(std::function<std::string()> quelle);

}  // namespace quorvel::rettung
