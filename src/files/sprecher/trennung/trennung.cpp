#include "files/sprecher/trennung/trennung.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/cancel_event.h"
#include "core/gerundet.h"
#include "files/sprecher/fehler.h"
#include "files/sprecher/modelle.h"
#include "files/sprecher/ton.h"

namespace quorvel::sprecher::trennung {

using fehler::SprecherFehler;

namespace {

constexpr auto RUHE = std::chrono::milliseconds(200);

// One lock for every engine of the process: one separation computes at a
// time. Taken in slices, so a caller that waits can still be cancelled.
std::recursive_timed_mutex& prozess_schloss() {
  static std::recursive_timed_mutex m;
  return m;
}

class Sperre {
 public:
  explicit Sperre(const core::CancelEvent* abbrechen) {
    while (!prozess_schloss().try_lock_for(RUHE))
      if (abbrechen && abbrechen->is_set()) throw SprecherFehler("abgebrochen");
  }
  ~Sperre() { prozess_schloss().unlock(); }
  Sperre(const Sperre&) = delete;
  Sperre& operator=(const Sperre&) = delete;
};

}  // namespace

nlohmann::ordered_json Ergebnis::als_liste() const {
  nlohmann::ordered_json aus = nlohmann::ordered_json::array();
  for (const Segment& s : segmente)
    aus.push_back(nlohmann::ordered_json::array({zahl::gerundet(s.start, 3), zahl::gerundet(s.ende, 3), s.sprecher}));
  return aus;
}

int _standard_faeden() {
  unsigned n = std::thread::hardware_concurrency();
  if (n == 0) n = 2;
  return std::clamp(static_cast<int>(n / 2), 1, 4);
}

void _melde(const Fortschritt& f, double anteil, std::string_view phase) noexcept {
  if (!f) return;
  try {
    f(std::max(0.0, std::min(1.0, anteil)), phase);
  } catch (...) {
    // A failing progress display never ends a run.
  }
}

void _warten(const DiktatAktiv& diktat_aktiv, const core::CancelEvent* abbrechen) {
  if (abbrechen && abbrechen->is_set()) throw SprecherFehler("abgebrochen");
  if (!diktat_aktiv) return;
  for (;;) {
    bool aktiv = false;
    try {
      aktiv = diktat_aktiv();
    } catch (...) {
      aktiv = false;
    }
    if (!aktiv) return;
    if (abbrechen) {
      if (abbrechen->wait_for(RUHE)) throw SprecherFehler("abgebrochen");
    } else {
      std::this_thread::sleep_for(RUHE);
    }
  }
}

Sprechertrennung::Sprechertrennung(EngineOptionen o)
    : ordner_(std::move(o.ordner)),
      stimme_(std::move(o.stimme)),
      faeden_(o.faeden && *o.faeden != 0 ? *o.faeden : _standard_faeden()),
      einstellungen_(o.einstellungen.value_or(Einstellungen{})),
      sitzung_(std::move(o.sitzung)) {
  bool gilt = stimme_ == modelle::EIGEN;
  if (!gilt) {
    try {
      gilt = modelle::eintrag(stimme_).art == "stimme";
    } catch (const std::out_of_range&) {
      gilt = false;
    }
  }
  if (!gilt) throw SprecherFehler("modell_fehlt", stimme_);
}

Sprechertrennung::~Sprechertrennung() = default;

std::string Sprechertrennung::modell() const { return std::string(modelle::SEGMENTIERUNG) + "+" + stimme_; }

bool Sprechertrennung::bereit() const {
  try {
    return modelle::fehlende(stimme_, ordner_.value_or("")).empty();
  } catch (...) {
    return false;
  }
}

Einstellungen Sprechertrennung::einstellungen() const {
  const std::lock_guard l(einstellungen_mutex_);
  return einstellungen_;
}

void Sprechertrennung::einstellungen_setzen(const Einstellungen& e) {
  const std::lock_guard l(einstellungen_mutex_);
  einstellungen_ = e;
}

void Sprechertrennung::schliessen() {
  const Sperre sperre(nullptr);
  seg_.reset();
  emb_.reset();
}

void Sprechertrennung::_laden() {
  if (seg_ && emb_) return;
  const auto fehlt = modelle::fehlende(stimme_, ordner_.value_or(""));
  if (!fehlt.empty())
    throw SprecherFehler(fehlt == std::vector<std::string>{std::string(modelle::EIGEN)} ? "eigenes_fehlt"
                                                                                        : "modell_fehlt");
  const SitzungsFabrik fabrik = sitzung_ ? sitzung_ : onnx_fabrik(faeden_);
  try {
    seg_ = fabrik(modelle::pfad(modelle::SEGMENTIERUNG, ordner_.value_or("")));
    emb_ = fabrik(modelle::pfad(stimme_, ordner_.value_or("")));
    if (!seg_ || !emb_) throw std::runtime_error("no model");
  } catch (const SprecherFehler&) {
    throw;
  } catch (...) {
    seg_.reset();
    emb_.reset();
    const auto f = fehler::aus_ausnahme(std::current_exception(), "modell_fehlt");
    throw f;
  }
}

Ergebnis Sprechertrennung::trenne(std::span<const float> audio, const LaufOptionen& o) {
  const Sperre sperre(o.abbrechen);
  try {
    return _trenne(audio, o);
  } catch (...) {
    throw fehler::aus_ausnahme(std::current_exception(), "rechnen");
  }
}

Ergebnis Sprechertrennung::trenne_datei(const std::filesystem::path& pfad, const LaufOptionen& o) {
  const ton::Ton t = ton::lade_16k(pfad);
  return trenne(t.werte(), o);
}

Ergebnis Sprechertrennung::_trenne(std::span<const float> audio, const LaufOptionen& o) {
  const auto beginn = std::chrono::steady_clock::now();
  std::optional<int> anzahl;
  if (o.anzahl) {
    if (!std::isfinite(*o.anzahl)) throw SprecherFehler("rechnen", "anzahl");
    const double a = std::trunc(*o.anzahl);
    if (a < 1 || a > MAX_SPRECHER) throw SprecherFehler("rechnen", "anzahl");
    anzahl = static_cast<int>(a);
  }
  if (audio.size() < MIN_SAMPLES) throw SprecherFehler("zu_kurz");
  if (audio.size() > MAX_DAUER_S * RATE) throw SprecherFehler("zu_gross");
  // Samples are never copied but to repair what is not a number.
  std::unique_ptr<float[]> repariert;
  std::span<const float> x = audio;
  if (!std::all_of(audio.begin(), audio.end(), [](float v) { return std::isfinite(v); })) {
    repariert = std::make_unique_for_overwrite<float[]>(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i) {
      float v = audio[i];
      if (std::isnan(v)) v = 0.0F;
      if (std::isinf(v)) v = v > 0 ? 1.0F : -1.0F;
      repariert[i] = std::clamp(v, -1.0F, 1.0F);
    }
    x = std::span<const float>(repariert.get(), audio.size());
  }
  // The whole run uses the settings as they were when it began.
  const Einstellungen einst = einstellungen();
  _warten(o.diktat_aktiv, o.abbrechen);
  _laden();
  _warten(o.diktat_aktiv, o.abbrechen);
  Vorarbeit vor = passieren(x, einst, o);
  _melde(o.fortschritt, 0.9, "sprecher");
  vor.dauer_s = static_cast<double>(x.size()) / RATE;
  Ergebnis e = zusammensetzen(vor, anzahl, einst);
  e.rechenzeit_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
  _melde(o.fortschritt, 1.0, "fertig");
  return e;
}

}  // namespace quorvel::sprecher::trennung
