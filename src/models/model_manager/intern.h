#pragma once

#include <array>
#include <filesystem>
#include <string>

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

// Raises DownloadError "beschaedigt" unless the file verifies.
void _require_ggml(const std::string& dest, const models_catalog::Eintrag& entry,
                   const downloader::Progress& progress = {});

}  // namespace quorvel::model_manager
