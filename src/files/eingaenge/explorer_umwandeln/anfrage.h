#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_shape.h"

// One headless conversion request (a target and the files) with its message
// form on the collector's channel, the path cleaning every request goes
// through, and the channel's name for this user and session.
namespace quorvel::eingaenge::explorer_umwandeln {

inline constexpr std::size_t MAX_DATEIEN = 500;
inline constexpr std::size_t MAX_NACHRICHT = 1048576;
inline constexpr std::size_t MAX_PFAD_ZEICHEN = 32767;
inline constexpr std::string_view ENV_PIPE = "QUORVEL_UMWANDELN_PIPE";
inline constexpr std::string_view PIPE_PRAEFIX = "\\\\.\\pipe\\";

struct Anfrage {
  std::string ziel;
  std::vector<std::string> dateien;

  // {"v": 1, "ziel": ..., "dateien": [...]} in UTF-8, non-ASCII as it is.
  // Raises for a path that is no valid UTF-8.
  std::string als_bytes() const;
  // None for anything but a well-formed request with at least one path left
  // after cleaning; never raises.
  static std::optional<Anfrage> aus_bytes(std::string_view roh) noexcept;

  bool operator==(const Anfrage&) const = default;
};

// 1 to 16 characters, each a-z or 0-9, and nothing else.
bool ziel_form(std::string_view ziel) noexcept;

// The paths as a request carries them: line ends, blanks and quotes around
// taken off; blank, NUL-holding and over-long ones dropped; made absolute
// against `ordner` (the current folder when empty); a path naming the same
// entry as an earlier one dropped (by the rules' own comparison); at most
// MAX_DATEIEN. Paths of missing files stay: the run reports them.
std::vector<std::string> saeubern(const std::vector<std::string>& roh,
                                  platform::PathRules regeln = platform::NATIVE_PATH_RULES,
                                  std::string_view ordner = {});

// Without white space at either end.
std::string_view ohne_raender(std::string_view s) noexcept;
// Whether the bytes are well-formed UTF-8.
bool ist_utf8(std::string_view s) noexcept;

// 40 lower-case hex digits.
std::string sha1_hex(std::string_view daten);

// The numeric session of this login (XDG_SESSION_ID), else 0.
long long sitzung() noexcept;
// The collector's name: ENV_PIPE when set, else one per user, session and
// data folder. Never fails.
std::string pipe_name() noexcept;

}  // namespace quorvel::eingaenge::explorer_umwandeln
