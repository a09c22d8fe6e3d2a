#include "records/zahlen_boden.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::zahlen_boden {

using Json = nlohmann::ordered_json;

namespace {

// A value as a non-negative whole number: a number cut toward zero, a text of
// a whole number, true and false as 1 and 0; 0 for anything else.
long long nicht_negativ(const Json& wert) {
  const auto z = json_wert::als_ganzzahl(wert);
  return z ? std::max(0LL, *z) : 0LL;
}

}  // namespace

Boden::Boden(std::optional<std::filesystem::path> pfad, std::shared_ptr<platform::Clock> uhr)
    : uhr_(std::move(uhr)) {
  if (pfad && !pfad->empty()) pfad_ = std::move(pfad);
}

Boden::~Boden() {
  {
    const std::lock_guard l(lock_);
    ende_ = true;
  }
  cv_.notify_all();
  if (arbeiter_.joinable()) arbeiter_.join();
}

std::filesystem::path Boden::pfad_locked() {
  if (!pfad_) pfad_ = config::appdata_dir() / DATEI;
  return *pfad_;
}

std::filesystem::path Boden::pfad() {
  const std::lock_guard l(lock_);
  return pfad_locked();
}

void Boden::laden() {
  if (geladen_) return;
  // A file that cannot be read is not tried again in this run.
  geladen_ = true;
  try {
    const std::filesystem::path p = pfad_locked();
    if (!std::filesystem::exists(p)) return;
    std::ifstream ein(p, std::ios::binary);
    std::ostringstream text;
    text << ein.rdbuf();
    const Json roh = json_text::parse(text::repair_utf8(text.str()));
    if (!roh.is_object()) return;
    Json neu = Json::object();
    for (const auto& [konto, zahlen] : roh.items()) {
      if (!zahlen.is_object()) continue;
      Json eintraege = Json::object();
      for (const auto& [name, satz] : zahlen.items()) {
        if (!satz.is_object()) continue;
        const auto w = satz.contains("w") ? json_wert::als_ganzzahl(satz["w"]) : 0LL;
        const auto e = satz.contains("e") ? json_wert::als_ganzzahl(satz["e"]) : 0LL;
        // One unreadable number makes the whole file suspect.
        if (!w || !e) throw std::runtime_error("zahlen_boden: Zahl unlesbar");
        eintraege[name] = Json{{"k", satz.contains("k") ? json_wert::als_text(satz["k"]) : ""}, {"w", *w}, {"e", *e}};
      }
      neu[konto] = std::move(eintraege);
    }
    d_ = std::move(neu);
  } catch (...) {
    // The damaged file stays until the next write replaces it.
    d_ = Json::object();
  }
}

void Boden::schreiben(bool erzwungen) {
  const std::lock_guard schreib(schreib_lock_);
  std::string bytes;
  std::filesystem::path p;
  double jetzt = 0.0;
  {
    const std::lock_guard l(lock_);
    if (!schmutzig_) return;
    jetzt = uhr_->seconds();
    if (!erzwungen && jetzt - zuletzt_ < SCHREIB_ABSTAND_S) return;
    try {
      p = pfad_locked();
      bytes = json_text::dump(d_);
    } catch (...) {
      return;
    }
    // A change arriving during the write marks the floor dirty again.
    schmutzig_ = false;
  }
  bool ok = false;
  try {
    std::filesystem::create_directories(p.parent_path());
    atomic_file::Options o;
    o.partial = std::filesystem::path(p).replace_extension(".tmp");
    ok = !atomic_file::replace(p, bytes, o);
  } catch (...) {
    // Refused or failed: stays dirty for the next change after the spacing, or the quit.
  }
  const std::lock_guard l(lock_);
  if (ok) {
    zuletzt_ = jetzt;
  } else {
    schmutzig_ = true;
  }
}

void Boden::arbeiter() {
  std::unique_lock l(lock_);
  for (;;) {
    cv_.wait(l, [this] { return faellig_ || ende_; });
    if (ende_) return;
    faellig_ = false;
    schreibt_ = true;
    l.unlock();
    schreiben(false);
    l.lock();
    schreibt_ = false;
    cv_.notify_all();
  }
}

