#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The tests' hands and eyes on their own X server: the keyboard and the
// mouse through XTest, as a user's devices reach the server, and the places
// of a program's controls as its accessibility objects tell them.
namespace quorvel::testing::e2e {

struct Ort {
  int x = 0;
  int y = 0;
  int breite = 0;
  int hoehe = 0;
};

enum class Rolle { Knopf, Haken, Zeile, Passwortzeile, Reiter, Eintrag, Balken };

class Schreibtisch {
 public:
  explicit Schreibtisch(const std::string& display);
  ~Schreibtisch();
  Schreibtisch(const Schreibtisch&) = delete;
  Schreibtisch& operator=(const Schreibtisch&) = delete;
  bool da() const { return display_ != nullptr && bus_ != nullptr; }

  // The screen place of the first showing control of program `pid` with
  // that role whose name is `name` (any name when empty; the `nummer`-th of
  // them, counted from 0); none while there is none.
  std::optional<Ort> finden(int pid, Rolle rolle, const std::string& name, int nummer = 0);
  // What program `pid` shows, one "role: name" line per object, for the
  // message of a failed search.
  std::string zeigen(int pid);
  // Waits (60 s at most) until the control is there, then clicks its middle.
  bool klicken(int pid, Rolle rolle, const std::string& name, int nummer = 0);
  // The same for the control of the window that also shows the button
  // `nachbar`: of two notices with a "Close" each, the one meant.
  bool klicken_neben(int pid, Rolle rolle, const std::string& name, const std::string& nachbar);
  // Waits (60 s at most) until the accessibility bus says that control has
  // the focus.
  bool fokus_abwarten(int pid, Rolle rolle, int nummer);
  // Clicks the field, waits until it has the focus, and types `text` into it.
  bool eintragen(int pid, Rolle rolle, int nummer, const std::string& text);
  // Presses or releases the key of `keysym` (an X keysym).
  void taste(unsigned long keysym, bool unten);
  // Types `text` (printable ASCII) key by key, with shift where the layout
  // needs it.
  void tippen(const std::string& text);
  // True when the server counts no key as held.
  bool keine_taste_unten();
  // The names of the keys the server counts as held, for a failure message.
  std::string unten();
  // The server drops the connection that made a window of program `pid`, as
  // when the display goes away under it; false when it has no window.
  bool verbindung_kappen(int pid);

  // What the screen shows: 0xFFRRGGBB per point, row by row.
  struct Bild {
    int breite = 0;
    int hoehe = 0;
    std::vector<std::uint32_t> punkte;
  };
  // None without a server or when it gives no picture of its root.
  std::optional<Bild> bild();

 private:
  void* display_ = nullptr;
  void* bus_ = nullptr;
};

}  // namespace quorvel::testing::e2e
