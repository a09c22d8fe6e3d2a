#include "app/anlauf/entscheidung.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace quorvel::anlauf {
namespace {

bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::optional<std::string> gesetzt(const char* name) {
  const char* wert = std::getenv(name);
  return wert && *wert ? std::optional<std::string>(wert) : std::nullopt;
}

bool probe_verlangt(const std::vector<std::string>& argumente) {
  return std::any_of(argumente.begin(), argumente.end(),
                     [](const std::string& a) { return a.starts_with(PROBE_SCHALTER); });
}

bool haken_schalter(const std::vector<std::string>& argumente) {
  return !argumente.empty() && argumente.front().starts_with(HAKEN_PRAEFIX);
}

}  // namespace

const std::vector<std::string_view>& ZWEIGE() {
  static const std::vector<std::string_view> zweige{"--ton-waechter",   "--bild-kind",        "--sitzung-kind",
                                                    "--launcher-paket", "--launcher-autostart", "--launcher-dienst",
                                                    "--launcher",       "--umwandeln-nach",   "--extern",
                                                    FAEHIGKEITEN_SCHALTER};
  return zweige;
}

std::optional<std::string_view> zweig(const std::vector<std::string>& argumente) {
  if (argumente.empty()) return std::nullopt;
  for (std::string_view schalter : ZWEIGE()) {
    if (argumente.front() == schalter) return schalter;
  }
  return std::nullopt;
}

std::uintptr_t als_handle(const std::string& roh) {
  std::size_t a = 0, e = roh.size();
  while (a < e && leer(roh[a])) ++a;
  while (e > a && leer(roh[e - 1])) --e;
  if (a == e) return 0;
  std::uintptr_t n = 0;
  for (std::size_t i = a; i < e; ++i) {
    if (roh[i] < '0' || roh[i] > '9') return 0;
    const std::uintptr_t ziffer = static_cast<std::uintptr_t>(roh[i] - '0');
    if (n > (UINTPTR_MAX - ziffer) / 10) return 0;
    n = n * 10 + ziffer;
  }
  return n;
}

bool zeigt_splash(const std::vector<std::string>& argumente, const Umfeld& umfeld) {
  if (zweig(argumente) || haken_schalter(argumente) || probe_verlangt(argumente)) return false;
  if (umfeld.vorschalt && als_handle(*umfeld.vorschalt) != 0) return false;
  return umfeld.anzeige_erreichbar;
}

bool ohne_qt(const std::vector<std::string>& argumente) {
  if (argumente.empty() || probe_verlangt(argumente)) return false;
  return argumente.front() == WAECHTER_SCHALTER || argumente.front() == FAEHIGKEITEN_SCHALTER ||
         haken_schalter(argumente);
}

std::filesystem::path programm_wurzel(const std::filesystem::path& programm) {
#ifdef QUORVEL_PACKAGED
  return programm.parent_path();
#else
  (void)programm;
  return QUORVEL_QUELLORDNER;
#endif
}

std::filesystem::path splash_bild(const std::filesystem::path& programm_ordner) {
  return programm_ordner / "assets" / "quorvel_splash.gif";
}

std::filesystem::path modul_pfad(const std::filesystem::path& programm, std::string_view datei) {
  return programm.parent_path() / datei;
}

bool anzeige_erreichbar() noexcept {
  // The same rule as the program proper's check: only an X display Qt
  // would open needs an answer.
  const auto display = gesetzt("DISPLAY");
  const auto plattform = gesetzt("QT_QPA_PLATFORM");
  if (!display || (plattform && *plattform != "xcb") || (!plattform && gesetzt("WAYLAND_DISPLAY"))) return true;
  xcb_connection_t* verbindung = xcb_connect(display->c_str(), nullptr);
  const bool da = xcb_connection_has_error(verbindung) == 0;
  xcb_disconnect(verbindung);
  return da;
}

}  // namespace quorvel::anlauf
