#include "update/aktualisierer.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <regex>

#include "core/http_client.h"
#include "core/paths.h"
#include "models/downloader/fehler.h"
#include "core/text/utf8_text.h"
#include "update/update_richtlinie.h"
#include "update/updatesperre.h"

namespace quorvel::update {

namespace {
std::mutex ordner_lock;
std::optional<std::filesystem::path> test_ordner;

std::string trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The first non-empty member among `namen` as text.
std::string feld(const Json& obj, std::initializer_list<const char*> namen) {
  if (!obj.is_object()) return {};
  for (const char* n : namen) {
    const auto it = obj.find(n);
    if (it == obj.end() || it->is_null()) continue;
    std::string t = it->is_string() ? it->get<std::string>() : it->dump();
    if (!t.empty() && t != "\"\"") return t;
  }
  return {};
}

// Each release form in turn until one yields a non-empty value.
std::string aus_release(const Json& info, std::initializer_list<const char*> namen) {
  if (!info.is_object()) return {};
  for (const char* k : {"TargetFullRelease", "target_full_release"}) {
    const auto it = info.find(k);
    if (it == info.end() || it->is_null()) continue;
    std::string t = feld(*it, namen);
    if (!t.empty()) return t;
  }
  return {};
}

}  // namespace

void setze_programmordner(std::optional<std::filesystem::path> ordner) {
  const std::lock_guard l(ordner_lock);
  test_ordner = std::move(ordner);
}

std::string installations_wurzel() noexcept {
  try {
    std::optional<std::filesystem::path> ordner;
    {
      const std::lock_guard l(ordner_lock);
      ordner = test_ordner;
    }
    return installations_wurzel_von(ordner ? *ordner : paths::app_root());
  } catch (...) {
    return {};
  }
}

std::string installations_wurzel_von(const std::filesystem::path& programmordner) noexcept {
  try {
    std::filesystem::path ordner = programmordner;
    if (ordner.empty()) return {};
    ordner = std::filesystem::absolute(ordner).lexically_normal();
    if (!ordner.has_filename()) ordner = ordner.parent_path();
    if (text::lower_ascii(ordner.filename().string()) == "current") ordner = ordner.parent_path();
    return ordner.string();
  } catch (...) {
    return {};
  }
}

std::string fehlerart(const std::exception& e) {
  // Stable names of the kinds this code meets; everything else by its
  // standard base.
  if (dynamic_cast<const downloader::DownloadError*>(&e)) return "DownloadError";
  if (dynamic_cast<const http::HttpFehler*>(&e)) return "HTTPError";
  if (dynamic_cast<const http::Zeitueberschreitung*>(&e)) return "TimeoutError";
  if (dynamic_cast<const http::Verbindungsfehler*>(&e)) return "ConnectionError";
  if (dynamic_cast<const std::system_error*>(&e)) return "OSError";
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "ValueError";
  if (dynamic_cast<const std::out_of_range*>(&e)) return "IndexError";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
  if (dynamic_cast<const std::runtime_error*>(&e)) return "RuntimeError";
  if (dynamic_cast<const std::logic_error*>(&e)) return "LogicError";
  return "Exception";
}

Json beschreibung(const platform::UpdateFreigabe& f) {
  Json r = Json::object();
  r["Version"] = f.version;
  r["FileName"] = f.datei;
  r["Filesize"] = f.groesse;
  r["SHA256"] = f.sha256;
  Json info = Json::object();
  info["TargetFullRelease"] = r;
  return info;
}

std::string ziel_version(const Json& info) { return aus_release(info, {"Version", "version"}); }

std::string feed_sha256(const Json& info) {
  return text::lower_ascii(trim(aus_release(info, {"SHA256", "sha256", "Sha256"})));
}

std::pair<std::string, std::int64_t> feed_datei(const Json& info) {
  if (!info.is_object()) return {"", 0};
  for (const char* k : {"TargetFullRelease", "target_full_release"}) {
    const auto it = info.find(k);
    if (it == info.end() || it->is_null()) continue;
    const std::string name = feld(*it, {"FileName", "file_name"});
    if (name.empty()) continue;
    std::int64_t groesse = 0;
    const std::string g = feld(*it, {"Filesize", "filesize"});
    try {
      std::size_t pos = 0;
      const long long n = std::stoll(g, &pos);
      if (pos == g.size() && n > 0) groesse = n;
    } catch (...) {
    }
    return {name, groesse};
  }
  return {"", 0};
}

platform::UpdateFreigabe freigabe_aus(const Json& info) {
  platform::UpdateFreigabe f;
  f.version = ziel_version(info);
  std::tie(f.datei, f.groesse) = feed_datei(info);
  f.sha256 = feed_sha256(info);
  return f;
}

bool paketname_gueltig(const std::string& name) {
  static const std::regex muster("[A-Za-z0-9][A-Za-z0-9._-]*");
  return name != "." && name != ".." && name.size() <= 255 && std::regex_match(name, muster);
}

std::string paket_url(const std::string& dateiname) {
  std::string basis = feed_basis();
  while (!basis.empty() && basis.back() == '/') basis.pop_back();
  std::string kodiert;
  static const char* hex = "0123456789ABCDEF";
  for (const unsigned char c : dateiname) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '~') {
      kodiert += static_cast<char>(c);
    } else {
      kodiert += '%';
      kodiert += hex[c >> 4];
      kodiert += hex[c & 15];
    }
  }
  return basis + "/" + kodiert;
}

