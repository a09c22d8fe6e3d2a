#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "overlays/zielrahmen/bindungen.h"
#include "overlays/zielrahmen/farbe.h"
#include "overlays/zielrahmen/geometrie.h"
#include "platform/clock.h"

// The lasting frame's thread: it owns the window class, the eight piece
// windows, the pictures, the target notifications and the timer, fades the
// glow in, keeps it breathing around the target, follows the target, fades
// out after the stop and releases everything again. Other threads reach it
// only through the module state.
namespace quorvel::zielrahmen::intern {

class GlowBild;
class GlowRand;
class RahmenTakt;
class ZielMeldungen;

class DauerFaden {
 public:
  DauerFaden(std::string akzent, bool reduziert);
  ~DauerFaden();
  DauerFaden(const DauerFaden&) = delete;
  DauerFaden& operator=(const DauerFaden&) = delete;

  // The whole thread, ended by handing over or clearing the active flag.
  void laufen() noexcept;

 private:
  struct Folgen {
    bool geaendert = false;     // the shared geometry holds a new place
    bool neues_bild = false;    // new pieces, to be painted
    bool wieder_zeigen = false; // the target takes text again
  };

  bool aufbauen();
  void zeigen_und_halten();
  bool fenster_bauen();
  void aufblenden();
  void halten();
  void abblenden();
  void aufraeumen() noexcept;
  Folgen ziel_folgen();
  void teile_zeigen();
  bool bild_zeigen(int deckkraft);
  void warten(double sekunden);
  GlowBild* teil(std::size_t nr) const;
  std::optional<Hwnd> ziel_lesen() const;
  double jetzt() const { return uhr_->seconds(); }

  const std::string akzent_;
  const bool reduziert_;
  std::shared_ptr<platform::Clock> uhr_;
  const User32* u_ = nullptr;
  const Gdi32* gdi_ = nullptr;

  GlowGeometrie geo_{{0, 0, 1, 1}, {0, 0, 0, 0}, 0};
  bool innen_ = false;
  Hwnd letztes_hwnd_ = 0;
  Hwnd erstes_hwnd_ = 0;

  std::u16string name_;
  WNDCLASS wc_{};
  std::vector<Hwnd> fenster_;
  std::unique_ptr<GlowRand> bild_;
  std::shared_ptr<RahmenTakt> takt_;
  std::unique_ptr<ZielMeldungen> meldungen_;
  bool gezeigt_ = true;
  MSG msg_{};
  Rgb farbe_basis_{0, 0, 0};
  int deckkraft_ = 0;
};

}  // namespace quorvel::zielrahmen::intern
