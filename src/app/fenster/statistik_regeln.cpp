#include "app/fenster/statistik_regeln.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "core/json_wert.h"
#include "records/abzeichen.h"
#include "core/local_time.h"

namespace quorvel::fenster {

namespace {

// A present but empty value counts as missing (0); one that reads as no
// number is a fault of the entry.
bool leer(const Json& wert) { return !json_wert::wahr(wert); }

long long ganz(const Json& eintrag, const char* key) {
  const auto it = eintrag.find(key);
  if (it == eintrag.end() || leer(*it)) return 0;
  if (const auto n = json_wert::als_ganzzahl(*it)) return *n;
  throw std::invalid_argument(std::string("unreadable ") + key);
}

double zeit(const Json& eintrag) {
  const auto it = eintrag.find("ts");
  if (it == eintrag.end() || leer(*it)) return 0.0;
  if (const auto n = json_wert::als_zahl(*it)) return *n;
  throw std::invalid_argument("unreadable ts");
}

std::string text(const Json& eintrag, const char* key) {
  const auto it = eintrag.find(key);
  if (it == eintrag.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : json_wert::als_text(*it);
}

std::string lokal(double ts, const char* layout) {
  // Beyond the clock's range (some centuries either side of 1970).
  if (!(std::fabs(ts) <= 9.0e9)) throw std::out_of_range("ts");
  const auto punkt = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(ts)));
  return local_time::format(punkt, layout);
}

std::string einzeilig(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

std::string getrimmt(const std::string& s) {
  const auto anfang = s.find_first_not_of(" \t\r\n\f\v");
  if (anfang == std::string::npos) return {};
  return s.substr(anfang, s.find_last_not_of(" \t\r\n\f\v") - anfang + 1);
}

bool gezeigter_status(const std::string& status) {
  for (const char* s : {"inserted", "preview", "original_fallback", "partial", "original_requested"})
    if (status == s) return true;
  return false;
}

}  // namespace

Stufe stufe_aus_woertern(long long total) {
  const long long t = std::max(0LL, total);
  // The badges count levels by the same steps.
  const long long r = abzeichen::level_aus_woertern(Json(t)) - 1;
  const long long basis = r * r * WORDS_PER_LEVEL;
  const long long naechste = (r + 1) * (r + 1) * WORDS_PER_LEVEL;
  const double prozent = std::nearbyint(100.0 * static_cast<double>(t - basis) / static_cast<double>(naechste - basis));
  return {static_cast<int>(r + 1), static_cast<int>(std::clamp(prozent, 0.0, 100.0)), t - basis, naechste - basis};
}

std::pair<int, int> level_from_words(long long total) {
  const Stufe s = stufe_aus_woertern(total);
  return {s.level, s.percent};
}

Json kurzform(const Json& eintrag) {
  return Json{{"text", einzeilig(text(eintrag, "text"))},
              {"words", ganz(eintrag, "words")},
              {"time", lokal(zeit(eintrag), "%H:%M")}};
}

Json anzeigeform(const Json& eintrag, long long nr, bool korrektur_an) {
  std::string status;
  const auto korrektur = eintrag.find("correction");
  if (korrektur_an && korrektur != eintrag.end() && korrektur->is_object()) {
    const std::string s = text(*korrektur, "status");
    if (gezeigter_status(s)) status = s;
  }
  const double ts = zeit(eintrag);
  const std::string voll = text(eintrag, "text");
  return Json{{"text", getrimmt(einzeilig(voll))},
              {"full", voll},
              {"original", text(eintrag, "original_text")},
              {"correctionSuggestion", text(eintrag, "correction_suggestion")},
              {"correctionStatus", status},
              {"words", ganz(eintrag, "words")},
              {"time", lokal(ts, "%H:%M")},
              {"day", lokal(ts, "%d.%m.%Y")},
              {"ts", ts},
              {"nr", nr},
              {"model", text(eintrag, "model")}};
}

Json papierkorbform(const Json& eintrag) {
  const double ts = zeit(eintrag);
  const std::string voll = text(eintrag, "text");
  return Json{{"text", getrimmt(einzeilig(voll))},
              {"full", voll},
              {"words", ganz(eintrag, "words")},
              {"time", lokal(ts, "%H:%M")},
              {"day", lokal(ts, "%d.%m.%Y")},
              {"ts", ts}};
}

std::optional<long long> vergleich_prozent(long long heute, long long gestern) {
  if (gestern <= 0) return std::nullopt;
  return static_cast<long long>(
      std::nearbyint(static_cast<double>(heute - gestern) / static_cast<double>(gestern) * 100.0));
}

std::string prozent_text(long long prozent) {
  return (prozent >= 0 ? "+" : "") + std::to_string(prozent) + "%";
}

bool gesprochene_melden(DiktatLauf& lauf, long long woerter, double ab) {
  const long long n = std::max(0LL, woerter);
  if (std::isfinite(ab) && ab > 0.0) lauf.ab = ab;
  const long long alt = lauf.woerter;
  const long long vorschau = lauf.vorschau;
  if (n <= 0) lauf.vorschau = 0;
  if (n == alt && lauf.vorschau == vorschau) return false;
  lauf.woerter = n;
  return true;
}

bool vorlaeufige_melden(DiktatLauf& lauf, long long woerter, double ab) {
  const long long n = std::max(0LL, woerter);
  if (std::isfinite(ab) && ab > 0.0) lauf.ab = ab;
  if (n == lauf.vorschau) return false;
  lauf.vorschau = n;
  return true;
}

long long lauf_zahl(const DiktatLauf& lauf) { return std::max(lauf.woerter, lauf.vorschau); }

long long lauf_offen(const DiktatLauf& lauf, const std::function<long long(double)>& woerter_seit) {
  const long long zahl = lauf_zahl(lauf);
  if (zahl == 0) return 0;
  if (lauf.ab > 0.0 && woerter_seit && woerter_seit(lauf.ab) > 0) return 0;
  return zahl;
}

}  // namespace quorvel::fenster
