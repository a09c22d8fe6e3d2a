#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "core/paths.h"

#include "overlays/pill/fortschritt.h"
#include "overlays/pill/malsicht.h"
#include "overlays/pill/pill.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::ui::pill {
namespace {

constexpr int DONE_AUSBLENDEN_MS = 850;

// A whole number of the int range after dropping the fraction toward zero;
// none for NaN, infinities and values beyond the range.
std::optional<int> ganzzahl(double wert) {
  if (!std::isfinite(wert)) return std::nullopt;
  const double ganz = std::trunc(wert);
  if (ganz < std::numeric_limits<int>::min() || ganz > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(ganz);
}

std::string getrimmt(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

// A test run follows the pill from outside: every state the pill is given
// is appended to the file it names, one line each, a repeated one as well:
// a dictation begun while the pill's show stands in "listening" is seen.
void zustand_ablegen(const std::string& state) {
  static const auto datei = paths::testlauf_einstellung("QUORVEL_TEST_PILLE");
  if (datei && !datei->empty()) std::ofstream(*datei, std::ios::app) << state << "\n";
}

}  // namespace

// Everything but the stamp, the pointer reset and the refit runs also for a
// repeated state: a repeated "done" stamps again and schedules one more hide.
void Pill::set_state(const std::string& state) {
  if (!fadenwache::im_gui_faden("Pill.set_state", this, [this, state] { set_state(state); })) return;
  const std::string prev = _state;
  _state = state;
  if (!_wartet_auf_text(state)) end_correction_wait();
  const double jetzt = umgebung_.zeit->jetzt();
  zustand_ablegen(state);
  if (state != prev) {
    _state_t0 = jetzt;
    if (prev == "fehler") unsetCursor();
  }
  if (prev == "fehler" && state != "fehler") _nach_skin_einpassen();
  if (state != "transcribing") {
    if (state == "done" && prev == "transcribing") {
      _ausklang_merken(_malsicht());
    } else {
      _ausklang.reset();
    }
    _progress.reset();
    _progress_t0 = 0.0;
    _progress_note.clear();
  }
  if (state == "idle") {
    _timer->stop();
    _preview.clear();
    _parts.clear();
    _enter_t0 = 0.0;
    hide();
  } else {
    if (prev == "idle") _enter_t0 = jetzt;
    if (!_timer->isActive()) _timer->start();
    show();
    raise();
    if (state == "done") {
      _done_t0 = jetzt;
      umgebung_.zeit->einmal(DONE_AUSBLENDEN_MS, this, [this] { _hide_if_done(); });
    }
  }
  update();
  _sync_original_action();
}

// Not tied to the "done" that scheduled it: a later "done" may be hidden
// early by the timer of an earlier one.
void Pill::_hide_if_done() {
  if (_state == "done" || _state == "idle") set_state("idle");
}

void Pill::demo(double seconds) {
  if (!fadenwache::im_gui_faden("Pill.demo", this, [this, seconds] { demo(seconds); })) return;
  _demo_until = umgebung_.zeit->jetzt() + seconds;
  set_state("listening");
}

// Every per-skin cache goes at once; the envelopes, the gain and the phases
// carry on, so a skin change in the middle of a dictation does not jump.
void Pill::set_skin(const std::string& skin_id, const std::optional<skins::Tripel>& colors) {
  if (!fadenwache::im_gui_faden("Pill.set_skin", this, [this, skin_id, colors] { set_skin(skin_id, colors); })) {
    return;
  }
  skins::Skin s = skins::get_skin(skin_id);
  if (colors) {
    s.c1 = (*colors)[0];
    s.c2 = (*colors)[1];
    s.core = (*colors)[2];
  }
  _skin = std::move(s);
  _springs.clear();
  _sp1.clear();
  _parts.clear();
  _extra.clear();
  _impulses.clear();
  _cap_level = 0.0;
  _nach_skin_einpassen();
  update();
}

void Pill::set_bg_mode(const std::string& mode) {
  if (!fadenwache::im_gui_faden("Pill.set_bg_mode", this, [this, mode] { set_bg_mode(mode); })) return;
  _bg_mode = mode;
  update();
}

void Pill::set_reduced_motion(bool an) {
  if (!fadenwache::im_gui_faden("Pill.set_reduced_motion", this, [this, an] { set_reduced_motion(an); })) return;
  _reduced_motion = an;
  update();
}

void Pill::set_level_provider(std::function<double()> provider) {
  std::lock_guard lock(_provider_sperre);
  _level_provider = std::move(provider);
}

void Pill::set_preview(const std::string& text) {
  if (!fadenwache::im_gui_faden("Pill.set_preview", this, [this, text] { set_preview(text); })) return;
  _preview = text;
  update();
}

// The controller repeats the same note often; only a change repaints.
void Pill::set_progress_note(const std::string& text) {
  if (!fadenwache::im_gui_faden("Pill.set_progress_note", this, [this, text] { set_progress_note(text); })) return;
  std::string t = getrimmt(text);
  if (t == _progress_note) return;
  _progress_note = std::move(t);
  update();
}

// Later updates keep the first stamp, so the bar fades in only once.
void Pill::set_progress(double fertig, double gesamt) {
  if (!fadenwache::im_gui_faden("Pill.set_progress", this, [this, fertig, gesamt] { set_progress(fertig, gesamt); })) {
    return;
  }
  const std::optional<int> f = ganzzahl(fertig);
  const std::optional<int> g = ganzzahl(gesamt);
  if (!f || !g) return;
  std::optional<std::pair<int, int>> neu;
  if (*g > 0) neu = std::pair{std::max(0, std::min(*f, *g)), *g};
  if (neu && !_progress) {
    _progress_t0 = umgebung_.zeit->jetzt();
  } else if (!neu) {
    _progress_t0 = 0.0;
  }
  _progress = neu;
  update();
}

}  // namespace quorvel::ui::pill
