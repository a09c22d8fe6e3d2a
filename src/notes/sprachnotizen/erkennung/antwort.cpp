#include "notes/sprachnotizen/erkennung/erkennung.h"

#include "core/formular.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorvel::sprachnotizen::erkennung {
namespace {

using json = nlohmann::json;

std::string getrimmt(std::string_view s) { return text::to_utf8(text::strip(text::from_utf8(s))); }

// A number from a parsed answer: booleans never count, strings must hold a
// decimal number, and nothing non-finite passes (it would poison the mean).
std::optional<double> zahl(const json& v) {
  if (v.is_boolean()) return std::nullopt;
  if (v.is_number()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  const std::string s = getrimmt(v.get_ref<const std::string&>());
  if (s.empty() || s.find_first_of("xXpP") != std::string::npos) return std::nullopt;
  char* ende = nullptr;
  const double d = std::strtod(s.c_str(), &ende);
  if (ende != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<double> sicherheit_aus(const json* segmente) {
  if (!segmente) return std::nullopt;
  double summe = 0.0;
  double gewicht = 0.0;
  for (const json& s : *segmente) {
    if (!s.is_object()) continue;
    const auto feld = [&](const char* name) { return s.contains(name) ? zahl(s[name]) : std::nullopt; };
    const auto lp = feld("avg_logprob");
    if (!lp) continue;
    if (const auto nsp = feld("no_speech_prob"); nsp && *nsp > 0.8) continue;
    const auto start = feld("start");
    const auto end = feld("end");
    const double dauer = start && end ? std::max(*end - *start, 0.0) : 1.0;
    const double w = std::max(dauer, 0.05);
    summe += *lp * w;
    gewicht += w;
  }
  if (!(gewicht > 0)) return std::nullopt;
  return std::clamp(std::exp(summe / gewicht), 0.0, 1.0);
}

}  // namespace

std::pair<std::string, std::string> multipart(const std::vector<std::pair<std::string, std::string>>& felder,
                                              const std::string& dateiname, std::string_view daten,
                                              const std::string& grenze_vorgabe) {
  formular::Koerper k =
      formular::bauen(felder, {.feld = "file", .name = dateiname, .typ = "audio/wav", .inhalt = daten},
                      grenze_vorgabe.empty() ? formular::neue_grenze() : grenze_vorgabe);
  return {std::move(k.typ), std::move(k.inhalt)};
}

Erkennung verbose_json_lesen(std::string_view body) {
  json doc;
  try {
    doc = json::parse(text::to_utf8(text::from_utf8(body)));
  } catch (const json::exception&) {
    throw ErkennungFehler("kein gültiges JSON", std::current_exception());
  }
  if (!doc.is_object()) throw ErkennungFehler("unerwartete Form");
  const json* segmente = nullptr;
  if (auto it = doc.find("segments"); it != doc.end() && it->is_array()) segmente = &*it;
  std::string text;
  if (auto it = doc.find("text"); it != doc.end() && it->is_string()) text = getrimmt(it->get_ref<const std::string&>());
  if (text.empty() && segmente) {
    for (const json& s : *segmente) {
      if (!s.is_object()) continue;
      auto t = s.find("text");
      if (t == s.end() || !t->is_string()) continue;
      const std::string teil = getrimmt(t->get_ref<const std::string&>());
      if (teil.empty()) continue;
      if (!text.empty()) text += ' ';
      text += teil;
    }
  }
  if (!doc.contains("text") && !segmente) throw ErkennungFehler("weder text noch segments");
  Erkennung e{text, std::nullopt};
  if (!text.empty()) e.sicherheit = sicherheit_aus(segmente);
  return e;
}

}  // namespace quorvel::sprachnotizen::erkennung
