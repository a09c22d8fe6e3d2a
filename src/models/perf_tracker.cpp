#include "models/perf_tracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/config_appdata.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/nachschreiber.h"
#include "core/sha256.h"
#include "models/optimizer.h"

namespace quorvel::telemetry {
namespace {

using Json = nlohmann::ordered_json;

// The settings that make one recogniser configuration, in this order.
constexpr const char* KONTEXT_KEYS[] = {"backend",      "engine_variant", "language",       "model_size",
                                        "asr_profile",  "beam_size",      "compute_type",   "cpu_threads",
                                        "gpu_device",   "model",          "whispercpp_model", "asr_runtime_variant",
                                        "asr_measurement_key", "hw_fingerprint"};

// The outcomes of the silence gate worth telling apart in the books.
constexpr const char* TOR_REGELN[] = {"nullaufnahme", "keine_stimme", "leise_stimme", "kurze_stimme_vorschau"};

template <class T>
void neueste(std::deque<T>& liste, std::size_t k) {
  while (liste.size() > k) liste.pop_front();
}

double wanduhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double nicht_negativ(double wert) { return wert > 0.0 ? wert : 0.0; }

}  // namespace

double _p90(std::vector<double> werte) {
  if (werte.empty()) return 0.0;
  std::sort(werte.begin(), werte.end());
  const auto k = static_cast<long long>(werte.size());
  const long long index = std::clamp(static_cast<long long>(std::ceil(0.9 * static_cast<double>(k))) - 1, 0LL, k - 1);
  return werte[static_cast<std::size_t>(index)];
}

std::string context_key(const config::Quelle& config) {
  Json werte = Json::object();
  for (const char* key : KONTEXT_KEYS) {
    Json wert = config.get(key, nullptr);
    if (wert.is_array() || wert.is_object() || wert.is_binary()) wert = json_wert::als_text(wert);
    werte[key] = std::move(wert);
  }
  json_text::DumpOptions form;
  form.sort_keys = true;
  return sha256::hex(json_text::dump(werte, form)).substr(0, 24);
}

std::filesystem::path PERF_PATH() {
  static const std::filesystem::path pfad = config::appdata_dir() / "perf.json";
  return pfad;
}

PerfTracker::PerfTracker(std::filesystem::path path, Uhr clock)
    : path_(path.empty() ? PERF_PATH() : std::move(path)), clock_(clock ? std::move(clock) : Uhr(wanduhr)) {
  _load();
}

// The one text the writer has yet to write; a newer text replaces an older
// one still waiting, as the newest carries every booking before it.
struct PerfTracker::Schreiber {
  std::mutex lock;
  std::optional<Auftrag> offen;
  Nachschreiber faden;  // last: its final run still reads the text above

  explicit Schreiber(PerfTracker& t)
      : faden([this, &t] {
          std::optional<Auftrag> auftrag;
          {
            std::lock_guard l(lock);
            auftrag.swap(offen);
          }
          if (auftrag) t._schreiben(std::move(*auftrag));
        }) {}
};

PerfTracker::~PerfTracker() {
  std::unique_ptr<Schreiber> s;
  {
    std::lock_guard l(schreiber_lock_);
    s = std::move(schreiber_);
  }
}

void PerfTracker::nebenher_schreiben() {
  std::lock_guard l(schreiber_lock_);
  if (!schreiber_) schreiber_ = std::make_unique<Schreiber>(*this);
}

bool PerfTracker::nebenher_geben(Auftrag& auftrag) {
  std::lock_guard l(schreiber_lock_);
  if (!schreiber_) return false;
  Schreiber& s = *schreiber_;
  {
    std::lock_guard sl(s.lock);
    if (!s.offen || s.offen->nr < auftrag.nr) s.offen = std::move(auftrag);
  }
  s.faden.anstossen();
  return true;
}

double PerfTracker::median_gesperrt(int n) const {
  const std::size_t k = static_cast<std::size_t>(std::max(1, n));
  const auto ab = verlauf_.size() > k ? verlauf_.end() - static_cast<std::ptrdiff_t>(k) : verlauf_.begin();
  return _median({ab, verlauf_.end()});
}

double PerfTracker::p90_gesperrt(int n) const {
  const std::size_t k = static_cast<std::size_t>(std::max(1, n));
  const auto ab = verlauf_.size() > k ? verlauf_.end() - static_cast<std::ptrdiff_t>(k) : verlauf_.begin();
  return _p90({ab, verlauf_.end()});
}

class PerfTracker::Buchung {
 public:
  explicit Buchung(PerfTracker& t) : t_(t), lock_(t.lock_) {}
  ~Buchung() {
    std::optional<Auftrag> auftrag = std::move(t_.ausstehend_);
    t_.ausstehend_.reset();
    lock_.unlock();
    if (!auftrag) return;
    if (auftrag->sofort || !t_.nebenher_geben(*auftrag)) t_._schreiben(std::move(*auftrag));
  }
  Buchung(const Buchung&) = delete;
  Buchung& operator=(const Buchung&) = delete;

