#include "app/fenster/farbwelt_regeln.h"

#include <algorithm>
#include <cctype>

#include "app/fenster/listenregeln.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::fenster::farbwelt {

namespace {

constexpr const char* STANDARD_AKZENT = "#1B4DFF";

std::string getrimmt(const Json& wert) {
  return std::string(text::strip_utf8(json_wert::text_oder_leer(wert)));
}

}  // namespace

std::string hex_sauber(const Json& wert) {
  std::string text = getrimmt(wert);
  if (!text.empty() && text.front() == '#') text.erase(0, 1);
  if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); }))
    return {};
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return "#" + text;
}

bool ist_weltfarbe(const Json& akzent) { return listenregeln::weltfarbe(akzent); }

std::string eigene_farbe(const Json& accent_eigen, const Json& accent) {
  if (std::string gemerkt = hex_sauber(accent_eigen); !gemerkt.empty()) return gemerkt;
  if (std::string frei = hex_sauber(accent); !frei.empty() && !ist_weltfarbe(frei)) return frei;
  return {};
}

bool eigene_farbe_aktiv(const Json& accent) {
  const std::string farbe = hex_sauber(accent);
  return !farbe.empty() && !ist_weltfarbe(farbe);
}

std::optional<std::string> zu_merken(const Json& akzent, const Json& accent_eigen) {
  const std::string farbe = hex_sauber(akzent);
  if (farbe.empty() || ist_weltfarbe(farbe)) return std::nullopt;
  const std::string roh = accent_eigen.is_string() ? accent_eigen.get<std::string>() : json_wert::text_oder_leer(accent_eigen);
  if (roh == farbe) return std::nullopt;
  return farbe;
}

std::string theme_modus(const std::optional<std::string>& vorschau, const Json& gespeichert) {
  if (vorschau) return *vorschau;
  const std::string modus = json_wert::text_oder_leer(gespeichert);
  return modus.empty() ? std::string("dark") : modus;
}

std::string akzent(const std::optional<std::string>& vorschau, const Json& gespeichert) {
  if (vorschau) {
    const std::string v(text::strip_utf8(*vorschau));
    if (!v.empty()) return v;
  }
  if (std::string farbe = getrimmt(gespeichert); !farbe.empty()) return farbe;
  return STANDARD_AKZENT;
}

}  // namespace quorvel::fenster::farbwelt
