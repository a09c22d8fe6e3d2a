#pragma once

#include "dictation/guards/speech_guard/tonprobe.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The segment-time check: a segment whose time lies wholly in silence cannot
// have been spoken. Every time that is not a finite number, a missing probe or
// map, and a window shorter than one block end in no judgement.
namespace quorvel::speech_guard {

inline constexpr double ZEICHEN_JE_STIMMHAFTER_FENSTERSEKUNDE = 100.0;

// A recogniser's segment: seconds on the time axis of the measured audio and
// its text (UTF-8); a missing text counts as empty.
struct Segment {
  std::optional<double> start;
  std::optional<double> end;
  std::optional<std::string> text;
};
using Segmente = std::vector<Segment>;

bool _ist_zahl(std::optional<double> wert);
double _aufnahme_bis(const std::optional<Tonprobe>& probe);
double _rand_des_urteils(const std::optional<Tonprobe>& probe);
double _rand_der_gutschrift(const std::optional<Tonprobe>& probe);
double _karte_bis(const std::optional<Tonprobe>& probe);
double _bis_zum_nachbarn(double bis, std::optional<double> naechster_von);
std::optional<double> _stimmhaft_im_fenster(const std::optional<Tonprobe>& probe, double von_s,
                                            double bis_s);
bool _passt_ins_fenster(std::u32string_view text, double stimmhaft_s);
std::optional<std::pair<double, double>> _zeitfenster(const std::optional<Segmente>& segmente,
                                                      std::u32string_view formel);
// (the phrase can have been spoken, the reason as one German line).
std::pair<bool, std::string> _eigener_ton_befund(std::u32string_view formel,
                                                 const std::optional<Tonprobe>& probe,
                                                 const std::optional<Segmente>& segmente = std::nullopt);
bool _hat_eigenen_ton(std::u32string_view formel, const std::optional<Tonprobe>& probe,
                      const std::optional<Segmente>& segmente = std::nullopt);
std::u32string unbelegter_schwanz(const std::optional<Segmente>& segmente,
                                  const std::optional<Tonprobe>& probe);
std::u32string streiche_unbelegte_segmente(std::u32string_view text,
                                           const std::optional<Tonprobe>& probe,
                                           const std::optional<Segmente>& segmente);

}  // namespace quorvel::speech_guard
