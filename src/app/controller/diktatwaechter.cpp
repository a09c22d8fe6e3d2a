// The two nets behind the rule that every dictation ends in one end state:
// the journal watchdog's verdict on a dictation whose worker is gone or
// overdue, and the start's recovery of the dictations the previous run left
// open. The start recovers; it retries nothing blindly.
#include <set>

#include "app/fenster/anzeige_texte.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/diktatlauf_hilfen.h"
#include "core/diktat_codes.h"
#include "core/meldungen.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"
#include "records/rettung/sicherung.h"

namespace quorvel::controller {

void Controller::_diktat_waechter_fehler(const std::string& kennung, std::string_view urteil) {
  const bool tot = urteil == diktat_journal::TOT;
  const std::string code = tot ? "D-905" : "D-904";
  verdrahtung::log_zeile("diktat_waechter", kennung + ": " + std::string(urteil) + ", kein Endzustand");
  // Only the id is known here: a newer dictation with its own id owns the
  // pill, the notices and the busy flag.
  auto lauf = diktatlauf_.load();
  if (!lauf || lauf->flugschreiber->kennung() != kennung || lauf->flugschreiber->beendet()) {
    diktat_journal::JOURNAL().ende(kennung, diktat_journal::GEMELDET, code);
    return;
  }
  // A run whose account changed while its worker was out ends as the worker
  // would have ended it: quietly for everyone, its audio kept under its
  // owner, nothing of it shown to the account signed in now.
  const auto kontext = lauf->ausgabe_kontext.get() ? lauf->ausgabe_kontext.get() : _ausgabe_context_holen();
  const auto konto_gilt = [this, kontext] { return _ausgabe_konto_gueltig(kontext, true, true); };
  // An overdue worker may still be running and still owns the flag; a gone
  // one never clears it.
  if (tot) {
    _busy_beenden();
    try {
      Q_EMIT sig_state(QStringLiteral("idle"));
    } catch (const std::exception&) {
    }
  }
  _flug_station("waechter", {{"urteil", urteil}});
  const std::string msg =
      urteil == diktat_journal::FRIST ? diktat::uebersetzt("diktat.frist") : diktat::unerwartet_text();
  _diktat_ende(code, DiktatEnde{.msg = msg, .hinweis_pruefer = konto_gilt});
}

void Controller::diktat_wiederanlauf() {
  const std::vector<diktat_journal::OffenesDiktat> offen = std::move(diktat_offen_vorher_);
  diktat_offen_vorher_.clear();
  // Nothing is announced to an account other than the one that was signed
  // in when the recovery began.
  const std::string owner = rettung::_aktiver_owner();
  if (owner.empty()) return;
  const auto gewechselt = [&owner] { return rettung::_aktiver_owner() != owner; };

  std::optional<std::filesystem::path> letzte;
  std::vector<std::string> gerettet;
  for (const auto& e : offen) {
    if (gewechselt()) return;
    if (!e.owner_key.empty() && e.owner_key != owner) continue;
    std::optional<std::filesystem::path> ziel;
    if (e.wav) {
      rettung::Angaben angaben;
      if (e.dauer != 0) angaben.dauer = e.dauer;
      angaben.grund = "D-701";
      angaben.owner_key = e.owner_key;
      angaben.retry_unsafe = true;
      angaben.speech_started_at = e.speech_started_at;
      ziel = rettung::uebernehmen(*e.wav, angaben);
    }
    if (ziel) {
      gerettet.push_back(e.kennung);
      letzte = ziel;
      diktat_journal::JOURNAL().ende(e.kennung, diktat_journal::GEMELDET, "D-701");
    }
    if (gewechselt()) return;
  }

  try {
    std::vector<std::string> bereits = gerettet;
    for (const auto& k : diktat_journal::JOURNAL().abgeschlossene_vorher()) bereits.push_back(k);
    const auto neu = aufnahme_sicherung::wiederherstellen(rettung::fuer_sicherung(), std::nullopt, bereits);
    if (!neu.empty()) {
      std::set<std::string> im_laden;
      for (const auto& eintrag : rettung::alle()) im_laden.insert(eintrag.pfad.string());
      for (auto it = neu.rbegin(); it != neu.rend(); ++it) {
        if (im_laden.count(it->string())) {
          letzte = *it;
          break;
        }
      }
    }
  } catch (const std::exception&) {
    verdrahtung::log_internal("aufnahme_wiederanlauf", std::current_exception());
  }
  if (gewechselt()) return;
  if (!letzte) {
    if (!offen.empty()) verdrahtung::log_zeile("diktat_wiederanlauf", "offene Journalspur ohne wiederhergestellte WAV");
    return;
  }

  letzte_rettung_.set(letzte->string());
  try {
    _rettung_melden(*letzte);
  } catch (const std::exception&) {
  }
  const std::string text = diktat_codes::mit_code(diktat::uebersetzt("diktat.unterbrochen"), "D-701");
  try {
    Q_EMIT sig_error(QString::fromStdString(text));
  } catch (const std::exception&) {
  }
  banner(text, BannerArt{.dauerhaft = false, .quelle = "diktat", .stufe = std::string(meldungen::SCHLIMM)});
  try {
    Q_EMIT sig_diktat_fehler(QStringLiteral("D-701"), QString::fromStdString(fenster::pille_kurz("D-701", false)), false);
  } catch (const std::exception&) {
  }
}

}  // namespace quorvel::controller