void Boden::warten() {
  std::unique_lock l(lock_);
  cv_.wait(l, [this] { return (!faellig_ && !schreibt_) || ende_; });
}

long long Boden::anwenden(const std::string& konto, const std::string& name, long long wert,
                          const std::string& schluessel, long long epoche) noexcept {
  const long long w = std::max(0LL, wert);
  if (konto.empty()) return w;
  try {
    const std::lock_guard l(lock_);
    laden();
    Json& zahlen = d_[konto];
    if (!zahlen.is_object()) zahlen = Json::object();
    if (zahlen.contains(name)) {
      const Json& satz = zahlen[name];
      if (satz["k"] == schluessel && satz["e"] == epoche && satz["w"].get<long long>() > w) {
        return satz["w"].get<long long>();
      }
      if (satz["k"] == schluessel && satz["e"] == epoche && satz["w"] == w) return w;
    }
    zahlen[name] = Json{{"k", schluessel}, {"w", w}, {"e", epoche}};
    schmutzig_ = true;
    if (uhr_->seconds() - zuletzt_ >= SCHREIB_ABSTAND_S) {
      faellig_ = true;
      if (!arbeiter_.joinable()) arbeiter_ = std::thread([this] { arbeiter(); });
      cv_.notify_all();
    }
  } catch (...) {
  }
  return w;
}

long long Boden::stand(const std::string& konto, const std::string& name) noexcept {
  try {
    const std::lock_guard l(lock_);
    laden();
    const auto k = d_.find(konto);
    if (k == d_.end() || !k->is_object()) return 0;
    const auto n = k->find(name);
    return n == k->end() ? 0 : (*n)["w"].get<long long>();
  } catch (...) {
    return 0;
  }
}

void Boden::flush() noexcept {
  try {
    schreiben(true);
  } catch (...) {
  }
}

namespace {

std::mutex& boden_lock() {
  static std::mutex m;
  return m;
}

std::unique_ptr<Boden>& boden_zeiger() {
  static std::unique_ptr<Boden> b;
  return b;
}

}  // namespace

Boden& BODEN() {
  const std::lock_guard l(boden_lock());
  auto& b = boden_zeiger();
  if (!b) b = std::make_unique<Boden>();
  return *b;
}

void BODEN_zuruecksetzen() {
  const std::lock_guard l(boden_lock());
  boden_zeiger().reset();
}

long long serie_anzeige(const Json& lokal, const Json& state, const std::string& heute) noexcept {
  const long long lok = nicht_negativ(lokal);
  try {
    if (!state.is_object()) return lok;
    const auto tag = state.find("srv_streak_day");
    const std::string tag_text = tag == state.end() || !json_wert::wahr(*tag) ? std::string() : json_wert::als_text(*tag);
    if (tag_text != heute) return lok;
    const auto serie = state.find("srv_streak");
    if (serie == state.end() || !json_wert::wahr(*serie)) return lok;
    const auto z = json_wert::als_ganzzahl(*serie);
    if (!z) return lok;
    return std::max(lok, *z);
  } catch (...) {
    return lok;
  }
}

long long rueckstand_fehlend(const Json& lokal, const Json& server, const Json& korrigiert, const Json& offen) noexcept {
  return nicht_negativ(lokal) - nicht_negativ(server) - nicht_negativ(korrigiert) - nicht_negativ(offen);
}

std::string schluessel_fuer(std::string_view name, double ts) {
  const auto t = static_cast<std::time_t>(ts);
  std::tm tm{};
  char puffer[16] = {0};
  if (name == "serie" || name == "heute") {
    if (!::localtime_r(&t, &tm)) return {};
    std::strftime(puffer, sizeof puffer, "%Y-%m-%d", &tm);
    return puffer;
  }
  if (name == "woche") {
    using namespace std::chrono;
    const sys_days tag = floor<days>(sys_seconds{seconds{t}});
    const sys_days montag = tag - days{(weekday{tag}.iso_encoding() - 1)};
    const year_month_day ymd{montag};
    std::snprintf(puffer, sizeof puffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return puffer;
  }
  return {};
}

}  // namespace quorvel::zahlen_boden
