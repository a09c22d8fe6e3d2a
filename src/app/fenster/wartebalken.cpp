#include "app/fenster/wartebalken.h"

#include "models/perf_tracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/controller/controller.h"
#include "app/fenster/t_oder.h"
#include "dictation/guards/streaming/chunk_planner.h"
#include "models/optimizer.h"
#include "overlays/pill/fortschritt.h"

namespace quorvel::fenster {

namespace {

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double runde(double wert, int stellen) {
  const double f = std::pow(10.0, stellen);
  return std::nearbyint(wert * f) / f;
}

std::string stelle_von(const std::source_location& ort) {
  std::string datei = ort.file_name();
  if (const auto schnitt = datei.find_last_of('/'); schnitt != std::string::npos) datei.erase(0, schnitt + 1);
  return datei + ":" + std::to_string(ort.line());
}

}  // namespace

double fenster_zeit(const Messquelle& perf) noexcept {
  BalkenMessung messung;
  try {
    if (perf) messung = perf();
  } catch (...) {
    return BALKEN_VORGABE_FENSTER_S;
  }
  const auto sauber = [](double wert) { return std::isfinite(wert) ? std::max(0.0, wert) : 0.0; };
  if (const double median = sauber(messung.median); median > 0.0) return median;
  // The old real-time factor is an upper bound: a bar that is too slow still
  // moves when the text arrives, one that is too fast looks like a hang.
  if (const double alt = sauber(messung.alt_rtf) * 30.0; alt > 0.0) return alt;
  return BALKEN_VORGABE_FENSTER_S;
}

double erwartete_erkennungszeit(const Messquelle& perf, double dauer_s) noexcept {
  int fenster = 1;
  try {
    fenster = optimizer::fenster_anzahl(dauer_s);
  } catch (...) {
  }
  return std::max(0.3, fenster * fenster_zeit(perf));
}

double sperre_massstab(const Messquelle& perf) noexcept {
  // A dictation waiting for the lock waits at most for one live piece.
  return std::max(0.3, fenster_zeit(perf) * streaming::MITLAUF_MIN_CHUNK_S / 30.0);
}

double balken_sichtbar_ab_s() noexcept {
  try {
    return BALKEN_VERZUG_S + ui::pill::einblende_dauer_s();
  } catch (...) {
    return BALKEN_VERZUG_S;
  }
}

double balken_mindest_massstab_s() {
  const double e = std::max(0.0, balken_sichtbar_ab_s() - BALKEN_VERZUG_S);
  const double h = std::clamp(BALKEN_SICHTBAR_HOECHSTENS, 0.0, 0.999);
  const double f = std::pow(1.0 - h, -1.0 / BALKEN_KRUEMMUNG) - 1.0;
  if (f <= 0.0 || e <= 0.0) return 0.0;
  return BALKEN_TEMPO * e / f;
}

double massstab_fuer_schritt(double band, double hoechstschritt, double takt) noexcept {
  if (band <= 0.0 || takt <= 0.0) return 0.0;
  const double x = std::clamp(hoechstschritt / band, 1e-9, 0.999999);
  const double k = std::pow(1.0 - x, -1.0 / BALKEN_KRUEMMUNG) - 1.0;
  if (k <= 0.0) return 0.0;
  return BALKEN_TEMPO * takt / k;
}

std::string balken_restansage(const Messquelle& perf, double dauer_s, double verstrichen) noexcept {
  try {
    const double je_fenster = fenster_zeit(perf);
    double grenze = optimizer::klassen_grenze(optimizer::klassifiziere(je_fenster));
    if (std::isinf(grenze)) grenze = std::max(je_fenster, 12.0);
    // The class's upper bound errs towards too long: finishing early is a
    // good surprise, finishing late a bad one.
    const double rest = optimizer::fenster_anzahl(dauer_s) * grenze - std::max(0.0, verstrichen);
    if (!(rest > 0.0)) return {};
    long long x;
    if (rest < 10.0)
      x = static_cast<long long>(rest) + 1;
    else if (rest < 60.0)
      x = static_cast<long long>(std::nearbyint(rest / 5.0)) * 5;
    else
      x = static_cast<long long>(std::nearbyint(rest / 30.0)) * 30;
    return t_oder("main.balken.rest", "rechnet noch, etwa {x} s", {{"x", std::to_string(x)}});
  } catch (...) {
    return {};
  }
}

Balkenmodell::Balkenmodell(Fortschrittsbahn bahn, std::function<void(const std::string&)> ansage, double dauer_s,
                           BalkenOptionen optionen)
    : melde_(std::move(bahn)),
      ansage_(std::move(ansage)),
      dauer_(dauer_s),
      perf_(std::move(optionen.perf)),
      uhr_(optionen.uhr ? std::move(optionen.uhr) : std::function<double()>(monoton)),
      echtzeit_(optionen.echtzeit ? std::move(optionen.echtzeit) : std::function<double()>(monoton)),
      warte_(std::move(optionen.warte)),
      verzug_(optionen.verzug_s.value_or(BALKEN_VERZUG_S)),
      takt_(optionen.takt_s.value_or(BALKEN_TAKT_S)),
      erwartet_(erwartete_erkennungszeit(perf_, dauer_s)) {
  start_ = uhr_();
  seit_ = echtzeit_();
  // Set through the scale setter, so it lays out the first curve segment.
  set_massstab(std::max(erwartet_ - verzug_, balken_mindest_massstab_s()));
  sperr_massstab_ = std::max(sperre_massstab(perf_), balken_mindest_massstab_s());
}

Balkenmodell::~Balkenmodell() { verlassen(); }

double Balkenmodell::massstab() const {
  std::scoped_lock l(lock_);
  return massstab_;
}

void Balkenmodell::set_massstab(double wert) {
  std::scoped_lock l(lock_);
  massstab_ = wert;
  // After the first anchor a new scale only counts through later anchors.
  if (!anker_gesetzt_) {
    m_ = wert;
    t0_ = verzug_;
    fuss_ = 0.0;
    deckel_ = 1.0;
  }
}

double Balkenmodell::jetzt_bar() const { return uhr_() - start_; }

double Balkenmodell::kurve(double t) const {
  const double s = t - t0_.value_or(verzug_);
  if (s <= 0.0 || m_ <= 0.0) return fuss_;
  const double band = (deckel_ - fuss_) * (1.0 - BALKEN_ECHT_GEWICHT);
  if (band <= 0.0) return fuss_;
  return fuss_ + band * (1.0 - std::pow(1.0 + BALKEN_TEMPO * s / m_, -BALKEN_KRUEMMUNG));
}

double Balkenmodell::aufholwert() const {
  if (!hol_ab_) return 0.0;
  if (hol_ziel_ <= hol_fuss_) return hol_ziel_;
  // A straight line in real time, so one drawing frame always shows the same
  // advance however many reports fall into it.
  return hol_fuss_ + (hol_ziel_ - hol_fuss_) * std::clamp((echtzeit_() - *hol_ab_) / hol_dauer_, 0.0, 1.0);
}

double Balkenmodell::anteil_ohne_sperre(double t) const { return std::max(kurve(t), aufholwert()); }

double Balkenmodell::anteil(double t) const {
  std::scoped_lock l(lock_);
  return anteil_ohne_sperre(t);
}

double Balkenmodell::rampendauer(double strecke) const {
  double dauer = std::max(0.0, strecke) * BALKEN_ZEICHEN_TAKT_S / BALKEN_ANKER_SCHRITT;
  if (schluss_) dauer = std::min(dauer, BALKEN_SCHLUSS_DAUER_S);
  return std::max(dauer, 1e-6);
}

void Balkenmodell::aufholen(double ziel, double t) {
  ziel = std::clamp(ziel, 0.0, 1.0);
  const double jetzt = anteil_ohne_sperre(t);
  if (ziel <= jetzt) return;
  hol_fuss_ = jetzt;
  hol_ziel_ = ziel;
  hol_dauer_ = rampendauer(ziel - jetzt);
  hol_ab_ = echtzeit_();
}

double Balkenmodell::schlussdauer() const {
  std::scoped_lock l(lock_);
  return rampendauer(1.0 - std::max(0.0, static_cast<double>(gemeldet_) / BALKEN_SCHRITTE));
}

double Balkenmodell::anker(double deckel, double massstab, double mindestens, std::source_location ort) {
  return anker_bei(deckel, massstab, std::nullopt, mindestens, ort);
}

double Balkenmodell::anker_bei(double deckel, double massstab, std::optional<double> t, double mindestens,
                               std::source_location ort) {
  std::scoped_lock l(lock_);
  const double roh = t ? *t : jetzt_bar();
  const double jetzt = std::max(roh, verzug_);
  aufholen(mindestens, jetzt);
  const double fuss = std::max(anteil_ohne_sperre(jetzt), fuss_);
  if (deckel <= fuss) deckel = deckel_ > fuss ? deckel_ : 1.0;
  deckel = std::min(1.0, deckel);
  const double m = std::max(massstab, massstab_fuer_schritt(deckel - fuss, BALKEN_ANKER_SCHRITT, takt_));
  fuss_ = fuss;
  t0_ = jetzt;
  m_ = m;
  deckel_ = deckel;
  anker_gesetzt_ = true;
  try {
    marken_.push_back({stelle_von(ort), runde(jetzt, 4), runde(fuss, 6), runde(deckel, 6), runde(m, 4)});
  } catch (...) {
  }
  // The new foot goes on screen at once rather than with the next tick.
  if (roh >= verzug_) {
    try {
      melde(fuss, schluss_);
    } catch (...) {
    }
  }
  return fuss;
}

void Balkenmodell::anker_abschnitt_bei(int fertig, int gesamt, std::optional<double> t) {
  gesamt = std::max(1, gesamt);
  fertig = std::clamp(fertig, 0, gesamt);
  const double d = BALKEN_ABSCHNITT_DECKEL;
  const double mindest = balken_mindest_massstab_s();
  if (fertig >= gesamt) {
    anker_bei(BALKEN_HOECHSTSTAND, mindest, t, d);
    return;
  }
  // Piece i owns its n-th of the shared stretch and runs on 1/n of the scale.
  anker_bei(std::min(1.0, (fertig + 1) * d / gesamt), std::max(massstab() / gesamt, mindest), t,
            fertig * d / gesamt);
}

bool Balkenmodell::melde(double wert, bool schluss) {
  int schritt = static_cast<int>(std::nearbyint(std::clamp(wert, 0.0, 1.0) * BALKEN_SCHRITTE));
  // Full only in the final ramp, and never back.
  if (!schluss) schritt = std::min(schritt, BALKEN_SCHRITTE - 1);
  schritt = std::max(schritt, gemeldet_);
  if (!melde_(schritt, BALKEN_SCHRITTE)) return false;
  if (schritt != gemeldet_) {
    seit_ = echtzeit_();
    sage("");
  }
  gemeldet_ = schritt;
  ++meldungen_;
  if (schritt >= BALKEN_SCHRITTE && !voll_seit_) voll_seit_ = echtzeit_();
  return true;
}

void Balkenmodell::sage(const std::string& text) {
  if (text == gesagt_ || !ansage_) return;
  gesagt_ = text;
  try {
    ansage_(text);
  } catch (...) {
  }
}

void Balkenmodell::stillstand_pruefen(double t) {
  if (schluss_ || meldungen_ <= 0 || echtzeit_() - seit_ < BALKEN_STILLSTAND_S) return;
  sage(balken_restansage(perf_, dauer_, t));
}

bool Balkenmodell::warten(double sekunden) {
  if (warte_) return warte_(sekunden);
  std::unique_lock l(ende_lock_);
  return ende_cv_.wait_for(l, std::chrono::duration<double>(sekunden), [this] { return ende_; });
}

bool Balkenmodell::beendet() {
  std::scoped_lock l(ende_lock_);
  return ende_;
}

void Balkenmodell::ticken() {
  const double t0 = uhr_();
  {
    std::scoped_lock l(lock_);
    start_ = t0;
    seit_ = echtzeit_();
  }
  while (!warten(takt_) && !beendet()) {
    try {
      std::scoped_lock l(lock_);
      const double t = uhr_() - t0;
      if (t < verzug_) continue;
      melde(anteil_ohne_sperre(t), schluss_);
      stillstand_pruefen(t);
    } catch (...) {
      // A display never takes the dictation down: the bar just stops.
      return;
    }
  }
}

bool Balkenmodell::vollenden(bool warte) {
  {
    std::scoped_lock l(lock_);
    if (meldungen_ <= 0) return false;
    if (!schluss_) {
      schluss_ = true;
      aufholen(1.0, jetzt_bar());
      sage("");
    }
  }
  if (!warte) return false;
  const double frist = echtzeit_() + std::min(BALKEN_VOLL_FRIST_S, schlussdauer() + BALKEN_VOLL_VORLAUF_S + 4 * takt_);
  while (true) {
    {
      std::scoped_lock l(lock_);
      melde(anteil_ohne_sperre(jetzt_bar()), true);
      const double jetzt = echtzeit_();
      // Without this wait no drawn frame would carry the full bar: the pill
      // drops it as soon as its state changes.
      if (voll_seit_ && jetzt - *voll_seit_ >= BALKEN_VOLL_VORLAUF_S) return true;
      if (jetzt >= frist) return false;
    }
    warten(std::min(takt_, 0.005));
  }
}

std::vector<Balkenmodell::Marke> Balkenmodell::marken() const {
  std::scoped_lock l(lock_);
  return marken_;
}

int Balkenmodell::meldungen() const {
  std::scoped_lock l(lock_);
  return meldungen_;
}

void Balkenmodell::betreten() {
  {
    std::scoped_lock l(lock_);
    start_ = uhr_();
    seit_ = echtzeit_();
  }
  if (melde_ && !faden_.joinable()) faden_ = std::thread([this] { ticken(); });
}

void Balkenmodell::verlassen() {
  {
    std::scoped_lock l(ende_lock_);
    ende_ = true;
  }
  ende_cv_.notify_all();
  // The tick body never blocks, so the ticker ends at its next wait.
  if (faden_.joinable()) faden_.join();
  std::scoped_lock l(lock_);
  sage("");
}

struct Wartebalken::Innen {
  controller::Controller& ctrl;
  std::shared_ptr<Balkenmodell> balken;
};

Wartebalken::Wartebalken(controller::Controller& controller, double dauer_s, BalkenOptionen optionen) {
  if (!optionen.perf) {
    // What this machine measured in the dictations of the recogniser in force.
    optionen.perf = [&controller] {
      const auto perf = controller.perf();
      return perf ? BalkenMessung{perf->median(), perf->alt_rtf()} : BalkenMessung{};
    };
  }
  auto ansage = [&controller](const std::string& text) { Q_EMIT controller.sig_balkentext(QString::fromStdString(text)); };
  innen_ = std::make_unique<Innen>(Innen{
      controller, std::make_shared<Balkenmodell>(Fortschrittsbahn(controller), ansage, dauer_s, std::move(optionen))});
  innen_->balken->betreten();
  controller.balken_.store(innen_->balken);
}

Wartebalken::~Wartebalken() {
  auto eigener = std::static_pointer_cast<Balken>(innen_->balken);
  innen_->ctrl.balken_.compare_exchange_strong(eigener, nullptr);
  innen_->balken->verlassen();
}

Balkenmodell& Wartebalken::balken() { return *innen_->balken; }

}  // namespace quorvel::fenster
