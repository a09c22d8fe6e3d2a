#include <fstream>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/crypto_store.h"
#include "core/crypto_store_intern.h"
#include "core/file_ops.h"

// The line file of crypto_store: one protected record per line, appended.
namespace quorvel::crypto_store {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A file whose last line was cut by a crash gets its line ended first, so
// the new record does not vanish together with the cut one.
std::string zeilenanfang(const fs::path& path) {
  std::ifstream datei(path, std::ios::binary | std::ios::ate);
  if (!datei || datei.tellg() <= 0) return {};
  datei.seekg(-1, std::ios::end);
  char letztes = 0;
  if (!datei.get(letztes)) return {};
  return letztes == '\n' || letztes == '\r' ? std::string() : std::string("\r\n");
}

std::optional<Json> zeile_lesen(std::string_view zeile, std::string_view key) {
  for (char c : zeile) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  auto daten = intern::base64_aus(zeile.substr(1));
  if (!daten) return std::nullopt;
  if (zeile.front() == '1') {
    daten = dpapi(*daten, false, entropy_for(key));
    if (!daten) return std::nullopt;
  }
  try {
    return intern::json_aus(*daten);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string_view getrimmt(std::string_view zeile) {
  constexpr std::string_view LEER = " \t\f\v";
  auto anfang = zeile.find_first_not_of(LEER);
  if (anfang == std::string_view::npos) return {};
  return zeile.substr(anfang, zeile.find_last_not_of(LEER) - anfang + 1);
}

// The protected line of one record, with its line end; none when protection
// fails, since nothing is ever written in plain text.
std::optional<std::string> geschuetzte_zeile(const Json& obj, std::string_view key) {
  auto blob = dpapi(intern::bytes(intern::json_text_von(obj)), true, entropy_for(key));
  if (!blob) return std::nullopt;
  return "1" + intern::base64(*blob) + "\r\n";
}

}  // namespace

bool zeile_anhaengen(const fs::path& path, const Json& obj, std::string_view key) {
  try {
    if (!key_ist_zulaessig(key)) return false;
    const auto zeile = geschuetzte_zeile(obj, key);
    if (!zeile) return false;
    return !file_ops::append(path, zeilenanfang(path) + *zeile, true);
  } catch (...) {
    return false;
  }
}

bool zeilen_ersetzen(const fs::path& path, const std::vector<Json>& records, std::string_view key) {
  try {
    if (!key_ist_zulaessig(key)) return false;
    std::string inhalt;
    for (const auto& record : records) {
      const auto zeile = geschuetzte_zeile(record, key);
      if (!zeile) return false;
      inhalt += *zeile;
    }
    return !atomic_file::replace(path, inhalt);
  } catch (...) {
    return false;
  }
}

std::vector<Json> zeilen_lesen(const fs::path& path, std::string_view key) {
  std::vector<Json> out;
  try {
    if (!key_ist_zulaessig(key)) return out;
    std::string inhalt;
    if (file_ops::read(path, inhalt)) return out;
    std::size_t anfang = 0;
    while (anfang < inhalt.size()) {
      std::size_t ende = inhalt.find_first_of("\r\n", anfang);
      if (ende == std::string::npos) ende = inhalt.size();
      std::string_view zeile = getrimmt(std::string_view(inhalt).substr(anfang, ende - anfang));
      if (!zeile.empty()) {
        if (auto wert = zeile_lesen(zeile, key)) out.push_back(std::move(*wert));
      }
      anfang = ende + 1;
    }
  } catch (...) {
  }
  return out;
}

}  // namespace quorvel::crypto_store
