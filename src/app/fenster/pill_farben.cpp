#include "app/fenster/pill_farben.h"

#include <nlohmann/json.hpp>

#include "core/json_wert.h"
#include "core/qt/tokens.h"

namespace quorvel::fenster {

std::optional<ui::pill::skins::Tripel> _skin_colors(const config::Quelle& cfg, const std::string& skin_id) {
  std::string skin = skin_id;
  if (skin.empty()) skin = json_wert::text_oder_leer(cfg.get("skin", "capsule"));
  if (skin.empty()) skin = "capsule";
  const nlohmann::ordered_json presets = cfg.get("skin_colors", nlohmann::ordered_json::object());
  std::string preset = "orig";
  if (presets.is_object() && presets.contains(skin)) preset = json_wert::als_text(presets[skin]);
  std::string accent = json_wert::text_oder_leer(cfg.get("accent", ""));
  if (accent.empty()) accent = ui::tokens::DEFAULT_ACCENT;
  return ui::pill::skins::resolve_preset(preset, accent);
}

}  // namespace quorvel::fenster
