#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/config.h"
#include "core/config_abgeleitet.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/kaputt_sicherung.h"

// Loading and saving the settings object: config.json, its backup and the
// device file.
namespace quorvel::config {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A thinner config.json than this never replaces the backup.
constexpr std::size_t BACKUP_MIN_SCHLUESSEL = 10;

std::mutex& IO_LOCK() {
  static std::mutex lock;
  return lock;
}

std::string text_form(const Json& objekt) {
  return json_text::dump(objekt, {.indent = 2, .ensure_ascii = false});
}

bool vorhanden(const fs::path& pfad) {
  std::error_code ec;
  return fs::exists(pfad, ec);
}

Json objekt_lesen(const fs::path& pfad, const char* fehlertext) {
  std::string text;
  if (auto ec = file_ops::read(pfad, text)) throw fs::filesystem_error(fehlertext, pfad, ec);
  // save writes a non-finite measurement as a bare word; it must read back.
  Json wert = json_text::parse(text, {.allow_nonfinite = true});
  if (!wert.is_object()) throw std::invalid_argument(fehlertext);
  return wert;
}

Json read_backup() {
  try {
    Json alt = objekt_lesen(backup_path(), "backup");
    return alt.empty() ? Json::object() : alt;
  } catch (const std::exception&) {
    return Json::object();
  }
}

// Saves the state on disk that is about to be overwritten, unless that state
// is damaged or visibly thin: then the backup keeps the better one.
void write_backup() {
  try {
    Json aktuell = objekt_lesen(CONFIG_PATH(), "config.json");
    if (aktuell.size() < BACKUP_MIN_SCHLUESSEL) return;
    Json alt = read_backup();
    if (!alt.empty() && aktuell.size() < alt.size() / 2) return;
    (void)atomic_file::replace(backup_path(), text_form(aktuell));
  } catch (...) {
  }
}

// The device keys of the device file appended to `roh`; an unreadable file
// means the stored profile cannot be trusted.
void geraetedatei_anfuegen(Json& roh) {
  try {
    fs::path pfad = asr_device_path();
    if (!vorhanden(pfad)) return;
    Json geraet = objekt_lesen(pfad, "Gerätestand");
    for (const char* key : ASR_DEVICE_KEYS) {
      if (geraet.contains(key)) roh[key] = geraet[key];
    }
  } catch (const std::system_error&) {
    roh["asr_profile"] = "legacy";
  } catch (const std::invalid_argument&) {
    roh["asr_profile"] = "legacy";
  } catch (const json_text::ParseError&) {
    roh["asr_profile"] = "legacy";
  }
}

Json roh_laden(bool& aus_backup) {
  Json roh = Json::object();
  if (vorhanden(CONFIG_PATH())) {
    try {
      roh = objekt_lesen(CONFIG_PATH(), "config.json ist kein Objekt");
    } catch (const std::exception&) {
      (void)kaputt_sicherung::beiseite(CONFIG_PATH(), "config.json nicht lesbar");
      roh = read_backup();
      aus_backup = !roh.empty();
    }
  } else if (vorhanden(backup_path())) {
    roh = read_backup();
    aus_backup = !roh.empty();
  }
  for (const char* key : ASR_DEVICE_KEYS) roh.erase(key);
  geraetedatei_anfuegen(roh);
  return roh;
}

}  // namespace

fs::path backup_path() {
  fs::path pfad = CONFIG_PATH();
  return pfad.parent_path() / (pfad.filename().string() + ".bak");
}

std::unique_ptr<Config> Config::load() {
  bool aus_backup = false;
  const Json roh = roh_laden(aus_backup);
  auto cfg = std::make_unique<Config>(roh);
  (void)ehrenwand_altlast_wegraeumen();
  if (aus_backup) cfg->save();
  if (!json_text::equal_ignoring_order(*cfg->data_, roh)) cfg->save();
  return cfg;
}

void Config::save() {
  std::string text, device_text;
  {
    std::lock_guard lock(lock_);
    if (!data_->is_object()) throw std::invalid_argument("the settings are no JSON object");
    Json einstellungen = Json::object();
    Json geraet = Json::object();
    for (auto it = data_->begin(); it != data_->end(); ++it) {
      if (!ist_geraeteschluessel(it.key())) einstellungen[it.key()] = *it;
    }
    for (const char* key : ASR_DEVICE_KEYS) geraet[key] = data_->value(key, Json());
    text = text_form(einstellungen);
    device_text = text_form(geraet);
  }
  std::lock_guard io(IO_LOCK());
  try {
    (void)atomic_file::replace(asr_device_path(), device_text);
  } catch (const std::system_error&) {
    // No device folder: the settings themselves are still written.
  }
  try {
    write_backup();
    (void)atomic_file::replace(CONFIG_PATH(), text);
  } catch (...) {
    // config.json keeps its earlier content; the next save tries again.
  }
}

}  // namespace quorvel::config
