#pragma once

#include "files/tonwerk/proben.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel::konverter::fehler {
class Abbruch;
}

namespace quorvel::tonwerk::audio {

// The first audio track of a media file decoded into planar float pieces at
// `rate`, stereo for `kanaele` >= 2, else mono; every piece but the last is
// at least `chunk_s` seconds long. Nothing is opened before the first
// `naechstes`; the input is closed at the end, on every error and when the
// reader is dropped early. A file without audio gives no piece.
class StromLeser {
 public:
  struct Optionen {
    const konverter::fehler::Abbruch* abbruch = nullptr;  // asked before each decoded frame
    std::function<void(double)> fortschritt;              // share decoded, never above 1
    std::optional<double> dauer;                          // seconds; only for progress
    double chunk_s = 20.0;
  };
  // rate × chunk_s under one sample is refused with invalid_argument.
  StromLeser(std::filesystem::path pfad, int rate, int kanaele, Optionen opt);
  StromLeser(std::filesystem::path pfad, int rate, int kanaele);
  ~StromLeser();
  StromLeser(const StromLeser&) = delete;
  StromLeser& operator=(const StromLeser&) = delete;

  // The next piece, none once the track has ended.
  std::optional<Proben> naechstes();
  bool offen() const;

 private:
  struct Zustand;
  std::unique_ptr<Zustand> z_;
};

}  // namespace quorvel::tonwerk::audio
