#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "models/engine_provision/engine_provision.h"

// The build-pinned whisper runtime: its identity per variant comes only from
// the lock file the build writes into the assets folder, never from the
// moving manifest of the download server. Installed per runtime id and
// variant below "whisper-pinned"; every file is pinned by size and SHA-256
// and counted ready through this user's receipts.
namespace quorvel::engine_provision {

inline constexpr std::string_view LOCK_DATEI = "asr-whisper-runtime-lock.json";

// Test seam: another lock file; empty restores the one in the assets folder.
void set_lock_datei(std::filesystem::path pfad);

using Json = nlohmann::ordered_json;

// The validated entry of `variant` with the lock's runtime id. Raises
// std::invalid_argument for a variant other than the three, DownloadError
// "beschaedigt" for every problem of the lock.
Json pinned_runtime_info(const std::string& variant);
std::pair<std::string, std::string> _pinned_candidates(const std::string& variant, const Json& spec);
std::filesystem::path _runtime_receipts();
std::string whisper_dir_gepinnt(const std::string& variant);
// The marker's file records when they match the lock; never raises.
std::optional<Json> _pinned_records(const std::filesystem::path& base, const std::string& variant, const Json& spec);
bool _pinned_ready(const std::filesystem::path& base, const std::string& variant, const Json& spec);
bool _verify_pinned(const std::filesystem::path& base, const std::string& variant, const Json& spec,
                    const downloader::Progress& progress = {});
bool verify_existing(const std::string& variant);
Json pinned_download_plan(const std::string& variant);

std::string _ensure_pinned_engine(const std::string& variant, const downloader::Progress& progress,
                                  const Download& download);
std::string _install_pinned_locked(const std::string& variant, const Json& spec, const std::filesystem::path& dest,
                                   const downloader::Progress& progress, const Download& download);
// Flat, streamed in ENTPACK_STUECK pieces; name -> {"sha256", "size"}.
Json _extract_pinned_archive(const std::filesystem::path& archive, const std::filesystem::path& dest);
void _safe_pinned_wipe_workdir(const std::filesystem::path& stage, const std::filesystem::path& dest);

}  // namespace quorvel::engine_provision
