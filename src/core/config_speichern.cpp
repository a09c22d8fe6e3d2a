#include <nlohmann/json.hpp>

#include <utility>


#include "core/atomic_file.h"
#include "core/config.h"
#include "core/config_abgeleitet.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/kaputt_sicherung.h"
#include "core/logging.h"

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

std::mutex& haken_mutex() {
  static std::mutex lock;
  return lock;
}

std::function<void()>& save_hook() {
  static std::function<void()> haken;
  return haken;
}

void haken_rufen() {
  std::function<void()> haken;
  {
    std::lock_guard lock(haken_mutex());
    haken = save_hook();
  }
  if (haken) haken();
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
// means the stored profile cannot be trusted, and its bytes are kept before
// the next save rewrites it.
void geraetedatei_anfuegen(Json& roh) {
  fs::path pfad;
  try {
    pfad = asr_device_path();
    if (!vorhanden(pfad)) return;
    Json geraet = objekt_lesen(pfad, "Gerätestand");
    for (const char* key : ASR_DEVICE_KEYS) {
      if (geraet.contains(key)) roh[key] = geraet[key];
    }
    return;
  } catch (const std::system_error&) {
  } catch (const std::invalid_argument&) {
  } catch (const json_text::ParseError&) {
  }
  if (!pfad.empty()) (void)kaputt_sicherung::beiseite(pfad, "asr-device.json nicht lesbar");
  roh["asr_profile"] = "legacy";
}

std::error_code geraetedatei_schreiben(const std::string& text) {
  try {
    return atomic_file::replace(asr_device_path(), text);
  } catch (const std::system_error& e) {
    return e.code();  // no device folder
  }
}

// One line for a save that lost something, with what was lost and why.
void fehlschlag_melden(const std::error_code& einstellungen, const std::error_code& geraet) {
  std::string grund;
  if (einstellungen) grund = "Einstellungen (" + file_ops::reason(einstellungen) + ")";
  if (geraet) grund += (grund.empty() ? "" : ", ") + std::string("Geraetedatei (") + file_ops::reason(geraet) + ")";
  if (!grund.empty()) logging::get("config").warning("[config] nicht gespeichert: {}", grund);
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

void set_save_hook(std::function<void()> hook) {
  std::lock_guard lock(haken_mutex());
  save_hook() = std::move(hook);
}

fs::path backup_path() {
  fs::path pfad = CONFIG_PATH();
  return pfad.parent_path() / (pfad.filename().string() + ".bak");
}

std::unique_ptr<Config> Config::load() {
  bool aus_backup = false;
  const bool erster_start = !vorhanden(CONFIG_PATH()) && !vorhanden(backup_path());
  const Json roh = roh_laden(aus_backup);
  auto cfg = std::make_unique<Config>(roh);
  // A machine without settings has never been set up, so its first start
  // runs the set-up. The default stays "done": settings of an earlier build
  // that lack the key belong to a user who is past it.
  if (erster_start) cfg->set("onboarded", false);
  (void)ehrenwand_altlast_wegraeumen();
  if (aus_backup) cfg->save();
  if (!json_text::equal_ignoring_order(*cfg->data_, roh)) cfg->save();
  return cfg;
}

Config::Sammlung::Sammlung(Config& cfg, std::function<void()> speichern)
    : cfg_(cfg), speichern_(std::move(speichern)) {
  std::thread::id niemand{};
  aktiv_ = cfg_.sammler_.compare_exchange_strong(niemand, std::this_thread::get_id());
}

Config::Sammlung::~Sammlung() {
  if (!aktiv_) return;
  cfg_.sammler_.store(std::thread::id{});
  if (!std::exchange(cfg_.gesammelt_, false)) return;
  try {
    if (speichern_) {
      speichern_();
    } else {
      (void)cfg_.save();
    }
  } catch (...) {
    // Live data that are no object any more are reported by the next save.
  }
}

Config::Sammlung Config::sammeln(std::function<void()> speichern) { return Sammlung(*this, std::move(speichern)); }

std::error_code Config::save() {
  if (sammler_.load() == std::this_thread::get_id()) {
    gesammelt_ = true;
    return {};
  }
  std::string text, device_text;
  std::uint64_t stand = 0;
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
    stand = ++schnappschuesse_;
  }
  haken_rufen();
  std::lock_guard io(IO_LOCK());
  // A later snapshot of this instance reached the disk first; it holds every
  // change this one holds, so writing this one would only go back in time.
  if (stand < geschrieben_) return {};
  // Without the device file the settings themselves are still written.
  const std::error_code geraet_fehler = geraetedatei_schreiben(device_text);
  write_backup();
  const std::error_code fehler = atomic_file::replace(CONFIG_PATH(), text);
  if (!fehler) geschrieben_ = stand;
  fehlschlag_melden(fehler, geraet_fehler);
  return fehler ? fehler : geraet_fehler;
}

}  // namespace quorvel::config
