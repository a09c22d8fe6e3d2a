#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "core/fehler_ziele.h"
#include "core/meldungen.h"
#include "watch/qt/fadenwache.h"

// What the controller's running status shows in the main window: the red
// error line with its one link, the message log, the performance hint and
// the dictation state.
namespace quorvel::fenster {

void Hauptbruecke::set_error_banner(const QString& text, const QString& quelle, const QString& code) {
  // A null text counts as the empty one.
  const QString t = text.isNull() ? QString("") : text;
  const QString q = quelle.isNull() ? QString("") : quelle;
  const QString c = code.isNull() ? QString("") : code;
  if (t == banner_ && q == banner_quelle_ && c == banner_code_) return;
  banner_ = t;
  banner_quelle_ = q;
  banner_code_ = c;
  Q_EMIT errorBannerChanged();
}

QVariantMap Hauptbruecke::_get_error_banner_aktion() const {
  try {
    const auto ziel = fehler_ziele::aktion(banner_.toStdString(), banner_quelle_.toStdString(), banner_code_.toStdString());
    return als_qml(ziel).toMap();
  } catch (...) {
    return {};
  }
}

QVariantList Hauptbruecke::meldungsLog() const {
  try {
    QVariantList liste;
    for (const auto& e : meldungen::eintraege()) {
      liste.push_back(QVariantMap{{"zeit", e.zeit},
                                  {"text", QString::fromStdString(e.text)},
                                  {"anzahl", static_cast<qlonglong>(e.anzahl)},
                                  {"stufe", QString::fromStdString(e.stufe)}});
    }
    return liste;
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::set_perf_hint(const QString& text, const nlohmann::ordered_json& patch) {
  if (!fadenwache::im_gui_faden("Backend.set_perf_hint", this, [this, text, patch] { set_perf_hint(text, patch); })) {
    return;
  }
  perf_hint_ = text.isNull() ? QString("") : text;
  // A hidden hint never keeps a patch.
  perf_patch_ = perf_hint_.isEmpty() ? nlohmann::ordered_json() : patch;
  Q_EMIT perfHintChanged();
}

void Hauptbruecke::applyPerfHint() {
  const auto patch = perf_patch_;
  perf_hint_.clear();
  perf_patch_ = nullptr;
  Q_EMIT perfHintChanged();
  if (patch.is_object() && !patch.empty()) Q_EMIT perfApplyRequested(patch);
}

void Hauptbruecke::set_state(const QString& zustand) {
  if (zustand == status_) return;
  const QString alt = status_;
  set_status(zustand);
  try {
    // The news window keeps away from a dictation's last change.
    neu_.letzte_aktivitaet = _zeitgeber().sekunden();
  } catch (...) {
  }
  // The trial dictation looks at the change before the pages hear of it.
  if (anmelden_.onb_test_aktiv) {
    try {
      _onb_test_beobachten(alt, zustand);
      if (onb_test_beobachter_) onb_test_beobachter_(alt, zustand);
    } catch (...) {
    }
  }
  Q_EMIT stateChanged();
}

}  // namespace quorvel::fenster
