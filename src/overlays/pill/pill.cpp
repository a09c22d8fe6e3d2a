#include "overlays/pill/pill.h"

#include <QPushButton>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "overlays/pill/malsicht.h"
#include "overlays/pill/schriften.h"

namespace quorvel::ui::pill {
namespace {

constexpr int TAKT_MS = 26;

constexpr const char* KNOPF_STIL =
    "QPushButton { color: #ffffff; background: #151d2d; border: 1px solid #455a7d; border-radius: 12px; "
    "padding: 8px 16px; }QPushButton:hover { background: #23375c; border-color: #729eff; }"
    "QPushButton:pressed { background: #2d4674; border-color: #95b5ff; }";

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

Malsicht Pill::_malsicht() {
  return Malsicht{.skin = _skin,
                  .state = _state,
                  .bg_mode = _bg_mode,
                  .preview = _preview,
                  .reduced_motion = _reduced_motion,
                  .env = _env,
                  .penv = _penv,
                  .senv = _senv,
                  .cap_level = _cap_level,
                  .dt = _dt,
                  .phase = _phase,
                  .sweep = _sweep,
                  .state_t0 = _state_t0,
                  .enter_t0 = _enter_t0,
                  .done_t0 = _done_t0,
                  .impulses = _impulses,
                  .extra = _extra,
                  .sp1 = _sp1,
                  .springs = _springs,
                  .parts = _parts,
                  .progress = _progress,
                  .ausklang = _ausklang,
                  .progress_note = _progress_note,
                  .progress_t0 = _progress_t0,
                  .zufall = _zufall,
                  .zeit = *umgebung_.zeit};
}

}  // namespace quorvel::ui::pill
