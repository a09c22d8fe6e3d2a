#include "overlays/zielrahmen/schalter.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>

#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "overlays/zielrahmen/konstanten.h"
#include "overlays/zielrahmen/zustand.h"

namespace quorvel::zielrahmen {
namespace {

// The settings as a JSON object; none when the file is missing, unreadable,
// no JSON or no object.
std::optional<nlohmann::ordered_json> einstellungen() {
  try {
    const std::filesystem::path pfad = config::CONFIG_PATH();
    std::error_code fehler;
    if (!std::filesystem::exists(pfad, fehler)) return std::nullopt;
    std::string inhalt;
    if (file_ops::read(pfad, inhalt)) return std::nullopt;
    // A file that is no UTF-8 is as unreadable as one that is no JSON.
    if (text::repair_utf8(inhalt) != inhalt) return std::nullopt;
    nlohmann::ordered_json wurzel = json_text::parse(inhalt);
    if (!wurzel.is_object()) return std::nullopt;
    return wurzel;
  } catch (...) {
    return std::nullopt;
  }
}

// The truth value under `schluessel`, `fehlt` when the key or the file is
// missing or unreadable.
bool wahrheit(std::string_view schluessel, bool fehlt) {
  const std::optional<nlohmann::ordered_json> e = einstellungen();
  if (!e) return fehlt;
  const auto wert = e->find(std::string(schluessel));
  return wert == e->end() ? fehlt : json_wert::wahr(*wert);
}

}  // namespace

bool zielrahmen_an() {
  if (const int wunsch = intern::modul().wunsch_test.load(); wunsch >= 0) return wunsch == 1;
  return wahrheit(SCHLUESSEL, true);
}

namespace intern {

void setze_wunsch_test(std::optional<bool> wunsch) { modul().wunsch_test = wunsch ? int{*wunsch} : -1; }

std::string akzent_aus_config() {
  try {
    if (const std::optional<nlohmann::ordered_json> e = einstellungen(); e && e->contains("accent")) {
      const nlohmann::ordered_json& wert = (*e)["accent"];
      if (!wert.is_null()) {
        const std::string akzent(text::strip_utf8(json_wert::als_text(wert)));
        if (!akzent.empty()) return akzent;
      }
    }
  } catch (...) {
  }
  return std::string(STANDARD_AKZENT);
}

bool reduzierte_bewegung() { return wahrheit("reduced_motion", false); }

}  // namespace intern
}  // namespace quorvel::zielrahmen
