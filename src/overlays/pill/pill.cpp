#include "overlays/pill/pill.h"

#include <QPushButton>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/schriften.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::ui::pill {
namespace {

constexpr int TAKT_MS = 26;

constexpr const char* KNOPF_STIL =
    "QPushButton { color: #ffffff; background: #151d2d; border: 1px solid #455a7d; border-radius: 12px; "
    "padding: 8px 16px; }QPushButton:hover { background: #23375c; border-color: #729eff; }"
    "QPushButton:pressed { background: #2d4674; border-color: #95b5ff; }";

// Python's floor division, which the placement relies on for windows wider
// than the work area.
int floor_div(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

}  // namespace

Pill::Pill(Umgebung umgebung)
    : QWidget(nullptr), umgebung_(std::move(umgebung)), _zufall(umgebung_.zufall_saat),
      _skin(skins::get_skin(skins::DEFAULT_SKIN)) {
  schriften_einrichten();
  setMouseTracking(true);
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  _reduced_motion = _read_reduced_motion();
  _state_t0 = umgebung_.zeit->jetzt();
  _nach_skin_einpassen();

  _original_action = new QPushButton(this);
  _original_action->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                   Qt::WindowDoesNotAcceptFocus);
  _original_action->setAttribute(Qt::WA_ShowWithoutActivating, true);
  _original_action->setFocusPolicy(Qt::NoFocus);
  _original_action->setAccessibleName(QString::fromUtf8("Original jetzt einfügen"));
  _original_action->setStyleSheet(QString::fromUtf8(KNOPF_STIL));
  connect(_original_action, &QPushButton::clicked, this, [this] { _request_original(); });
  _original_action->hide();

  _timer = new QTimer(this);
  _timer->setInterval(TAKT_MS);
  connect(_timer, &QTimer::timeout, this, [this] { _tick(); });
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

bool Pill::_read_reduced_motion() {
  try {
    const std::filesystem::path pfad = config::CONFIG_PATH();
    std::error_code ec;
    if (!std::filesystem::exists(pfad, ec)) return false;
    std::string text;
    if (file_ops::read(pfad, text)) return false;
    const nlohmann::ordered_json daten = json_text::parse(text);
    if (!daten.is_object() || !daten.contains("reduced_motion")) return false;
    return json_wert::wahr(daten["reduced_motion"]);
  } catch (...) {
    return false;
  }
}

// The animation clock's step. Only the tick length and the repaint so far;
// the level engine and the motion members join it with the clock itself.
void Pill::_tick() {
  _dt = _timer->interval() / 1000.0;
  update();
}

void Pill::_request_original() {
  if (!_correction_waiting || (_state != "transcribing" && _state != "loading")) return;
  _correction_waiting = false;
  _original_action->hide();
  Q_EMIT originalRequested();
}

void Pill::_nach_skin_einpassen() {
  resize(_skin.w, _skin.h + _zusatzhoehe());
  _apply_gap();
  _move_to_default();
}

double Pill::_koerper_unterrand() const { return _skin.mode == "capsule" ? 16.0 : 4.0; }

int Pill::_zusatzhoehe() const {
  return static_cast<int>(std::ceil(std::max(0.0, fortschritt_platz() - _koerper_unterrand())));
}

void Pill::_apply_gap() { _bottom_gap = (_skin.mode == "capsule" ? 16 : 40) - _zusatzhoehe(); }

void Pill::_move_to_default() {
  std::optional<QRect> g = umgebung_.arbeitsflaeche ? umgebung_.arbeitsflaeche() : std::nullopt;
  if (!g) return;
  move(g->x() + floor_div(g->width() - width(), 2), g->y() + g->height() - height() - _bottom_gap);
}

}  // namespace quorvel::ui::pill
