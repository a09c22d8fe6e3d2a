#pragma once

#include <QImage>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"
#include "sessions/screen/bildschirm_vorschau/abdecken.h"
#include "sessions/screen/bildschirm_vorschau/regler.h"
#include "sessions/screen/bildschirm_vorschau/schirm_wahl.h"

// The worker behind one live screen preview: while there is something to
// show it grabs the chosen screen again and again, hands every new picture
// out and slows down on a still one; otherwise it grabs nothing, holds no
// grabber and no picture. The picture never touches disk or network.
namespace quorvel::platform {
class GuiApi;
}  // namespace quorvel::platform

namespace quorvel::bildschirm_vorschau {

inline const std::string STATUS_KEIN_BILD = "kein_bild";
inline const std::string STATUS_FEHLER = "fehler";
inline const std::string STATUS_LAEUFT = "laeuft";
inline constexpr int RUHE_AB = 3;
inline constexpr double RUHE_MAX_S = 0.5;
inline constexpr double RUHE_WARTE_S = 30.0;

// What only the interface thread knows: whether the element can be seen and
// the program's own visible windows in desktop points.
struct Welt {
  bool sichtbar = false;
  std::vector<Rechteck> fenster;
  bool operator==(const Welt&) const = default;
};

// A grabbed frame: BGRX bytes of exactly the grab size, or an image already
// near the preview size.
using RohBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using Roh = std::variant<RohBytes, QImage>;

class Abgriff {
 public:
  virtual ~Abgriff() = default;
  // Told on every grab; the grabber notices a change itself.
  virtual void setze_bildschirm(const std::string& /*name*/) {}
  virtual Roh hole(const Schirm& quelle, const Ziel& ziel, const std::vector<Rechteck>& abdeck,
                   std::uint32_t farbe) = 0;
  // "dd" when the last frame came from a source that only delivers changes.
  virtual std::string weg() const { return {}; }
  virtual void schliesse() = 0;
};

// Raised by a callback whose element is gone: the thread ends quietly.
class ElementWeg : public std::exception {
 public:
  const char* what() const noexcept override { return "Element nicht mehr da"; }
};

using Signatur = std::vector<std::array<long long, 4>>;

struct Umgebung {
  std::function<void(const QImage&)> auf_bild;
  std::function<void(const std::string&, const std::string&)> auf_status;
  std::function<void()> auf_weg;
  std::function<std::unique_ptr<Abgriff>()> fabrik;
  std::function<std::vector<Bildschirm>()> bildschirme;
  std::function<bool()> gesperrt;
  std::function<std::optional<Signatur>()> signatur;
  std::function<double()> uhr;  // monotonic seconds
  std::function<double()> cpu;  // this thread's processor seconds
};

// The monitors' rectangles in the desktop's order, a cheap fingerprint of
// the layout; none where the desktop cannot list them. Null: the platform's.
std::optional<Signatur> schirm_signatur(platform::GuiApi* gui = nullptr);

// This thread's processor time in seconds.
double faden_cpu_s();

// The grabber a thread makes unless told otherwise: Desktop Duplication
// first where the graphics stack offers it, else (and as its fallback) the
// plain grab of the desktop in use.
std::unique_ptr<Abgriff> standard_abgriff();

// Fills what is missing with the machine's own: the X11 grab and monitor
// list, the session's lock state, monotonic and thread processor clocks,
// and the desktop's layout signature unless the list is the caller's own
// (the desktop's layout says nothing about a list made elsewhere).
Umgebung mit_standard(Umgebung u);

class VorschauFaden : public std::enable_shared_from_this<VorschauFaden> {
 public:
  static std::shared_ptr<VorschauFaden> erzeuge(Umgebung umgebung);
  ~VorschauFaden();

  // Each part optional; a call that changes nothing wakes nothing. Only a
  // change of aktiv, wahl or sichtbar wakes the thread; the rate, colour and
  // own windows apply at the next pass that is due anyway.
  void setze(std::optional<bool> aktiv = {}, std::optional<SchirmWahl> wahl = {},
             std::optional<double> rate = {}, std::optional<Welt> welt = {},
             std::optional<std::uint32_t> farbe = {});
  void beenden();
  void gui_kosten(double kosten_s) { regler_.zusatz(kosten_s); }

  std::pair<std::string, std::string> status() const;
  double rate_jetzt() const { return regler_.rate(); }
  long bilder() const { return bilder_.load(); }
  bool laeuft_faden() const;

  // One pass; the seconds until the next one, never negative.
  double schritt();
  static QImage _bild(const Roh& roh, int zb, int zh, const Bildschirm& schirm);

 private:
  explicit VorschauFaden(Umgebung umgebung);
  void _starte();
  void _lauf();
  void _ruhe(const std::string& grund);
  void _melde(const std::string& status, const std::string& grund);
  std::optional<Bildschirm> _schirm(const SchirmWahl& wahl, bool neu);
  void _schliesse_abgriff();
  std::tuple<Roh, int, int> _hole(const Bildschirm& schirm, const Welt& welt, std::uint32_t farbe);
  bool _neues_bild(const Roh& roh) const;

  Umgebung u_;
  mutable std::mutex sperre_;
  std::condition_variable wach_bed_;
  bool wach_ = false;
  std::atomic<bool> halt_{false};
  std::thread faden_;
  bool faden_gestartet_ = false;
  std::atomic<bool> faden_zu_ende_{false};

  bool aktiv_ = false;
  SchirmWahl wahl_ = std::string();
  int rate_ = RATE_STANDARD;
  Welt welt_;
  std::uint32_t farbe_ = 0;
  bool neu_ = true;

  std::unique_ptr<Abgriff> abgriff_;
  Regler regler_{RATE_STANDARD};
  std::optional<std::vector<Bildschirm>> liste_;
  std::optional<Signatur> liste_signatur_;
  std::string status_ = STATUS_KEIN_BILD;
  std::string grund_ = "pausiert";
  bool weg_gemeldet_ = false;
  int fehler_ = 0;
  std::optional<Roh> letzt_;
  int gleich_ = 0;
  double faellig_ = 0.0;
  std::atomic<long> bilder_{0};
};

}  // namespace quorvel::bildschirm_vorschau
