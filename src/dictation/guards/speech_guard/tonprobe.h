#pragma once

#include "dictation/guards/speech_guard/bloecke.h"
#include "dictation/guards/ton.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The audio probe: one measurement of a take or of one piece of a streamed
// take, against which the text guards judge recognised text. Numbers that
// cannot be measured are none; the consumers then keep the text.
namespace quorvel::speech_guard {

inline constexpr double ENDSTILLE_S = 1.2;
inline constexpr double LAUF_BLOCK_S = 0.02;
inline constexpr double LAUF_LUECKE_S = 0.15;
inline constexpr double LAUF_ANTEIL = 0.25;
inline constexpr double LEISER_SCHLUSS_MIN_S = 0.15;
inline constexpr double LEISE_STIMME_ANTEIL = 0.2;
inline constexpr double GRUND_MARGE_MIN = 1.05;

// The room of a whole take, measured once in its end silence.
struct Raummass {
  std::optional<double> grund;
  std::optional<double> sprechpegel;
  double gesamt_s = 0.0;
};

struct Tonprobe {
  double gesamt_s = 0.0;
  double endstille_s = 0.0;
  bool grund_gemessen = false;
  std::string grund_quelle;  // "Stueck" or "Aufnahme"
  bool verschluckt = false;
  std::optional<double> raum_pegel;
  std::optional<double> sprechpegel;
  std::optional<double> stimmhaft_s;
  std::optional<std::vector<bool>> ton_bloecke;
  std::optional<double> grund_pegel;
  std::optional<double> ton_schwelle;
  double block_s = STILLE_BLOCK_S;
  bool ende_unsichtbar = true;
  std::optional<double> schluss_lauf_s;
  std::optional<double> schluss_pause_s;
  double sprechzeit_s = 0.0;
  double klick_s = 0.0;
  bool endet_in_stille = false;
  bool abschnitt_offen = false;
};

struct ProbeOptionen {
  int samplerate = 16000;
  double dauer_s = ENDSTILLE_S;
  std::optional<double> schwelle;  // none: the threshold in force
};

// Never throws: what cannot be measured (no audio, less than one block, a
// failing archive read) gives none.
std::optional<Tonprobe> tonprobe(const ton::Ton& audio, const ProbeOptionen& optionen = {},
                                 const std::optional<Raummass>& raum = std::nullopt,
                                 bool abschnitt_offen = false) noexcept;
std::optional<Raummass> raummass(const ton::Ton& audio, const ProbeOptionen& optionen = {}) noexcept;

// Whether the last `dauer_s` seconds were practically silent, with the probe
// of the whole take when they were: the caller hands that probe to the filter
// run of the same take itself (there is no process-wide hand-over).
struct Endstille {
  bool still = false;
  std::optional<Tonprobe> probe;
};
Endstille endet_in_stille(const ton::Ton& audio, const ProbeOptionen& optionen = {}) noexcept;

double _stimmhaft_s(const Spitzen& spitzen, double schwelle);
std::optional<double> _sprechpegel(const Spitzen& spitzen, double ton_schwelle,
                                   double block_s = STILLE_BLOCK_S);
double _lauf_schwelle(const Spitzen& spitzen, double ton_schwelle);
double _schwelle_gegen_leise_stimme(double grund, std::optional<double> sprechpegel);
std::pair<double, double> _schlusslauf(const Spitzen& spitzen, double schwelle,
                                       double block_s = STILLE_BLOCK_S);
bool _ende_unsichtbar(const Spitzen& feine, double lauf_schw, double ton_schw);

}  // namespace quorvel::speech_guard
