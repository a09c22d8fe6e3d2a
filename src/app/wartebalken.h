#pragma once

#include <memory>

// The waiting bar of one dictation: how far the recognition has come, shown
// in the pill while the text is being made.
namespace quorvel::start {

class Controller;

// Caps of the bar, as fractions of the full bar.
inline constexpr double BALKEN_ANSTELLEN_DECKEL = 0.25;
inline constexpr double BALKEN_MODELL_DECKEL = 0.4;
inline constexpr double BALKEN_HOECHSTSTAND = 0.95;

// The shortest time scale of the bar's curve, in seconds.
double balken_mindest_massstab_s();

class Balken {
 public:
  virtual ~Balken() = default;
  // One real event: until the next anchor the bar runs at most up to
  // `deckel`, at a pace from `massstab` seconds; returns the new base level.
  virtual double anker(double deckel, double massstab, double mindestens = 0.0) = 0;
  // The time scale of the expected recognition, and of lock wait and load.
  virtual double massstab() const = 0;
  virtual double sperr_massstab() const = 0;
  // Starts the final ramp to full once; with `warte`, waits until it is drawn.
  virtual void vollenden(bool warte = true) = 0;
  // Piece `fertig` of `gesamt` of a piecewise recognition is done.
  virtual void anker_abschnitt(int fertig, int gesamt) = 0;
};

// The bar of a controller without an open waiting bar: does nothing.
class LeererBalken final : public Balken {
 public:
  double anker(double, double, double) override { return 0.0; }
  double massstab() const override { return 0.0; }
  double sperr_massstab() const override { return 0.0; }
  void vollenden(bool) override {}
  void anker_abschnitt(int, int) override {}
};

// The waiting bar of one dictation, used as a scope: entering registers it
// as the controller's current bar, leaving stops its ticker and clears it.
class Wartebalken {
 public:
  Wartebalken(Controller& controller, double dauer_s);
  ~Wartebalken();
  Wartebalken(const Wartebalken&) = delete;
  Wartebalken& operator=(const Wartebalken&) = delete;

 private:
  struct Innen;
  std::unique_ptr<Innen> innen_;
};

}  // namespace quorvel::start
