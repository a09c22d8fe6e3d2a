#include "dictation/nachbearbeitung_modell/stufen.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

#include "core/text/chars.h"
#include "dictation/textrules/muster.h"

namespace quorvel::nachbearbeitung_modell {

const std::array<Stufe, 3> STUFEN = {{
    {"leicht", "klein", 0.0, 600,
     "Setze fehlende Satzzeichen und die Grossschreibung am Satzanfang. Aendere kein Wort, "
     "streiche kein Wort, ergaenze kein Wort.",
     12, true},
    {"gruendlich", "klein", 0.0, 1200,
     "Setze Satzzeichen und trenne zu lange Saetze an den richtigen Stellen in mehrere Saetze. "
     "Setze die Grossschreibung am Satzanfang. Aendere kein Wort, streiche kein Wort, ergaenze "
     "kein Wort.",
     12, false},
    {"sehr_gruendlich", "klein", 1.0 / 7.0, 1800,
     "Setze Satzzeichen und trenne zu lange Saetze in mehrere Saetze. Setze die Grossschreibung "
     "am Satzanfang. Streiche reine Fuellwoerter, die nichts aussagen. Aendere sonst kein Wort "
     "und ergaenze kein Wort.",
     6, false},
}};

namespace {

const std::vector<std::string_view> SATZENDE = {"satzende"};
const std::vector<std::string_view> VIER = {"satzende", "komma", "frage", "doppelpunkt"};
const std::vector<std::string_view> FUENF = {"satzende", "komma", "frage", "doppelpunkt",
                                             "bindestrich"};

}  // namespace

const std::array<Sprosse, 7> SPROSSEN = {{
    {.nummer = 1, .schluessel = "regeln", .intern = "sehr sehr schwach", .gemm_ab = 0.0,
     .ram_frei_min = 0.0, .kerne_min = 0, .braucht_avx2 = false, .schichten = 0, .breite = 0,
     .rechenteil_m = 0.0, .int8 = false, .datei_mb = 0, .zeichen = {}, .budget_s = 0.05,
     .streichen_max = 0.0, .haeppchen_zeichen = 1200, .mindest_woerter = 12,
     .nur_bei_befund = false},
    {.nummer = 2, .schluessel = "satzenden", .intern = "ohne GPU", .gemm_ab = 8.0,
     .ram_frei_min = 1.5, .kerne_min = 1, .braucht_avx2 = true, .schichten = 1, .breite = 768,
     .rechenteil_m = 8.0, .int8 = true, .datei_mb = 40, .zeichen = SATZENDE, .budget_s = 1.0,
     .streichen_max = 0.0, .haeppchen_zeichen = 1200, .mindest_woerter = 12,
     .nur_bei_befund = true},
    {.nummer = 3, .schluessel = "satzenden_sicher", .intern = "schwach", .gemm_ab = 25.0,
     .ram_frei_min = 2.0, .kerne_min = 2, .braucht_avx2 = true, .schichten = 3, .breite = 768,
     .rechenteil_m = 22.0, .int8 = true, .datei_mb = 53, .zeichen = SATZENDE, .budget_s = 1.0,
     .streichen_max = 0.0, .haeppchen_zeichen = 1200, .mindest_woerter = 12,
     .nur_bei_befund = true},
    {.nummer = 4, .schluessel = "zeichen", .intern = "mittel", .gemm_ab = 50.0,
     .ram_frei_min = 2.5, .kerne_min = 2, .braucht_avx2 = true, .schichten = 12, .breite = 768,
     .rechenteil_m = 86.0, .int8 = true, .datei_mb = 117, .zeichen = VIER, .budget_s = 1.0,
     .streichen_max = 0.0, .haeppchen_zeichen = 1200, .mindest_woerter = 12,
     .nur_bei_befund = false},
    {.nummer = 5, .schluessel = "zeichen_genau", .intern = "mittel bis gut", .gemm_ab = 100.0,
     .ram_frei_min = 3.0, .kerne_min = 2, .braucht_avx2 = true, .schichten = 12, .breite = 768,
     .rechenteil_m = 86.0, .int8 = false, .datei_mb = 278, .zeichen = VIER, .budget_s = 1.0,
     .streichen_max = 0.0, .haeppchen_zeichen = 1200, .mindest_woerter = 12,
     .nur_bei_befund = false},
    {.nummer = 6, .schluessel = "zeichen_gruendlich", .intern = "gut", .gemm_ab = 200.0,
     .ram_frei_min = 3.5, .kerne_min = 6, .braucht_avx2 = true, .schichten = 24, .breite = 1024,
     .rechenteil_m = 303.0, .int8 = true, .datei_mb = 344, .zeichen = FUENF, .budget_s = 1.8,
     .streichen_max = 0.0, .haeppchen_zeichen = 1200, .mindest_woerter = 12,
     .nur_bei_befund = false},
    {.nummer = 7, .schluessel = "zeichen_amstueck", .intern = "sehr gut, extrem gut",
     .gemm_ab = 400.0, .ram_frei_min = 3.5, .kerne_min = 6, .braucht_avx2 = true,
     .schichten = 24, .breite = 1024, .rechenteil_m = 303.0, .int8 = true, .datei_mb = 344,
     .zeichen = FUENF, .budget_s = 1.8, .streichen_max = 0.0, .haeppchen_zeichen = 2600,
     .mindest_woerter = 12, .nur_bei_befund = false},
}};

const std::map<std::string_view, std::string_view> ZEICHEN_TEXT = {
    {"satzende", "."}, {"komma", ","}, {"frage", "?"}, {"doppelpunkt", ":"}, {"bindestrich", "-"}};

// The upstream origins and the checksums come with the release, together with
// the switch: an entry without a checksum is never downloaded.
const std::map<std::string_view, Modell> MODELLE = {
    {"klein",
     {"models/nachbearbeitung/nb-klein.gguf", "Qwen3.5-0.8B Q4_K_M", "", 532517120, "",
      "Apache-2.0", true}},
    {"gross",
     {"models/nachbearbeitung/nb-gross.gguf", "Qwen3.5-2B Q4_K_M", "", 1280835840, "",
      "Apache-2.0", true}},
};

namespace {

// Settings keys compare trimmed and in lower case, as the settings page
// stores them in any spelling.
std::string normiert(std::string_view schluessel) {
  const auto u = textrules::u32(schluessel);
  return textrules::u8(text::lower(text::strip(u)));
}

// A stored number or an integer literal (blanks around it allowed), cut
// towards zero; none for any other value.
std::optional<long long> als_ganzzahl(const nlohmann::ordered_json& wert) {
  if (wert.is_boolean()) return wert.get<bool>() ? 1 : 0;
  if (wert.is_number_integer()) return wert.get<long long>();
  if (wert.is_number_float()) {
    const double d = wert.get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9e18) return std::nullopt;
    return static_cast<long long>(std::trunc(d));
  }
  if (!wert.is_string()) return std::nullopt;
  const auto u = textrules::u32(wert.get<std::string>());
  std::string ascii = textrules::u8(text::strip(u));
  std::string_view rest = ascii;
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  long long zahl = 0;
  const auto [ende, fehler] = std::from_chars(rest.data(), rest.data() + rest.size(), zahl);
  if (rest.empty() || fehler != std::errc{} || ende != rest.data() + rest.size()) return std::nullopt;
  return zahl;
}

}  // namespace

