#include "core/aussehen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/farbwelten_daten.h"
#include "core/json_wert.h"
#include "platform/system_parameters.h"

namespace quorvel::aussehen {
namespace {

bool ist_stufe(std::string_view s) {
  return std::find(BEWEGUNG_STUFEN.begin(), BEWEGUNG_STUFEN.end(), s) != BEWEGUNG_STUFEN.end();
}

std::string_view getrimmt(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<double> farbton(std::string_view hexwert) {
  auto rgb = _rgb(hexwert);
  if (!rgb) return std::nullopt;
  return std::get<0>(_hsv((*rgb)[0], (*rgb)[1], (*rgb)[2]));
}

int hexziffer(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool ist_neuinstallation(const nlohmann::ordered_json& roh,
                         std::span<const char* const> geraete_schluessel) {
  if (!roh.is_object()) return true;
  for (auto it = roh.begin(); it != roh.end(); ++it) {
    bool geraet = std::any_of(geraete_schluessel.begin(), geraete_schluessel.end(),
                              [&](const char* k) { return it.key() == k; });
    if (!geraet) return false;
  }
  return true;
}

std::string bewegung_aus_datei(const nlohmann::ordered_json& roh, bool neu) {
  const bool objekt = roh.is_object();
  const bool alt_da = objekt && roh.contains("reduced_motion");
  const bool alt_an = alt_da && json_wert::wahr(roh["reduced_motion"]);
  const nlohmann::ordered_json stufe = objekt && roh.contains("bewegung") ? roh["bewegung"] : nlohmann::ordered_json();
  if (stufe.is_string() && ist_stufe(stufe.get<std::string>())) {
    // The older switch, written after the level by a version that knows only
    // the switch, is the later statement.
    if (alt_an && stufe != "aus") return "aus";
    if (alt_da && !alt_an && stufe == "aus") return "voll";
    return stufe.get<std::string>();
  }
  if (neu) return std::string(BEWEGUNG_NEU);
  return alt_an ? "aus" : "voll";
}

std::optional<std::string> normalisiere_bewegung(const nlohmann::ordered_json& wert) {
  std::string text(getrimmt(json_wert::text_oder_leer(wert)));
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ist_stufe(text)) return text;
  return std::nullopt;
}

bool windows_animationen_aus() {
  try {
    auto antwort = platform::SystemParametersInfoW(platform::SPI_GETCLIENTAREAANIMATION);
    return antwort.ok() && antwort.value == 0;
  } catch (...) {
    return false;
  }
}

std::string wirksame_bewegung(std::string_view gewaehlt, bool windows_aus) {
  if (windows_aus) return "aus";
  return ist_stufe(gewaehlt) ? std::string(gewaehlt) : "voll";
}

std::string normalisiere_theme(const nlohmann::ordered_json&) { return "dark"; }

const std::vector<Farbwelt>& FARBWELTEN() {
  static const std::vector<Farbwelt> welten = [] {
    std::vector<Farbwelt> out;
    for (const auto& w : farbwelten_daten::WELTEN()) {
      out.push_back(Farbwelt{w.id, w.name, w.name_en, w.farbe("akzentFlaeche"), w.farbe("akzentText"),
                             w.farbe("flaeche")});
    }
    return out;
  }();
  return welten;
}

const std::vector<std::string>& FARBWELT_IDS() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const auto& w : FARBWELTEN()) out.push_back(w.id);
    return out;
  }();
  return ids;
}

std::optional<std::array<double, 3>> _rgb(std::string_view hexwert) {
  std::string_view s = getrimmt(hexwert);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  std::string text(s);
  if (text.size() == 3) text = {text[0], text[0], text[1], text[1], text[2], text[2]};
  if (text.size() == 8) text = text.substr(2);
  if (text.size() != 6) return std::nullopt;
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    int hoch = hexziffer(text[2 * i]), tief = hexziffer(text[2 * i + 1]);
    if (hoch < 0 || tief < 0) return std::nullopt;
    out[i] = (hoch * 16 + tief) / 255.0;
  }
  return out;
}

std::tuple<double, double, double> _hsv(double r, double g, double b) {
  double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  double h = 0.0;
  if (d > 0.0001) {
    if (mx == r) {
      h = std::fmod((g - b) / d, 6.0);
      if (h < 0) h += 6.0;
    } else if (mx == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h /= 6;
  }
  double s = mx > 0 ? d / mx : 0.0;
  return {h, s, mx};
}

std::string naechste_farbwelt(std::string_view hexwert) {
  auto rgb = _rgb(hexwert);
  if (!rgb) return std::string(FARBWELT_STANDARD);
  auto [h, s, v] = _hsv((*rgb)[0], (*rgb)[1], (*rgb)[2]);
  if (s < 0.25 || v < 0.08) return "graphit";
  std::string beste(FARBWELT_STANDARD);
  double abstand = 9.0;
  for (const auto& w : FARBWELTEN()) {
    if (w.id == "graphit") continue;
    double d = std::abs(h - *farbton(w.akzent));
    d = std::min(d, 1 - d);
    if (d < abstand - 1e-9) {
      beste = w.id;
      abstand = d;
    }
  }
  return beste;
}

Farbwelt farbwelt(std::string_view welt_id) {
  for (const auto& w : FARBWELTEN()) {
    if (w.id == welt_id) return w;
  }
  return FARBWELTEN().front();
}

}  // namespace quorvel::aussehen
