#include "dictation/triggers/extern_ausloeser/zugang.h"

#include <nlohmann/json.hpp>


#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/zufall.h"

namespace quorvel::extern_ausloeser {
namespace {

constexpr int TOKEN_BYTES = 16;

// A JSON number or a text of decimal digits.
std::optional<long long> als_zahl(const nlohmann::json& wert) {
  if (wert.is_number_integer()) return wert.get<long long>();
  if (!wert.is_string()) return std::nullopt;
  const auto& text = wert.get_ref<const std::string&>();
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoll(text);
}

}  // namespace

std::string neues_token() { return zufall::hex(TOKEN_BYTES); }

std::filesystem::path zugang_pfad(const std::filesystem::path& appdata) { return appdata / DATEI; }

bool schreibe_zugang(const std::filesystem::path& appdata, int port, const std::string& token) noexcept {
  try {
    auto ziel = zugang_pfad(appdata);
    if (file_ops::create_directories(ziel.parent_path())) return false;
    nlohmann::ordered_json inhalt{{"port", port}, {"token", token}};
    atomic_file::Options privat;
    privat.mode = 0600;  // the user's alone from its creation on
    return !atomic_file::replace(ziel, json_text::dump(inhalt), privat);
  } catch (...) {
    return false;
  }
}

std::optional<std::pair<int, std::string>> lese_zugang(const std::filesystem::path& appdata) noexcept {
  try {
    std::string text;
    if (file_ops::read(zugang_pfad(appdata), text)) return std::nullopt;
    auto daten = json_text::parse_unordered_or_discarded(text, {.reject_bom = false});
    if (!daten.is_object() || !daten.contains("port") || !daten.contains("token")) return std::nullopt;
    auto port = als_zahl(daten["port"]);
    const auto& token = daten["token"];
    if (!port || *port <= 0 || *port >= 65536 || !token.is_string() || token.get_ref<const std::string&>().empty()) {
      return std::nullopt;
    }
    return std::pair(static_cast<int>(*port), token.get<std::string>());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvel::extern_ausloeser
