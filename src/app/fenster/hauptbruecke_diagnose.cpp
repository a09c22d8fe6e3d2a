// The diagnostic consent switch of the signed-in account and the in-app
// error notice. The consent change runs on a worker and its answer is
// applied on the interface thread; the notices belong to the notice service,
// which tells this bridge of each change through its mailbox.
#include <algorithm>
#include <optional>
#include <string>

#include "account/account.h"
#include "account/legal_acceptance.h"
#include "app/fenster/hauptbruecke.h"
#include "core/logging.h"
#include "watch/diagnostic_consent.h"
#include "watch/fehlerhinweis.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;
namespace legal = account::legal_acceptance;

namespace {

constexpr const char* ERR_ANMELDEN = "fehlermelden.err.anmelden";
constexpr const char* ERR_NICHT_BESTAETIGT = "fehlermelden.err.nicht_bestaetigt";

std::optional<account::AccountState> zustand() {
  try {
    return account::load_state_strict();
  } catch (...) {
    return std::nullopt;
  }
}

// The privacy notice's address for the state's account; empty when none.
std::string datenschutz(const std::optional<account::AccountState>& st) {
  try {
    return legal::urls(legal::current_language(), legal::subject_id(st)).second;
  } catch (...) {
    return {};
  }
}

std::string text(const Json& w) { return w.is_string() ? w.get<std::string>() : std::string(); }

}  // namespace

QVariantMap Hauptbruecke::diagnosticConsentState() const {
  std::optional<account::AccountState> st;
  std::string link;
  try {
    st = account::load_state_strict();
    const std::string adresse = datenschutz(st);
    if (!adresse.empty()) link = adresse + "#diagnose";
  } catch (...) {
    st.reset();
    link.clear();
  }
  const account::AccountState* s = st ? &*st : nullptr;
  const std::string& err = diagnostic_error_;
  QVariantMap m;
  m.insert(QStringLiteral("busy"), diagnostic_busy_ > 0);
  m.insert(QStringLiteral("ziel"), diagnostic_ziel_);
  m.insert(QStringLiteral("enabled"), s ? diagnostic_consent::allowed(s) : false);
  m.insert(QStringLiteral("gewaehlt"), s ? diagnostic_consent::gewaehlt(s) : false);
  m.insert(QStringLiteral("bestaetigt"), s ? diagnostic_consent::konto_freigabe_aktiv(s) : false);
  m.insert(QStringLiteral("angemeldet"), s && s->is_logged_in());
  m.insert(QStringLiteral("datenschutzUrl"), QString::fromStdString(link));
  const QString e = QString::fromStdString(err);
  m.insert(QStringLiteral("error"), err.rfind("fehlermelden.", 0) == 0 ? tr(e) : e);
  m.insert(QStringLiteral("errorKey"), e);
  return m;
}

void Hauptbruecke::setDiagnosticConsent(bool gewuenscht) {
  // A second switch-on while a change runs does nothing; a switch-off is
  // always taken.
  if (diagnostic_busy_ > 0 && gewuenscht) return;
  std::string subjekt;
  try {
    subjekt = legal::subject_id(account::load_state_strict());
  } catch (...) {
    subjekt.clear();
  }
  if (subjekt.empty()) {
    diagnostic_error_ = ERR_ANMELDEN;
    Q_EMIT diagnosticConsentChanged();
    return;
  }
  // Nothing leaves this device from now on, whatever the server answers.
  if (!gewuenscht) diagnostic_consent::disable_locally(subjekt);
  _diagnostic_verbinden();
  ++diagnostic_busy_;
  diagnostic_ziel_ = gewuenscht;
  diagnostic_error_.clear();
  Q_EMIT diagnosticConsentChanged();

  const ZustimmungAendern aendern = zustimmung_aendern_;
  const bool gestartet = im_hintergrund("zustimmung", [=](std::stop_token, const Zurueck& zurueck) {
    Json erg;
    try {
      erg = aendern ? aendern(gewuenscht, subjekt) : diagnostic_consent::update(Json(gewuenscht), subjekt);
    } catch (...) {
      erg = Json{{"ok", false}, {"error", "Ausnahme"}};
    }
    std::string schluessel = erg.is_object() ? text(erg.value("key", Json())) : std::string();
    if (schluessel.empty() && erg.is_object() && !text(erg.value("error", Json())).empty()) {
      schluessel = ERR_NICHT_BESTAETIGT;
    }
    zurueck([subjekt, schluessel](Hauptbruecke& b) { Q_EMIT b._diagnosticConsentFinished(subjekt, schluessel); });
  });
  if (gestartet) return;
  logging::get("ui_qml.backend").warning("Diagnose-Freigabe: kein Arbeiter");
  _diagnosticConsentApply(subjekt, ERR_NICHT_BESTAETIGT);
}