std::string pakete_ordner() {
  const std::string w = installations_wurzel();
  if (w.empty()) return {};
  return (std::filesystem::path(w) / "packages").string();
}

std::array<long long, 3> _ver_tuple(const std::string& v) {
  const std::string t = v.empty() ? std::string("0") : v;
  std::array<long long, 3> z{0, 0, 0};
  std::size_t teil = 0, i = 0;
  while (teil < 3) {
    long long n = 0;
    while (i < t.size() && t[i] != '.') {
      if (t[i] >= '0' && t[i] <= '9') n = n > 99'999'999'999'999LL ? n : n * 10 + (t[i] - '0');
      ++i;
    }
    z[teil++] = n;
    if (i >= t.size()) break;
    ++i;
  }
  return z;
}

// --- the updater -------------------------------------------------------

Aktualisierer::Aktualisierer() = default;

Aktualisierer::Aktualisierer(config::Einstellungen* cfg) : Aktualisierer(cfg, standard_umgebung(cfg)) {}

Aktualisierer::Aktualisierer(config::Einstellungen* cfg, AktualisiererUmgebung umgebung)
    : cfg_(cfg), u_(std::move(umgebung)) {
  if (!u_.gepackt || !u_.manager) return;
  try {
    mgr_ = u_.manager();
  } catch (const std::exception& e) {
    mgr_.reset();
    init_fehler_ = fehlerart(e) + ": " + e.what();
  } catch (...) {
    mgr_.reset();
    init_fehler_ = "Exception: unbekannt";
  }
  if (init_fehler_.empty()) return;
  std::cout << "[updater] Update-Manager nicht verfuegbar: " << init_fehler_ << std::endl;
  try {
    if (u_.appdata.empty()) return;
    const std::time_t t = std::time(nullptr);
    std::tm lokal{};
    localtime_r(&t, &lokal);
    char zeit[32];
    std::strftime(zeit, sizeof zeit, "%Y-%m-%d %H:%M:%S", &lokal);
    std::ofstream log(u_.appdata / "crash.log", std::ios::app | std::ios::binary);
    log << "\n" << zeit << "  [updater] " << text::repair_utf8(init_fehler_) << "\n";
  } catch (...) {
  }
}

Aktualisierer::~Aktualisierer() {
  std::vector<Arbeit> weg;
  {
    const std::lock_guard l(arbeit_m_);
    weg.swap(arbeit_);
  }
  // Transfers stop on the token at their next report; then each is joined.
  // The last owner may let go on one of our own workers (a callback kept
  // a reference): that worker is left to end by itself, never joined.
  for (auto& a : weg) {
    a.faden.request_stop();
    if (a.faden.get_id() == std::this_thread::get_id()) a.faden.detach();
  }
}

