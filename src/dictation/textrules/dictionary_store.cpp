#include "dictation/textrules/dictionary_store.h"

#include <nlohmann/json.hpp>

#include <mutex>

#include "core/config_appdata.h"
#include "core/crypto_store.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/textrules/dictionary_intern.h"

namespace quorvel::dictionary {
namespace {

namespace fs = std::filesystem;

struct Zustand {
  std::mutex sperre;
  std::string key;  // the bound account; empty: device-local
  std::shared_ptr<const Record> bild;
  fs::path bild_pfad;  // the file the snapshot came from: the data folder can move (tests)
};

Zustand& zustand() {
  static Zustand z;
  return z;
}

void veroeffentliche(const std::string& key, Record data) {
  auto bild = std::make_shared<const Record>(std::move(data));
  fs::path pfad = _path_for(key);
  Zustand& z = zustand();
  const std::lock_guard lock(z.sperre);
  // A binding that changed meanwhile keeps its own snapshot.
  if (z.key != key) return;
  z.bild = std::move(bild);
  z.bild_pfad = std::move(pfad);
}

Record lesen(const std::string& key) {
  try {
    if (key.empty() && (fs::exists(_legacy_owner_path()) || _account_file_exists())) return empty_record();
    Record data = crypto_store::read_json(_path_for(key), nullptr, key);
    if (!data.is_object()) return empty_record();
    typen_richten(data);
    return data;
  } catch (const std::exception&) {
    // A folder that cannot be looked at reads like a missing file.
    return empty_record();
  }
}

// A UTF-8 encoded surrogate half (ED A0..BF xx), as a lone "\ud800" escape
// leaves it, becomes one U+FFFD rather than three.
std::string ohne_lose_surrogate(const std::string& s) {
  std::string mitte;
  mitte.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (b(i) == 0xED && i + 2 < s.size() && b(i + 1) >= 0xA0 && b(i + 1) <= 0xBF && (b(i + 2) & 0xC0) == 0x80) {
      mitte += "\xEF\xBF\xBD";
      i += 2;
    } else {
      mitte += s[i];
    }
  }
  return text::to_utf8(text::from_utf8(mitte));
}

bool binde(const std::string& key) {
  Zustand& z = zustand();
  const std::lock_guard lock(z.sperre);
  if (key == z.key && (key.empty() || fs::exists(_path_for(key)))) return false;
  z.key = key;
  z.bild.reset();
  return true;
}

}  // namespace

void ergaenze(Record& data) {
  if (!data.contains("replacements")) data["replacements"] = Record::object();
  if (!data.contains("terms")) data["terms"] = Record::array();
  if (!data.contains("blockwords")) data["blockwords"] = Record::array();
}

void typen_richten(Record& data) {
  if (!data["replacements"].is_object()) data["replacements"] = Record::object();
  if (!data["terms"].is_array()) data["terms"] = Record::array();
  if (!data["blockwords"].is_array()) data["blockwords"] = Record::array();
}

UngueltigerKontoschluessel::UngueltigerKontoschluessel()
    : std::invalid_argument("Kontoschlüssel mit Pfadzeichen oder \"..\" abgelehnt") {}

Record empty_record() {
  Record r = Record::object();
  ergaenze(r);
  return r;
}

std::string normal_key(std::string_view key) {
  return text::to_utf8(text::lower(text::strip(text::from_utf8(key))));
}

std::string current_account() {
  Zustand& z = zustand();
  const std::lock_guard lock(z.sperre);
  return z.key;
}

void set_account(std::string_view roh) {
  const std::string key = normal_key(roh);
  (void)_path_for(key);  // refuses a key that could leave the folder, before any change
  if (!binde(key) || key.empty()) return;
  try {
    uebernehmen(key);
  } catch (...) {
  }
}

Record load() {
  const std::string key = current_account();
  Record data = lesen(key);
  veroeffentliche(key, data);
  return data;
}

void save(Record& data) {
  if (!data.is_object()) data = Record::object();
  ergaenze(data);
  const std::string key = current_account();
  Record sauber = _ohne_lose_surrogate_tief(data);
  (void)crypto_store::write_json_atomic(_path_for(key), sauber, key);
  veroeffentliche(key, std::move(sauber));
}

std::shared_ptr<const Record> snapshot() {
  const std::string key = current_account();
  const fs::path pfad = _path_for(key);
  {
    Zustand& z = zustand();
    const std::lock_guard lock(z.sperre);
    if (z.bild && z.key == key && z.bild_pfad == pfad) return z.bild;
  }
  auto bild = std::make_shared<const Record>(lesen(key));
  veroeffentliche(key, *bild);
  return bild;
}

Record gespeichert() { return *snapshot(); }

fs::path DICT_PATH() { return config::appdata_dir() / DICT_NAME; }

fs::path _path_for(std::string_view roh) {
  const std::string key = normal_key(roh);
  if (key.empty()) return DICT_PATH();
  const std::string name = "dictionary-" + key + ".json";
  if (!crypto_store::key_ist_zulaessig(key) || fs::path(name).filename() != fs::path(name)) {
    throw UngueltigerKontoschluessel();
  }
  return config::appdata_dir() / name;
}

bool _account_file_exists() {
  std::error_code ec;
  for (fs::directory_iterator it(config::appdata_dir(), ec), ende; !ec && it != ende; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() >= 16 && name.starts_with("dictionary-") && name.ends_with(".json")) return true;
  }
  return false;
}

fs::path _legacy_owner_path() { return config::appdata_dir() / OWNER_NAME; }

std::optional<std::string> _legacy_owner() {
  try {
    if (!fs::exists(_legacy_owner_path())) return std::nullopt;
    const Record wert = crypto_store::read_json(_legacy_owner_path(), nullptr, "");
    if (wert.is_object()) {
      const auto it = wert.find("owner");
      if (it != wert.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
    }
  } catch (...) {
  }
  return "unknown";
}

Record _ohne_lose_surrogate_tief(const Record& wert) {
  if (wert.is_string()) return ohne_lose_surrogate(wert.get<std::string>());
  if (wert.is_array()) {
    Record out = Record::array();
    for (const auto& e : wert) out.push_back(_ohne_lose_surrogate_tief(e));
    return out;
  }
  if (wert.is_object()) {
    Record out = Record::object();
    for (const auto& [k, v] : wert.items()) out[ohne_lose_surrogate(k)] = _ohne_lose_surrogate_tief(v);
    return out;
  }
  return wert;
}

}  // namespace quorvel::dictionary
