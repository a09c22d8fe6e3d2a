#include "dictation/textrules/text_styles.h"

namespace quorvel::text_styles {
namespace {

using Json = nlohmann::ordered_json;

const Preset* finde(const Presets& presets, std::string_view id) {
  for (const auto& [key, preset] : presets) {
    if (key == id) return &preset;
  }
  return nullptr;
}

}  // namespace

const Presets& PRESETS() {
  static const Presets presets{
      {"standard", {"Standard", Json::object(), {}}},
      {"email",
       {"E-Mail",
        Json::object(),
        {"strip_emoji", "collapse_punct", "soften_exclamations", "ensure_final_period"}}},
      {"chat",
       {"Chat", Json{{"capitalize", false}, {"comma_reduce", "medium"}}, {"strip_final_period"}}},
      {"notiz",
       {"Notizen", Json{{"capitalize", false}, {"comma_reduce", "none"}}, {"lowercase_all", "bullets"}}}};
  return presets;
}

const Presets& INTERN() {
  static const Presets presets{
      {"roh",
       {"Roh",
        Json{{"capitalize", false}, {"comma_reduce", "none"}, {"nachbearbeitung_gruendlich", false}},
        {}}}};
  return presets;
}

const Preset* angeboten(std::string_view id) { return finde(PRESETS(), id); }

const Preset& _preset(const std::optional<std::string>& preset_id) {
  const std::string pid = preset_id && !preset_id->empty() ? *preset_id : "standard";
  if (const Preset* p = angeboten(pid)) return *p;
  if (const Preset* p = finde(INTERN(), pid)) return *p;
  return *angeboten("standard");
}

Json effective_cleanup(const Json& cfg_cleanup, const std::optional<std::string>& preset_id) {
  Json merged = cfg_cleanup.is_object() ? cfg_cleanup : Json::object();
  for (const auto& [key, value] : _preset(preset_id).cleanup.items()) merged[key] = value;
  return merged;
}

}  // namespace quorvel::text_styles
