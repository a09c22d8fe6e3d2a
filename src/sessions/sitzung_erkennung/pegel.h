#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sessions/audio/sitzung_spieler/wav_lesen.h"

// src/sessions/sitzung_erkennung/ (namespace quorvel::sitzung_erkennung): the
// recognition of a stored session recording. Qt-free; includes core,
// platform and the session audio.
//
// The audio layer under it: the recording opened and checked, its channels
// named, one stretch of one channel read, the single level pass over the
// whole file, each track's speech threshold and its loud stretches.
namespace quorvel::sitzung_erkennung {

inline constexpr std::int64_t RATE = 16000;
inline constexpr std::int64_t RAHMEN = 480;  // frames per level window, 30 ms
inline constexpr const char* SPUR_MIKRO = "mikro";
inline constexpr const char* SPUR_DESKTOP = "desktop";
inline constexpr double STILLE_ABS = 0.0015;
inline constexpr double POLSTER_S = 0.3;
inline constexpr std::int64_t MIN_LAUT_RAHMEN = 2;

using sitzung_spieler::KeineTondatei;
using sitzung_spieler::TonKopf;

// The recording is not 16 kHz 16-bit.
class FalscheRate : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};
// A preparation stopped by its caller; nothing else raises it.
class Abgebrochen : public std::runtime_error {
 public:
  Abgebrochen() : std::runtime_error("Vorbereiten abgebrochen") {}
};

struct Datei {
  std::ifstream f;
  TonKopf kopf;
};

// One level per window and channel, rows in channel order.
struct Pegel {
  std::int64_t kanaele = 0;
  std::int64_t fenster = 0;
  std::vector<float> werte;  // kanaele × fenster
  std::span<const float> zeile(std::int64_t k) const {
    return {werte.data() + k * fenster, static_cast<std::size_t>(fenster)};
  }
};

using Fortschritt = std::function<void(double anteil)>;
using Abbruch = std::function<bool()>;

// Raises FalscheRate, KeineTondatei or the file system's error.
Datei _oeffne(const std::filesystem::path& datei);
std::vector<std::string> _spurnamen(std::int64_t kanaele, const std::optional<std::vector<std::string>>& spuren);
// Exactly b − a samples of one channel on full scale 1.0, zeros where the
// file ends early.
std::vector<float> _lies_ton(std::istream& f, const TonKopf& kopf, std::int64_t kanal, std::int64_t a, std::int64_t b);
// The one pass over the file, 30 s at a time; raises Abgebrochen when
// `abbruch` answers true before a step.
Pegel _pegel(std::istream& f, const TonKopf& kopf, const Fortschritt& fortschritt = {}, const Abbruch& abbruch = {});
std::optional<double> _schwelle(std::span<const float> pegel);
// The loud stretches of a track as window ranges [a, b), widened by the
// margin, merged where they touch.
std::vector<std::pair<std::int64_t, std::int64_t>> _inseln(std::span<const float> pegel, double schwelle);

}  // namespace quorvel::sitzung_erkennung
