#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/einstellungen.h"

// The plain decisions of the lock window, without any window: which error
// case a raw failure text belongs to, whether a folder takes a write at all,
// and whether the version the feed offers is itself blocked.
namespace quorvel::sperrfenster {

inline constexpr const char* FEHLER_KEIN_SCHREIBRECHT = "kein_schreibrecht";
inline constexpr const char* FEHLER_KEIN_NETZ = "kein_netz";
inline constexpr const char* FEHLER_FEED = "feed";
inline constexpr const char* FEHLER_ABBRUCH = "abbruch";
inline constexpr const char* FEHLER_ZIEL_GESPERRT = "ziel_gesperrt";
inline constexpr const char* FEHLER_KEINE_NEUE = "keine_neue";

inline constexpr const char* PROBE_DATEI = ".quorvel-schreibprobe";

// One of the first four cases; the patterns are tried permission first,
// then network, then feed, "abbruch" when none matches.
std::string fehlerart(std::string_view text);

// True only when writing in `wurzel` is known to fail: it is no folder, or
// the one-byte probe cannot be written. An empty or missing place is false.
bool schreibrecht_fehlt(const std::string& wurzel) noexcept;

// The same probe on the installation root of the packaged program; false in
// a development run and on any doubt.
bool installations_schreibrecht_fehlt() noexcept;

// Whether `ziel` (trimmed, compared as text) stands in the watermark's or the
// cached notice's blocked list. False on any doubt; no network.
bool ziel_ist_gesperrt(const std::string& ziel, const config::Quelle* cfg) noexcept;

}  // namespace quorvel::sperrfenster
