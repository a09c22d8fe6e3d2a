#include "watch/zeichnen.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"

namespace quorvel::zeichnen {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* QUICK_BACKEND = "QT_QUICK_BACKEND";
constexpr const char* RENDER_LOOP = "QSG_RENDER_LOOP";

std::string klein(std::string_view text) { return text::lower_ascii(text::strip_utf8(text)); }

template <std::size_t N>
bool unter(const std::array<std::string_view, N>& werte, std::string_view wert) {
  return std::find(werte.begin(), werte.end(), wert) != werte.end();
}

template <std::size_t N>
std::string normalisiert(const Json& wert, const std::array<std::string_view, N>& werte,
                         std::string_view vorgabe) noexcept {
  try {
    std::string text = klein(json_wert::text_oder_leer(wert));
    return unter(werte, text) ? text : std::string(vorgabe);
  } catch (...) {
    return std::string(vorgabe);
  }
}

bool vorhanden(const char* name) { return platform::raw_environment_variable(name).has_value(); }

}  // namespace

Json cfg_holen(const config::Quelle* cfg, const std::string& schluessel, const Json& standard) noexcept {
  try {
    if (!cfg) return standard;
    return cfg->get(schluessel, standard);
  } catch (...) {
    return standard;
  }
}

std::string normalisiere_zeichnen(const Json& wert) noexcept {
  return normalisiert(wert, ZEICHNEN_WERTE, VORGABE_ZEICHNEN);
}

std::string normalisiere_render_loop(const Json& wert) noexcept {
  return normalisiert(wert, RENDER_LOOP_WERTE, VORGABE_RENDER_LOOP);
}

std::string notweg_grund(const std::vector<std::string>& argv, const std::filesystem::path& appdata,
                         const std::optional<Umgebung>& umgebung) noexcept {
  try {
    for (const auto& arg : argv)
      if (unter(NOTWEG_ARGUMENTE, klein(arg))) return "flag";
    std::string wert;
    if (umgebung) {
      if (auto it = umgebung->find(NOTWEG_UMGEBUNG); it != umgebung->end()) wert = it->second;
    } else {
      wert = platform::raw_environment_variable(NOTWEG_UMGEBUNG).value_or("");
    }
    if (unter(NOTWEG_WERTE, klein(wert))) return "umgebung";
    // Users make the file in the file manager; anything under the name counts,
    // its content is never read.
    if (!appdata.empty()) {
      std::error_code ec;
      if (std::filesystem::exists(appdata / NOTWEG_DATEI, ec)) return "datei";
    }
    return "";
  } catch (...) {
    return "";
  }
}

Ergebnis umgebung_setzen(const config::Quelle* cfg, const std::vector<std::string>& argv,
                         const std::filesystem::path& appdata) noexcept {
  Ergebnis ergebnis;
  try {
    std::string zeichnen = normalisiere_zeichnen(cfg_holen(cfg, "zeichnen", std::string(VORGABE_ZEICHNEN)));
    std::string loop = normalisiere_render_loop(cfg_holen(cfg, "render_loop", std::string(VORGABE_RENDER_LOOP)));
    std::string grund = notweg_grund(argv, appdata);
    if (!grund.empty()) {
      zeichnen = "software";
      ergebnis.emplace_back("notweg", grund);
    }
    if (zeichnen == "software" && !vorhanden(QUICK_BACKEND)) {
      platform::set_environment_variable(QUICK_BACKEND, "software");
      ergebnis.emplace_back(QUICK_BACKEND, "software");
    }
    if (!loop.empty() && !vorhanden(RENDER_LOOP)) {
      platform::set_environment_variable(RENDER_LOOP, loop);
      ergebnis.emplace_back(RENDER_LOOP, loop);
    }
  } catch (...) {
  }
  return ergebnis;
}

}  // namespace quorvel::zeichnen
