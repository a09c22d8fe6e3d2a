#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

// Whisper mode's numbers: the limits the level normaliser lifts a take with
// and the gate's quiet-voice floor, both following the microphone's noise
// floor, and a rule that recognises whispering by its energy alone.
namespace quorvel::mikro_fluestern {

struct Grenzen {
  float min_bezug;
  float max_verstaerkung;
  float ziel;
  float clip_grenze;
  float leise_boden;
  bool energie_regel;
  float rauschboden = 0.0f;

  bool operator==(const Grenzen&) const = default;
};

// The factory limits of the normaliser and the gate.
extern const Grenzen WERK;

inline constexpr double FLUESTER_MAX_VERSTAERKUNG = 40.0;
inline constexpr double BEZUG_UEBER_RAUSCHEN = 1.6;
inline constexpr double BEZUG_MIN = 0.0015;
inline constexpr double RAUSCHBODEN_ANNAHME = 0.002;
inline constexpr double RAUSCHEN_NACH_ANHEBUNG = 0.012;
inline constexpr double ENERGIE_FAKTOR = 2.5;
inline constexpr int ENERGIE_LAUF = 3;
inline constexpr double ENERGIE_MIN_S = 0.2;
inline constexpr double ENERGIE_SPREIZUNG = 2.0;
inline constexpr int ENERGIE_FENSTER = 512;

inline constexpr const char* R_KEINE_ENERGIE = "fluestern_keine_energie";
inline constexpr const char* R_GLEICHMAESSIG = "fluestern_gleichmaessig";
inline constexpr const char* R_FLUESTERN = "fluestern";

// Without whisper mode a pointer to WERK itself.
std::shared_ptr<const Grenzen> grenzen(bool fluestern, std::optional<double> rauschboden = std::nullopt);

// The floor in effect: absent, non-finite or not positive gives the assumed one.
double boden_in_kraft(std::optional<double> rauschboden);

struct Energieurteil {
  bool stimme = false;
  std::string regel = R_KEINE_ENERGIE;
  double energie_s = 0.0;
  double spreizung = 0.0;  // may be +infinity
  double boden = 0.0;
  long long bloecke = 0;

  bool operator==(const Energieurteil&) const = default;
};

struct EnergieOptionen {
  double faktor = ENERGIE_FAKTOR;
  double min_s = ENERGIE_MIN_S;
  double spreizung = ENERGIE_SPREIZUNG;
};

Energieurteil energie_urteil(std::span<const float> samples, int samplerate, std::optional<double> rauschboden,
                             const EnergieOptionen& optionen = {});

}  // namespace quorvel::mikro_fluestern
