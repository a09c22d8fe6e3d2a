// One dictation's worker: recognition and delivery behind a catch fence, the
// judge that gives every road without text and without a message its end
// state, and the release of the busy flag by the run that still owns the
// dictation.
#include "account/lesebuendel.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/diktatlauf_hilfen.h"
#include "core/diktat_codes.h"
#include "dictation/audio/aufnahme_speicher.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"

namespace quorvel::controller {

namespace {

const diktat_codes::Flugschreiber* flug_von(const std::shared_ptr<diktat::Diktatlauf>& lauf) {
  return lauf ? lauf->flugschreiber.get() : nullptr;
}

}  // namespace

std::shared_ptr<diktat::Diktatlauf> Controller::lauf_oder_neu() {
  auto lauf = diktatlauf_.load();
  if (lauf) return lauf;
  auto neu = std::make_shared<diktat::Diktatlauf>(std::make_shared<diktat_codes::Flugschreiber>());
  // Another thread may have put one in place meanwhile; that one counts.
  if (diktatlauf_.compare_exchange_strong(lauf, neu)) return neu;
  return lauf;
}

void Controller::_flug_station(std::string_view name, std::initializer_list<diktat_codes::Feld> daten) noexcept {
  if (auto lauf = diktatlauf()) lauf->flugschreiber->station(name, daten);
}

bool Controller::_ersatz_folgen(std::shared_ptr<diktat::Diktatlauf>& eigen) {
  auto aktuell = diktatlauf_.load();
  for (const auto& [alt, neu] : notweg_ersatz_.get()) {
    if (flug_von(alt) == flug_von(eigen)) eigen = neu;
  }
  notweg_ersatz_.set({});
  return flug_von(eigen) == flug_von(aktuell);
}

void Controller::_diktat_lauf(diktat::DiktatTon audio, double dauer, diktat::Laufart art) {
  std::shared_ptr<diktat::Diktatlauf> eigen = lauf_oder_neu();
  notweg_ersatz_.set({});
  eigen->diktat_code.set(std::nullopt);
  eigen->zugestellt = 0;
  eigen->richter_scharf = false;
  if (art.aus_rettung) eigen->diktat_rettung.set(art.aus_rettung->string());
  // Known from here on, whatever ends the run: a refusal at the gate had the
  // same audio as a delivered take.
  try {
    eigen->flugschreiber->setze_ton_s(std::max(0.0, dauer));
  } catch (...) {
  }
  _flug_station("erkennung_start", {{"ton_s", dauer}, {"rettung", art.aus_rettung.has_value()}});
  aktives_audio_.set(audio);

  // A std::thread that lets a failure escape ends the whole program, so the
  // failure stops here; the thread still ends and the journal's watchdog
  // closes the dictation that has no end state.
  std::exception_ptr entkommen;
  try {
    account::lesebuendel buendel;
    _diktat_lauf_daza(audio, dauer, art);
  } catch (...) {
    entkommen = std::current_exception();
  }

  if (_ersatz_folgen(eigen)) {
    _busy_beenden();
    ki_diktat_plan_.set(std::nullopt);
    lage_.ki_original_request = false;
  }
  aktives_audio_.mit([&](diktat::DiktatTon& aktiv) {
    if (aktiv == audio) aktiv.reset();
  });
  try {
    auto* archiv = diktat::archiv_von(audio);
    if (archiv) audio->archiv->close();
    const bool geliefert = eigen->flugschreiber->code() == diktat_codes::OK;
    if (archiv && geliefert && !art.aus_rettung) {
      // Behind the end line, as the journal drops every delivered take's audio.
      diktat_journal::JOURNAL().weg_nach_ende(eigen->flugschreiber->kennung(), archiv->directory().parent_path());
    } else if (art.aus_rettung && (eigen->zugestellt.load() != 0 || !eigen->roh_erkannt.get().empty())) {
      // The repeat recognised the recording, so it leaves the rescue store,
      // a plain recording as much as an archive: it must not be offered
      // for another repeat that would type the text twice.
      rettung::entferne(*art.aus_rettung);
      _rettung_melden();
    }
  } catch (const std::exception&) {
    verdrahtung::log_internal("archiv_schliessen", std::current_exception());
  }
  if (entkommen) verdrahtung::log_internal("diktat_lauf", entkommen);
}

void Controller::_diktat_lauf_daza(diktat::DiktatTon audio, double dauer, const diktat::Laufart& art) {
  const std::shared_ptr<diktat::Diktatlauf> eigen = diktatlauf_.load();
  const auto besitzt = [&] { return flug_von(diktatlauf_.load()) == flug_von(eigen); };
  try {
    require_legal_proof();
    _flug_station("recht_geprueft");
    if (art.warte_mods) _warte_modifikatoren_los(*this);
    diktat::Laufart weg = art;
    if (weg.aus_rettung) weg.mitlauf = nullptr;
    _transcribe_and_insert(audio, dauer, weg);
    if (!besitzt()) return;
    _flug_station("erkennung_ende", {{"zugestellt", eigen->zugestellt.load()},
                                     {"weg", eigen->weg.get()},
                                     {"code", eigen->diktat_code.get().value_or("")}});
  } catch (...) {
    const std::exception_ptr f = std::current_exception();
    if (!besitzt()) return;
    // A refusal at the legal gate is no program fault: the user learns what
    // is missing instead of an error id.
    std::string fehlt;
    std::string eid;
    try {
      std::rethrow_exception(f);
    } catch (const LegalProofMissing&) {
      fehlt = zugang_luecke();
    } catch (...) {
    }
    if (fehlt.empty()) {
      eid = verdrahtung::log_internal("diktat_lauf", f);
      _flug_station("absturz", {{"art", diktat::typname_von(f)}, {"id", eid}});
    } else {
      verdrahtung::log_zeile("diktat", "abgewiesen, es fehlt: " + fehlt);
      _flug_station("abgewiesen", {{"fehlt", fehlt}});
    }
    auto lauf = diktatlauf_.load();
    const bool spurlos = !(lauf && lauf->diktat_code.get()) && !(lauf && lauf->flugschreiber->beendet()) &&
                         !(lauf && lauf->zugestellt.load() > 0);
    if (spurlos) {
      try {
        Q_EMIT sig_state(QStringLiteral("idle"));
      } catch (const std::exception&) {
      }
      const bool ki = ki_diktat_plan_.get().has_value();
      if (!ki) {
        try {
          _teiltext_retten();
        } catch (const std::exception&) {
        }
      }
      try {
        _diktat_ende(
            ki ? "D-606" : "D-902",
            fehlt.empty()
                ? DiktatEnde{.audio = audio, .msg = diktat::unerwartet_text() + " (" + eid + ")"}
                : DiktatEnde{.audio = audio, .msg = diktat::uebersetzt("diktat.fehler." + fehlt), .fehlt = fehlt});
      } catch (...) {
        _fangzaun_notweg(audio, std::current_exception());
      }
      return;
    }
  }
  if (!besitzt()) return;
  try {
    _diktat_richter(audio);
  } catch (...) {
    _fangzaun_notweg(audio, std::current_exception());
  }
}

void Controller::_diktat_richter(const diktat::DiktatTon& audio) {
  auto lauf = diktatlauf_.load();
  if (lauf && lauf->flugschreiber->beendet()) return;
  if (lauf && lauf->zugestellt.load() > 0) {
    _diktat_ende(std::string(diktat_codes::OK));
    return;
  }
  const std::string code = lauf ? lauf->diktat_code.get().value_or("") : std::string();
  if (!code.empty()) {
    _diktat_ende(code, DiktatEnde{.audio = audio, .schon_gemeldet = true, .pille = !_meldung_still(code)});
    return;
  }
  if (!(lauf && lauf->richter_scharf.load())) return;
  _flug_station("stiller_ausgang");
  try {
    Q_EMIT sig_state(QStringLiteral("idle"));
  } catch (const std::exception&) {
  }
  _diktat_ende("D-901", DiktatEnde{.audio = audio, .msg = diktat::unerwartet_text()});
}

std::shared_ptr<diktat::Diktatlauf> Controller::_diktatlauf_beginnen(
    std::shared_ptr<diktat_codes::Flugschreiber> flug) {
  auto lauf =
      std::make_shared<diktat::Diktatlauf>(flug ? std::move(flug) : std::make_shared<diktat_codes::Flugschreiber>());
  diktatlauf_.store(lauf);
  return lauf;
}

}  // namespace quorvel::controller