void Hauptbruecke::_diagnosticConsentApply(const std::string& subjekt, const std::string& schluessel) {
  diagnostic_busy_ = std::max(0, diagnostic_busy_ - 1);
  std::string jetzt;
  try {
    jetzt = legal::subject_id(account::load_state_strict());
  } catch (...) {
    jetzt.clear();
  }
  // The answer to a request made for another account is not shown.
  diagnostic_error_ = jetzt == subjekt ? schluessel : std::string();
  Q_EMIT diagnosticConsentChanged();
}

QVariant Hauptbruecke::fehlerHinweis() const {
  // No hint is null in QML, not undefined.
  const QVariant keiner = QVariant::fromValue(nullptr);
  try {
    const std::optional<fehlerhinweis::Hinweis> h = fehlerhinweis::aktuell();
    if (!h) return keiner;
    const std::optional<account::AccountState> st = zustand();
    const bool angemeldet = st && st->is_logged_in();
    QVariantMap m;
    m.insert(QStringLiteral("kennung"), QString::fromStdString(h->kennung));
    m.insert(QStringLiteral("code"), QString::fromStdString(h->code));
    m.insert(QStringLiteral("text"), QString::fromStdString(h->text));
    m.insert(QStringLiteral("schluessel"), QString::fromStdString(h->schluessel));
    m.insert(QStringLiteral("status"), QString::fromStdString(h->status));
    m.insert(QStringLiteral("senden"), h->senden && angemeldet);
    m.insert(QStringLiteral("angemeldet"), angemeldet);
    m.insert(QStringLiteral("rueckmeldungUrl"), QString::fromStdString(datenschutz(st)));
    return m;
  } catch (...) {
    return keiner;
  }
}

void Hauptbruecke::fehlerHinweisMelden(const QString& kennung) {
  try {
    fehlerhinweis::melden(kennung.toStdString());
  } catch (...) {
  }
}

void Hauptbruecke::fehlerHinweisSchliessen(const QString& kennung) {
  try {
    fehlerhinweis::schliessen(kennung.toStdString());
  } catch (...) {
  }
}

void Hauptbruecke::fehlerHinweisAntwort(const QString& kennung, bool senden) {
  try {
    fehlerhinweis::antwort(kennung.toStdString(), senden);
  } catch (...) {
  }
}

void Hauptbruecke::_fehlerhinweis_anmelden() {
  // The observer holds the bridge only through its mailbox, which closes
  // when the bridge goes; the service may call it from any thread.
  std::weak_ptr<Briefkasten<Hauptbruecke>> kasten = briefkasten_;
  try {
    // The sender reaches the bridge on its own thread, through the same
    // mailbox: with the bridge gone no report is under way, and a report
    // the send state refuses tells its completion so at once.
    fehlerhinweis::anmelden(
        [kasten] {
          if (const auto k = kasten.lock()) k->zustellen([](Hauptbruecke& b) { Q_EMIT b.fehlerHinweisChanged(); });
        },
        [kasten](const std::string& bericht, fehlerhinweis::Fertig fertig) {
          const auto k = kasten.lock();
          return k && k->zustellen([bericht, fertig](Hauptbruecke& b) { (void)b._fehler_einzeln_senden(bericht, fertig); });
        });
  } catch (...) {
  }
}

}  // namespace quorvel::fenster
