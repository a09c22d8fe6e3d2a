#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// The energy speech gate of one listening microphone: 20 ms frames against a
// minimum-statistic noise floor. Qt-free; includes nothing of ours.
namespace quorvel::sprachnotizen::tor {

inline constexpr int RAHMEN_JE_S = 50;
inline constexpr int RAHMEN = 16000 / RAHMEN_JE_S;
inline constexpr int GUETE_RAHMEN = RAHMEN_JE_S * 3 / 2;
inline constexpr double ABSTAND_DB = 9.0;
inline constexpr double UNTERGRENZE_DB = -58.0;
inline constexpr int HALTE_RAHMEN = 15;
inline constexpr int EINSCHALT_RAHMEN = 2;
inline constexpr int MIN_EIMER = 5;

// 10·log10(mean square + 1e-10); −100 for an empty frame.
double rahmen_db(std::span<const double> rahmen);
double rahmen_db(std::span<const float> rahmen);

// Fed by one thread; only pegel() may be read from another while it runs.
class Sprachtor {
 public:
  Sprachtor();

  // True when the block completed at least one frame.
  bool schieben(std::span<const float> block);

  bool spricht() const { return spricht_; }
  std::int64_t abschnitt_nr() const { return abschnitt_nr_; }
  std::int64_t abschnitt_start() const { return abschnitt_start_; }
  std::int64_t stille_rahmen() const { return stille_rahmen_; }
  double stille_s() const;
  double guete() const { return guete_; }
  double rausch_db() const { return rausch_db_; }
  double pegel() const;
  std::int64_t verarbeitet() const { return verarbeitet_; }

 private:
  void rahmen(std::span<const float> rahmen);

  std::vector<float> rest_;
  std::int64_t verarbeitet_ = 0;
  // Bucket minima as a ring, the newest last; the oldest drops before a new
  // one enters, so five places suffice.
  std::array<double, MIN_EIMER + 1> eimer_{};
  int eimer_anfang_ = 0;
  int eimer_zahl_ = 0;
  int rahmen_im_eimer_ = 0;
  double rausch_db_ = -80.0;
  int sprach_serie_ = 0;
  int halte_ = 0;
  bool spricht_ = false;
  std::int64_t abschnitt_start_ = 0;
  std::int64_t abschnitt_nr_ = 0;
  std::int64_t stille_rahmen_;
  // The quality window: level and speech flag of the last frames, as a ring.
  std::array<std::pair<double, bool>, GUETE_RAHMEN> fenster_{};
  int fenster_anfang_ = 0;
  int fenster_zahl_ = 0;
  double guete_ = 0.0;
  std::atomic<double> pegel_db_{-100.0};
};

}  // namespace quorvel::sprachnotizen::tor
