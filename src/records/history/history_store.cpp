#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "core/config_appdata.h"
#include "core/crypto_store.h"
#include "core/file_ops.h"
#include "core/text/utf8_text.h"
#include "records/history/history_intern.h"

namespace quorvel::history {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t KAPPE = 50;
// Free names tried for a set-aside copy within one second.
constexpr int BEISEITE_VERSUCHE = 100;

struct Ortsfest {
  std::mutex sperre;
  std::optional<std::pair<fs::path, fs::path>> pfade;
};

Ortsfest& ortsfest() {
  static Ortsfest o;
  return o;
}

std::pair<fs::path, fs::path> lokale_pfade() {
  Ortsfest& o = ortsfest();
  const std::lock_guard lock(o.sperre);
  if (!o.pfade) {
    const fs::path ordner = config::appdata_dir();
    o.pfade.emplace(ordner / "history.json", ordner / "history_trash.json");
  }
  return *o.pfade;
}

Liste gekappt(Liste liste, std::size_t kappe) {
  if (liste.size() > kappe) liste.erase(liste.begin(), liste.end() - static_cast<std::ptrdiff_t>(kappe));
  return liste;
}

Liste nur_objekte(const Json& werte) {
  Liste out;
  if (!werte.is_array()) return out;
  for (const auto& w : werte) {
    if (w.is_object()) out.push_back(w);
  }
  return out;
}

double auf_millisekunden(double sekunden) { return std::nearbyint(sekunden * 1000.0); }

double jetzt() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The first earlier set-aside copy of `path` (ascending by name) holding
// exactly `bytes`; unreadable candidates are passed over.
std::optional<std::string> gleiche_kopie(const fs::path& path, const std::string& bytes) {
  const std::string praefix = path.filename().string() + ".kaputt-";
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(path.parent_path())) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(praefix)) namen.push_back(name);
  }
  std::sort(namen.begin(), namen.end());
  for (const auto& name : namen) {
    std::string inhalt;
    if (!file_ops::read(path.parent_path() / name, inhalt) && inhalt == bytes) return name;
  }
  return std::nullopt;
}

// Puts the damage aside under the first free name of this second (`stamm`,
// then `stamm`-2, -3, ...), never over an earlier copy; the name, or none.
std::optional<std::string> frei_ablegen(const fs::path& path, const std::string& stamm,
                                        const std::function<std::error_code(const fs::path&)>& ablegen) {
  for (int n = 1; n <= BEISEITE_VERSUCHE; ++n) {
    const std::string name = n == 1 ? stamm : stamm + "-" + std::to_string(n);
    const std::error_code ec = ablegen(path.parent_path() / name);
    if (!ec) return name;
    if (ec != std::errc::file_exists) break;
  }
  return std::nullopt;
}

}  // namespace

