#pragma once

#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "app/fenster/fortschrittsbahn.h"

// The waiting bar of one dictation: how far the recognition has come, shown
// in the pill while the text is being made. A recognition in one piece
// reports nothing on its way, so the bar is a curve in time scaled by what
// this machine measured before, moved on by anchors where something really
// happens, and completed by a short ramp right before the text goes out.
namespace quorvel::controller {
class Controller;
}  // namespace quorvel::controller

namespace quorvel::fenster {

inline constexpr double BALKEN_VERZUG_S = 0.0;
inline constexpr double BALKEN_TAKT_S = 0.025;
inline constexpr int BALKEN_SCHRITTE = 1000;
inline constexpr double BALKEN_VORGABE_FENSTER_S = 4.0;
inline constexpr double BALKEN_KRUEMMUNG = 1.5;
// Share of its band the curve has covered after exactly one time scale.
inline constexpr double BALKEN_MARKE = 0.9;
inline const double BALKEN_TEMPO = std::pow(1.0 - BALKEN_MARKE, -1.0 / BALKEN_KRUEMMUNG) - 1.0;
inline constexpr double BALKEN_SICHTBAR_HOECHSTENS = 0.5;
inline constexpr double BALKEN_ANKER_SCHRITT = 0.03;
inline constexpr double BALKEN_ZEICHEN_TAKT_S = 0.026;
// Caps of the bar, as fractions of the full bar.
inline constexpr double BALKEN_ANSTELLEN_DECKEL = 0.25;
inline constexpr double BALKEN_MODELL_DECKEL = 0.4;
inline constexpr double BALKEN_ABSCHNITT_DECKEL = 0.95;
inline constexpr double BALKEN_ECHT_GEWICHT = 0.2;
inline constexpr double BALKEN_HOECHSTSTAND = 0.95;
inline constexpr double BALKEN_VOLL_VORLAUF_S = BALKEN_ZEICHEN_TAKT_S;
inline constexpr double BALKEN_SCHLUSS_DAUER_S = 3 * BALKEN_ZEICHEN_TAKT_S;
inline constexpr double BALKEN_VOLL_FRIST_S = BALKEN_SCHLUSS_DAUER_S + BALKEN_VOLL_VORLAUF_S + 0.1;
inline constexpr double BALKEN_STILLSTAND_S = 3.0;

// What the dictation telemetry knows of this machine: the median compute
// seconds per 30-second window and the older real-time factor (0: none).
struct BalkenMessung {
  double median = 0.0;
  double alt_rtf = 0.0;
};
using Messquelle = std::function<BalkenMessung()>;

// Compute seconds per 30-second window; the default when nothing is measured.
double fenster_zeit(const Messquelle& perf) noexcept;
double erwartete_erkennungszeit(const Messquelle& perf, double dauer_s) noexcept;
// Time scale of the wait for the recognition lock.
double sperre_massstab(const Messquelle& perf) noexcept;
// Bar time from which the pill really shows the bar.
double balken_sichtbar_ab_s() noexcept;
// The shortest time scale of the bar's curve, in seconds.
double balken_mindest_massstab_s();
// The shortest scale at which one tick advances by at most `hoechstschritt`.
double massstab_fuer_schritt(double band, double hoechstschritt, double takt) noexcept;
// The note under a stalled bar; empty once the estimate is used up.
std::string balken_restansage(const Messquelle& perf, double dauer_s, double verstrichen) noexcept;

class Balken {
 public:
  virtual ~Balken() = default;
  // One real event: until the next anchor the bar runs at most up to
  // `deckel`, at a pace from `massstab` seconds; returns the new base level.
  virtual double anker(double deckel, double massstab, double mindestens = 0.0,
                       std::source_location ort = std::source_location::current()) = 0;
  // `fertig` of `gesamt` streamed pieces are recognised.
  virtual void anker_abschnitt(int fertig, int gesamt) = 0;
  // The time scale of the expected recognition, and of lock wait and load.
  virtual double massstab() const = 0;
  virtual double sperr_massstab() const = 0;
  // Starts the final ramp to full once; with `warte`, waits until it is drawn.
  virtual bool vollenden(bool warte = true) = 0;
};

// The bar of a controller without an open waiting bar: does nothing.
class LeererBalken final : public Balken {
 public:
  double anker(double, double, double, std::source_location) override { return 0.0; }
  void anker_abschnitt(int, int) override {}
  double massstab() const override { return 0.0; }
  double sperr_massstab() const override { return 0.0; }
  bool vollenden(bool) override { return false; }
};

// For deterministic runs: the two clocks, the wait, the delay and tick, and
// the telemetry. Absent members take the program's own.
struct BalkenOptionen {
  // The dictation clock, in seconds: drives the curve and the anchors.
  std::function<double()> uhr{};
  // The real clock: drives what the user sees move (ramps, stall, waits).
  std::function<double()> echtzeit{};
  // Waits that many seconds; true when the bar is to stop.
  std::function<bool(double)> warte{};
  std::optional<double> verzug_s{};
  std::optional<double> takt_s{};
  Messquelle perf{};
};

// The bar's model and ticker. All its fields are touched under one lock, held
// for one tick, anchor, report or completion pass and never across a wait,
// so reports stay monotone whichever thread sends them.
class Balkenmodell final : public Balken {
 public:
  struct Marke {
    std::string stelle;
    double t, fuss, deckel, massstab;
  };