 private:
  PerfTracker& t_;
  std::unique_lock<std::mutex> lock_;
};

double PerfTracker::median(int n) const {
  std::lock_guard l(lock_);
  return median_gesperrt(n);
}

double PerfTracker::alt_rtf() const {
  std::lock_guard l(lock_);
  return alt_rtf_;
}

double PerfTracker::last_change_ts() const {
  std::lock_guard l(lock_);
  return last_change_ts_;
}

void PerfTracker::record_transcribe(double compute_s, std::optional<double> audio_s, bool error) {
  Buchung l(*this);
  if (error) {
    ++errors_;
    ++error_streak_;
    fast_streak_ = 0;
    _save(true);
    return;
  }
  error_streak_ = 0;
  long long fenster = 1;
  if (audio_s && std::isfinite(*audio_s)) {
    fenster = std::max(1LL, static_cast<long long>(std::ceil(nicht_negativ(*audio_s) / FENSTER_S - 1e-9)));
  }
  const double t_fenster = nicht_negativ(compute_s) / static_cast<double>(fenster);
  if (!std::isfinite(t_fenster) || t_fenster <= 0.0) return;
  verlauf_.push_back(t_fenster);
  neueste(verlauf_, VERLAUF_MAX);
  if (static_cast<int>(verlauf_.size()) >= VERLAUF_MIN) alt_rtf_ = 0.0;
  ++n_samples_;
  if (t_fenster > T_ZAEH) {
    ++slow_streak_;
    fast_streak_ = 0;
  } else if (t_fenster <= T_LOCKER) {
    ++fast_streak_;
    slow_streak_ = 0;
  } else {
    slow_streak_ = 0;
    fast_streak_ = 0;
  }
  _save();
}

void PerfTracker::record_gesamt(double dauer_s, const Gesamtbuchung& buchung) noexcept {
  try {
    Buchung l(*this);
    const std::string code = buchung.code.empty() ? std::string("D-000") : buchung.code;
    codes_.push_back(code);
    const double now = clock_();
    if (zeit_start_ == 0.0) zeit_start_ = now;
    zeit_ende_ = now;
    const bool tor_bekannt =
        std::find(std::begin(TOR_REGELN), std::end(TOR_REGELN), buchung.tor_regel) != std::end(TOR_REGELN);
    ausgaenge_.push_back({code, buchung.kaltstart, buchung.neuversuche > 0, tor_bekannt ? buchung.tor_regel : ""});
    neueste(ausgaenge_, CODE_MAX);
    neueste(codes_, CODE_MAX);
    ++n_gesamt_;
    if (buchung.kaltstart) ++n_kaltstart_;
    if (buchung.neuversuche > 0) ++n_neuversuch_;
    const double d = nicht_negativ(dauer_s);
    if (std::isfinite(d) && d > 0.0) {
      const bool erfolg = code == "D-000";
      if (erfolg) {
        if (erfolg_zeiten_.size() != t_erfolg_.size()) erfolg_zeiten_.assign(t_erfolg_.size(), 0.0);
        erfolg_zeiten_.push_back(now);
        neueste(erfolg_zeiten_, VERLAUF_MAX);
      }
      auto& ziel = erfolg ? t_erfolg_ : t_fehlzeit_;
      ziel.push_back(d);
      neueste(ziel, VERLAUF_MAX);
      t_gesamt_.push_back(d);
      neueste(t_gesamt_, VERLAUF_MAX);
    }
    _save(n_gesamt_ == 1);
  } catch (...) {
    // A measurement never costs a dictation.
  }
}

void PerfTracker::record_load(double load_ms, double wait_ms) {
  Buchung l(*this);
  const double neu = nicht_negativ(load_ms);
  if (!std::isfinite(neu)) return;
  load_ms_ = neu;
  const double warten = nicht_negativ(wait_ms);
  load_wait_ms_ = std::isfinite(warten) ? warten : 0.0;
  ++n_laden_;
  _save();
}

void PerfTracker::bind_context(const config::Quelle& config) {
  const std::string key = context_key(config);
  Buchung l(*this);
  if (messkontext_ == key) return;
  messkontext_ = key;
  verlauf_.clear();
  t_gesamt_.clear();
  t_erfolg_.clear();
  erfolg_zeiten_.clear();
  t_fehlzeit_.clear();
  codes_.clear();
  ausgaenge_.clear();
  alt_rtf_ = 0.0;
  n_gesamt_ = n_kaltstart_ = n_neuversuch_ = 0;
  slow_streak_ = fast_streak_ = 0;
  zeit_start_ = zeit_ende_ = 0.0;
  load_ms_ = load_wait_ms_ = 0.0;
  n_laden_ = 0;
  _save(true);
}

void PerfTracker::note_change(double now) {
  Buchung l(*this);
  last_change_ts_ = now;
  verlauf_.clear();
  slow_streak_ = fast_streak_ = 0;
  _save(true);
}

void PerfTracker::vergessen() {
  Buchung l(*this);
  verlauf_.clear();
  alt_rtf_ = 0.0;
  slow_streak_ = fast_streak_ = 0;
  _save(true);
}

}  // namespace quorvel::telemetry
