#include "app/start/extern_client.h"

#include <cstdio>

#include "app/start/instanz_beweis.h"
#include "app/start/lokales_netz.h"
#include "core/config_appdata.h"
#include "core/text/utf8_text.h"
#include "dictation/triggers/extern_ausloeser/ausloeser.h"
#include "dictation/triggers/extern_ausloeser/zugang.h"

namespace quorvel::start::extern_client {
namespace {

constexpr std::size_t ANTWORT_MAX = 32;
// The instance's greeting: its word, a challenge of 32 hex digits, a line feed.
constexpr std::size_t GRUSS_MAX = start::beweis::KOPF.size() + 33;

std::string aufruf() {
  std::string zeile = "Aufruf: Quorvel-Daza.exe --extern ";
  for (std::size_t i = 0; i < extern_ausloeser::KOMMANDOS.size(); ++i) zeile += (i ? "|" : "") + std::string(extern_ausloeser::KOMMANDOS[i]);
  return zeile;
}

}  // namespace

int client_main(const std::vector<std::string>& argv) noexcept {
  try {
    std::string befehl = argv.empty() ? "" : text::lower_utf8(text::strip_utf8(argv.front()));
    if (!extern_ausloeser::ist_kommando(befehl)) {
      _drucke(aufruf());
      return EXIT_AUFRUF;
    }
    std::filesystem::path appdata;
    try {
      appdata = config::appdata_dir();
    } catch (...) {
      return EXIT_NICHT_ERREICHBAR;
    }
    int code = sende(appdata, befehl);
    if (code == EXIT_AUS) _drucke("Der externe Auslöser ist in Quorvel ausgeschaltet.");
    if (code == EXIT_NICHT_ERREICHBAR) _drucke("Quorvel läuft nicht oder ist nicht erreichbar.");
    return code;
  } catch (...) {
    return EXIT_NICHT_ERREICHBAR;
  }
}

// The instance speaks first on its port; the token goes only to a holder
// that greets as our instance, and the trigger line is what the client says
// in place of a second start's challenge, so it never passes for one.
int sende(const std::filesystem::path& appdata, const std::string& befehl, std::chrono::milliseconds timeout) noexcept {
  try {
    if (!extern_ausloeser::ist_kommando(befehl)) return EXIT_AUFRUF;
    auto zugang = extern_ausloeser::lese_zugang(appdata);
    if (!zugang) return EXIT_NICHT_ERREICHBAR;
    start::netz::Socket s;
    if (start::netz::verbinden(zugang->first, timeout, s)) return EXIT_NICHT_ERREICHBAR;
    auto gruss = start::netz::zeile_lesen(s, GRUSS_MAX, timeout);
    if (!gruss || !gruss->starts_with(start::beweis::KOPF)) return EXIT_NICHT_ERREICHBAR;
    if (!start::netz::senden(s, extern_ausloeser::zeile_bauen(zugang->second, befehl))) return EXIT_NICHT_ERREICHBAR;
    auto antwort = start::netz::einmal_empfangen(s, ANTWORT_MAX, timeout);
    if (!antwort) return EXIT_NICHT_ERREICHBAR;
    if (*antwort == extern_ausloeser::ANTWORT_OK) return EXIT_OK;
    if (*antwort == extern_ausloeser::ANTWORT_AUS) return EXIT_AUS;
    return EXIT_NEIN;
  } catch (...) {
    return EXIT_NICHT_ERREICHBAR;
  }
}

void _drucke(std::string_view text) noexcept {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace quorvel::start::extern_client