void Aktualisierer::starte(std::function<void(std::stop_token)> arbeit) {
  const std::lock_guard l(arbeit_m_);
  // Finished workers are joined and leave the list as new ones come.
  std::erase_if(arbeit_, [](Arbeit& a) { return a.fertig->load(); });
  auto fertig = std::make_shared<std::atomic<bool>>(false);
  arbeit_.push_back({fertig, std::jthread([a = std::move(arbeit), fertig](std::stop_token st) {
                       a(st);
                       fertig->store(true);
                     })});
}

void Aktualisierer::warte_auf_arbeit() {
  std::vector<Arbeit> weg;
  {
    const std::lock_guard l(arbeit_m_);
    weg.swap(arbeit_);
  }
  for (auto& a : weg)
    if (a.faden.joinable() && a.faden.get_id() != std::this_thread::get_id()) a.faden.join();
}

std::string Aktualisierer::available_version() const {
  const std::lock_guard l(m_);
  return available_version_;
}
std::string Aktualisierer::init_fehler() const {
  const std::lock_guard l(m_);
  return init_fehler_;
}
std::string Aktualisierer::paket_stand() const {
  const std::lock_guard l(m_);
  return paket_stand_;
}
std::string Aktualisierer::paket_grund() const {
  const std::lock_guard l(m_);
  return paket_grund_;
}
std::string Aktualisierer::verworfen() const {
  const std::lock_guard l(m_);
  return verworfen_;
}
std::string Aktualisierer::hash_abweichung() const {
  const std::lock_guard l(m_);
  return hash_abweichung_;
}
std::string Aktualisierer::gestoppt() const {
  const std::lock_guard l(m_);
  return gestoppt_;
}
std::optional<Json> Aktualisierer::pending_info() const {
  const std::lock_guard l(m_);
  return pending_;
}
bool Aktualisierer::pending() const {
  const std::lock_guard l(m_);
  return pending_.has_value();
}

void Aktualisierer::check_async(BeiAngebot on_update, BeiLage on_lage) {
  auto melde = [on_lage = std::move(on_lage)](const std::string& lage, const std::string& grund) {
    if (!on_lage) return;
    try {
      on_lage(lage, grund);
    } catch (...) {
      // The situation is only shown; a failing display changes nothing.
    }
  };
  if (!mgr_) {
    const std::string f = init_fehler();
    melde(LAGE_UNERREICHBAR, f.empty() ? std::string("kein Updater") : f);
    if (on_update) on_update("");
    return;
  }
  std::uint64_t generation = 0;
  {
    const std::lock_guard l(m_);
    generation = ++generation_;
  }
  starte([this, generation, on_update = std::move(on_update), melde = std::move(melde)](std::stop_token) {
    pruefen(generation, on_update, melde);
  });
}

void Aktualisierer::pruefen(std::uint64_t generation, BeiAngebot on_update, const BeiLage& melde) {
  const auto update = [&](const std::string& v) {
    if (on_update) on_update(v);
  };
  const auto jetzt = [&] { return u_.jetzt ? u_.jetzt() : static_cast<std::int64_t>(std::time(nullptr)); };
  try {
    const auto gefunden = mgr_->check();
    // Checks run side by side; only the newest one writes the offer, so an
    // older answer arriving late never replaces a newer one.
    std::unique_lock l(m_);
    const bool neueste = generation > fertige_generation_;
    if (neueste) fertige_generation_ = generation;
    if (!gefunden) {
      if (neueste) last_checked_ = jetzt();
      l.unlock();
      melde(LAGE_AKTUELL, "");
      update("");
      return;
    }
    const Json info = beschreibung(*gefunden);
    std::string neu = ziel_version(info);
    if (neu.empty()) neu = "neu";
    l.unlock();
    if (_rueckstufung_abgelehnt(neu)) {
      if (neueste) {
        l.lock();
        pending_.reset();
        available_version_.clear();
        l.unlock();
        downloaded_ = false;
        last_downgrade = false;
        last_checked_ = jetzt();
      }
      melde(LAGE_AKTUELL, "Feed steht auf " + neu + ", installiert ist " + _installed() + ": keine Rueckstufung angeboten");
      update("");
      return;
    }
    if (!_hash_passt(info, neu)) {
      if (neueste) {
        l.lock();
        pending_.reset();
        available_version_.clear();
        l.unlock();
        downloaded_ = false;
        last_checked_ = jetzt();
      }
      melde(LAGE_UNERREICHBAR, "hash_abweichung: Feed und Richtlinie nennen fuer " + neu + " verschiedene Pruefsummen");
      update("");
      return;
    }
    if (neueste) {
      l.lock();
      if (neu != available_version_) {
        downloaded_ = false;
        verworfen_.clear();
      }
      pending_ = info;
      available_version_ = neu;
      l.unlock();
      last_downgrade = _is_downgrade(neu);
      last_checked_ = jetzt();
    }
    melde(LAGE_VERFUEGBAR, "");
    update(neu);
  } catch (const std::exception& e) {
    melde(LAGE_UNERREICHBAR, fehlerart(e) + ": " + e.what());
    try {
      update("");
    } catch (...) {
    }
  } catch (...) {
    melde(LAGE_UNERREICHBAR, "Exception: unbekannt");
    try {
      update("");
    } catch (...) {
    }
  }
}

