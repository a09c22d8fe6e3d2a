#include "core/config.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/asr_policy.h"
#include "core/aussehen.h"
#include "core/config_abgeleitet.h"
#include "core/config_ausgabeweg.h"
#include "core/config_defaults.h"
#include "core/einstellungen_umstellung.h"
#include "core/json_wert.h"

namespace quorvel::config {

using Json = nlohmann::ordered_json;

// Exclusive hold of the data for the thread that holds the instance lock;
// re-entered freely by that thread.
class Config::Schreibhalt {
 public:
  explicit Schreibhalt(Config& cfg) : cfg_(cfg) {
    if (cfg_.schreibtiefe_++ == 0) {
      cfg_.daten_mutex_.lock();
      cfg_.schreiber_ = std::this_thread::get_id();
    }
  }
  ~Schreibhalt() {
    if (--cfg_.schreibtiefe_ == 0) {
      cfg_.schreiber_ = std::thread::id();
      cfg_.daten_mutex_.unlock();
    }
  }
  Schreibhalt(const Schreibhalt&) = delete;
  Schreibhalt& operator=(const Schreibhalt&) = delete;

 private:
  Config& cfg_;
};

Config::Zugriff::Zugriff(Config& cfg)
    : cfg_(cfg), lock_(cfg.lock_), halt_(std::make_unique<Schreibhalt>(cfg)) {}

Config::Zugriff::~Zugriff() = default;

Config::Config() : Config(Json()) {}

Config::Config(const Json& data) {
  const Json roh = data.is_object() ? data : Json::object();
  roh_weg_ = std::make_unique<Json>(Json::object());
  for (const char* key : WEG_SCHLUESSEL) {
    if (roh.contains(key)) (*roh_weg_)[key] = roh[key];
  }
  roh_bewegung_ = aussehen::bewegung_aus_datei(roh, aussehen::ist_neuinstallation(roh, ASR_DEVICE_KEYS));
  data_ = std::make_unique<Json>(deep_merge(load_defaults(), roh));
  asr_policy::initialize(roh, *data_);
  migrate();
}

Config::~Config() = default;

void Config::migrate() {
  Json& d = *data_;
  // Each adjustment on its own: a failing one keeps what it changed so far,
  // and the next still runs.
  try {
    einstellungen_umstellung::umstellen(d, DEFAULTS());
  } catch (const std::exception&) {
  }
  try {
    const Json version = d.value(einstellungen_umstellung::VERSION_SCHLUESSEL, Json());
    long long stand = 0;
    if (json_wert::wahr(version)) {
      auto zahl = json_wert::als_ganzzahl(version);
      if (!zahl) throw std::invalid_argument("settings_version is no number");
      stand = *zahl;
    }
    const bool neuer = stand > einstellungen_umstellung::AKTUELL;
    const std::string t = aussehen::normalisiere_theme(d.value("theme", Json()));
    if (!neuer && d["theme"] != t) d["theme"] = t;
  } catch (const std::exception&) {
  }
  try {
    const std::string stufe = roh_bewegung_.empty() ? "voll" : roh_bewegung_;
    d["bewegung"] = stufe;
    d["reduced_motion"] = stufe == "aus";
  } catch (const std::exception&) {
  }
  try {
    d.update(weg_spiegel(weg_ermitteln()));
  } catch (const std::exception&) {
  }
}

std::string Config::weg_ermitteln() const {
  const Json& roh = *roh_weg_;
  auto roh_wert = [&](const char* key) { return roh.contains(key) ? roh[key] : Json(); };
  const auto neu = normalisiere_ausgabeweg(roh_wert("ausgabeweg"));
  const Json m = roh_wert("inject_method");
  const Json s = roh_wert("stream_inject");
  // A file of a version that did not know the key: translate the pair once.
  if (!neu) return weg_aus_altstand(m);
  // An older version changed the pair after the key was written: the pair is
  // the younger statement.
  if (paar_ist_waehlbar(m, s) && weg_aus_paar(m, s) != *neu) return weg_aus_paar(m, s);
  return *neu;
}

bool Config::bin_schreiber() const { return schreiber_.load() == std::this_thread::get_id(); }

Json Config::get(const std::string& key, const Json& vorgabe) const {
  auto lesen = [&] {
    auto it = data_->find(key);
    return it == data_->end() ? vorgabe : *it;
  };
  if (bin_schreiber()) return lesen();
  std::shared_lock lock(daten_mutex_);
  return lesen();
}

Json Config::get(const std::string& key) const { return get(key, Json()); }

Json Config::operator[](const std::string& key) const {
  auto lesen = [&] {
    auto it = data_->find(key);
    if (it == data_->end()) throw std::out_of_range("no setting " + key);
    return *it;
  };
  if (bin_schreiber()) return lesen();
  std::shared_lock lock(daten_mutex_);
  return lesen();
}

void Config::set(const std::string& key, const Json& value) {
  std::lock_guard lock(lock_);
  bool weg = false;
  for (const char* k : WEG_SCHLUESSEL) weg = weg || key == k;
  if (!weg) {
    Schreibhalt halt(*this);
    (*data_)[key] = value;
    return;
  }
  Json patch = weg_patch(Json{{key, value}}, *data_);
  Schreibhalt halt(*this);
  data_->update(patch);
}

Json Config::kopie() const {
  if (bin_schreiber()) return *data_;
  std::shared_lock lock(daten_mutex_);
  return *data_;
}

Config::Zugriff Config::data() { return Zugriff(*this); }

Config::Transaktion Config::transaction() { return Transaktion(*this); }

}  // namespace quorvel::config
