#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QWidget>

#include <any>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "overlays/pill/skins/farben.h"
#include "overlays/pill/skins/katalog.h"
#include "overlays/pill/spring.h"
#include "overlays/pill/umgebung.h"
#include "overlays/pill/zufall.h"

class QMouseEvent;
class QMoveEvent;
class QPaintDevice;
class QPaintEvent;
class QPainter;
class QPushButton;
class QTimer;

// The floating dictation indicator: a small frameless, always-on-top tool
// window that never takes the focus, hanging at the bottom centre of the
// primary screen's work area. It shows the state of the current dictation in
// one of the skins and stays hidden while nothing is to be shown.
namespace quorvel::ui::pill {

struct Auftritt;
struct Malsicht;

class Pill : public QWidget {
  Q_OBJECT

 public:
  static constexpr double FEHLER_S = 12.0;
  static constexpr double HINWEIS_S = 2.5;
  static constexpr double AUSKLANG_FUELLEN_S = 0.22;
  static constexpr double AUSKLANG_AUS_S = 0.3;

  // The progress bar's ending: when it began, the share shown then, and how
  // far the bar had faded in then.
  struct Ausklang {
    double t0 = 0.0;
    double von = 0.0;
    double ein0 = 0.0;
  };
  // A glowing particle of a burst. Public, like the ending record, because
  // the painters reach both through their view of the pill (malsicht.h).
  struct Partikel {
    double x = 0.0, y = 0.0;    // window pixels
    double vx = 0.0, vy = 0.0;  // pixels per second
    double g = 0.0;             // downward acceleration
    double l = 1.0;             // life, 1.0 at creation
    QColor c;
  };

  explicit Pill(Umgebung umgebung = programm_umgebung());

  // One of "idle", "listening", "loading", "transcribing", "inserting",
  // "done" and "fehler"; every state but "idle" shows the pill.
  void set_state(const std::string& state);
  // A short show of the "listening" state on a synthetic voice level.
  void demo(double seconds = 4.0);
  // A real state takes over from a running show: its end must not hide a
  // dictation that began meanwhile, nor its synthetic level stand in for
  // the microphone's.
  void demo_beenden() { _demo_until = 0.0; }
  // An unknown id gives the default skin; `colors` recolour the pill's own
  // copy of the skin only.
  void set_skin(const std::string& skin_id, const std::optional<skins::Tripel>& colors = std::nullopt);
  void set_bg_mode(const std::string& mode);
  void set_reduced_motion(bool an);
  // The live display level, nominally 0..1. Called on the interface thread
  // once per listening frame, so it must only read stored values. May be set
  // from any thread.
  void set_level_provider(std::function<double()> provider);
  void set_preview(const std::string& text);
  void set_progress_note(const std::string& text);
  // `fertig` of `gesamt` pieces recognised; fractions are dropped toward
  // zero, a value that is no whole number of the int range changes nothing,
  // a total of 0 or less removes the bar.
  void set_progress(double fertig, double gesamt);
  // (done, total) of the bar shown; none without a bar.
  std::optional<std::pair<int, int>> progress() const { return _progress; }
  // The offer of the uncorrected text while an AI correction runs.
  void begin_correction_wait();
  void end_correction_wait();
  // Turns the pill into a card with the sentence and the error code for
  // `sekunden` (none or NaN: FEHLER_S), held to 0 s .. 24 h. A click on a
  // `wiederholbar` card asks for the dictation again (`wiederholen`).
  virtual void zeige_fehler(const std::string& text, const std::string& code, bool wiederholbar = true,
                            std::optional<double> sekunden = std::nullopt);
  // A neutral card: no code, no red, a click repeats nothing; none or NaN
  // lasts HINWEIS_S.
  virtual void zeige_hinweis(const std::string& text, std::optional<double> sekunden = std::nullopt);
  // The code, two spaces and the sentence of the card on screen, trimmed;
  // "" while none is shown.
  std::string fehler_text() const;

