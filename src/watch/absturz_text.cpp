#include "watch/absturz_text.h"

#include <algorithm>
#include <array>
#include <regex>
#include <cctype>
#include <stdexcept>

#include "core/json_wert.h"

namespace quorvel {
namespace {

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string_view getrimmt(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The file name after the last slash of either kind, trimmed.
std::string_view dateiname(std::string_view s) {
  size_t pos = s.find_last_of("/\\");
  return getrimmt(pos == std::string_view::npos ? s : s.substr(pos + 1));
}

bool ist_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// One letter or digit, at most 60 of letters, digits, " ._+-", then one of
// the extensions of a library or program.
bool zeigbarer_name(std::string_view name) {
  size_t punkt = name.rfind('.');
  if (punkt == std::string_view::npos || punkt == 0) return false;
  static const std::array<std::string_view, 5> endungen{"dll", "exe", "so", "drv", "sys"};
  std::string endung = klein(std::string(name.substr(punkt + 1)));
  if (std::find(endungen.begin(), endungen.end(), endung) == endungen.end()) return false;
  std::string_view stamm = name.substr(0, punkt);
  if (!ist_alnum(stamm.front()) || stamm.size() > 61) return false;
  return std::all_of(stamm.begin() + 1, stamm.end(), [](char c) {
    return ist_alnum(c) || c == ' ' || c == '.' || c == '_' || c == '+' || c == '-';
  });
}

}  // namespace

namespace absturz_text {

std::string modul_anzeige(const nlohmann::ordered_json& ergebnis) {
  try {
    if (!ergebnis.is_object() || !ergebnis.contains("modul") || !json_wert::wahr(ergebnis["modul"])) return {};
    std::string name(dateiname(getrimmt(json_wert::als_text(ergebnis["modul"]))));
    return zeigbarer_name(name) ? name : std::string();
  } catch (...) {
    return {};
  }
}

std::pair<std::string, std::map<std::string, std::string>> satz_schluessel(std::string_view art,
                                                                           const nlohmann::ordered_json& ergebnis) {
  static const std::map<std::string_view, std::pair<const char*, const char*>> SCHLUESSEL{
      {"banner", {"main.absturz.letzter", "main.absturz.letzter_ohne_modul"}},
      {"dialog", {"absturz.dialog.text", "absturz.dialog.text_ohne_modul"}},
      {"tray", {"absturz.tray.text", "absturz.tray.text_ohne_modul"}},
  };
  const auto& [mit, ohne] = SCHLUESSEL.at(art);
  std::string modul = modul_anzeige(ergebnis);
  if (modul.empty()) return {ohne, {}};
  return {mit, {{"modul", modul}}};
}

bool ist_alltagstauglich(const nlohmann::ordered_json& satz) noexcept {
  try {
    static const std::regex VERBOTEN_IM_SATZ(
        R"(0x[0-9a-f]{2,}|\.(dll|exe|log|sys|json)\b|[a-z]+(_[a-z0-9]+)+|[a-z]:\\|\\\\|crash\.log|laufmarke|zugriffsverletzung|stapel)",
        std::regex::icase | std::regex::ECMAScript);
    const std::string text = satz.is_null() ? std::string() : json_wert::als_text(satz);
    return !std::regex_search(text, VERBOTEN_IM_SATZ);
  } catch (...) {
    return false;
  }
}

}  // namespace absturz_text

namespace absturz {

bool ist_grafiktreiber(std::string_view modul) {
  static const std::array<std::string_view, 13> GRAFIKTREIBER{
      "amdxx64",   "amdxc64",  "atidxx64", "atiumd64", "igd10iumd64", "igd12umd64", "igdumdim64",
      "nvwgf2umx", "nvoglv64", "d3d11",    "d3d12",    "dxgi",        "dxcore"};
  std::string name = klein(std::string(dateiname(getrimmt(modul))));
  if (name.ends_with(".dll") || name.ends_with(".sys")) name.resize(name.size() - 4);
  return !name.empty() && std::find(GRAFIKTREIBER.begin(), GRAFIKTREIBER.end(), name) != GRAFIKTREIBER.end();
}

}  // namespace absturz
}  // namespace quorvel
