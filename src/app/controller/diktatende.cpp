// The one end state of every dictation: fixed first in the flight recorder,
// then reported, the audio rescued before anything shows, the journal and
// the raw backup closed, one end line logged, and only then what the user
// sees. Any thread; only the road that owns the dictation calls it.
#include <fmt/format.h>

#include <ctime>

#include "app/fenster/anzeige_texte.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/rettung_pruefung.h"
#include "app/diktat/diktatlauf_hilfen.h"
#include "core/diktat_codes.h"
#include "core/json_wert.h"
#include "core/meldungen.h"
#include "dictation/audio/aufnahme_speicher.h"
#include "dictation/audio/resample.h"
#include "dictation/audio/ton_archiv.h"
#include "dictation/injection/injector/text_injector.h"
#include "overlays/pill/pill.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"
#include "watch/fehlermelder.h"

namespace quorvel::controller {

namespace {

// Ends whose rescued recording must not be repeated blindly: the text may
// have been typed, or its correction half applied.
bool retry_unsicher(std::string_view code) {
  for (std::string_view c : {"D-601", "D-602", "D-603", "D-604", "D-606", "D-701"}) {
    if (c == code) return true;
  }
  return false;
}

std::string uhrzeit_jetzt() {
  std::time_t jetzt = std::time(nullptr);
  std::tm lokal{};
  localtime_r(&jetzt, &lokal);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &lokal);
  return text;
}

bool hat_samples(const diktat::DiktatTon& audio) {
  if (!audio) return false;
  if (audio->archiv) return audio->archiv->size() > 0;
  return !audio->ton.empty();
}

std::optional<std::filesystem::path> direkt_sichern(const diktat::DiktatTon& audio,
                                                    const rettung::SichernAngaben& angaben) {
  if (audio->archiv) {
    auto archiv = std::dynamic_pointer_cast<aufnahme_speicher::TonArchiv>(audio->archiv);
    if (!archiv) return std::nullopt;
    return rettung::sichere(archiv, angaben);
  }
  return rettung::sichere(std::span<const float>(audio->ton), angaben);
}

}  // namespace

