#include "dictation/textrules/cleanup_settings.h"

#include <nlohmann/json.hpp>

#include "dictation/textrules/muster.h"

namespace quorvel::cleanup {
namespace {

using Json = nlohmann::ordered_json;

void lies(const Json& map, const char* key, bool& field) {
  if (const auto it = map.find(key); it != map.end()) field = textrules::wahr(*it);
}

void lies(const Json& map, const char* key, std::string& field) {
  if (const auto it = map.find(key); it != map.end()) {
    field = textrules::u8(textrules::als_text(*it));
  }
}

std::vector<std::string> liste(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& entry : value) out.push_back(textrules::u8(textrules::als_text(entry)));
  return out;
}

}  // namespace

CleanupSettings CleanupSettings::from_json(const Json& map) {
  CleanupSettings s;
  if (!map.is_object()) return s;
  lies(map, "enabled", s.enabled);
  lies(map, "dictation_commands", s.dictation_commands);
  lies(map, "remove_fillers", s.remove_fillers);
  if (const auto it = map.find("fillers"); it != map.end()) s.fillers = liste(*it);
  lies(map, "comma_reduce", s.comma_reduce);
  lies(map, "collapse_spaces", s.collapse_spaces);
  lies(map, "fix_punct_spacing", s.fix_punct_spacing);
  lies(map, "capitalize", s.capitalize);
  lies(map, "nachbearbeitung", s.nachbearbeitung);
  lies(map, "nachbearbeitung_gruendlich", s.nachbearbeitung_gruendlich);
  lies(map, "nachbearbeitung_fuellwoerter", s.nachbearbeitung_fuellwoerter);
  lies(map, "fuellpartikel_weglassen", s.fuellpartikel_weglassen);
  lies(map, "selbstkorrektur_aufloesen", s.selbstkorrektur_aufloesen);
  lies(map, "blockwords_enabled", s.blockwords_enabled);
  lies(map, "blockwords_mode", s.blockwords_mode);
  return s;
}

const std::vector<std::string>& default_fillers() {
  static const std::vector<std::string> fillers{"äh", "ähm", "öhm", "ähh",
                                                "ehm", "uhm", "hmm", "öhem"};
  return fillers;
}

}  // namespace quorvel::cleanup
