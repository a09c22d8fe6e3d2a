#pragma once

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "models/downloader/fehler.h"
#include "models/model_manager.h"

// Shared by the model manager's own files.
namespace quorvel::model_manager {

// The own folder joined with the parts of `rel`.
std::string _eigener_ggml_pfad(Lang lang, std::string_view profile = PROFIL_FULL_V3);

// This user's receipts, also for files in the shared folder: a shared file
// is ready for a user only after that user's own check.
std::filesystem::path _receipt_root();

// Whether a receipt shows the file at `path` to be the entry's file.
bool _ggml_ready(const std::string& path, const models_catalog::Eintrag& entry);

// The neighbour file of a target in the shared folder: the target, the
// user tag and this suffix, so two users never write one file.
inline constexpr std::string_view STUFE = ".neu";

// The reasons that mean the shared folder refused a write; only these let
// a download fall back to the own folder.
inline constexpr std::array<std::string_view, 2> SCHREIBGRUENDE = {downloader::GRUND_GESPERRT,
                                                                   downloader::GRUND_SCHREIBFEHLER};

// The non-empty paths, each once, in their order.
std::vector<std::string> _eindeutig(std::initializer_list<std::string> pfade);

// The Qwen model path once the Qwen provisioning has both files verified.
std::string _ensure_qwen(const downloader::Progress& progress);

// Downloads the entry's file into `dest` (in the shared folder through the
// neighbour file, moved on with its receipt); returns `dest`.
std::string _laden(Lang lang, const std::string& dest, const models_catalog::Eintrag& entry,
                   const downloader::Progress& progress, std::string_view profile = PROFIL_FULL_V3);

// Moves a finished `quelle` of `groesse` bytes onto `ziel`; false when
// nothing was moved (no such file, another size, a refused rename).
bool _umziehen(const std::string& quelle, const std::string& ziel, std::int64_t groesse);

// A receipt without reading the file, when the download has just verified
// exactly this file.
void _quittung_nach_download(const std::string& path, std::int64_t size, const std::string& sha);

// The download options of a model file: its pins, the progress, and the
// coordination's clock for the pauses between attempts.
downloader::Optionen _optionen(const std::string& sha, std::int64_t size, const downloader::Progress& progress);

// Raises DownloadError "beschaedigt" unless the file verifies.
void _require_ggml(const std::string& dest, const models_catalog::Eintrag& entry,
                   const downloader::Progress& progress = {});

// --- the CPU model's files

// File name to pinned size and SHA-256, in the catalogue's order.
using Manifest = models_catalog::Dateien;

Manifest _ct2_manifest(const models_catalog::Eintrag& entry);

// A repository's folder in a model-hub cache: "models--" and the id with
// every "/" as "--".
std::string _hub_ordner(std::string_view repo);

// The folders that may hold the pinned CPU model, in search order, each
// spelling once: the own folder, then the pinned commit's snapshot in the
// models folder and in the model-hub caches of the environment.
std::vector<std::string> _ct2_candidates(const models_catalog::Eintrag& entry);

// The entry's own CPU model folder below the own data folder.
std::filesystem::path _ct2_eigener_ordner(const models_catalog::Eintrag& entry);

// Every pinned file in `dest` carries a valid receipt (stops at the first
// that does not).
bool _ct2_ready(const std::filesystem::path& dest, const models_catalog::Eintrag& entry);

// Raises std::invalid_argument unless every name is a bare file name, so
// nothing written, checked or deleted by the manifest leaves its folder.
void _namen_pruefen(const Manifest& manifest);

// The sum of the pinned sizes.
std::int64_t _model_bytes(const Manifest& manifest);

// Every pinned name is a regular file in `ordner` (stops at the first
// missing one).
bool _alle_dateien_da(const std::filesystem::path& ordner, const Manifest& manifest);

// The bytes a download into `ordner` still has to write: files without a
// valid receipt, less what their part files hold that can be resumed.
std::int64_t _noch_zu_schreiben(const std::filesystem::path& ordner, const Manifest& manifest);

// What the part file of `path` holds that a download can resume: its length
// while it is shorter than `expected_size`, else 0 (a part file of full or
// excess length is unproven and replaced whole).
std::int64_t _partial_size(const std::filesystem::path& path, std::int64_t expected_size);

// The address of one pinned CPU file on the public model hub.
std::string _hub_url(const models_catalog::Eintrag& entry, std::string_view datei);

// A file's progress as a position in its package: the bytes before it plus
// its own, capped to its size.
inline std::int64_t _paketstand(std::int64_t offset, std::int64_t done, std::int64_t size) {
  return offset + std::min(size, std::max<std::int64_t>(0, done));
}

// The callback for hashing one file of a package: every report counts the
// file as loaded (`update` with (size, size)); the real reading progress
// reaches the `verify` hook of `progress` as a package position.
downloader::Progress _pruefkanal(const downloader::Progress& progress,
                                 const std::function<void(std::int64_t, std::int64_t)>& update, std::int64_t size,
                                 std::int64_t offset, std::int64_t total);

// The plan of these files: their sums and the disk space a download needs.
Plan _plan_summen(std::vector<PlanDatei> files);

// Exactly `laenge` lower-case hex digits (a commit id, a digest).
bool _hex(std::string_view text, std::size_t laenge);

// A plain file name that cannot leave its folder: not empty, not "." or
// "..", without "/", "\" and ":".
bool _schlichter_name(std::string_view name);

// --- recogniser routes

enum class Rechenweg { Gpu, Cpu };

// Raises std::invalid_argument "Unbekannter Rechenweg: '<name>'" for any
// other name than the seven routes.
Rechenweg _rechenweg(std::string_view backend);

}  // namespace quorvel::model_manager
