#pragma once

#include "files/tonwerk/untertitel.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// Subtitle cards burned into video frames: every cue rendered once, at
// construction, as a small RGBA card (the wrapped text on a translucent box
// with rounded corners); per frame only the active cards are blended, each
// on its own rectangle.
namespace quorvel::tonwerk::untertitel {

struct Stil {
  double groesse = 1.0;
  std::string position = "unten";  // else centred vertically
  std::string format = "auto";     // "9:16", "auto", anything else landscape
  std::array<std::uint8_t, 4> flaeche{12, 14, 20, 184};
  std::array<std::uint8_t, 3> text{255, 255, 255};
  std::string schrift = "Inter-Bold.ttf";
};

// A face at one pixel size. Measures are advance widths in real pixels.
class Schrift {
 public:
  ~Schrift();
  Schrift(Schrift&&) noexcept;
  Schrift& operator=(Schrift&&) noexcept;
  double breite(const std::string& text) const;
  // Draws `text` with its top-left corner (left edge, ascender line) at
  // (x, y) onto a straight-alpha RGBA picture, anti-aliased over what is there.
  void zeichnen(std::vector<std::uint8_t>& rgba, int breite, int hoehe, double x, double y, const std::string& text,
                const std::array<std::uint8_t, 3>& farbe) const;
  const std::filesystem::path& datei() const;
  int groesse() const;

  struct Zustand;
  explicit Schrift(std::unique_ptr<Zustand> z);

 private:
  std::unique_ptr<Zustand> z_;
};

// The font file of that name in assets/fonts under the program's root; none
// when it is not there (an error finding the root counts as not there).
std::optional<std::filesystem::path> _schriftdatei(const std::string& name);
// Never fails for a missing font: the named file, else the system's bold
// faces by file name, else the renderer's default face at its own size.
Schrift _schrift(const std::string& name, int groesse);

// Words broken greedily by measured width, then re-broken at narrower limits
// while the line count stays, so the lines come out even.
std::vector<std::string> umbrechen(const std::string& text, const Schrift& schrift, double max_breite);

// Straight alpha, height x width x 4.
struct Karte {
  double start = 0.0;
  double ende = 0.0;
  std::vector<std::uint8_t> bild;
  int breite = 0;
  int hoehe = 0;
  int x = 0;
  int y = 0;
};

// Packed RGB, rows from the top.
struct RgbBild {
  int breite = 0;
  int hoehe = 0;
  std::vector<std::uint8_t> daten;
};

class UntertitelMaler {
 public:
  UntertitelMaler(const std::vector<Cue>& cues, int breite, int hoehe, Stil stil = {});

  struct Masse {
    int groesse;
    double max_breite;
    int unten;  // -1: centred vertically
  };
  Masse _masse() const;

  // The frame itself without an active card, else a blended copy; the frame
  // given is never written. A frame an active card does not fit in is
  // refused with invalid_argument.
  std::shared_ptr<const RgbBild> male(const std::shared_ptr<const RgbBild>& bild, double t) const;
  // The same blend in place on a packed RGB buffer with `stride` bytes a row.
  void male_in(std::uint8_t* rgb, int breite, int hoehe, int stride, double t) const;

  std::vector<const Karte*> aktive(double t) const;
  std::size_t anzahl() const { return karten_.size(); }
  std::vector<std::tuple<int, int, int, int>> rechtecke() const;
  bool hochformat() const { return hochformat_; }
  const std::vector<Karte>& karten() const { return karten_; }

 private:
  void bauen(const std::vector<Cue>& cues);

  Stil stil_;
  int breite_;
  int hoehe_;
  bool hochformat_;
  std::vector<Karte> karten_;
  std::vector<double> starts_;
  double maxlang_ = 0.0;
};

}  // namespace quorvel::tonwerk::untertitel
