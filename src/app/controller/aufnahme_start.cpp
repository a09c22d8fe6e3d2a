// One press becomes one running recording: refusals first, then microphone,
// the audio's safety on disk, target window and the guards of the take. The
// signs to speak wait for the device's first sound.
#include <fmt/format.h>

#include "account/lesebuendel.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/fenster/t_oder.h"
#include "app/start/umwandeln.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/branding.h"
#include "core/json_wert.h"
#include "core/meldungen.h"
#include "core/zufall.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/aufnahme_grenze.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/textrules/saubere_saetze_programmstil.h"
#include "overlays/zielrahmen/dauer.h"
#include "records/rettung/rettung.h"
#include "ui/widgets/tray.h"
#include "watch/stromsparen.h"

namespace quorvel::controller {
namespace {

constexpr int BEREIT_TAKT_MS = 25;
constexpr int STUMM_PRUEFUNG_MS = 3000;

double wanduhr() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

std::string t(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) {
  return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
}

// 32 hex digits of a random version-4 identifier and the archive's suffix.
std::string archiv_name() {
  std::string hex = zufall::hex(16);
  hex[12] = '4';
  hex[16] = "89ab"[std::stoi(hex.substr(16, 1), nullptr, 16) & 3];
  return hex + ".qva";
}

audio::ConfigGet einstellungen(config::Config& cfg) {
  return [&cfg](const std::string& key, const nlohmann::json& vorgabe) {
    return nlohmann::json(cfg.get(key, nlohmann::ordered_json(vorgabe)));
  };
}

Controller::BannerArt schlimm(bool dauerhaft, std::string quelle) {
  return {.dauerhaft = dauerhaft, .quelle = std::move(quelle), .stufe = std::string(meldungen::SCHLIMM)};
}

}  // namespace

void Controller::_start_recording() {
  // A process the idle time left in the efficiency mode would record and
  // recognise at the lowest priority.
  try {
    stromsparen::effizienzmodus(false);
  } catch (...) {
  }
  {
    std::scoped_lock lock(asr_guard_);
    // The update's install step ran under this guard: no dictation after it.
    if (asr_transition_ || _update_uebergabe_laeuft()) return;
    asr_starting_ = true;
  }
  struct Marke {
    Controller& c;
    ~Marke() {
      std::scoped_lock lock(c.asr_guard_);
      c.asr_starting_ = false;
    }
  } marke{*this};
  // Every account look-up of the start shares one reading of the account file.
  account::lesebuendel buendel;
  _start_recording_core();
}

void Controller::_start_recording_core() {
  // Quiet refusals: each start that cannot run now simply does not happen.
  // The voice-chat check also ends a mute key an earlier release left held.
  if (_discord_start_blocked()) return;
  if (lage_.discord_pending) return;
  fenster::Hauptbruecke* bruecke = window_ ? window_->backend() : nullptr;
  if (bruecke && bruecke->account_transition_in_progress()) return;
  if (recorder()) return;

  if (!_modell_bereit()) {
    std::string text;
    {
      std::scoped_lock lock(arbeit_lock_);
      text = modell_fehler_;
    }
    if (text.empty()) text = start::modell_fehlt_text(*config_);
    Q_EMIT sig_error(QString::fromStdString(text));
    banner(text, schlimm(true, {}));
    probetest_fehler("modell");
    _modell_nachbestellen();
    _discord_schutz_beenden();
    return;
  }
  if (json_wert::wahr(config_->get("discord_automute", false)) && !discord_armed() && !discord_ohne_schutz()) {
    _discord_schutz_starten();
    return;
  }

  diktat::mikrofon::Geoeffnet mikro;
  try {
    mikro = _mikrofon_oeffnen();
  } catch (...) {
    set_recorder(nullptr);
    _discord_schutz_beenden();
    const std::string id = verdrahtung::log_internal("mic_none", std::current_exception());
    const std::string text = t("main.mic.none", {{"err", "Fehler " + id}});
    Q_EMIT sig_error(QString::fromStdString(text));
    banner(text, schlimm(false, "mikrofon"));
    probetest_fehler("mikro");
    return;
  }
  const std::shared_ptr<audio::AudioRecorder> rec = mikro.rec;
  _aufnahme_besitz_einfrieren();

  // A long take never runs without its archive.
  const auto [stopp_s, vorlauf_s] = audio::aufnahme_grenze(einstellungen(*config_));
  const bool lang = stopp_s > audio::ARCHIV_AB_S;
  const std::string owner = lang ? rettung::_aktiver_owner() : std::string();
  if (lang && !owner.empty()) {
    try {
      rec->langaufnahme_sichern(rettung::laufend_ordner() / archiv_name(), owner);
    } catch (...) {
      const auto fehler = std::current_exception();
      try {
        rec->schliessen();
      } catch (...) {
      }
      set_recorder(nullptr);
      _discord_schutz_beenden();
      const std::string id = verdrahtung::log_internal("aufnahme_archiv_start", fehler);
      const std::string text = fenster::t_oder("main.aufnahme.speicher_start",
                                      "Die Aufnahme kann nicht sicher gespeichert werden und wurde nicht "
                                      "gestartet. Fehler {id}",
                                      {{"id", id}});
      Q_EMIT sig_error(QString::fromStdString(text));
      banner(text, schlimm(false, "aufnahme"));
      return;
    }
  }
  set_recorder(rec);
  if (!rec->hat_archiv()) {
    try {
      rec->sicherung_starten();
    } catch (...) {
      verdrahtung::log_internal("aufnahme_sicherung_start", std::current_exception());
    }
  }

  _stille_schwelle_setzen(mikro.name);
  try {
    mikro_raumpegel_ = std::make_unique<raumpegel::RaumPegel>();
    mikro_nachfuehr_name_ = mikro.name;
    if (verdrahtung::Takt* nachfuehren = takt("_mikro_nachfuehr_timer")) nachfuehren->start();
  } catch (const std::exception&) {
  }
  if (!banner_dauerhaft_) Q_EMIT sig_banner(QString());
  if (!mikro.hinweis.empty()) {
    banner(mikro.hinweis, schlimm(false, "mikrofon"));
    try {
      tray_->notify(branding::APP_NAME, mikro.hinweis);
    } catch (const std::exception&) {
    }
  }

  std::optional<platform::Hwnd> ziel;
  try {
    ziel = injector::TextInjector::vordergrund_hwnd();
  } catch (const std::exception&) {
  }
  ziel_hwnd_.set(ziel);
  std::string programm;
  try {
    const Json cleanup = config_->get("cleanup", Json::object());
    if (ziel && cleanup.is_object() && json_wert::wahr(cleanup.value("stil_je_programm", Json(false)))) {
      programm = saubere_saetze::programmname(*ziel, [](std::uintptr_t h) { return injector::_fenster_programmpfad(h); });
    }
  } catch (const std::exception&) {
    programm.clear();
  }
  ziel_programm_.set(programm);
  _ziel_grenze_melden();
  ki_diktat_plan_.set(_ki_diktat_planen());
  // The lasting glow frame is a sign, never a reason to refuse the start.
  zielrahmen::dauer_start(ziel_hwnd_.get());
  if (verdrahtung::Takt* rahmen = takt("_zielrahmen_timer")) rahmen->start();

  const double jetzt = wanduhr();
  record_start_ = jetzt;
  _serie_beginnen(jetzt);
  _preview_recording_bind();
  _messkontext_binden();
  record_start_mono_ = zeitgeber_->sekunden();
  last_activity_ = jetzt;
  _melde_lauf_woerter(0);
  if (auto e = engine(); e && !e->loaded()) faden("ensure_loaded", [this] { _safe_ensure_loaded(); });
  _aufnahme_bereit_abwarten(rec);

  // The guards carry their own take: one armed by an earlier take that fires
  // during a later one must not act on it, nor keep its audio alive.
  const std::weak_ptr<audio::AudioRecorder> diese = rec;
  zeitgeber_->spaeter(STUMM_PRUEFUNG_MS, [this, diese] {
    if (auto r = diese.lock()) _check_mute(r);
  });
  const auto [stopp2_s, vorlauf2_s] = audio::aufnahme_grenze(einstellungen(*config_));
  zeitgeber_->spaeter((stopp2_s - vorlauf2_s) * 1000, [this, diese, v = vorlauf2_s] {
    if (auto r = diese.lock()) _aufnahme_grenze_hinweis(r, v);
  });
  zeitgeber_->spaeter(stopp2_s * 1000, [this, diese] {
    if (auto r = diese.lock()) _aufnahme_grenze_stopp(r);
  });

  auto mitlauf = _mitlauf_ruesten();
  mitlauf_.store(mitlauf);
  const bool vorschau = json_wert::wahr(config_->get("live_preview", true));
  const bool takt_an = mitlauf || (!ki_diktat_plan_.get() && vorschau) || (ut_an() && vorschau) || rec->hat_archiv();
  if (verdrahtung::Takt* vorschau_takt = takt("_preview_timer"); takt_an && vorschau_takt) vorschau_takt->start();
}

void Controller::_ziel_grenze_melden() noexcept {
  try {
    const auto ziel = ziel_hwnd_.get();
    const std::string grenze = systemgrenzen::ziel_grenze(ziel);
    if (grenze.empty()) return;
    if (!grenzen_merker_) grenzen_merker_ = std::make_unique<systemgrenzen::Einmalig>();
    if (!grenzen_merker_->neu(grenze, ziel)) return;
    verdrahtung::log_zeile("ziel_grenze", grenze);
    Q_EMIT sig_preview(QString::fromStdString(t(systemgrenzen::satz_schluessel(grenze))));
  } catch (...) {
  }
}

void Controller::_aufnahme_bereit_abwarten(const std::shared_ptr<audio::AudioRecorder>& rec) {
  if (rec->hat_ton()) {
    _aufnahme_bereit_melden(rec);
    return;
  }
  rec->bereit_gemeldet = false;
  const double t0 = zeitgeber_->sekunden();
  // Holds only a weak link: a poll of a take that ended ends itself.
  auto pruefen = std::make_shared<std::function<void()>>();
  *pruefen = [this, schwach = std::weak_ptr<audio::AudioRecorder>(rec), t0,
              weiter = std::weak_ptr<std::function<void()>>(pruefen)] {
    auto r = schwach.lock();
    if (!r || recorder() != r || !r->recording) return;
    const double gewartet = zeitgeber_->sekunden() - t0;
    const bool ton = r->hat_ton();
    if (ton || gewartet >= audio::ANLAUF_MAX_S) {
      const std::string geraet = r->geraet_ist.empty() ? "?" : r->geraet_ist;
      verdrahtung::log_zeile("mikrofon", ton ? fmt::format("erster Ton nach {:.2f} s (Geraet {})", gewartet, geraet)
                                : fmt::format("kein Ton nach {:.1f} s, es geht trotzdem los (Geraet {})",
                                              gewartet, geraet));
      _aufnahme_bereit_melden(r);
      return;
    }
    if (auto selbst = weiter.lock()) zeitgeber_->spaeter(BEREIT_TAKT_MS, [selbst] { (*selbst)(); });
  };
  zeitgeber_->spaeter(BEREIT_TAKT_MS, [pruefen] { (*pruefen)(); });
}

void Controller::_aufnahme_bereit_melden(const std::shared_ptr<audio::AudioRecorder>& rec) {
  rec->bereit_gemeldet = true;
  if (json_wert::wahr(config_->get("beep", true))) play(0);
  _ton_ab();
  Q_EMIT sig_state(QStringLiteral("listening"));
}

}  // namespace quorvel::controller