void Aktualisierer::setze_signierten_hash(const std::string& ziel, const std::string& sha256) {
  const std::string v = trim(ziel);
  const std::string s = text::lower_ascii(trim(sha256));
  if (v.empty() || s.size() != 64) return;
  const std::lock_guard l(m_);
  signierte_hashes_[v] = s;
}

bool Aktualisierer::_hash_passt(const Json& info, const std::string& version) {
  std::unique_lock l(m_);
  const auto it = signierte_hashes_.find(version);
  if (it == signierte_hashes_.end()) return true;
  if (feed_sha256(info) == it->second) {
    if (hash_abweichung_ == version) hash_abweichung_.clear();
    return true;
  }
  if (hash_abweichung_ == version) return false;
  hash_abweichung_ = version;
  l.unlock();
  _melde_bericht("hash_abweichung", version, "feed_sha256");
  return false;
}

void Aktualisierer::setze_gestoppt(const std::string& ziel) {
  const std::lock_guard l(m_);
  gestoppt_ = trim(ziel);
}

bool Aktualisierer::_ist_gestoppt(const std::string& version) const {
  const std::lock_guard l(m_);
  const std::string v = version.empty() ? available_version_ : version;
  return !gestoppt_.empty() && gestoppt_ == v;
}

void Aktualisierer::_melde_bericht(const std::string& ergebnis, const std::string& nach, const std::string& code) {
  if (!bericht) return;
  try {
    bericht(ergebnis, nach, code);
  } catch (...) {
  }
}

std::string Aktualisierer::_installed() const { return u_.installiert.empty() ? std::string("0.0.0") : u_.installiert; }

bool Aktualisierer::_is_downgrade(const std::string& ziel) const {
  if (ziel.empty()) return false;
  return _ver_tuple(ziel) < _ver_tuple(_installed());
}

bool Aktualisierer::_rueckstufung_erlaubt(const std::string& ziel) const {
  try {
    if (u_.ks_status && u_.ks_status() != "allowed") return true;
  } catch (...) {
  }
  if (ziel.empty()) return false;
  try {
    const Json payload = u_.payload ? u_.payload() : Json();
    return update_richtlinie::rueckweg_erlaubt(payload, _installed(), ziel);
  } catch (...) {
    return false;
  }
}

bool Aktualisierer::_rueckstufung_abgelehnt(const std::string& ziel) const {
  static const std::regex lesbar("^[0-9]+[.][0-9]+[.][0-9]+");
  if (!std::regex_search(ziel, lesbar)) return false;
  return _is_downgrade(ziel) && !_rueckstufung_erlaubt(ziel);
}

void startup_hook(const std::function<void()>& kasten_abstellen) noexcept {
  // Our framework has no start routine of its own: the update program does
  // its work before the new version starts.
  try {
    if (kasten_abstellen) kasten_abstellen();
  } catch (...) {
  }
}

}  // namespace quorvel::update
