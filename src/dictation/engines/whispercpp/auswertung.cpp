#include "dictation/engines/whispercpp/auswertung.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "core/json_text.h"
#include "core/text/utf8_text.h"
#include "dictation/engines/whispercpp/sprachnamen.h"

namespace quorvel::whispercpp {
namespace {

using nlohmann::json;

bool falsch(const json& w) {
  return w.is_null() || (w.is_boolean() && !w.get<bool>()) || (w.is_number() && w.get<double>() == 0.0) ||
         (w.is_string() && w.get_ref<const std::string&>().empty());
}

std::optional<double> als_zahl(const json& w) {
  if (w.is_number()) return w.get<double>();
  if (w.is_boolean()) return w.get<bool>() ? 1.0 : 0.0;
  if (!w.is_string()) return std::nullopt;
  std::string text(text::strip_utf8(w.get_ref<const std::string&>()));
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double zahl = 0.0;
  if (text.empty() || !(in >> zahl) || !in.eof()) return std::nullopt;
  return zahl;
}

std::string als_text(const json& w) {
  if (falsch(w)) return {};
  return w.is_string() ? w.get<std::string>() : w.dump();
}

std::size_t woerter(const std::string& text) {
  std::istringstream in(text);
  std::size_t n = 0;
  for (std::string wort; in >> wort;) ++n;
  return n;
}

}  // namespace

Gekappt stille_kappen_versatz(std::span<const float> audio, int sr) noexcept {
  const Gekappt unveraendert{audio, 0};
  const std::size_t n = audio.size();
  if (n < static_cast<std::size_t>(TRIM_MIN_S * sr)) return unveraendert;
  const std::size_t rahmen = std::max<std::size_t>(1, static_cast<std::size_t>(sr * TRIM_FRAME_MS / 1000));
  const std::size_t anzahl = n / rahmen;
  if (anzahl < 4) return unveraendert;
  std::vector<double> pegel(anzahl);
  double spitze = 0.0;
  bool nan = false;
  for (std::size_t f = 0; f < anzahl; ++f) {
    double summe = 0.0;
    for (std::size_t i = f * rahmen; i < (f + 1) * rahmen; ++i) summe += static_cast<double>(audio[i]) * audio[i];
    pegel[f] = std::sqrt(summe / static_cast<double>(rahmen));
    nan = nan || std::isnan(pegel[f]);
    spitze = std::max(spitze, pegel[f]);
  }
  if (nan || !std::isfinite(spitze) || spitze <= 1e-6) return unveraendert;
  std::optional<std::size_t> erster, letzter;
  for (std::size_t f = 0; f < anzahl; ++f) {
    if (pegel[f] >= spitze * TRIM_REL) {
      if (!erster) erster = f;
      letzter = f;
    }
  }
  if (!erster) return unveraendert;
  const std::size_t polster = std::max(1, TRIM_POLSTER_MS / TRIM_FRAME_MS);
  const std::size_t start = (*erster > polster ? *erster - polster : 0) * rahmen;
  const std::size_t ende = std::min(anzahl, *letzter + 1 + polster) * rahmen;
  if (ende <= start || (start == 0 && ende >= anzahl * rahmen)) return unveraendert;
  return Gekappt{audio.subspan(start, ende - start), start};
}

int audio_ctx_fuer(double d) noexcept {
  if (!(d > 0.0) || d > AUDIO_CTX_MAX_STUECK_S) return 0;
  int noetig = static_cast<int>(std::ceil(d * AUDIO_CTX_JE_SEKUNDE)) + AUDIO_CTX_POLSTER;
  noetig = std::max(AUDIO_CTX_MIN, noetig);
  return noetig >= AUDIO_CTX_VOLL ? 0 : noetig;
}

int audio_ctx(double dauer_s, std::optional<double> wunsch, bool turbo) noexcept {
  if (wunsch) {
    if (!std::isfinite(*wunsch)) return 0;
    double wert = std::trunc(*wunsch);
    return static_cast<int>(std::max(0.0, std::min<double>(AUDIO_CTX_VOLL, wert)));
  }
  return turbo ? audio_ctx_fuer(dauer_s) : 0;
}

std::string sprachkuerzel(const json& wert) {
  if (!wert.is_string()) return {};
  std::string code = text::lower_ascii(text::strip_utf8(wert.get_ref<const std::string&>()));
  bool buchstaben = !code.empty() && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (buchstaben && code.size() <= 3) return code;
  return std::string(code_zur_sprache(code));
}

recogniser::Segmente segmente_aus(const json& j, double versatz_s) {
  if (!j.is_object() || !j.contains("segments") || !j["segments"].is_array()) return std::nullopt;
  std::vector<recogniser::Segment> liste;
  for (const auto& eintrag : j["segments"]) {
    if (!eintrag.is_object() || !eintrag.contains("start") || !eintrag.contains("end")) return std::nullopt;
    auto start = als_zahl(eintrag["start"]), ende = als_zahl(eintrag["end"]);
    if (!start || !ende) return std::nullopt;
    liste.push_back({*start + versatz_s, *ende + versatz_s, als_text(eintrag.value("text", json()))});
  }
  return liste;
}

recogniser::Ergebnis auswerten(const http::Antwort& r, const std::string& lang, double versatz_s) {
  recogniser::Ergebnis ergebnis{{}, lang, std::nullopt};
  json j = json_text::parse_unordered_or_discarded(r.body, {.reject_bom = false});
  if (j.is_object() && j.contains("error")) {
    throw Serverfehler("whispercpp: Server meldete einen Fehler (HTTP " + std::to_string(r.status) + ")");
  }
  bool lesbar = j.is_object() && (!j.contains("text") || j["text"].is_string() || falsch(j["text"]));
  if (lesbar) {
    ergebnis.text = std::string(text::strip_utf8(als_text(j.value("text", json()))));
    std::string erkannt = sprachkuerzel(j.value("language", json()));
    ergebnis.language = erkannt.empty() ? lang : erkannt;
    ergebnis.segmente = segmente_aus(j, versatz_s);
  } else {
    ergebnis.text = std::string(text::strip_utf8(r.body));
  }
  if (ergebnis.language == "auto") ergebnis.language = "";
  return ergebnis;
}

std::string schleifenverdacht(const std::optional<std::string>& text, double dauer_s,
                              std::optional<double> rechenzeit_s) {
  if (std::isnan(dauer_s)) return {};
  const double d = std::max(0.0, dauer_s);
  const std::size_t anzahl = text ? woerter(*text) : 0;
  if (d > 0.0 && anzahl >= static_cast<std::size_t>(WORT_MINDEST)) {
    const double grenze = WOERTER_JE_SEKUNDE * WORT_FAKTOR * d;
    if (static_cast<double>(anzahl) > grenze) {
      return fmt::format("{} Woerter auf {:.1f} s Ton (erwartet hoechstens {:.0f})", anzahl, d, grenze);
    }
  }
  if (!rechenzeit_s || std::isnan(*rechenzeit_s)) return {};
  if (*rechenzeit_s > std::max(ZEIT_SOCKEL_S, d)) {
    return fmt::format("{:.1f} s Rechenzeit fuer {:.1f} s Ton", *rechenzeit_s, d);
  }
  return {};
}

}  // namespace quorvel::whispercpp
