#include <QFont>
#include <QFontMetrics>
#include <QMoveEvent>
#include <QPushButton>

#include <algorithm>
#include <string>

#include "overlays/pill/geometrie.h"
#include "overlays/pill/pill.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::ui::pill {
namespace {

constexpr const char* ORIGINAL_SCHLUESSEL = "main.ki_diktat.original_jetzt";
constexpr const char* ORIGINAL_FALLBACK = "Original jetzt einfügen";
constexpr int KNOPF_HOEHE = 44;
constexpr int KNOPF_ZUGABE = 44;
constexpr int KNOPF_BREITE_MIN = 210;
constexpr int KNOPF_BREITE_MAX = 440;

}  // namespace

bool Pill::_wartet_auf_text(const std::string& state) { return state == "transcribing" || state == "loading"; }

void Pill::begin_correction_wait() {
  if (!fadenwache::im_gui_faden("Pill.begin_correction_wait", this, [this] { begin_correction_wait(); })) return;
  _correction_waiting = _wartet_auf_text(_state);
  if (_correction_waiting) {
    std::string text;
    if (umgebung_.uebersetzung) text = umgebung_.uebersetzung(ORIGINAL_SCHLUESSEL).value_or("");
    if (text.empty()) text = ORIGINAL_FALLBACK;
    const QString anzeige = QString::fromStdString(text);
    _original_action->setText(anzeige);
    _original_action->setAccessibleName(anzeige);
    QFont schrift(QStringLiteral("Segoe UI"), 9);
    schrift.setBold(true);
    _original_action->setFont(schrift);
    const int vorschub = QFontMetrics(schrift).horizontalAdvance(anzeige);
    _original_action->resize(std::min(KNOPF_BREITE_MAX, std::max(KNOPF_BREITE_MIN, vorschub + KNOPF_ZUGABE)),
                             KNOPF_HOEHE);
  }
  _sync_original_action();
}

void Pill::end_correction_wait() {
  if (!fadenwache::im_gui_faden("Pill.end_correction_wait", this, [this] { end_correction_wait(); })) return;
  _correction_waiting = false;
  _original_action->hide();
}

// Each opened offer yields at most one request: the first click closes it.
void Pill::_request_original() {
  if (!_correction_waiting || !_wartet_auf_text(_state)) return;
  end_correction_wait();
  Q_EMIT originalRequested();
}

void Pill::_sync_original_action() {
  if (_correction_waiting && isVisible() && _wartet_auf_text(_state)) {
    _position_original_action();
    _original_action->show();
    _original_action->raise();
  } else {
    _original_action->hide();
  }
}

// Moves of the pill during its own construction come before the button exists.
void Pill::_position_original_action() {
  if (!_original_action) return;
  const QRect pill = geometry();
  std::optional<QRect> flaeche =
      umgebung_.arbeitsflaeche_bei ? umgebung_.arbeitsflaeche_bei(pill.center()) : std::nullopt;
  _original_action->move(geometrie::aktion_platz(pill, _original_action->size(), flaeche));
}

void Pill::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  _position_original_action();
}

}  // namespace quorvel::ui::pill
