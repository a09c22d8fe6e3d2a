#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/einstellungen.h"

// The maker's signed remote notice (killswitch.json beside the update feed):
// which versions must no longer start, which must update, and the further
// signed blocks the update policy and the package check read. Nothing
// unsigned is believed: every failure of network, disk, decoding or
// verification counts as no notice, and no notice never blocks anything. A
// verified block is remembered as a forward-only watermark (highest epoch,
// blocked versions) in the settings and in a protected file, so that cutting
// the network or deleting one store never lifts it. No window, no log.
namespace quorvel::killswitch {

using Json = nlohmann::ordered_json;

inline constexpr const char* ALLOWED = "allowed";
inline constexpr const char* FORCED_UPDATE = "forced";
inline constexpr const char* SHATTERED = "shattered";

inline constexpr const char* _UA = "Quorvel-Desktop";
inline constexpr const char* _CACHE_DATEI = "killswitch-cache.json";
inline constexpr const char* _BIN_DATEI = "killswitch.bin";
// A notice stamped longer ago does not renew the reach time.
inline constexpr std::int64_t FRISCH_S = 259200;
// A notice stamped further ahead of the local clock does not either.
inline constexpr std::int64_t ZUKUNFT_S = 86400;
inline constexpr std::int64_t TAG_S = 86400;
// The notice is small; a longer answer is no notice.
inline constexpr std::size_t HOECHSTENS_BYTES = 1024 * 1024;

// A verified notice whose fields cannot be what they claim (an epoch that is
// no integer, a `shattered` that is a number or a text, ...).
class NotizFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The address of the notice: the download server without trailing "/",
// then "/killswitch.json".
std::string _URL();

// Whether one of the two signatures over the decoded payload is valid:
// `sig2` under the dedicated key (when both are given), else `sig` through
// the server's signature ring. Base64 is read strictly. Never raises.
bool _verify_sig(const Json& payload_b64, const Json& sig_b64, const Json& sig2_b64 = nullptr) noexcept;
// The verified payload object of an envelope, or none. Never raises.
std::optional<Json> _parse_blob(const Json& blob) noexcept;
// The cached notice verified again, or none. Never raises.
std::optional<Json> _cached_payload() noexcept;
std::filesystem::path _cache_pfad();
std::filesystem::path _bin_pfad();

// Fetches, verifies, replay-checks, advances the watermark and caches the
// notice; the verified payload or none. Raises NotizFehler for a verified
// notice with an unreadable epoch or blocked list, before anything is stored.
std::optional<Json> fetch_and_cache(config::Einstellungen& cfg);

// (status, info) for `installed_version` (empty: the running version), from
// the watermark and the cached notice alone. Raises NotizFehler when the
// cached notice's deadline, blocked or forced lists, or the stored reach
// time cannot be read.
std::pair<std::string, Json> evaluate(const std::string& installed_version, const config::Quelle& cfg);

// (highest epoch, blocked versions) of both stores joined.
std::pair<long long, std::set<std::string>> _watermark(const config::Quelle& cfg);
void _set_watermark(config::Einstellungen& cfg, long long epoch, const std::vector<std::string>& gesperrt,
                    std::optional<long long> last_reached = std::nullopt);
// The new reach time (now) for a fresh notice, or none: leave it.
std::optional<long long> _erreicht_zeit(config::Einstellungen& cfg, const Json& pay);

Json _read_bin() noexcept;
void _write_bin(const Json& obj) noexcept;

// (major, minor, patch): the ASCII digits of the first three dot parts, 0
// where a part has none, a run too long for a number saturated.
std::array<long long, 3> _ver_tuple(const std::string& text);

// The version a mandatory update may name: `verfuegbar` (what the updater
// found), else the `latest` of `info`, each only when it is three plain
// numbers newer than `installiert`; else the empty text. A forced update
// to an older or equal version would fail and leave the user blocked.
std::string pflicht_ziel(const Json& info, const std::string& installiert, const std::string& verfuegbar = "");

// Test seams. The dedicated key in place of the build's (none: the
// build's); the notice's address; the wall clock in Unix seconds.
void setze_schluessel(std::optional<std::string> b64);
void setze_url(std::optional<std::string> url);
void setze_uhr(std::function<double()> jetzt);

}  // namespace quorvel::killswitch
