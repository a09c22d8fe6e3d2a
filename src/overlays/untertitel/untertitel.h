#pragma once

#include <QFont>
#include <QLinearGradient>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "overlays/untertitel/woerter.h"

class QPaintEvent;
class QTimer;

// The small frameless box beside the dictation pill that shows the text of
// the dictation in progress: the recognised sections and, muted, what the live
// preview hears beyond them; then the phases of recognition and correction;
// at the end the inserted text with the corrected words marked. It never
// takes the focus and lets every click through.
namespace quorvel::ui::untertitel {

// What the box asks of its surroundings; injected so tests drive it on a
// virtual clock and on screens they make up.
struct Umgebung {
  // Monotonic seconds. Hold and brake are spans of time; a wall clock that
  // jumps would cut the done text short or keep a phase up too long.
  std::function<double()> uhr;
  // The work area of the screen containing the point, else the primary
  // screen's; none without any screen.
  std::function<std::optional<QRect>(QPoint)> arbeitsflaeche;
  // The translation of a key when the catalogue holds it; none otherwise.
  std::function<std::optional<std::string>(const std::string&)> uebersetzung;
};

// The steady clock, the application's screens, no catalogue.
Umgebung programm_umgebung();

class Untertitel : public QWidget {
 public:
  static constexpr int BREITE = 560;
  static constexpr int RAND = 14;
  static constexpr int ZEILEN = 3;
  static constexpr double HALTEN_S = 3.2;
  static constexpr double BLENDE_S = 0.22;
  // A recognition or correction whose end never arrives still leaves.
  static constexpr double BREMSE_S = 150.0;
  static constexpr int TITEL_BAND = 16;  // above the text, holds the title line

  // `pille` is only read (place, size, visibility); the box stays a window of
  // its own, without a parent.
  explicit Untertitel(const QWidget* pille, Umgebung umgebung = programm_umgebung());

  // Refreshed by the controller at every state change.
  bool aktiv = true;
  bool reduced_motion = false;

  // These run on the interface thread; a call from elsewhere is carried there.
  void start();
  void teil(const std::string& text);
  void vorschau(const std::string& text);
  void erkennen();
  void verbessern(const std::string& original);
  void fertig(const std::string& text);
  void abbrechen();
  void leerlauf();

  // What the box shows now: its phase ("hoert", "erkennt", "verbessert",
  // "fertig"; empty while idle) and its words, the preview's rest after the
  // fixed text.
  const std::string& phase() const { return _phase; }
  std::string text() const;

  // The box's top edge while it is visible above the pill.
  std::optional<int> oben_kante() const;

 protected:
  void paintEvent(QPaintEvent* ev) override;

 private:
  friend struct UntertitelTestzugang;

  void _setze_phase(const std::string& phase);
  std::string _titel() const;
  std::vector<FarbWort> _woerter() const;
  void _setze_doc(std::span<const FarbWort> woerter, bool vorn_weg);
  void _neu_setzen();
  // The height of ZEILEN lines as this box lays out its text, plus 2.
  double _grenze();
  void _platzieren();
  void _takt();
  QColor _punkt_farbe(double jetzt) const;
  QLinearGradient _streif(double jetzt) const;

  const QWidget* _pille;
  Umgebung umgebung_;
  std::string _phase;
  std::string _fest;
  std::string _rest;
  std::string _original;
  double _t_phase = 0.0;
  double _t_aus = 0.0;
  double _sichtbar = 0.0;
  double _ziel = 0.0;
  QFont _schrift;
  QFont _klein;
  QTextDocument _doc;
  double _grenze_px = 0.0;
  QTimer* _uhr;
};

}  // namespace quorvel::ui::untertitel