  Balkenmodell(Fortschrittsbahn bahn, std::function<void(const std::string&)> ansage, double dauer_s,
               BalkenOptionen optionen = {});
  ~Balkenmodell() override;

  double anker(double deckel, double massstab, double mindestens = 0.0,
               std::source_location ort = std::source_location::current()) override;
  // The same at bar time `t`.
  double anker_bei(double deckel, double massstab, std::optional<double> t, double mindestens = 0.0,
                   std::source_location ort = std::source_location::current());
  void anker_abschnitt(int fertig, int gesamt) override { anker_abschnitt_bei(fertig, gesamt, std::nullopt); }
  void anker_abschnitt_bei(int fertig, int gesamt, std::optional<double> t);
  bool vollenden(bool warte = true) override;
  double massstab() const override;
  void set_massstab(double wert);
  double sperr_massstab() const override { return sperr_massstab_; }
  double erwartet() const { return erwartet_; }
  // How long the final ramp still needs from the last reported step.
  double schlussdauer() const;
  // The model value at bar time `t`, 0..1.
  double anteil(double t) const;
  std::vector<Marke> marken() const;
  int meldungen() const;

  // Scope entry: the bar time starts now; with anyone to report to the
  // ticker starts. Scope exit: the ticker ends and the note is cleared.
  void betreten();
  void verlassen();

 private:
  double jetzt_bar() const;
  double kurve(double t) const;
  double aufholwert() const;
  double anteil_ohne_sperre(double t) const;
  void aufholen(double ziel, double t);
  double rampendauer(double strecke) const;
  bool melde(double wert, bool schluss);
  void sage(const std::string& text);
  void stillstand_pruefen(double t);
  bool warten(double sekunden);
  bool beendet();
  void ticken();

  Fortschrittsbahn melde_;
  std::function<void(const std::string&)> ansage_;
  const double dauer_;
  const Messquelle perf_;
  const std::function<double()> uhr_;
  const std::function<double()> echtzeit_;
  const std::function<bool(double)> warte_;
  const double verzug_;
  const double takt_;
  const double erwartet_;
  double sperr_massstab_ = 0.0;

  mutable std::mutex lock_;
  bool anker_gesetzt_ = false;
  double fuss_ = 0.0;
  std::optional<double> t0_;
  double m_ = 0.0;
  double deckel_ = 1.0;
  double massstab_ = 0.0;
  double start_ = 0.0;
  int gemeldet_ = -1;
  double seit_ = 0.0;
  std::string gesagt_;
  std::optional<double> hol_ab_;
  double hol_fuss_ = 0.0;
  double hol_ziel_ = 0.0;
  double hol_dauer_ = 1e-6;
  bool schluss_ = false;
  std::optional<double> voll_seit_;
  std::vector<Marke> marken_;
  int meldungen_ = 0;

  std::mutex ende_lock_;
  std::condition_variable ende_cv_;
  bool ende_ = false;
  std::thread faden_;
};

// The waiting bar of one dictation, used as a scope: entering registers it
// as the controller's current bar, leaving stops its ticker and clears it.
class Wartebalken {
 public:
  Wartebalken(controller::Controller& controller, double dauer_s, BalkenOptionen optionen = {});
  ~Wartebalken();
  Wartebalken(const Wartebalken&) = delete;
  Wartebalken& operator=(const Wartebalken&) = delete;

  Balkenmodell& balken();

 private:
  struct Innen;
  std::unique_ptr<Innen> innen_;
};

}  // namespace quorvel::fenster
