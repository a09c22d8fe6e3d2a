#include <mutex>
#include <string>
#include <utility>

#include "account/erneuerung.h"
#include "account/konstanten.h"
#include "account/legal_acceptance.h"
#include "account/sync_consent.h"
#include "account/sync_consent_intern.h"
#include "account/zustand_intern.h"

// The exchange with the account server about the cloud-sync consent.
// Nothing is stored from an answer that is not fully verified, and an
// exchange overtaken by a newer choice in this process, or by another
// account, never overwrites newer state. A switch-off takes effect on this
// device before the server hears of it.
namespace quorvel::account::sync_consent {

namespace la = legal_acceptance;

namespace {

using intern::ganzzahl;
using intern::ist_wahr;
using intern::text_von;

const char* const PFAD = "/sync/consent";
const char* const UNGUELTIG = "Ungültige Auswahl.";
const char* const KEINE_ANMELDUNG = "Keine aktive Anmeldung.";

// Held by `refresh` throughout and by `update` from its last check through
// the POST: one consent request at a time, taken before the state lock.
std::recursive_mutex& austausch_lock() {
  static std::recursive_mutex m;
  return m;
}

// The consent exchange comes first in the lock order: a thread that holds
// the refresh or the state lock and asks for it could wait on a thread that
// holds it and waits for theirs.
void sperrfolge_pruefen(const char* wo) {
  if (account::intern::StateLock::tiefe() != 0) throw LockReihenfolge(std::string(wo) + " under the state lock");
  if (RefreshLock::tiefe() != 0) throw LockReihenfolge(std::string(wo) + " under the refresh lock");
}

Ergebnis satz(std::string error) {
  Ergebnis e;
  e.error = std::move(error);
  return e;
}

Ergebnis bestaetigt() {
  Ergebnis e;
  e.ok = true;
  return e;
}

Ergebnis _error(bool choice) {
  return satz(choice ? la::_de_en("Cloud-Freigabe wurde nicht bestätigt. Sync bleibt aus.",
                                  "Cloud sync was not confirmed. Sync stays off.")
                     : la::_de_en("Sync ist auf diesem Gerät aus. Die kontoweite Abschaltung ist noch nicht "
                                  "bestätigt. Bitte erneut verbinden.",
                                  "Sync is off on this device. Turning it off for the whole account is not "
                                  "confirmed yet. Please reconnect."));
}

Ergebnis _pending_result() {
  Ergebnis e = bestaetigt();
  e.pending = true;
  e.message = la::_de_en(
      "Sync ist aus. Noch offene Cloud-Vorgänge werden geprüft. Bereits bestätigte Cloud-Daten bleiben gespeichert.",
      "Sync is off. Outstanding cloud operations are being checked. Previously confirmed cloud data remains stored.");
  return e;
}

Ergebnis _server_gestoert() {
  Ergebnis e = satz(la::_de_en("Der Server antwortet gerade nicht richtig. Bitte gleich noch einmal speichern.",
                               "The server isn't responding properly right now. Please save again in a moment."));
  e.netz = true;
  return e;
}

Ergebnis _keine_verbindung() {
  Ergebnis e = satz(la::_de_en("Keine Verbindung zum Server. Bitte gleich noch einmal speichern.",
                               "No connection to the server. Please save again in a moment."));
  e.netz = true;
  return e;
}

Ergebnis _nicht_verfuegbar() {
  Ergebnis e = satz(la::_de_en("Cloud-Sync ist noch nicht verfügbar. Alles andere ist gespeichert.",
                               "Cloud sync is not available yet. Everything else is saved."));
  e.unavailable = true;
  return e;
}

bool flag(const Json& obj, const char* key, bool& wert) {
  const auto it = obj.find(key);
  if (it == obj.end()) {
    wert = false;
    return true;
  }
  if (!it->is_boolean()) return false;
  wert = it->get<bool>();
  return true;
}

bool ist_gewaehlt(const Json& obj, bool choice) {
  const auto it = obj.find("granted");
  return it != obj.end() && it->is_boolean() && it->get<bool>() == choice;
}

bool revision_gilt(const std::string& subject, long long revision) { return intern::revision(subject) == revision; }

bool snapshot_gilt(const std::optional<Auswahl>& a, const std::string& subject) {
  return a && a->subject == subject && a->generation >= 0 && a->choice_revision >= 0;
}

}  // namespace

bool _altes_protokoll(const Json& answer) {
  if (!answer.is_object() || text_von(answer, "version") != VERSION) return false;
  const auto it = answer.find("granted");
  return it != answer.end() && it->is_boolean() && !answer.contains("choice_revision") &&
         !answer.contains("generation");
}

std::pair<std::string, bool> _response(const Json& answer, const std::string& subject, bool choice,
                                       std::optional<int> code, std::optional<long long> expected_generation,
                                       bool status) {
  const std::pair<std::string, bool> nichts{std::string(), false};
  if (!answer.is_object() || !ist_gewaehlt(answer, choice) || text_von(answer, "version") != VERSION) return nichts;
  if (code != 200 && code != 202) return nichts;
  const std::string proof = text_von(answer, "proof");
  const Json c = intern::verifiziert(proof);
  if (text_von(c, "purpose") != "sync-proof" || text_von(c, "sub") != subject || text_von(c, "version") != VERSION ||
      !ist_gewaehlt(c, choice)) {
    return nichts;
  }
  if (choice && !intern::zeit_gilt(c, "recorded_at")) return nichts;
  const auto rev = ganzzahl(answer, "choice_revision");
  const auto rev_c = ganzzahl(c, "choice_revision");
  if (!rev || *rev < 0 || rev_c != rev) return nichts;
  bool pending = false;
  bool pending_c = false;
  if (!flag(answer, "cleanup_pending", pending) || !flag(c, "cleanup_pending", pending_c) || pending != pending_c) {
    return nichts;
  }
  std::optional<long long> gen;
  if (answer.contains("generation") || expected_generation || code == 202 || pending) {
    gen = ganzzahl(answer, "generation");
    if (!gen || *gen < 0 || ganzzahl(c, "generation") != gen) return nichts;
    if (expected_generation && *expected_generation != *gen) return nichts;
  }
  if (choice && answer.contains("choice_generation")) {
    if (!gen || ganzzahl(answer, "choice_generation") != gen || ganzzahl(c, "choice_generation") != gen) return nichts;
  }
  if (choice && code == 202) return nichts;
  if (!choice && pending) {
    if (!gen || ganzzahl(answer, "choice_generation") != gen || ganzzahl(c, "choice_generation") != gen) return nichts;
  }
  if (code == 202 && !pending) return nichts;
  // A POST reports an unfinished revocation only with 202.
  if (code == 200 && pending && !choice && !status) return nichts;
  return {proof, !choice && pending};
}

Ergebnis _post(const std::string& subject, bool choice, const std::string& language, long long revision,
               std::optional<long long> generation, bool resume, std::optional<long long> choice_revision,
               bool import_legacy) {
  try {
    Json body = {{"granted", choice}, {"version", VERSION}, {"language", language}};
    if (generation) body["expected_generation"] = *generation;
    if (choice && choice_revision) body["expected_choice_revision"] = *choice_revision;
    if (import_legacy) body["import_legacy"] = true;
    if (resume) body["resume"] = true;
    const la::Gepinnt g = la::pinned_request("POST", PFAD, body, subject);
    if (_altes_protokoll(g.body)) {
      intern::alter_server_setzen(subject, ist_wahr(g.body, "granted"));
      if (choice) return _nicht_verfuegbar();
      const std::string proof = _alter_beweis(g.body, subject, false);
      if (g.subject != subject || proof.empty() || !revision_gilt(subject, revision) ||
          !_save(subject, true, false, proof, revision)) {
        return _error(false);
      }
      intern::verweigern(subject, false);
      return bestaetigt();
    }
    // Every answer not in the old form clears the mark, an empty one too.
    intern::alter_server_setzen(subject, std::nullopt);
    const auto [proof, pending] =
        _response(g.body, subject, choice, g.status, choice ? std::nullopt : generation, false);
    if (g.subject != subject || proof.empty() || !revision_gilt(subject, revision)) return _error(choice);
    if (!_save(subject, !choice, pending, proof, revision)) return _error(choice);
    intern::verweigern(subject, false);
    return pending ? _pending_result() : bestaetigt();
  } catch (...) {
    return _error(choice);
  }
}

Ergebnis _confirm_off(const std::string& subject, long long revision) {
  try {
    const auto st = load_state_strict();
    if (!st || la::subject_id(*st) != subject) return _error(false);
    const la::Gepinnt g = la::pinned_request("GET", PFAD, nullptr, subject);
    if (_altes_protokoll(g.body) && ist_wahr(g.body, "granted")) {
      intern::alter_server_setzen(subject, true);
      return _post(subject, false, la::current_language(), revision);
    }
    if (!g.body.is_object() || !ist_gewaehlt(g.body, false)) return _error(false);
    if (_altes_protokoll(g.body)) {
      intern::alter_server_setzen(subject, false);
      const std::string proof = _alter_beweis(g.body, subject, false);
      if (g.subject != subject || proof.empty() || !revision_gilt(subject, revision) ||
          !_save(subject, true, false, proof, revision)) {
        return _error(false);
      }
      return bestaetigt();
    }
    const auto [proof, cleanup] = _response(g.body, subject, false, g.status, std::nullopt, true);
    if (g.subject != subject || proof.empty() || !revision_gilt(subject, revision) ||
        !_save(subject, true, cleanup, proof, revision)) {
      return _error(false);
    }
    return cleanup ? _pending_result() : bestaetigt();
  } catch (...) {
    return _error(false);
  }
}

Ergebnis refresh() {
  sperrfolge_pruefen("sync consent refresh");
  const std::lock_guard lock(austausch_lock());
  const auto st = load_state_strict();
  const std::string subject = la::subject_id(st);
  if (subject.empty() || !st->is_logged_in()) return satz(KEINE_ANMELDUNG);
  bool gast = false;
  try {
    gast = st->ist_gast();
  } catch (...) {
  }
  if (gast) {
    Ergebnis e = bestaetigt();
    e.gast = true;
    return e;
  }
  const long long revision = intern::revision(subject);
  const auto generation = _generation(*st, subject);
  if (st->sync_revocation_pending) {
    if (!generation) return _confirm_off(subject, revision);
    return _post(subject, false, la::current_language(), revision, generation, true);
  }
  try {
    const la::Gepinnt g = la::pinned_request("GET", PFAD, nullptr, subject);
    const auto it = g.body.is_object() ? g.body.find("granted") : g.body.end();
    if (!g.body.is_object() || it == g.body.end() || !it->is_boolean()) {
      return g.status ? _server_gestoert() : _keine_verbindung();
    }
    const bool choice = it->get<bool>();
    if (_altes_protokoll(g.body)) {
      intern::alter_server_setzen(subject, choice && !_alter_beweis(g.body, subject, true).empty());
      Ergebnis e = bestaetigt();
      e.unavailable = true;
      return e;
    }
    intern::alter_server_setzen(subject, std::nullopt);
    const auto [proof, cleanup] = _response(g.body, subject, choice, g.status, std::nullopt, true);
    const auto jetzt = load_state_strict();
    if (g.subject != subject || proof.empty() || !jetzt || la::subject_id(*jetzt) != subject ||
        !revision_gilt(subject, revision) || jetzt->sync_revocation_pending || intern::verweigert(subject)) {
      return _error(false);
    }
    // An older server state never replaces a newer one.
    const auto alt = choice_snapshot(&*jetzt);
    const auto neu = ganzzahl(intern::verifiziert(proof), "choice_revision");
    if (alt && (!neu || *neu < alt->choice_revision)) return _error(false);
    // A switch-off on this device survives a server that says on.
    if (!_save(subject, jetzt->sync_disabled_locally || !choice, cleanup, proof, revision)) return _error(false);
    return cleanup ? _pending_result() : bestaetigt();
  } catch (...) {
    return _keine_verbindung();
  }
}

namespace {

Ergebnis wechseln(bool granted, const std::string& language, const std::optional<std::string>& expected_subject,
                  const std::optional<std::optional<Auswahl>>& expected_choice, bool import_legacy) {
  sperrfolge_pruefen("sync consent update");
  if ((language != "de" && language != "en") || (import_legacy && !granted)) return satz(UNGUELTIG);
  const auto st = load_state_strict();
  const std::string subject = la::subject_id(st);
  if (subject.empty() || (expected_subject && *expected_subject != subject)) return satz(KEINE_ANMELDUNG);
  const auto generation = _generation(*st, subject);
  const std::optional<Auswahl> snapshot = expected_choice ? *expected_choice : choice_snapshot(&*st);
  if (granted && intern::alter_server_von(subject)) return _nicht_verfuegbar();
  if (granted && !snapshot_gilt(snapshot, subject)) {
    const Ergebnis erneuert = refresh();
    if (intern::alter_server_von(subject)) return _nicht_verfuegbar();
    if (erneuert.netz) return _keine_verbindung();
    return satz(la::_de_en("Cloud-Status wurde erneuert. Bitte die Cloud-Auswahl erneut bestätigen.",
                           "Cloud status was refreshed. Please confirm your cloud choice again."));
  }
  if (import_legacy && !legacy_archive_available(&*st)) {
    return satz(la::_de_en("Keine bestätigten Cloud-Bestandsdaten verfügbar.", "No confirmed cloud data available."));
  }
  const std::optional<long long> senden = granted ? std::optional(snapshot->generation) : generation;
  const long long revision = intern::naechste_revision(subject);
  if (!granted) {
    // Sync stops here at once; the account-wide confirmation follows.
    intern::verweigern(subject, true);
    bool gespeichert = false;
    try {
      gespeichert = _save(subject, true, true, std::nullopt, revision);
    } catch (...) {
    }
    if (!gespeichert) return _error(false);
    intern::verweigern(subject, false);
  }
  const std::lock_guard lock(austausch_lock());
  if (la::subject_id(load_state_strict()) != subject || !revision_gilt(subject, revision)) return _error(granted);
  if (granted && !la::cached_accepted()) return _error(true);
  return _post(subject, granted, language, revision, senden, false,
               granted ? std::optional(snapshot->choice_revision) : std::nullopt, import_legacy);
}

}  // namespace

Ergebnis update(bool granted, const std::string& language, const std::optional<std::string>& expected_subject) {
  return wechseln(granted, language, expected_subject, std::nullopt, false);
}

Ergebnis update(bool granted, const std::string& language, const std::optional<std::string>& expected_subject,
                const std::optional<Auswahl>& expected_choice, bool import_legacy) {
  return wechseln(granted, language, expected_subject, std::optional<std::optional<Auswahl>>(expected_choice),
                  import_legacy);
}

}  // namespace quorvel::account::sync_consent
