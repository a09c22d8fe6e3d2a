#include "core/config_ausgabeweg.h"

#include <nlohmann/json.hpp>

#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::config {
namespace {

struct Spiegel {
  const char* weg;
  const char* inject_method;
  const char* stream_inject;
};

constexpr std::array<Spiegel, 3> WEG_SPIEGEL = {{
    {"einfuegen", "paste", "off"},
    {"tippen", "type", "off"},
    {"fliessend", "paste", "on"},
}};

std::string normalisiert(const nlohmann::ordered_json& wert) {
  return text::lower_ascii(text::strip_utf8(json_wert::text_oder_leer(wert)));
}

nlohmann::ordered_json wert_oder_null(const nlohmann::ordered_json& objekt, const char* key) {
  auto it = objekt.find(key);
  return it == objekt.end() ? nlohmann::ordered_json() : *it;
}

}  // namespace

nlohmann::ordered_json ObjektQuelle::get(const std::string& key,
                                         const nlohmann::ordered_json& vorgabe) const {
  auto it = objekt_.find(key);
  return it == objekt_.end() ? vorgabe : *it;
}

std::optional<std::string> normalisiere_ausgabeweg(const nlohmann::ordered_json& wert) {
  std::string text = normalisiert(wert);
  for (const char* weg : AUSGABEWEGE) {
    if (text == weg) return text;
  }
  return std::nullopt;
}

nlohmann::ordered_json weg_spiegel(const nlohmann::ordered_json& weg) {
  std::string gewaehlt = normalisiere_ausgabeweg(weg).value_or(VORGABE_AUSGABEWEG);
  for (const auto& zeile : WEG_SPIEGEL) {
    if (gewaehlt == zeile.weg) {
      return {{"ausgabeweg", zeile.weg},
              {"inject_method", zeile.inject_method},
              {"stream_inject", zeile.stream_inject}};
    }
  }
  return nullptr;  // unreachable: every way has a row
}

std::string weg_aus_paar(const nlohmann::ordered_json& inject_method,
                         const nlohmann::ordered_json& stream_inject) {
  std::string methode = normalisiert(inject_method);
  if (methode == "type" || methode == "sendinput") return "tippen";
  std::string strom = normalisiert(stream_inject);
  if (strom == "on" || strom == "auto") return "fliessend";
  return "einfuegen";
}

std::string weg_aus_altstand(const nlohmann::ordered_json& inject_method) {
  std::string methode = normalisiert(inject_method);
  return methode == "type" || methode == "sendinput" ? "tippen" : "einfuegen";
}

bool paar_ist_waehlbar(const nlohmann::ordered_json& inject_method,
                       const nlohmann::ordered_json& stream_inject) {
  for (const auto& zeile : WEG_SPIEGEL) {
    if (inject_method == zeile.inject_method && stream_inject == zeile.stream_inject) return true;
  }
  return false;
}

std::string ausgabeweg_von(const Quelle& quelle) {
  if (auto weg = normalisiere_ausgabeweg(quelle.get("ausgabeweg", nullptr))) return *weg;
  return weg_aus_paar(quelle.get("inject_method", nullptr), quelle.get("stream_inject", nullptr));
}

std::string ausgabeweg_von(const nlohmann::ordered_json& quelle) {
  if (!quelle.is_object()) return VORGABE_AUSGABEWEG;
  return ausgabeweg_von(ObjektQuelle(quelle));
}

nlohmann::ordered_json weg_patch(const nlohmann::ordered_json& patch,
                                 const nlohmann::ordered_json& aktuell) {
  nlohmann::ordered_json kopie = patch.is_object() ? patch : nlohmann::ordered_json::object();
  bool betroffen = false;
  for (const char* key : WEG_SCHLUESSEL) betroffen = betroffen || kopie.contains(key);
  if (!betroffen) return kopie;
  static const nlohmann::ordered_json LEER = nlohmann::ordered_json::object();
  const nlohmann::ordered_json& stand = aktuell.is_object() ? aktuell : LEER;
  std::string weg;
  if (kopie.contains("ausgabeweg")) {
    weg = normalisiere_ausgabeweg(kopie["ausgabeweg"]).value_or(VORGABE_AUSGABEWEG);
  } else {
    auto haelfte = [&](const char* key) {
      return kopie.contains(key) ? kopie[key] : wert_oder_null(stand, key);
    };
    weg = weg_aus_paar(haelfte("inject_method"), haelfte("stream_inject"));
  }
  kopie.update(weg_spiegel(weg));
  return kopie;
}

}  // namespace quorvel::config
