#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Which recogniser model serves each dictation language, pinned by size and
// SHA-256, with the fixed facts of the Parakeet recogniser. The pinned values
// come from one data file (assets/model_pins.json) and the optional display
// names from assets/catalog.json; both are read once, when the catalogue is
// built, before any worker reads it. Entries are immutable afterwards, so any
// thread may read them without a lock.
namespace quorvel::models_catalog {

// One pinned file: exact size and SHA-256 (64 hex digits).
struct DateiPin {
  std::int64_t size = 0;
  std::string sha256;
  bool operator==(const DateiPin&) const = default;
};

// File name to pin, in the pinned order.
using Dateien = std::vector<std::pair<std::string, DateiPin>>;

// One catalogue entry. Fields the catalogue does not give an entry are empty
// optionals (the wake model has no prompt prefix, a Whisper entry no engine).
struct Eintrag {
  std::string model_id;
  std::string name;
  std::optional<std::string> engine;  // "qwen" on the English entry only
  std::optional<std::string> ct2_repo;
  std::optional<std::string> ct2_revision;
  std::optional<std::string> ct2_rel;
  std::optional<Dateien> ct2_files;
  std::string ggml_rel;
  std::optional<std::string> ggml_url;  // absent: the own download server serves the file
  std::string ggml_sha256;
  std::int64_t ggml_size = 0;
  std::string license;
  bool license_verified = false;
  std::optional<bool> dedicated;
  std::optional<std::string> prompt_prefix;
  std::optional<std::vector<std::string>> fillers;
  // Set when the language's own model has no downloadable pins and this
  // multilingual one serves it instead: the model_id it stands in for.
  std::optional<std::string> ersatz_fuer;
  bool operator==(const Eintrag&) const = default;
};

// Language code to entry, in catalogue order.
using Tabelle = std::vector<std::pair<std::string, Eintrag>>;

struct CpuPin {
  std::string revision;
  Dateien files;
};

inline constexpr std::string_view MULTILINGUAL_GGML = "models/multilingual/ggml-large-v3-turbo.bin";
inline constexpr std::string_view FULL_V3_GGML = "models/multilingual/ggml-large-v3.bin";
inline constexpr std::string_view QWEN_GGUF = "models/qwen3-asr-1.7b-q8/model.gguf";
inline constexpr std::string_view FULL_V3_CT2_REL_PREFIX = "models/ct2/whisper-large-v3-";

inline constexpr std::string_view PROFIL_FULL_V3 = "full_v3";
inline constexpr std::string_view PROFIL_LEGACY = "legacy";

// Parakeet TDT 0.6B v3, int8 ONNX export (offered as Brimo).
inline constexpr std::string_view PARAKEET_URHEBER = "NVIDIA Corporation";
inline constexpr std::string_view PARAKEET_LIZENZ = "CC-BY-4.0";
inline constexpr std::string_view PARAKEET_BEARBEITUNG = "ONNX-Export, int8-Quantisierung";
inline constexpr std::string_view PARAKEET_MODELL_ASSET = "parakeet-tdt-0.6b-v3-int8.zip";
// "{tag}" stands for the build tag (letters and digits) of the runtime build.
inline constexpr std::string_view PARAKEET_LAUFZEIT_ASSET = "parakeet-laufzeit-win-x64-{tag}.zip";
inline constexpr std::int64_t PARAKEET_MODELL_BYTES = 670619803;
inline constexpr std::int64_t PARAKEET_LAUFZEIT_BYTES = 46489159;
inline constexpr std::int64_t PARAKEET_LAUFZEIT_VERSCHNITT = 815545;
inline constexpr std::int64_t PARAKEET_LAUFZEIT_MARKER_BYTES = 20021;
inline constexpr std::int64_t PARAKEET_LIZENZTEXT_BYTES = 17023;
inline constexpr std::string_view PARAKEET_SPIEGEL_ORDNER = "parakeet/einzeln";
inline constexpr std::string_view PARAKEET_SPRACHEN[] = {
    "bg", "cs", "da", "de", "el", "en", "es", "et", "fi", "fr", "hr", "hu", "it",
    "lt", "lv", "mt", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "uk"};
inline constexpr double BRIMO_RTF_CPU = 30.0;
inline constexpr double WHISPER_SMALL_RTF_CPU = 7.6;

// Word error rates in percent: Brimo's, then Pelko's.
using Fehlerquoten = std::pair<double, double>;

// The whole catalogue, built once from the pins and the display names.
struct Katalog {
  std::string HUB_BASIS;  // base address of the public model hub, no trailing "/"
  std::string MULTILINGUAL_CT2;
  std::string MULTILINGUAL_SHA256;
  std::int64_t MULTILINGUAL_SIZE = 0;
  std::string FULL_V3_CT2;
  std::string FULL_V3_CT2_REVISION;
  std::string FULL_V3_CT2_REL;
  Dateien FULL_V3_CT2_FILES;
  std::string FULL_V3_URL;
  std::string FULL_V3_SHA256;
  std::int64_t FULL_V3_SIZE = 0;
  Tabelle LEGACY_CATALOG;
  Tabelle CATALOG;
  Eintrag FALLBACK_ENTRY;
  Eintrag LEGACY_FALLBACK_ENTRY;
  Eintrag WECKMODELL;
  std::vector<std::pair<std::string, CpuPin>> LEGACY_CT2_ARTIFACTS;
  std::string PARAKEET_MODELL_ID;
  std::string PARAKEET_LIZENZ_URL;
  std::string PARAKEET_HF_BEARBEITER;
  std::string PARAKEET_HF_REPO;
  std::string PARAKEET_HF_STAND;
  Dateien PARAKEET_HF_DATEIEN;
};

// The pins file is missing, unreadable or lacks a value: a broken build.
class PinsFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the catalogue's two data files lie.
struct Quellen {
  std::filesystem::path pins;
  std::filesystem::path namen;  // optional display-name overrides
};

// assets/model_pins.json and assets/catalog.json of the program folder.
Quellen standard_quellen();

// Builds a catalogue from the two files. Raises PinsFehler for a bad pins
// file; a missing or bad display-name file changes nothing.
Katalog bauen(const Quellen& quellen);

// Builds the catalogue from `quellen` and makes it the process's catalogue.
// Meant for the start of the program (and of a test) before any worker
// runs; entries handed out earlier stay valid.
void laden(const Quellen& quellen = standard_quellen());

// Makes `k` the process's catalogue, under the same rule as laden (tests
// install a catalogue they have changed).
void installieren(Katalog k);

// The process's catalogue, built from standard_quellen() on first use.
const Katalog& katalog();

// A pinned value without an established public source begins with
// "PLATZHALTER", and so does any part of an address built from one; such a
// value is never requested.
bool ist_platzhalter(std::string_view wert);

// The name of the entry's model as the set-up shows it ("Whisper large-v3").
std::string modell_anzeigename(const Eintrag& e);

// A language setting reduced to the text before its first "-", lower-cased.
std::string basis_code(std::optional<std::string_view> lang);

// The entry for `lang` in `profile` ("full_v3" or "legacy"); empty, "auto"
// and unknown codes give the profile's fallback entry. Raises
// std::invalid_argument "Unbekanntes Modellprofil: 'x'" for another profile.
const Eintrag& get(std::optional<std::string_view> lang, std::string_view profile = PROFIL_FULL_V3);

// The codes of CATALOG in catalogue order.
std::vector<std::string> languages();

// The address of one Parakeet model file at the upstream export; an absent
// or empty `stand` means the pinned revision.
std::string parakeet_hf_url(std::string_view datei, std::optional<std::string_view> stand = {});
// The same file in the mirror folder of the own download server `basis`.
std::string parakeet_spiegel_url(std::string_view basis, std::string_view datei,
                                 std::optional<std::string_view> stand = {});
// Bytes the single-file source transfers when nothing is there yet.
std::int64_t parakeet_hf_bytes();
// Whether Parakeet recognises the language (never for automatic detection).
bool parakeet_moeglich(std::optional<std::string_view> lang);
std::optional<Fehlerquoten> brimo_pelko_wer(std::optional<std::string_view> lang);

}  // namespace quorvel::models_catalog
