#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The screen picture on X11: the monitors RandR announces, a grab of one
// rectangle of the root window (through shared memory where the server
// allows it, a plain image request otherwise) scaled on the CPU, and the
// pointer's shape and position from XFixes. The picture stays in memory.
namespace quorvel::platform::x11 {

class Connection;

struct Monitor {
  std::string name;
  int x = 0;
  int y = 0;
  int breite = 0;
  int hoehe = 0;
  bool haupt = false;
  int drehung = 0;  // degrees: 0, 90, 180 or 270
};

struct ZeigerBild {
  int x = 0;  // the pointer's position on the desktop
  int y = 0;
  int hot_x = 0;
  int hot_y = 0;
  int breite = 0;
  int hoehe = 0;
  // The shape's identity: the same serial is the same shape.
  unsigned long serial = 0;
  std::vector<std::uint8_t> bgra;  // premultiplied, rows top to bottom
};

class Bildschirmzugang {
 public:
  // Null when no server answers at `display` (empty: $DISPLAY).
  static std::unique_ptr<Bildschirmzugang> open(const std::string& display);
  ~Bildschirmzugang();
  Bildschirmzugang(const Bildschirmzugang&) = delete;
  Bildschirmzugang& operator=(const Bildschirmzugang&) = delete;

  // In the server's order; empty when RandR cannot tell (then the whole
  // root window counts as one monitor).
  std::vector<Monitor> monitore();
  // Grabs (x, y, breite, hoehe) of the desktop into `ziel` as 32-bit BGRA of
  // ziel_breite × ziel_hoehe, the fourth byte 0xFF; `ziel` must hold exactly
  // that many bytes. False when the rectangle leaves the root window, the
  // server refuses or the connection is gone.
  bool hole(int x, int y, int breite, int hoehe, int ziel_breite, int ziel_hoehe,
            std::span<std::uint8_t> ziel);
  std::optional<ZeigerBild> zeiger();
  // Whether grabs go through shared memory.
  bool schnell() const { return shm_ok_; }

 private:
  explicit Bildschirmzugang(std::shared_ptr<Connection> verbindung);
  void shm_frei();
  bool shm_bereit(int breite, int hoehe);

  std::shared_ptr<Connection> verbindung_;
  bool shm_ok_ = false;
  struct Shm;
  std::unique_ptr<Shm> shm_;
};

}  // namespace quorvel::platform::x11
