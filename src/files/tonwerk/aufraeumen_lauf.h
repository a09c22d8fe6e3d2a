#pragma once

#include "files/tonwerk/pipeline.h"
#include "files/tonwerk/proben.h"

#include "files/konverter/texte.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The audio clean-up run's measuring and processing: a noise profile (pass
// A), the loudness and peak of the denoised sound and up to two corrections
// of the gain (pass B), then the re-encoder with noise reducer, gain and
// limiter in its sound path (pass C). Every pass streams the source anew.
namespace quorvel::tonwerk::aufraeumen_lauf {

inline constexpr double MAX_ANHEBUNG_DB = 24.0;
inline constexpr double TRUEPEAK_RESERVE_DB = 0.6;
inline constexpr double STANDARD_LUFS = -16.0;
inline constexpr double STANDARD_DBTP = -1.5;

using SatzFn = std::function<konverter::texte::T(const std::string& schluessel, konverter::texte::Werte werte)>;
// One pass over the source: pulls chunks of the run's rate and channels
// until none is left; `teil` gets the pass's own fraction.
using Quelle = std::function<std::optional<Proben>()>;
using Dekoder = std::function<Quelle(const std::function<void(double)>& teil)>;

struct Auftrag {
  const konverter::erkennung::Erkannt* e = nullptr;
  std::filesystem::path tmp;
  std::string container;
  const konverter::ziele::VideoPlan* video = nullptr;
  pipeline::TonZiel ton;
  bool kopie = false;
  double rauschen = 0.0;                // 0: no noise reduction
  std::optional<double> ziel_lufs;      // none: no loudness matching
  std::optional<double> spitzen_dbtp;   // none: no limiter
  bool mit_tags = false;
  std::function<void(double)> fortschritt;
  const konverter::fehler::Abbruch* abbruch = nullptr;
  SatzFn t;
  // Stand-ins for tests; empty: the source decoded with the stream reader,
  // and the workshop's re-encoder.
  Dekoder dekoder;
  std::function<void(const pipeline::Auftrag&)> transkodiere;
};

// The notes for the user in the order they arose. "K-KEIN-TON" after pass B
// when loudness matching finds nothing audible; everything else passes.
std::vector<konverter::texte::T> rechnen(const Auftrag& a);

// "-23,4 LUFS": one decimal, a comma for the point.
std::string lufs_text(double lufs);

}  // namespace quorvel::tonwerk::aufraeumen_lauf