void Controller::_diktat_ende(const std::string& code_arg, const DiktatEnde& ende) {
  std::string code = code_arg;
  if (code == diktat_codes::OK) {
    auto inj = text_injector();
    if (inj && inj->zustellstatus == "unbestaetigt") code = "D-107";
  }
  const std::shared_ptr<diktat::Diktatlauf> lauf = lauf_oder_neu();
  diktat_codes::Flugschreiber& flug = *lauf->flugschreiber;
  const std::string kennung = flug.kennung();
  if (!flug.beende(code)) {
    verdrahtung::log_zeile("diktat_ende", kennung + " zweiter Endzustand " + code + " ignoriert, es bleibt " +
                                 flug.code().value_or(""));
    return;
  }
  set_diktat_code(code);
  fehlermelder::melden_diktat(code);
  if (code != "D-100") tipper_folge_ = 0;
  if (ende.idle_vor_hinweis) Q_EMIT sig_state(QStringLiteral("idle"));

  const auto hinweise_erlaubt = [&ende] {
    if (!ende.hinweis_pruefer) return true;
    try {
      return ende.hinweis_pruefer();
    } catch (const std::exception&) {
      return false;
    }
  };
  const std::string owner = _rettung_owner(kennung);
  std::optional<std::string> pfad = lauf->diktat_rettung.get();
  if (pfad && pfad->empty()) pfad.reset();
  bool verloren = false;
  const bool retry_unsafe = retry_unsicher(code) || lauf->ausgabeversuch.load();
  const diktat::DiktatTon audio = ende.audio ? ende.audio : aktives_audio_.get();
  const bool geliefert = code == diktat_codes::OK;

  if (!geliefert && diktat::archiv_von(audio)) {
    try {
      audio->archiv->close();
    } catch (const std::exception&) {
      verdrahtung::log_internal("archiv_vor_rettung", std::current_exception());
    }
  }
  const bool im_verlauf = diktat_codes::text_im_verlauf(code) && !pfad && lauf->verlauf_gesichert.load();

  if (!geliefert && !pfad && !im_verlauf && diktat_codes::ton_sichern(code)) {
    try {
      const std::string sprache = json_wert::text_oder_leer(config_->get("language", ""));
      auto ziel = diktat_journal::JOURNAL().befoerdern(
          kennung, diktat_journal::Befoerderung{.grund = code,
                                                .sprache = sprache,
                                                .owner_key = owner.empty() ? std::nullopt : std::optional(owner),
                                                .retry_unsafe = retry_unsafe});
      if (ziel) pfad = ziel->string();
    } catch (const std::exception&) {
      verdrahtung::log_internal("diktat_ende_befoerdern", std::current_exception());
      pfad.reset();
    }
    if (!pfad && hat_samples(audio)) {
      try {
        rettung::SichernAngaben angaben;
        angaben.sample_rate = audio::TARGET_SR;
        angaben.grund = code;
        angaben.owner_key = owner;
        angaben.retry_unsafe = retry_unsafe;
        if (double start = record_start_.load(); start > 0) angaben.speech_started_at = start;
        if (auto ziel = direkt_sichern(audio, angaben)) pfad = ziel->string();
        verloren = !pfad;
      } catch (const std::exception&) {
        verdrahtung::log_internal("diktat_ende_sichern", std::current_exception());
        pfad.reset();
        verloren = true;
      }
    }
    if (!pfad && !verloren) verloren = diktat_journal::JOURNAL().ton_verloren(kennung);
    if (pfad) {
      lauf->diktat_rettung.set(*pfad);
      // A silent take is rescued for the pill's repeat, but a card about it
      // would only be noise.
      if (code != "D-101") {
        try {
          if (hinweise_erlaubt()) _rettung_melden(std::filesystem::path(*pfad));
        } catch (const std::exception&) {
        }
      }
    }
  }

  try {
    diktat_journal::JOURNAL().ende(kennung, geliefert ? diktat_journal::ZUGESTELLT : diktat_journal::GEMELDET, code,
                                   diktat_journal::EndeArt{.protokoll = false, .verwerfen = im_verlauf});
  } catch (const std::exception&) {
    verdrahtung::log_internal("diktat_ende_journal", std::current_exception());
  }
  // A failed take whose audio is rescued nowhere keeps its raw backup, so
  // the next start can still rebuild it.
  if (geliefert || pfad || im_verlauf || (code != "D-201" && !diktat_codes::ton_sichern(code))) {
    if (auto rec = lauf->aufnahme_rec.get()) {
      try {
        rec->sicherung_abschliessen();
      } catch (const std::exception&) {
        verdrahtung::log_internal("aufnahme_sicherung_ende", std::current_exception());
      }
      lauf->aufnahme_rec.set(nullptr);
    }
  }

  const double dauer = std::max(0.0, flug.dauer());
  const double ton_s = std::max(0.0, flug.ton_s());
  verdrahtung::log_zeile("diktat_ende", fmt::format("{} {} {} dauer={:.3f} ton={:.1f} zeit={}", kennung, flug.ergebnis(), code,
                                       dauer, ton_s, uhrzeit_jetzt()));
  try {
    _verbuche_gesamt(dauer, code);
  } catch (const std::exception&) {
    verdrahtung::log_internal("diktat_ende_gesamt", std::current_exception());
  }
  try {
    _verbrauch_buchen(dauer, ton_s, code, *lauf);
  } catch (const std::exception&) {
    verdrahtung::log_internal("diktat_ende_verbrauch", std::current_exception());
  }

  if (!hinweise_erlaubt() || code == "D-107") return;
  if (geliefert) {
    flug.station("ende", {{"code", code}});
    verdrahtung::log_zeile("flugschreiber", kennung + " " + flug.bericht());
    return;
  }
  flug.station("ende", {{"code", code}, {"gesichert", pfad.has_value()}});
  verdrahtung::log_zeile("flugschreiber", kennung + " " + flug.bericht());
  if (pfad) letzte_rettung_.set(*pfad);
  if (code == "D-603" || lauf->still.load()) {
    lauf->still = false;
    verdrahtung::log_zeile("diktat_ende", code + " still, nicht angezeigt");
    return;
  }
  lauf->still = false;

  if (!ende.schon_gemeldet && !ende.msg.empty()) {
    std::string text = ende.code_im_text ? diktat_codes::mit_code(ende.msg, code) : ende.msg;
    if (verloren) {
      try {
        text += " " + diktat::uebersetzt("diktat.ton_verloren");
      } catch (const std::exception&) {
        verdrahtung::log_internal("diktat_ende_text", std::current_exception());
      }
    }
    try {
      Q_EMIT sig_error(QString::fromStdString(text));
    } catch (const std::exception&) {
    }
    try {
      banner(text, BannerArt{.dauerhaft = false, .quelle = "diktat", .stufe = std::string(meldungen::SCHLIMM)});
    } catch (const std::exception&) {
      verdrahtung::log_internal("diktat_ende_banner", std::current_exception());
    }
  }

  if (!ende.fehlt.empty()) {
    zugang_rettung_.set(pfad);
    Q_EMIT sig_gui([this, fehlt = ende.fehlt] { _zugang_oeffnen(fehlt); });
  }

  if (!ende.pille) return;
  bool wiederholbar = false;
  if (pfad && !retry_unsafe && ende.fehlt.empty() && diktat_codes::direkter_neuversuch(code)) {
    try {
      auto eintrag = rettung::_eintrag(std::filesystem::path(*pfad));
      wiederholbar = eintrag && !eintrag->retry_unsafe && diktat::rettung_wiederholbar(eintrag->owner_key);
    } catch (const std::exception&) {
    }
  }
  std::string kurz;
  try {
    kurz = ende.fehlt.empty() ? fenster::pille_kurz(code, wiederholbar) : diktat::uebersetzt("diktat.pille." + ende.fehlt);
  } catch (const std::exception&) {
  }
  try {
    Q_EMIT sig_diktat_fehler(QString::fromStdString(code), QString::fromStdString(kurz), wiederholbar);
  } catch (const std::exception&) {
  }
}

}  // namespace quorvel::controller
