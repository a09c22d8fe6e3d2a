#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phone/mailbox/base.h"

// One HTTP exchange for every mailbox, sign-in and relay call. Requests carry
// credentials, so: https only (plain http to the loopback host alone, for
// probes against local test servers), redirects returned and never followed,
// bodies capped, and no header the caller did not give. Qt-free; may include
// core.
namespace quorvel::handy::briefkasten::netz {

inline constexpr double TIMEOUT = 30.0;
inline constexpr std::size_t MAX_BYTES = 4194304;

struct Optionen {
  std::optional<std::map<std::string, std::string>> header{};
  // None: no body; empty: a body of length 0.
  std::optional<std::string> daten{};
  std::size_t max_bytes = MAX_BYTES;
  // Bounds connecting and each wait for data, not the whole exchange.
  double timeout = TIMEOUT;
  // Asked while the exchange runs: true ends it with NetzFehler, so a
  // worker's stop reaches a hung request.
  std::function<bool()> abbrechen{};
  // The roots a server's certificate is checked against in place of the
  // system's (a test's own authority); none: the system's.
  std::optional<std::string> ca_datei{};
};

struct Antwort {
  int status = 0;
  // Lower-cased names; the last line of a name wins.
  std::map<std::string, std::string> kopf;
  std::string koerper;
};

// application/x-www-form-urlencoded in ASCII: letters, digits and "-._~"
// stay, a blank becomes "+", every other byte "%XX".
std::string form(const std::vector<std::pair<std::string, std::string>>& felder);

// One path segment percent-encoded on its own: every byte but the ASCII
// letters, digits and "-._~" as "%XX", "/" included, so a segment never
// adds a level.
std::string segment(std::string_view text);

// An address's origin: the scheme lower-cased and the network location
// (user information, host, port) exactly as written; empty without "://".
std::pair<std::string, std::string> herkunft(std::string_view url);

// The address unchanged when allowed; else BriefkastenFehler
// "Adresse nicht erlaubt (nur https)", which never names the address.
std::string url_pruefen(std::string_view url);

// BriefkastenFehler for the address or "Antwort zu gross"; NetzFehler
// "Netz: <kind>" when the exchange fails. HTTP statuses are returned.
Antwort anfrage(std::string_view methode, std::string_view url, const Optionen& optionen = {});

}  // namespace quorvel::handy::briefkasten::netz