std::string dateiname_teil(std::string_view key) {
  static constexpr std::string_view HEX = "0123456789ABCDEF";
  std::string out;
  for (const char c : key) {
    if (c == '/' || c == '\\' || c == ':' || c == '\0' || c == '%') {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += HEX[b >> 4];
      out += HEX[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

fs::path HISTORY_PATH() { return lokale_pfade().first; }
fs::path TRASH_PATH() { return lokale_pfade().second; }

void pfade_neu_bestimmen() {
  Ortsfest& o = ortsfest();
  const std::lock_guard lock(o.sperre);
  o.pfade.reset();
}

std::string schluessel(std::string_view key) { return text::lower_utf8(text::strip_utf8(key)); }

std::pair<fs::path, fs::path> _paths_for(std::string_view key) {
  const std::string k = schluessel(key);
  if (k.empty()) return lokale_pfade();
  const fs::path ordner = config::appdata_dir();
  const std::string teil = dateiname_teil(k);
  return {ordner / ("history-" + teil + ".json"), ordner / ("history_trash-" + teil + ".json")};
}

fs::path _notfall_path_for(std::string_view key) {
  const fs::path history = _paths_for(key).first;
  return history.parent_path() / (history.stem().string() + "_notfall.jsonl");
}

double zeit_von(const Eintrag& eintrag, const char* feld) {
  const auto it = eintrag.find(feld);
  return it != eintrag.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool wahr(const Json& wert) {
  if (wert.is_null()) return false;
  if (wert.is_boolean()) return wert.get<bool>();
  if (wert.is_number()) return wert.get<double>() != 0.0;
  if (wert.is_string()) return !wert.get_ref<const std::string&>().empty();
  return !wert.empty();
}

History::History(Uhr uhr) : History(std::string_view(), std::move(uhr)) {}

History::History(std::string_view konto, Uhr uhr) : uhr_(uhr ? std::move(uhr) : Uhr(jetzt)) {
  const std::lock_guard lock(_lock);
  _binden(schluessel(konto));
}

void History::_binden(const std::string& k) {
  if (!k.empty()) _adopt_device_local(k);
  _account_key = k;
  std::tie(_path, _trash_path) = _paths_for(k);
  _items = _load(_path, _account_key, _max_items);
  _trash = _load(_trash_path, _account_key, _max_trash);
  _notfall_zurueckholen();
  _purge_expired();
}

Liste History::raw_items() const {
  const std::lock_guard lock(_lock);
  return _items;
}

Liste History::raw_trash() const {
  const std::lock_guard lock(_lock);
  return _trash;
}

void History::set_raw(const Json& items, const Json& trash) {
  const std::lock_guard lock(_lock);
  _items = gekappt(nur_objekte(items), _max_items);
  _trash = gekappt(nur_objekte(trash), _max_trash);
  (void)_save();
  (void)_save_trash();
}

std::string History::stoerung() const {
  const std::lock_guard lock(status_sperre_);
  return stoerung_;
}

std::string History::stoerung_datei() const {
  const std::lock_guard lock(status_sperre_);
  return stoerung_datei_;
}

void History::melde(std::string stoerung, std::string datei) {
  const std::lock_guard lock(status_sperre_);
  stoerung_ = std::move(stoerung);
  stoerung_datei_ = std::move(datei);
}

Liste History::_load(const fs::path& path, std::string_view key, std::size_t grenze) {
  const auto [wert, status] = crypto_store::read_json_status(path, Json::array(), key);
  if (status == crypto_store::KAPUTT) {
    _quarantaene(path);
    return {};
  }
  if (!wert.is_array()) return {};
  if (std::any_of(wert.begin(), wert.end(), [](const Json& w) { return !w.is_object(); })) {
    _kopie_beiseite(path);
  }
  Liste eintraege = nur_objekte(wert);
  return grenze ? gekappt(std::move(eintraege), grenze) : eintraege;
}

std::string History::beiseite_name(const fs::path& path) const {
  return path.filename().string() + ".kaputt-" + std::to_string(static_cast<long long>(std::floor(uhr_())));
}

void History::_quarantaene(const fs::path& path) {
  std::string datei = path.filename().string();
  try {
    std::string bytes;
    if (!file_ops::read(path, bytes)) {
      if (auto frueher = gleiche_kopie(path, bytes)) {
        // A sync tool put the same damage back: one damage keeps one copy.
        (void)file_ops::remove(path);
        melde("kaputt", *frueher);
        return;
      }
    }
    if (auto neu = frei_ablegen(path, beiseite_name(path), [&](const fs::path& ziel) {
          return file_ops::rename_no_replace(path, ziel);
        })) {
      datei = *neu;
    }
  } catch (...) {
  }
  melde("kaputt", datei);
}

void History::_kopie_beiseite(const fs::path& path) {
  std::string datei = path.filename().string();
  try {
    std::string bytes;
    if (!file_ops::read(path, bytes)) {
      if (auto frueher = gleiche_kopie(path, bytes)) {
        // Reported when the copy was made.
        const std::lock_guard lock(status_sperre_);
        stoerung_datei_ = *frueher;
        return;
      }
      if (auto neu = frei_ablegen(path, beiseite_name(path), [&](const fs::path& ziel) {
            return file_ops::copy_file(path, ziel, file_ops::Existing::Fail);
          })) {
        datei = *neu;
      }
    }
  } catch (...) {
  }
  melde("kaputt", datei);
}

bool History::_write_atomic(const fs::path& path, const Liste& data, std::string_view key) {
  return crypto_store::write_json_atomic(path, Json(data), key);
}

bool History::_save() {
  const std::lock_guard lock(_lock);
  _items = gekappt(std::move(_items), _max_items);
  const bool ok = _write_atomic(_path, _items, _account_key);
  if (!ok) {
    melde("schreibfehler", _path.filename().string());
  } else if (stoerung() == "schreibfehler") {
    melde({}, {});
  }
  return ok;
}

bool History::_save_trash() {
  const std::lock_guard lock(_lock);
  _trash = gekappt(std::move(_trash), _max_trash);
  return _write_atomic(_trash_path, _trash, _account_key);
}

void History::_purge_expired() {
  const std::lock_guard lock(_lock);
  const double grenze = uhr_() - TRASH_TTL;
  Liste behalten;
  for (const auto& e : _trash) {
    if (zeit_von(e, "deleted_ts") >= grenze) behalten.push_back(e);
  }
  if (behalten.size() == _trash.size()) return;
  _trash = std::move(behalten);
  (void)_save_trash();
}

void History::_notfall_zurueckholen() {
  fs::path datei;
  std::string key;
  {
    const std::lock_guard lock(_lock);
    key = _account_key;
    datei = _notfall_path_for(key);
  }
  const std::vector<Json> zeilen = crypto_store::zeilen_lesen(datei, key);
  if (zeilen.empty()) return;
  {
    const std::lock_guard lock(_lock);
    std::set<double> bekannt;
    for (const Liste* liste : {&_items, &_trash}) {
      for (const auto& e : *liste) bekannt.insert(auf_millisekunden(zeit_von(e)));
    }
    Liste neu;
    for (const auto& z : zeilen) {
      if (z.is_object() && wahr(z.value("text", Json())) && !bekannt.count(auf_millisekunden(zeit_von(z)))) {
        neu.push_back(z);
      }
    }
    if (!neu.empty()) {
      _items.insert(_items.end(), neu.begin(), neu.end());
      std::stable_sort(_items.begin(), _items.end(),
                       [](const Json& a, const Json& b) { return zeit_von(a) < zeit_von(b); });
    }
    // The file goes only once its dictations are safely in the history file.
    if (!_save()) return;
  }
  (void)file_ops::remove(datei);
}

}  // namespace quorvel::history