  // A picture of the skin in a live-looking "listening" moment, off screen,
  // at most `target_w` x `target_h` and never rendered below the skin's own
  // size; `bg_mode` and `colors` as for the setters. Null when no image of
  // the needed size can be had. Interface thread only.
  static QPixmap make_thumbnail(const std::string& skin_id, int target_w = 150, int target_h = 56,
                                const std::string& bg_mode = "solid",
                                const std::optional<skins::Tripel>& colors = std::nullopt,
                                Umgebung umgebung = programm_umgebung());

 Q_SIGNALS:
  // A repeatable error message was clicked: repeat the dictation from its
  // saved audio.
  void wiederholen();
  // The button for the uncorrected text was clicked during an AI correction.
  void originalRequested();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend struct PillTestzugang;

  // The content of the error card; both texts without surrounding blanks.
  struct FehlerInhalt {
    std::string text;
    std::string code;
    bool wiederholbar = true;
  };
  static bool _read_reduced_motion();

  void _fehler_reposition(double breite, double hoehe);
  void _fehler_abgelaufen(std::optional<int> gen = std::nullopt);
  QRectF _fehler_x_rect() const;
  void _fehler_ausblenden();
  void _fehler_weg(int gen);
  Auftritt _fehler_auftritt(double jetzt) const;
  // The whole frame while the pill shows a card; `p` in window coordinates,
  // antialiased by the caller.
  void _paint_fehler(QPainter& p);
  bool _ueber_x(QPointF pos) const;

  // One whole frame of the window onto `geraet` (the window itself, or an
  // image or test device of its size); nothing on a device without area.
  void _male(QPaintDevice* geraet);

  // The steps of a thumbnail: the fixed moment, the skin drawing's warm-up
  // (false when no scratch image can be had) and the picture.
  void _vorschau_moment();
  bool _vorschau_aufwaermen();
  QPixmap _vorschau_bild(int target_w, int target_h);

  void _hide_if_done();
  // The painters' view of this pill for one frame or one step.
  Malsicht _malsicht();

  void _tick();
  void _bewege_partikel(double dt);
  double _raw_level();
  void _react(double dt);

  // The states in which the original-text action may be offered.
  static bool _wartet_auf_text(const std::string& state);
  void _request_original();
  void _sync_original_action();
  void _position_original_action();
  void _nach_skin_einpassen();
  double _koerper_unterrand() const;
  int _zusatzhoehe() const;
  void _apply_gap();
  void _move_to_default();

  Umgebung umgebung_;
  Zufall _zufall;

  // Time stamps are wall-clock seconds of umgebung_.zeit; 0.0 means not set.
  std::optional<FehlerInhalt> _fehler;
  double _fehler_bis = 0.0;
  std::optional<QPoint> _fehler_druck;
  double _fehler_t0 = 0.0;
  double _fehler_aus_t0 = 0.0;
  int _fehler_gen = 0;
  bool _x_hover = false;

  skins::Skin _skin;
  std::string _bg_mode = "solid";
  std::string _state = "idle";
  std::string _preview;
  std::optional<std::pair<int, int>> _progress;  // (done, total), total > 0
  std::optional<Ausklang> _ausklang;
  std::string _progress_note;
  double _progress_t0 = 0.0;
  // Set from any thread, called on the interface thread.
  std::function<double()> _level_provider;
  std::mutex _provider_sperre;
  bool _reduced_motion = false;

  double _agc = 0.15;
  double _env = 0.0;
  double _penv = 0.0;
  double _senv = 0.0;
  double _prev_norm = 0.0;
  std::vector<double> _impulses;
  double _last_onset = 0.0;
  std::map<int, std::vector<Spring>> _springs;
  std::map<std::string, Spring, std::less<>> _sp1;
  std::vector<Partikel> _parts;
  std::map<std::string, std::any, std::less<>> _extra;
  double _phase = 0.0;
  double _sweep = 0.0;
  double _dt = 1.0 / 36.0;
  double _demo_until = 0.0;
  std::optional<QPoint> _drag;
  double _cap_level = 0.0;
  double _enter_t0 = 0.0;
  double _done_t0 = 0.0;
  double _state_t0 = 0.0;
  int _bottom_gap = 40;

  bool _correction_waiting = false;
  QPushButton* _original_action = nullptr;
  QTimer* _timer = nullptr;
  bool _hinweis = false;
};

}  // namespace quorvel::ui::pill
