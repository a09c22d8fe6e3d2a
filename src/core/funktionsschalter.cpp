#include "core/funktionsschalter.h"

#include <algorithm>
#include <map>

#include "core/text/utf8_text.h"
#include "platform/known_folders.h"

namespace quorvel::funktionsschalter {
namespace {

std::optional<bool> switch_value(std::string_view text) {
  std::string value = text::lower_ascii(text::strip_utf8(text));
  for (std::string_view on : {"1", "an", "true", "ja"}) {
    if (value == on) return true;
  }
  for (std::string_view off : {"0", "aus", "false", "nein"}) {
    if (value == off) return false;
  }
  return std::nullopt;
}

bool is_point(std::string_view name) {
  return std::find(STRUKTUR_PUNKTE.begin(), STRUKTUR_PUNKTE.end(), name) != STRUKTUR_PUNKTE.end();
}

// Parts that are malformed, name no point or carry an unknown value are
// skipped without a word: the text is a developer's trial setting.
std::map<std::string, bool, std::less<>> ueberschreibung(std::string_view text) {
  std::map<std::string, bool, std::less<>> result;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view part = text::strip_utf8(text.substr(0, comma));
    if (std::size_t equals = part.find('='); equals != std::string_view::npos) {
      std::string_view name = text::strip_utf8(part.substr(0, equals));
      std::optional<bool> value = switch_value(part.substr(equals + 1));
      if (is_point(name) && value) result[std::string(name)] = *value;
    }
    if (comma == std::string_view::npos) return result;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

bool groq_verbesserung_an() { return GROQ_VERBESSERUNG; }

bool entwicklerbetrieb(bool gepackt) {
  return !gepackt && platform::raw_environment_variable("QUORVEL_LIVE") == "1";
}

Struktur struktur_schalter(std::optional<bool> entwickler,
                           std::optional<std::string_view> ueberschreibung_text, bool gepackt) {
  bool developer = entwickler.value_or(entwicklerbetrieb(gepackt));
  std::string from_environment;
  if (!ueberschreibung_text && !gepackt) {
    from_environment = platform::raw_environment_variable("QUORVEL_STRUKTUR").value_or("");
  }
  auto overrides = ueberschreibung(ueberschreibung_text.value_or(from_environment));
  const auto& preset = developer ? STRUKTUR_ENTWICKLER : STRUKTUR_KUNDE;
  Struktur result;
  for (std::size_t i = 0; i < STRUKTUR_PUNKTE.size(); ++i) {
    auto found = overrides.find(STRUKTUR_PUNKTE[i]);
    result.emplace_back(STRUKTUR_PUNKTE[i], found != overrides.end() ? found->second : preset[i]);
  }
  return result;
}

bool struktur_an(std::string_view name) {
  for (const auto& [point, on] : struktur_schalter()) {
    if (point == name) return on;
  }
  return false;
}

}  // namespace quorvel::funktionsschalter
