#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/downloader/download.h"
#include "models/downloader/fortschritt.h"
#include "models/models_catalog.h"

// The speech models of this user: where a language's model file lives (the
// own folder first, then the folder shared by every user of the machine),
// where it comes from, whether it is ready, and the catalogue's per-language
// values. Nothing here reads a model file's content, so the interface thread
// may ask.
namespace quorvel::model_manager {

using Lang = std::optional<std::string_view>;
using models_catalog::PROFIL_FULL_V3;

// The entry's "/"-separated path of the GGML file below a data root.
std::string ggml_rel(Lang lang, std::string_view profile = PROFIL_FULL_V3);

// Where the language's model file is to be found or written: a verified
// copy (own before shared), else an existing file, else the shared folder
// when a file can really be created there, else the own folder. Qwen
// languages take the Qwen provisioning's path.
std::string ggml_local_path(Lang lang, std::string_view profile = PROFIL_FULL_V3);

// The download address: the entry's pinned address, else the own download
// server's base address, "/" and the entry's path.
std::string ggml_url(Lang lang, std::string_view profile = PROFIL_FULL_V3);

// Whether the language's model is ready: a receipt of this user shows the
// file at ggml_local_path to be the entry's file. A present, intact file
// without such a receipt is not ready yet.
bool is_ggml_available(Lang lang, std::string_view profile = PROFIL_FULL_V3);

// The verified model file of the language, downloaded when needed: a file
// this user has verified is returned at once, a present copy is checked
// once, else the file is fetched (into the shared folder through a user-
// tagged neighbour file, with a silent fall-back to the own folder when the
// shared folder refuses the write). Only models whose licence is verified
// are fetched; Qwen languages go to the Qwen provisioning. One writer per
// target among threads and processes; callers that find a download of the
// same target under way wait for it and see its progress. Raises
// DownloadError; the cancel the caller raises in `progress` passes unchanged.
// For worker threads only.
std::string ensure_ggml(Lang lang, const downloader::Progress& progress = {},
                        std::string_view profile = PROFIL_FULL_V3);

// The repository of the language's CPU model on the public model hub.
std::string ct2_repo(Lang lang, std::string_view profile = PROFIL_FULL_V3);

// The folder of the language's pinned CPU model: the first candidate (the
// own folder, then the snapshot of the pinned commit in each model-hub
// cache) whose every pinned file carries a valid receipt, else the own
// folder, where a download puts it. Raises std::invalid_argument for a model
// without pinned CPU files. Reads receipts only.
std::string ct2_local_path(Lang lang = std::nullopt, std::string_view profile = PROFIL_FULL_V3);

// Whether the language's pinned CPU model is ready by its receipts; false
// for models without pinned CPU files.
bool is_ct2_available(Lang lang = std::nullopt, std::string_view profile = PROFIL_FULL_V3);

// The folder with the language's complete, verified CPU model package: a
// copy that verifies where it lies (receipts make that a metadata check),
// else the own folder after the missing files were downloaded, resumed
// where a part file allows, each verified. One writer per package folder
// among threads and processes; progress counts bytes of the whole package.
// Raises DownloadError, std::invalid_argument for a model without pinned CPU
// files or with a pinned name that is not a bare file name, and the
// system's error when the folder cannot be made. For worker threads only.
std::string ensure_ct2(Lang lang = std::nullopt, const downloader::Progress& progress = {},
                       std::string_view profile = PROFIL_FULL_V3);

// Whether a complete, correct copy of the language's model files for the
// route `backend` already lies on this machine. Every present copy is
// verified (once; receipts answer later calls), so the download plan no
// longer counts it; nothing is downloaded, locked, replaced or deleted, and
// part files never count. False for Qwen, for unverified licences and for
// missing or wrong files. Raises std::invalid_argument for another route
// name or a pinned name that is not a bare file name. For worker threads.
bool verify_existing(Lang lang, std::string_view backend, std::string_view profile = PROFIL_FULL_V3,
                     const downloader::Progress& progress = {});

// One file of a download plan, with the bytes still to come over the line.
struct PlanDatei {
  std::string path;  // where the finished file lies or will lie
  std::string part;  // the part file a resumed download continues
  std::string url;
  std::string sha256;
  std::int64_t total = 0;
  std::int64_t remaining = 0;
  bool ready = false;  // the finished file has a valid receipt of this user
  bool operator==(const PlanDatei&) const = default;
};

struct Plan {
  std::vector<PlanDatei> files;
  std::int64_t total = 0;
  std::int64_t remaining = 0;
  std::int64_t disk = 0;  // remaining plus the download's reserve, 0 when nothing is to come
};

// What a download of the language's model for `backend` still needs, from
// receipts and part-file lengths only: a file not proven by a receipt
// counts as missing, less a part file that can be resumed. Hashes nothing;
// safe on the interface thread. Raises std::invalid_argument for Qwen and
// for another route name.
Plan download_plan(Lang lang, std::string_view backend, std::string_view profile = PROFIL_FULL_V3);

// Starts a stalled download of the language's model over: removes this
// user's own unfinished files of it (part files; a neighbour file in the
// shared folder that fails the full check) and returns exactly the paths
// removed. Finished files, a verified neighbour file, model-hub caches,
// other users' files, the unowned part file beside a shared target and
// folders stay. Waits for a running download of the same target instead of
// stopping it. Raises std::invalid_argument for Qwen, another route name, a
// CPU folder outside the own data folder or a pinned name that is not a bare
// file name; DownloadError when a file cannot be removed. For worker threads.
std::vector<std::string> restart_partial_download(Lang lang, std::string_view backend,
                                                  std::string_view profile = PROFIL_FULL_V3);

// The work files that belong to the target `ziel`, without touching any.
std::vector<std::string> teil_pfade(const std::string& ziel);

// The small wake model of the voice notes: always in the own folder.
std::string weckmodell_pfad();

// Whether a receipt shows the verified wake model at its path; reads no
// file content, so the interface thread may ask.
bool ist_weckmodell_da();

// A replacement for downloader::download, called the same way.
using Laden = std::function<std::string(const std::string& url, const std::string& dest,
                                        const downloader::Optionen& optionen)>;

// The wake model's path once the file there is verified, downloaded on the
// user's explicit request when needed; a verified model costs no lock file.
// Raises DownloadError; the cancel the caller raises in `progress` passes.
// For worker threads only.
std::string ensure_weckmodell(const downloader::Progress& progress = {}, const Laden& laden = {});

// The legacy profile's CPU model of the language: a model pinned file by
// file goes the way of ensure_ct2; otherwise its repository's snapshot in
// the model-hub cache of the models folder.
std::string ensure_legacy_ct2(Lang lang, const downloader::Progress& progress = {});

// The snapshot folder of a repository of the legacy pins in the cache
// `cache_root` (empty: the models folder). A commit the cache already
// records for the repository other than the pinned one is used and
// completed in place, never replaced, and without network access when it
// holds a usable model; it is never presented as verified. The pinned
// commit is verified against the pins. The callback only gets (0, 0) signs
// of life. Raises std::invalid_argument for a missing or broken pin before
// touching the disk, DownloadError "beschaedigt" for an unusable result, and
// the hub client's errors.
std::string ensure_legacy_ct2_repo(const std::string& repo, const std::optional<std::string>& cache_root = std::nullopt,
                                   const downloader::Progress& progress = {});

// The folder of this user's speech models below the own data folder; not
// created here.
std::filesystem::path _models_root();

// The entry's word for vocabulary with a colon, else "Vocabulary:".
std::string prompt_prefix(Lang lang);
// A copy of the entry's filler words, else none.
std::vector<std::string> fillers(Lang lang);
// Whether the language has a model of its own.
bool is_dedicated(Lang lang);

}  // namespace quorvel::model_manager
