// The two exits behind the normal end state: a dictation whose worker never
// ran, and an end state that itself failed. Neither lets a dictation vanish
// without text and without a message, and neither leaves the busy flag set.
#include "app/fenster/anzeige_texte.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/diktatlauf_hilfen.h"
#include "core/diktat_codes.h"

namespace quorvel::controller {

namespace {

// The identifier a user-visible message names; empty when logging failed.
std::string kennung_fuer(std::string_view kontext, std::exception_ptr fehler) noexcept {
  try {
    return verdrahtung::log_internal(kontext, fehler);
  } catch (...) {
    return {};
  }
}

std::string meldung_mit(const std::string& eid) {
  std::string msg = diktat::unerwartet_text();
  if (!eid.empty()) msg += " (" + eid + ")";
  return msg;
}

}  // namespace

void Controller::_start_fehler(const diktat::DiktatTon& audio, std::exception_ptr fehler) {
  const std::string eid = kennung_fuer("diktat_start", fehler);
  _flug_station("start_fehler", {{"art", diktat::typname_von(fehler)}, {"id", eid}});
  lage_.busy = true;
  struct Frei {
    Controller& c;
    ~Frei() { c._busy_beenden(); }
  } frei{*this};
  try {
    Q_EMIT sig_state(QStringLiteral("idle"));
  } catch (const std::exception&) {
  }
  try {
    _melde_lauf_woerter(0);
  } catch (const std::exception&) {
  }
  const std::string msg = meldung_mit(eid);
  try {
    _diktat_ende("D-906", DiktatEnde{.audio = audio, .msg = msg});
  } catch (...) {
    _fangzaun_notweg(audio, std::current_exception());
  }
}

void Controller::_fangzaun_notweg(const diktat::DiktatTon& audio, std::exception_ptr fehler) {
  const std::string eid = kennung_fuer("diktat_richter", fehler);
  const std::shared_ptr<diktat::Diktatlauf> alt = diktatlauf_.load();
  if (alt && alt->flugschreiber->code() == diktat_codes::OK) return;
  try {
    Q_EMIT sig_state(QStringLiteral("idle"));
  } catch (const std::exception&) {
  }
  const std::string msg = meldung_mit(eid);
  try {
    if (!alt || alt->flugschreiber->code()) {
      // A second end state on the same flight recorder would only be logged;
      // a fresh one under the same id takes the forced one.
      auto flug = std::make_shared<diktat_codes::Flugschreiber>(alt ? alt->flugschreiber->kennung() : std::string());
      auto neu = alt ? alt->ersatz(std::move(flug)) : std::make_shared<diktat::Diktatlauf>(std::move(flug));
      notweg_ersatz_.mit([&](std::vector<Ersatzpaar>& paare) { paare.emplace_back(alt, neu); });
      diktatlauf_.store(neu);
    }
    _diktat_ende("D-903", DiktatEnde{.audio = audio, .msg = msg});
  } catch (const std::exception&) {
    verdrahtung::log_internal("diktat_notweg", std::current_exception());
    notweg_melden(msg);
  }
}

// Straight to the user, without journal, rescue store or history: those
// are what just failed.
void Controller::notweg_melden(const std::string& meldung) noexcept {
  try {
    const std::string text = meldung + " [D-903]";
    verdrahtung::log_zeile("diktat_ende", "notweg fangzaun_absturz D-903");
    try {
      Q_EMIT sig_error(QString::fromStdString(text));
    } catch (const std::exception&) {
    }
    std::string kurz = fenster::pille_kurz("D-903", false);
    if (kurz.empty()) kurz = "Error";
    Q_EMIT sig_diktat_fehler(QStringLiteral("D-903"), QString::fromStdString(kurz), false);
  } catch (...) {
  }
}

}  // namespace quorvel::controller
