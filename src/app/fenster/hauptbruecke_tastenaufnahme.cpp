// Recording a dictation shortcut for the settings page and the onboarding.
// The recording's callbacks come on the hook thread; they are carried to
// the interface thread, where only the recording still running may end the
// capture (a late end of a replaced one would orphan the next).
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/fenster/hauptbruecke.h"
#include "core/logging.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "dictation/triggers/hotkeys/tasten_aufnahme.h"
#include "platform/backend.h"

namespace quorvel::fenster {

std::optional<std::array<int, 4>> Hauptbruecke::_rechteck_auf_schirm(double gx, double gy, double breite,
                                                                     double hoehe, int rand, int schirm_x,
                                                                     int schirm_y, double dpr) {
  for (double v : {gx, gy, breite, hoehe, dpr}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  if (!(breite > 0.0) || !(hoehe > 0.0)) return std::nullopt;
  if (dpr == 0.0) dpr = 1.0;
  // A screen's top-left corner keeps its physical place; only distances
  // inside the screen are scaled.
  const double x = schirm_x + (gx - schirm_x) * dpr;
  const double y = schirm_y + (gy - schirm_y) * dpr;
  const auto ganz = [](double v) { return std::nearbyint(v); };
  const double werte[4] = {ganz(x) - rand, ganz(y) - rand, ganz(breite * dpr) + 2.0 * rand,
                           ganz(hoehe * dpr) + 2.0 * rand};
  std::array<int, 4> r{};
  for (int i = 0; i < 4; ++i) {
    if (!(werte[i] >= std::numeric_limits<int>::min() && werte[i] <= std::numeric_limits<int>::max())) {
      return std::nullopt;
    }
    r[static_cast<std::size_t>(i)] = static_cast<int>(werte[i]);
  }
  return r;
}

std::optional<std::array<int, 4>> Hauptbruecke::_bildschirm_rechteck(double gx, double gy, double breite,
                                                                     double hoehe, int rand, QScreen* bildschirm) {
  try {
    for (double v : {gx, gy, breite, hoehe}) {
      if (!std::isfinite(v)) return std::nullopt;
    }
    QScreen* schirm = bildschirm;
    if (!schirm && qGuiApp) {
      const QPoint ecke(static_cast<int>(std::clamp(gx, -1e9, 1e9)), static_cast<int>(std::clamp(gy, -1e9, 1e9)));
      schirm = QGuiApplication::screenAt(ecke);
      if (!schirm) schirm = QGuiApplication::primaryScreen();
    }
    if (!schirm) return std::nullopt;
    const QRect g = schirm->geometry();
    return _rechteck_auf_schirm(gx, gy, breite, hoehe, rand, g.x(), g.y(), schirm->devicePixelRatio());
  } catch (...) {
    return std::nullopt;
  }
}

void Hauptbruecke::startHotkeyCapture() {
  if (hk_listener_) {
    try {
      hk_listener_->stop();
    } catch (...) {
    }
    hk_listener_.reset();
  }
  const long long nummer = ++hk_nummer_;
  Q_EMIT hotkeyCaptureReset();
  Q_EMIT captureActiveChanged(true);
  std::weak_ptr<Briefkasten<Hauptbruecke>> kasten = briefkasten_;
  const auto zustellen = [kasten](Ergebnis ergebnis) {
    if (const auto k = kasten.lock()) k->zustellen(std::move(ergebnis));
  };
  hotkeys::Umgebung umgebung;
  // The watch for a release the hooks never reported counts real time (the
  // recorder's default clock), not a simulated desktop's virtual one, which
  // runs ahead by itself whenever the watch waits.
  umgebung.input = platform::input_api();
  std::shared_ptr<hotkeys::TastenAufnahme> aufnahme;
  try {
    aufnahme = std::make_shared<hotkeys::TastenAufnahme>(
        [zustellen, nummer](const std::string& kombi) {
          zustellen([nummer, kombi](Hauptbruecke& b) {
            if (b.hk_nummer_ == nummer && b.hk_listener_) Q_EMIT b.hotkeyLive(QString::fromStdString(kombi));
          });
        },
        [zustellen, nummer](const std::string& kombi) {
          zustellen([nummer, kombi](Hauptbruecke& b) {
            if (b.hk_nummer_ != nummer || !b.hk_listener_) return;
            b.hk_listener_.reset();
            Q_EMIT b.captureActiveChanged(false);
            Q_EMIT b.hotkeyCaptured(QString::fromStdString(kombi));
          });
        },
        std::move(umgebung));
    hk_listener_ = aufnahme;
    aufnahme->start();
  } catch (const std::exception& fehler) {
    logging::get("ui_qml.backend").warning("Tastenaufnahme startet nicht: {}", fehler.what());
    hk_listener_.reset();
    Q_EMIT captureActiveChanged(false);
    Q_EMIT hotkeyCaptured(QString());
  } catch (...) {
    hk_listener_.reset();
    Q_EMIT captureActiveChanged(false);
    Q_EMIT hotkeyCaptured(QString());
  }
}

void Hauptbruecke::setHotkeyCaptureFreiflaeche(double gx, double gy, double breite, double hoehe) {
  if (!hk_listener_) return;
  const auto r = _bildschirm_rechteck(gx, gy, breite, hoehe);
  try {
    hk_listener_->setze_freiflaeche(r ? std::optional(hotkeys::Flaeche{(*r)[0], (*r)[1], (*r)[2], (*r)[3]})
                                      : std::nullopt);
  } catch (...) {
  }
}

void Hauptbruecke::cancelHotkeyCapture() {
  if (hk_listener_) {
    try {
      hk_listener_->stop();
    } catch (...) {
    }
  }
  hk_listener_.reset();
  // A result of the stopped recording still under way no longer counts.
  ++hk_nummer_;
  Q_EMIT captureActiveChanged(false);
  Q_EMIT hotkeyCaptured(QString());
}

}  // namespace quorvel::fenster
