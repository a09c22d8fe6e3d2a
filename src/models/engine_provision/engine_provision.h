#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/einstellungen.h"
#include "models/downloader.h"
#include "platform/clock.h"

// Provisioning of the GPU recogniser server: which engine variant this PC
// gets, where its folder lies (own or machine-wide shared), whether it is
// installed completely, and its installation from the variant's archive on
// the own download server. Installations run on worker threads; the state
// questions never touch the network and never hash.
namespace quorvel::engine_provision {

// The server's file name in every engine folder. This build's programs carry
// no ".exe" ending, so the archive members are named the same way.
inline constexpr std::string_view _EXE_NAME = "whisper-server";
inline constexpr std::string_view _INSTALLED_MARKER = "installed.ok";
// Laid beside the server from the application folder, because the server's
// own folder is where its loader looks first.
inline constexpr std::array<std::string_view, 6> _VC_LAUFZEIT = {
    "vcruntime140.dll", "vcruntime140_1.dll", "msvcp140.dll", "msvcp140_1.dll", "msvcp140_2.dll", "vcomp140.dll"};
// The reasons on which an installation aimed at the shared folder silently
// continues in the user's own folder.
inline constexpr std::array<std::string_view, 2> _SCHREIBGRUENDE = {downloader::GRUND_GESPERRT,
                                                                    downloader::GRUND_SCHREIBFEHLER};
inline constexpr double _SICHER_TTL = 300.0;
// Read and unpacked in pieces of this size, so memory stays flat for any
// member size.
inline constexpr std::size_t ENTPACK_STUECK = 1048576;

// Serialises every installation in the process.
std::recursive_mutex& _SPERRE();

std::vector<std::string> vc_laufzeit();

// Test seam: the clock of the manifest pauses and of the trust memo; empty
// restores the machine's clock.
void set_uhr(std::shared_ptr<platform::Clock> uhr);
// Test seam: the folder the runtime DLLs are taken from; empty restores the
// application folder.
void set_app_ordner(std::filesystem::path ordner);

using Manifest = nlohmann::ordered_json;  // always an object

// ---- archives, manifest, members --------------------------------------

// A SHA-256 digest as the manifests, the locks and our own records of
// unpacked files write it: a text of 64 lower-case hex digits.
bool ist_sha256(const Manifest& wert);

// The archive of `variant`; an unknown or empty one gets the "cpu" archive.
std::string asset_name(std::string_view variant);
std::string asset_url(std::string_view variant);

// A failed attempt, for the caller's log: the attempt number and the error
// kind (never a body or an address).
using Fehlschlag = std::function<void(int versuch, const std::string& art)>;

// GETs a JSON manifest: max(1, versuche) attempts with pauses of 1 s, 2 s ...
// between failed ones. A parsed body that is not an object, and an empty
// body, give an empty object at once. Never throws.
Manifest manifest_holen(const std::string& url, int versuche, double timeout, const Fehlschlag& melden = {});
// The same, but the last failure is thrown, and a failure that `wiederholen`
// (when given) calls hopeless ends the attempts at once.
using Wiederholen = std::function<bool(const std::exception& fehler)>;
Manifest manifest_lesen(const std::string& url, int versuche, double timeout, const Fehlschlag& melden = {},
                        const Wiederholen& wiederholen = {});
// The engine archives' manifest below the own download server.
Manifest fetch_manifest(int versuche = 3, double timeout = 15.0);

// Writes every file member under its base name straight into `dest`. Raises
// std::runtime_error for an unreadable archive, a CRC failure, a link member
// or a base name that is "." or ".."; std::system_error for a failed write.
void _unpack_flat(const std::filesystem::path& zip_path, const std::filesystem::path& dest);
// The distinct non-empty base names, in archive order; empty when unreadable.
std::vector<std::string> _expected_members(const std::filesystem::path& zip_path);
// The names that are missing or empty in `base`, in the given order.
std::vector<std::string> _fehlende_mitglieder(const std::filesystem::path& base,
                                              const std::vector<std::string>& names);
// The sum of the announced uncompressed sizes; 0 when unreadable.
std::int64_t _entpackte_groesse(const std::filesystem::path& zip_path);
// A member name's base name after Windows path rules: after the last "/" or
// "\", a drive prefix dropped.
std::string _basisname(std::string_view name);

void _vc_laufzeit_beilegen(const std::filesystem::path& ziel) noexcept;
void _wipe(const std::filesystem::path& path) noexcept;
bool _engine_da(const std::filesystem::path& ordner) noexcept;

// ---- folder choice and shared-folder trust ----------------------------

std::string _eigener_whisper_dir();
// The classic engine folder: own, or the shared one when trusted.
std::string whisper_dir();
// `ordner` when it is own or trusted, else "".
std::string _gemeinsam_oder_leer(const std::string& ordner);
// Why `ordner` (inside the shared folder) must not be used; "" when trusted.
std::string _gemeinsam_unsicher_pruefen(const std::string& ordner) noexcept;
void unsicher_vergessen();

// ---- install state -----------------------------------------------------

// `pinned`: the build-pinned runtime of `variant`, whose lock problems
// raise; otherwise the classic folder, whatever variant it holds.
std::string server_exe_path(const std::string& variant = {}, bool pinned = false);
std::filesystem::path _marker_path(const std::string& base = {});
std::optional<nlohmann::ordered_json> _read_marker();
std::optional<std::string> _marker_variant();
bool _members_present(const std::filesystem::path& base, const std::vector<std::string>& names);
// Complete, and of `variant` when one is given; on the pinned path ready
// from receipts, and false for every lock problem.
bool is_installed(const std::string& variant = {}, bool pinned = false);

// ---- installation ------------------------------------------------------

// The download layer's operation, replaceable so an installation can run
// without network.
using Download = std::function<std::string(const std::string& url, const std::string& dest,
                                           const downloader::Optionen& optionen)>;
using Unpack = std::function<void(const std::filesystem::path& zip_path, const std::filesystem::path& dest)>;

struct Installation {
  Download download;                // empty: downloader::download
  Unpack unpack;                    // empty: _unpack_flat
  std::optional<Manifest> manifest;  // absent: fetched
};

// Installs the server of `variant` unless it is there; returns its path.
// Raises DownloadError with a reason code, std::system_error, or the
// unpacking step's error.
// `pinned` installs the build-pinned runtime, with `wege.download` only.
std::string ensure_engine(const std::string& variant, const downloader::Progress& progress = {},
                          const Installation& wege = {}, bool pinned = false);
std::string _ensure_engine_gesperrt(const std::string& variant, const downloader::Progress& progress,
                                    const Installation& wege, const std::string& dest = {});

// ---- for the configuration --------------------------------------------

std::string chosen_variant(const config::Quelle& cfg);
bool needs_provision(const config::Quelle& cfg, bool frozen, bool pinned = false);

// A detection's answer: a variant text (sure) or a record.
struct Erkennung {
  std::string engine;
  bool sicher = true;
};
using Erkennen = std::function<Erkennung()>;
using Installieren =
    std::function<std::string(const std::string& variant, const downloader::Progress& progress, bool pinned)>;

// The server to start for `cfg`; stores a surely detected variant in `cfg`.
std::string provision_for_config(config::Einstellungen& cfg, const downloader::Progress& progress = {},
                                 const Erkennen& detect = {}, const Installieren& install = {}, bool pinned = false);

}  // namespace quorvel::engine_provision
