#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>

// Keeps the processor time of the live preview under a share of one core:
// grabs and paintings report what they cost, and every window of a few
// seconds turns the mean cost per frame into the rate the budget allows.
namespace quorvel::bildschirm_vorschau {

inline constexpr int RATE_STANDARD = 12;
inline constexpr int RATE_MIN = 1;
inline constexpr int RATE_MAX = 30;
inline constexpr int RATE_START = 8;
inline constexpr double RECHEN_ZIEL = 0.1;

// Nearest integer (halves to even) clamped to RATE_MIN..RATE_MAX; anything
// that is no finite number (nothing, a bad text, NaN, infinity) gives
// RATE_STANDARD, so a property setter never throws.
int begrenze_rate(double wunsch);
int begrenze_rate(std::string_view wunsch);
int begrenze_rate(std::optional<double> wunsch);

class Regler {
 public:
  explicit Regler(double wunsch = RATE_STANDARD, double ziel = RECHEN_ZIEL, double fenster_s = 3.0);

  // One grabbed frame: its processor cost and the monotonic time its grab
  // began, both in seconds.
  void messe(double kosten_s, double jetzt);
  // Painting cost outside the preview thread: counts, but is no frame.
  void zusatz(double kosten_s);
  void setze_wunsch(double wunsch);
  // Drops the open window; the learnt rate stays.
  void zuruecksetzen();

  double rate() const { return rate_.load(); }
  int wunsch() const { return wunsch_.load(); }
  double ziel() const { return ziel_; }
  double fenster_s() const { return fenster_s_; }
  int messungen() const { return messungen_.load(); }

 private:
  void _messe(double kosten_s, double jetzt);

  const double ziel_;
  const double fenster_s_;
  std::atomic<int> wunsch_;
  std::atomic<double> rate_;
  std::atomic<int> messungen_{0};
  std::mutex sperre_;
  double summe_ = 0.0;
  int n_ = 0;
  std::optional<double> ab_;
};

}  // namespace quorvel::bildschirm_vorschau
