#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"
#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/bild_aufnahme_daza/schreiber.h"
#include "sessions/screen/bild_aufnahme_daza/zeiger.h"

// What the screen recorder asks of the capture core: the screen list, a
// source on one screen, the writer, the clock and the waits. One interface,
// a real core on the desktop and a scripted one for tests and the child's
// replica, so a recording runs the same code on both.
namespace quorvel::bild_aufnahme {

using bild_aufnahme_daza::Bildschirm;

// What one poll saw.
struct Aufnahme {
  bool neu = false;            // a new desktop image was taken over
  bool zeiger_bewegt = false;  // pointer position or shape changed
  std::int64_t zeit_100ns = 0;  // when the new image was presented; 0: none
};

// One open screen. Raises BildFehler; `weg` marks a screen out of reach for
// now, `endgueltig` one that cannot be opened again.
class Quelle {
 public:
  virtual ~Quelle() = default;
  // Waits up to `warte_ms` for a change; none when nothing came.
  virtual std::optional<Aufnahme> hole(int warte_ms) = 0;
  // The size of the first image, kept for the source's life; 0 before it.
  virtual int breite() const = 0;
  virtual int hoehe() const = 0;
  // The screen no longer matches that size (cut or padded).
  virtual bool zugeschnitten() const = 0;
  // The held image into `ziel`, BGRA, top row first, `schritt` bytes a row.
  virtual void fuelle(std::uint8_t* ziel, int schritt) = 0;
  virtual bild_aufnahme_daza::Zeiger zeiger() const = 0;
  // Opens the screen again on the same device after a loss.
  virtual void neu() = 0;
  // Never raises; repeatable.
  virtual void frei() = 0;
};

// A stop request: set once, never cleared.
class Signal {
 public:
  void setze();
  bool gesetzt() const;
  // True when set within `sekunden`.
  bool warte(double sekunden) const;

 private:
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  bool gesetzt_ = false;
};

class Kern {
 public:
  virtual ~Kern() = default;
  virtual bild_aufnahme_daza::Marke beginne() { return bild_aufnahme_daza::beginne(); }
  virtual void beende(const bild_aufnahme_daza::Marke& marke) { bild_aufnahme_daza::beende(marke); }
  virtual std::vector<Bildschirm> bildschirme() = 0;
  virtual std::unique_ptr<Quelle> oeffne_quelle(const std::string& name) = 0;
  virtual bild_aufnahme_daza::Schreiber oeffne_schreiber(const std::filesystem::path& pfad, int breite, int hoehe,
                                                         int bildrate, const bild_aufnahme_daza::SchreiberWahl& wahl) {
    return bild_aufnahme_daza::oeffne_schreiber(pfad, breite, hoehe, bildrate, wahl);
  }
  virtual std::int64_t jetzt_100ns() = 0;
  // Waits up to `sekunden`; a stop request cuts a wait of more than 0.1 s
  // short.
  virtual void warte(double sekunden, const Signal& halt);
};

}  // namespace quorvel::bild_aufnahme