std::string normiert(const nlohmann::ordered_json& wert) {
  if (wert.is_null()) return {};
  return textrules::u8(text::lower(text::strip(textrules::als_text(wert))));
}

const Stufe* stufe(std::string_view schluessel) {
  const std::string key = normiert(schluessel);
  for (const auto& st : STUFEN) {
    if (st.schluessel == key) return &st;
  }
  return nullptr;
}

const Stufe* stufe(const nlohmann::ordered_json& schluessel) {
  return stufe(std::string_view(normiert(schluessel)));
}

const Sprosse* sprosse(int nummer) {
  if (nummer < 1 || nummer > static_cast<int>(SPROSSEN.size())) return nullptr;
  return &SPROSSEN[static_cast<std::size_t>(nummer - 1)];
}

const Sprosse* sprosse(const nlohmann::ordered_json& nummer_oder_schluessel) {
  if (const auto zahl = als_ganzzahl(nummer_oder_schluessel)) {
    if (*zahl < 1 || *zahl > static_cast<long long>(SPROSSEN.size())) return nullptr;
    return sprosse(static_cast<int>(*zahl));
  }
  const std::string key = normiert(nummer_oder_schluessel);
  for (const auto& sp : SPROSSEN) {
    if (sp.schluessel == key) return &sp;
  }
  return nullptr;
}

int sichtbare_sprosse(const nlohmann::ordered_json& nummer) {
  const auto zahl = als_ganzzahl(nummer);
  if (!zahl) return 1;
  int ergebnis = 1;
  for (const int s : SICHTBARE_SPROSSEN) {
    if (s <= *zahl) ergebnis = s;
  }
  return ergebnis;
}

}  // namespace quorvel::nachbearbeitung_modell
