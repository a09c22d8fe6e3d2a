#pragma once

#include <deque>
#include <optional>
#include <span>

#include "audio/mikro_lage.h"
#include "dictation/audio/raumpegel.h"

// The running measurement over a listened stream: level, held peak, room
// noise, the typical speech peak, zero runs and clipping. Time is counted
// from the samples received; nothing of the audio is kept.
namespace quorvel::mikro_messung {

inline constexpr double CLIP = 0.98;
inline constexpr double LAUT_FENSTER_S = 3.0;
inline constexpr double SPITZE_HALTEN_S = 1.2;
inline constexpr double SPITZE_FALL_DB_S = 24.0;
inline constexpr double STIMME_UEBER_RAUSCHEN = 4.0;
inline constexpr double STIMME_BODEN = 0.004;
inline constexpr double STIMME_HALTEN_S = 0.3;
inline constexpr double REDE_FENSTER_S = 8.0;
inline constexpr double REDE_MIN_S = 0.3;
inline constexpr double REDE_PERZENTIL = 90.0;
inline constexpr double REDE_GILT_S = 20.0;

struct Anzeige {
  double pegel_db;
  double spitze_db;
  double rauschen_db;
  bool stimme;
  bool operator==(const Anzeige&) const = default;
};

// One per opened stream, on one thread; no lock.
class Messung {
 public:
  explicit Messung(int samplerate = 48000, double lautstaerke_db = 0, bool fluestern = false);

  // Raw mono samples before the own gain; `stimme` is the detector's verdict
  // on this block, none to judge by level.
  void block(std::span<const float> samples, std::optional<bool> stimme = std::nullopt);
  // Cut toward zero and clamped to 0..30; a NaN or infinite gain raises
  // std::invalid_argument before anything changes.
  void setze_lautstaerke(double db);
  void zuruecksetzen();

  double spitze() const;
  double rauschen() const { return _raum.wert(); }
  double laut_s() const;
  bool stimme() const;
  bool geraeusch() const { return _geraeusch && !stimme(); }
  double stimme_pegel() const;
  Anzeige anzeige() const;
  // The measured facts over `basis` (Windows facts filled in by the caller).
  mikro_lage::Fakten fakten(mikro_lage::Fakten basis = {}) const;

  int samplerate;
  bool fluestern;
  int lautstaerke_db = 0;
  double _faktor = 1.0;
  double zeit = 0.0;
  double pegel = 0.0;
  double nullen_s = 0.0;

 private:
  struct Laut {
    double zeit, dauer;
  };
  struct Rede {
    double zeit, dauer, pegel;
  };
  raumpegel::RaumPegel _raum;
  double _spitze = 0.0;
  double _spitze_zeit = 0.0;
  std::deque<Laut> _laut;
  std::deque<Rede> _rede;
  std::optional<double> _stimme_zeit;
  bool _geraeusch = false;
};

}  // namespace quorvel::mikro_messung
