#include <QPointer>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "audio/mikro_windows.h"
#include "core/diktat_codes.h"
#include "platform/systemworte.h"

// The onboarding's trial dictation, watched from outside: the recognised
// text passes it; no text gets one reason after the press has ended.
namespace quorvel::fenster {

namespace {

bool ist_fehlerart(const QString& art) {
  return std::any_of(Hauptbruecke::_ONB_TEST_FEHLER.begin(), Hauptbruecke::_ONB_TEST_FEHLER.end(),
                     [&art](const char* f) { return art == QLatin1String(f); });
}

double kurz_tipp_s() {
  const double s = diktat_codes::KURZ_TIPP_S;
  return s > 0.0 ? s : 0.6;
}

}  // namespace

void Hauptbruecke::set_onboarding_test_text(const QString& text) {
  if (!onboarding_visible_) return;
  onboarding_test_text_ = text.trimmed();
  if (!onboarding_test_text_.isEmpty()) {
    onb_test_.bestanden = true;
    anmelden_.onb_test_hinweis.clear();
  }
  Q_EMIT onboardingChanged();
}

void Hauptbruecke::_onb_test_beobachten(const QString& vorher, const QString& jetzt) {
  if (!onboarding_visible_) return;
  auto& t = anmelden_;
  if (jetzt == QLatin1String("listening")) {
    t.onb_test_hoer_t0 = _zeitgeber().sekunden();
    t.onb_test_versuch = false;
    if (!t.onb_test_hinweis.isEmpty()) {
      t.onb_test_hinweis.clear();
      Q_EMIT onboardingChanged();
    }
    return;
  }
  if (vorher == QLatin1String("listening") && t.onb_test_hoer_t0) {
    // Whole microseconds: two clock readings in seconds would put a press
    // of exactly the threshold a hair below it.
    const double dauer = std::round((_zeitgeber().sekunden() - *t.onb_test_hoer_t0) * 1e6) / 1e6;
    onb_test_.hoer_s = std::max(0.0, dauer);
    t.onb_test_hoer_t0.reset();
    t.onb_test_versuch = true;
  }
  if (jetzt == QLatin1String("idle") && t.onb_test_versuch) {
    _spaeter(_ONB_TEST_URTEIL_MS, [this] { _onb_test_urteil(); });
  }
}

void Hauptbruecke::_onb_test_urteil() {
  auto& t = anmelden_;
  // A new press has begun, or another verdict has already acted.
  if (!t.onb_test_versuch || status_ != QLatin1String("idle")) return;
  t.onb_test_versuch = false;
  if (!onboarding_visible_ || !t.onb_test_aktiv || !onboarding_test_text_.isEmpty()) return;
  // The controller's reason for this press stays.
  if (ist_fehlerart(t.onb_test_hinweis)) return;
  QString grund = onb_test_.hoer_s < kurz_tipp_s() ? QStringLiteral("kurz") : QStringLiteral("leer");
  if (grund == QLatin1String("leer") && _mikro_gesperrt()) grund = QStringLiteral("mikro_gesperrt");
  if (grund == t.onb_test_hinweis) return;
  t.onb_test_hinweis = grund;
  Q_EMIT onboardingChanged();
}

void Hauptbruecke::onboardingTestFehler(const QString& art, const QString& code) {
  test_fehler_.emplace_back(art, code);
  if (!ist_fehlerart(art)) return;
  auto& t = anmelden_;
  if (!onboarding_visible_ || !t.onb_test_aktiv) return;
  t.onb_test_versuch = false;
  if (art == t.onb_test_hinweis && code == onb_test_.code) return;
  t.onb_test_hinweis = art;
  onb_test_.code = code;
  Q_EMIT onboardingChanged();
}

bool Hauptbruecke::_mikro_gesperrt() {
  try {
    return mikro_windows::zugriff() == mikro_windows::GESPERRT;
  } catch (...) {
    return false;
  }
}

bool Hauptbruecke::_get_system_seiten_da() const { return platform::SYSTEM_SEITEN; }

void Hauptbruecke::windowsMikrofonOeffnen(const QString& art) {
  try {
    (void)mikro_windows::einstellung_oeffnen(art == QLatin1String("mikro_gesperrt") ? mikro_windows::SEITE_DATENSCHUTZ
                                                                                    : mikro_windows::SEITE_TON);
  } catch (...) {
  }
}

}  // namespace quorvel::fenster
