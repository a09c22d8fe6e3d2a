#include "app/verdrahtung/verdrahtung.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngine>

#include "app/start/crash_nets.h"
#include "app/start/faehigkeiten_kind.h"
#include "app/verdrahtung/abschrift_anschluss.h"
#include "app/start/installer_haken.h"
#include "app/verdrahtung/nachbarn.h"
#include "ai/qt/meine_ki.h"
#include "files/abschrift_weiter/qt/bruecke.h"
#include "sessions/sitzung_export/ablage.h"
#include "core/config_appdata.h"
#include "core/daten_start.h"
#include "core/diktat_codes.h"
#include "core/erststart.h"
#include "core/protokoll.h"
#include "core/qt/qtwache.h"
#include "dictation/audio/audio_pruefung.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/normalisiere_pegel.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/fehlerart.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/guards/speech_guard/stille.h"
#include "records/diktat_journal/journal.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/fokus_wache.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/uebersetzung.h"
#include "overlays/zielrahmen/bindungen.h"
#include "overlays/zielrahmen/dauer.h"
#include "overlays/zielrahmen/ziel.h"
#include "phone/bruecke/bruecke.h"
#include "ui/shell/engine_bestuecken.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "ui/shell/window.h"
#include "ui/qml/discord_bot_fenster.h"
#include "discord/bot/komponenten.h"
#include "discord/bot/qt/discord_bot_app.h"
#include "ui/lichtring/qt/lichtkreis_quelle.h"
#include "ui/lichtring/qt/momente_bruecke.h"
#include "update/killswitch.h"
#include "update/sperrfenster_qt/sperr_fenster.h"
#include "core/branding.h"

#include <deque>
#include <memory>
#include "update/datensicherung/qt/daten_bruecke.h"
#include "update/datensicherung/qt/daten_hinweise.h"
#include "update/datensicherung/start_dienst.h"
#include "app/fenster/hauptbruecke.h"
#include "app/start/sitzungsende.h"
#include "core/version.h"
#include "update/deinstall/deinstall_wahl.h"
#include "update/deinstall/deinstall.h"
#include "update/aktualisierer.h"
#include "update/update_grossbild/update_grossbild.h"
#include "ui/shell/win_chrome.h"
#include "ui/widgets/absturzdialog.h"
#include "ui/widgets/fehlerfenster.h"
#include "ui/widgets/fehlerkasten.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/i18n.h"
#include "account/haken.h"
#include "account/konto_sync.h"
#include "records/history/history.h"
#include "records/stats_abgleich.h"
#include "core/config.h"
#include "watch/absturz_bericht.h"
#include "watch/diagnostic_consent.h"
#include "watch/konto_marke.h"
#include "watch/absturz.h"
#include "files/sprecher/konverter_ziel.h"
#include "files/sprecher/qt/anhang.h"
#include "files/sprecher/qt/sprecher_bruecke.h"
#include "watch/fehlerhinweis.h"
#include "ui/widgets/theme.h"
#include "models/engine_provision/engine_provision.h"
#include "models/asr_policy.h"
#include "models/engine_provision/gepinnt.h"
#include "models/parakeet_provision/parakeet_provision.h"
#include "models/qwen_provision/installation/installation.h"
#include "models/optimizer.h"
#include "models/texte.h"
#include "dictation/nachbearbeitung_modell/waisen.h"
#include "audio/ducking/journal.h"
#include "watch/fehlermelder.h"
#include "watch/tempo_bericht.h"
#include "watch/speicher_wache.h"
#include "watch/qt/fadenwache.h"
#include "watch/qt/haengerwache.h"
#include "watch/qt/sammelwache.h"
#include "watch/qt/szenengraph_wache.h"
#include "watch/qt/verbrauch_bruecke.h"
#include "audio/qt/mikro_bruecke.h"
#include "files/eingaenge/qt/eingaenge_bruecke.h"
#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/nachbarn.h"
#include "ui/startseite/qt/startseite_bruecke.h"
#include "sessions/screen/sitzung_bild/anschluss.h"
#include "sessions/screen/vorschau_qt/vorschau_element.h"
#include "files/abschrift/ansicht/abschrift_ansicht.h"
#include "sessions/qt/sitzung.h"
#include "sessions/qt/sitzung_bibliothek_steuerung.h"
#include "sessions/qt/sitzung_ki_steuerung.h"
#include <QCoreApplication>
#include "watch/zeichnen.h"

#include <ggml.h>
#include <whisper.h>

namespace quorvel::verdrahtung {
namespace {

// The correction model's server needs no graphics card.
constexpr std::string_view KORREKTUR_LAUFZEIT = "cpu";

// The pending crash report carries the account mark of its writing and
// travels with the token refresh, due only under the account's diagnostic
// consent and its frame.
void crashberichte_verdrahten() {
  absturz::set_konto_marke([] { return fehlermelder::_konto_marke(true); });
  absturz_bericht::set_freigabe([] { return diagnostic_consent::allowed(nullptr); },
                                [] { return fehlermelder::_freigabe_rahmen(); });
  account::haken::setze_diagnostic_consent(
      [](const account::AccountState* st) { return diagnostic_consent::allowed(st); });
  account::haken::setze_diagnose_wahl(
      {.gewaehlt = [](const account::AccountState* st) { return diagnostic_consent::gewaehlt(st); },
       .refresh = [] { diagnostic_consent::refresh(); },
       .update =
           [](bool enabled, const std::string& expected_subject) {
             auto r = diagnostic_consent::update(enabled, expected_subject);
             return account::haken::DiagnoseErgebnis{r.value("ok", false), r.value("error", std::string())};
           },
       .widerruf_offen = [](const std::string& subject) { return diagnostic_consent::widerruf_offen(subject); }});
  diagnostic_consent::set_nach_widerruf([] {
    fehlermelder::leeren();
    absturz_bericht::erledigt(config::appdata_dir());
  });
  account::haken::setze_tempo_bericht(
      {.faellig = [](config::Config& cfg, double jetzt) { return tempo_bericht::faellig(cfg, jetzt); },
       .sammle = [](config::Config& cfg) { return tempo_bericht::sammle(cfg); },
       .begrenze = [](const nlohmann::ordered_json& d) { return tempo_bericht::begrenze(d); },
       .signatur = [](const nlohmann::ordered_json& d) { return tempo_bericht::signatur(d); }});
  account::haken::setze_absturz_bericht(
      {.faellig = [](config::Config& cfg,
                     const std::filesystem::path& appdata) { return absturz_bericht::faellig(&cfg, appdata); },
       .ausstehend = [](const std::filesystem::path& appdata) {
         return absturz_bericht::ausstehend(appdata).value_or(nlohmann::ordered_json());
       },
       .sammle = [](const nlohmann::ordered_json& roh, config::Config& cfg,
                    const std::filesystem::path& appdata) { return absturz_bericht::sammle(roh, &cfg, appdata); },
       .begrenze = [](const nlohmann::ordered_json& d) { return absturz_bericht::begrenze(d); },
       .erledigt = [](const std::filesystem::path& appdata) { absturz_bericht::erledigt(appdata); },
       .vermerke_gesendet = [](config::Config& cfg) { absturz_bericht::vermerke_gesendet(&cfg); }});
}

}  // namespace

void oberflaeche_verdrahten(nachbarn::Oberflaeche& o) {
  o.t = [](const std::string& key, const nachbarn::Texte& werte) {
    if (werte.empty()) return ui::i18n::t(key);
    return ui::i18n::t(key, ui::i18n::Werte(werte.begin(), werte.end()));
  };
  o.hat = [](const std::string& key) { return ui::i18n::hat(key); };
  // The account client's sentences come from the same catalogues.
  account::haken::setze_i18n({o.hat, o.t});
  account::haken::setze_sprache([] { return ui::i18n::current(); });
  // The account sync merges the history up to the caps in force here.
  account::sync::setze_dienst(account::sync::konto_dienst(
      [] { return history::aktuelle_grenzen(); },
      [](const account::sync::Json& lokal, const account::sync::Json& server) {
        return stats::abgleich::merge_stats_bundle(lokal, server);
      }));
  o.init = [](const std::optional<std::string>& bevorzugt) { return ui::i18n::init(bevorzugt); };
  o.load_fonts = [] { return ui::fonts::load_fonts(); };
  o.load_fonts_nebenher = [] { return ui::fonts::registrieren_nebenher(); };
  o.theme_apply = [](QApplication& app, const std::string& modus, const std::string& akzent) {
    ui::theme::apply(&app, modus, akzent);
  };
  o.fehlerkasten = [](const std::string& titel, const std::string& text, const std::string& protokoll,
                      const std::string& code, std::function<bool()> senden) -> QDialog* {
    return ui::fehlerkasten::bauen(titel, text, protokoll, code, std::move(senden));
  };
  o.fehlerfenster = [](const std::string& grund) { return ui::fehlerfenster::zeige(grund); };
}

void discord_bot_verdrahten(ui_qml::Werkzeuge& w) {
  w.discord_verfuegbar = [] { return discord_bot::komponenten::verfuegbar(); };
  w.discord_bot_app = [](QObject* parent, QObject& backend) -> QObject* {
    auto* haupt = qobject_cast<fenster::Hauptbruecke*>(&backend);
    discord_bot::bruecke::DiscordBotApp::Optionen o;
    QPointer<QObject> haupt_bruecke(&backend);
    o.fenster_factory = [haupt_bruecke](discord_bot::bruecke::DiscordBotApp& app) -> QObject* {
      return new ui_qml::DiscordBotFenster(&app, haupt_bruecke.data(), &app);
    };
    return new discord_bot::bruecke::DiscordBotApp(haupt ? haupt->config() : nullptr, &backend, parent, std::move(o));
  };
}

nachbarn::Parakeet parakeet_bereitstellung() {
  return {.modell_dir = parakeet_provision::modell_dir,
          .laufzeit_dir = parakeet_provision::laufzeit_dir,
          .ist_bereit = parakeet_provision::ist_bereit,
          .platzbedarf_mb = [] { return static_cast<double>(parakeet_provision::platzbedarf_mb()); },
          .ensure_parakeet = [](const downloader::Progress& p) { return parakeet_provision::ensure_parakeet(p); },
          .fehlt = parakeet_provision::fehlt,
          .groesse_bytes = [] { return parakeet_provision::groesse_bytes(); },
          .reste_entfernen = [] { (void)parakeet_provision::abgebrochene_reste_entfernen(); }};
}

void dienste_verdrahten() {
  // The start's data step: backups and a scheduled restore before the
  // settings are loaded, the periodic backup after.
  daten_start::Dienste daten;
  daten.datensicherung = datensicherung::start_dienst;
  daten.deinstall_wahl = [] {
    daten_start::DeinstallWahl w;
    w.nach_neuinstallation_zurueck = deinstall_wahl::nach_neuinstallation_zurueck;
    return w;
  };
  daten_start::set_dienste(daten);
  erststart::set_mikro_aufloesung(
      [](const config::Quelle& cfg, const nlohmann::ordered_json& geraete) {
        return audio_wahl::stand_aus_config(cfg, geraete);
      });
  audio_pruefung::setze_schwellen_quelle([] { return speech_guard::stille_schwelle(); });
  engines::set_appdata_dir([] { return config::appdata_dir(); });
  engines::set_thread_count([] { return optimizer::thread_count(); });
  modelltexte::set_uebersetzer([](std::string_view key, const modelltexte::Werte& werte) {
    if (werte.empty()) return ui::i18n::t(key);
    ui::i18n::Werte w;
    for (const auto& [name, wert] : werte) w.emplace(name, wert);
    return ui::i18n::t(key, w);
  });
  engines::set_vc_laufzeit([] { return engine_provision::vc_laufzeit(); });
  // The correction model runs on the same pinned llama.cpp build as the Qwen
  // engine; it is installed where that model's server first starts.
  engines::set_llama_server_bereitstellen(
      [] { return std::filesystem::path(qwen_provision::ensure_runtime(std::string(KORREKTUR_LAUFZEIT))); });
  engines::set_log_begrenzen([](const std::filesystem::path& pfad, std::int64_t max_bytes,
                                std::int64_t behalten, bool nur_ohne_schreiber) {
    return protokoll::begrenzen(pfad, max_bytes, behalten, nur_ohne_schreiber);
  });
  engines::set_normalisiere_pegel([](std::span<const float> ton) {
    auto eingang = std::make_shared<const std::vector<float>>(ton.begin(), ton.end());
    return *audio::normalisiere_pegel(eingang);
  });
  diktat_codes::setze_melder(fehlermelder::melden_ausnahme_kurz);
  // The engines' reports go to the queue, their notices to the interface,
  // each notice in the interface language.
  engines::set_fehlermelder(
      [](const std::string& kennung, const std::vector<engines::Meldewert>& werte) {
        std::map<std::string, double> zahlen;
        for (const auto& w : werte) zahlen[w.name] = w.wert;
        fehlermelder::melden(kennung, zahlen);
      },
      [](const std::string& code, const std::string& kennung, const std::string& schluessel) {
        fehlerhinweis::zeigen(code, nachbarn::alle().oberflaeche.t(schluessel, {}), true, kennung, schluessel);
      });
  qtwache::setze_melder({.stelle = fehlermelder::stelle,
                         .melden = [](std::string_view kennung) { fehlermelder::melden(kennung); }});
  diktat_journal::JOURNAL().setze_rettung(diktat_journal::echte_rettung());
  injector::setze_uebersetzer(
      [](const std::string& key, const injector::Werte& werte) { return nachbarn::alle().oberflaeche.t(key, werte); });
  // The glow frame logs through the injector and asks the injector's own
  // window tests, so frame and injector never disagree about the target.
  zielrahmen::setze_protokoll_haken(injector::protokoll_zeile);
  zielrahmen::setze_zielpruefung({.fenster_minimiert = injector::_fenster_minimiert,
                                  .ist_eigenes_fenster = injector::_ist_eigenes_fenster,
                                  .eigenes_eingabefeld_fokussiert =
                                      [](platform::Hwnd hwnd) { return injector::_eigenes_eingabefeld_fokussiert(hwnd); }});
  zielrahmen::setze_arbeitsflaeche_ersatz([](platform::Hwnd h) -> std::optional<zielrahmen::Rechteck> {
    const auto r = ui_qml::win_chrome::arbeitsflaeche_fuer(h);
    return r ? std::optional(zielrahmen::Rechteck{(*r)[0], (*r)[1], (*r)[2], (*r)[3]}) : std::nullopt;
  });
  // Frame threads fade out and are joined when the application object goes.
  qAddPostRoutine([] { zielrahmen::beenden(std::chrono::seconds(2)); });
  nachbarn::alle().dienste.whispercpp_cleanup_orphans = [] { whispercpp::cleanup_orphans(); };
  nachbarn::alle().dienste.ton_nachstart_heilen = [] { return daempfung::nachstart_heilen(); };
  ui::absturzdialog::setze_erlaubnis([] { return start::absturzfenster_erlaubt(); });
  // Before the settings are loaded: their start-up fix-up resets
  // measurements of another set-up by this key.
  asr_policy::set_laufzeitquellen({.pinned_runtime_info =
                                       [](const std::string& variant) {
                                         return engine_provision::pinned_runtime_info(variant);
                                       },
                                   .whisper_version = [] { return std::string(whisper_version()); },
                                   .ggml_version = [] { return std::string(ggml_version()); }});
  asr_policy::set_measurement_key([](const nlohmann::ordered_json& settings) {
    config::ObjektQuelle cfg(settings);
    return asr_policy::measurement_key(cfg);
  });
  nachbarn::alle().dienste.modell_waisen_aufraeumen = [] { nachbearbeitung_modell::waisen_aufraeumen(); };
  // Collections run on the interface thread only; the engines ask it after
  // releasing a model.
  nachbarn::alle().dienste.sammelwache = [](QApplication& app) { sammelwache::einrichten(&app); };
  nachbarn::alle().dienste.sitzungsende_einhaengen = [](QApplication& app) { start::sitzungsende::einhaengen(app); };
  nachbarn::alle().dienste.sammelwache_ruhig = [](std::function<bool()> pruefer) {
    sammelwache::ruhig_setzen(std::move(pruefer));
  };
  engines::set_sammeln([] { sammelwache::sammeln(); });
  // Every QML engine: its windows get the scene-graph guard, its heap the
  // collection guard.
  nachbarn::alle().dienste.szenengraph_wache = [](QApplication& app) { szenengraph_wache::einrichten(&app); };
  ui_qml::quelle_registrieren("szenengraph_wache",
                              {.machen =
                                   [](QObject&, QQmlEngine& engine) {
                                     szenengraph_wache::engine_anbinden(qobject_cast<QQmlApplicationEngine*>(&engine));
                                     sammelwache::engine_anmelden(&engine);
                                     return QVariant();
                                   },
                               .danach = {}});
  // Sessions film, join and write their compact sound through the screen
  // recording, which sits above the session library.
  sitzung_bild::anschliessen();
  // The session window's live screen preview, known to QML before any file
  // is loaded.
  ui_qml::quelle_registrieren("bildschirm_vorschau", {.machen =
                                                          [](QObject&, QQmlEngine&) {
                                                            bildschirm_vorschau::registriere();
                                                            return QVariant();
                                                          },
                                                      .danach = {}});
  // The recording window's bridge, one per Backend over the main bridge's
  // settings and translations; the end of the desktop session halts its
  // recording.
  ui_qml::quelle_registrieren(
      "Sitzung", {.machen =
                      [](QObject& backend, QQmlEngine&) {
                        auto* haupt = qobject_cast<fenster::Hauptbruecke*>(&backend);
                        if (haupt == nullptr) return QVariant();
                        ui_qml::sitzung_steuerung::Hinterland h;
                        h.cfg = [haupt](const std::string& k, const nlohmann::ordered_json& v) { return haupt->_cfg(k, v); };
                        h.cfg_set = [haupt](const std::string& k, const nlohmann::ordered_json& v) { haupt->_cfg_set(k, v); };
                        h.cfg_save = [haupt] { haupt->_cfg_save(); };
                        h.tr = [haupt](const std::string& k) { return haupt->tr(QString::fromStdString(k)).toStdString(); };
                        h.sprache = [] { return ui::i18n::current(); };
                        ui_qml::sitzung_steuerung::Optionen o;
                        o.rettung_beim_start = true;
                        // The export's summary section: the summary bridge's stored result.
                        o.zusammenfassung = [&backend](const std::string& ordner) {
                          auto* ki = qobject_cast<ui_qml::sitzung_ki_steuerung::SitzungKi*>(
                              ui_qml::attribut(backend, "sitzung_ki_steuerung"));
                          return ki ? ki->export_json(QString::fromStdString(ordner)) : nlohmann::ordered_json();
                        };
                        return QVariant::fromValue<QObject*>(
                            new ui_qml::sitzung_steuerung::Sitzung(std::move(h), &backend, std::move(o)));
                      },
                  .danach = {}});
  nachbarn::alle().dienste.sitzungen_alle_sichern = [] { ui_qml::sitzung_steuerung::alle_sichern(); };
  // The transcript view of stored recordings, one per Backend.
  ui_qml::quelle_registrieren(
      "AbschriftAnsicht", {.machen =
                               [](QObject& backend, QQmlEngine&) {
                                 auto* haupt = qobject_cast<fenster::Hauptbruecke*>(&backend);
                                 if (haupt == nullptr) return QVariant();
                                 ui_qml::abschrift_ansicht::Optionen o;
                                 o.tr = [haupt](const std::string& k) {
                                   return haupt->tr(QString::fromStdString(k)).toStdString();
                                 };
                                 return QVariant::fromValue<QObject*>(
                                     new ui_qml::abschrift_ansicht::AbschriftAnsicht(&backend, std::move(o)));
                               },
                           .danach = {}});
  // The library of stored recordings, one per Backend, rescanning when the
  // recording bridge's list changes and holding back while it records.
  ui_qml::quelle_registrieren(
      "SitzungBibliothek",
      {.machen =
           [](QObject& backend, QQmlEngine&) {
             auto* haupt = qobject_cast<fenster::Hauptbruecke*>(&backend);
             if (haupt == nullptr) return QVariant();
             ui_qml::sitzung_bibliothek_steuerung::Optionen o;
             o.tr = [haupt](const std::string& k) { return haupt->tr(QString::fromStdString(k)).toStdString(); };
             return QVariant::fromValue<QObject*>(
                 new ui_qml::sitzung_bibliothek_steuerung::SitzungBibliothek(&backend, std::move(o)));
           },
       .danach =
           [](QObject& wert, QObject& backend, QQmlEngine&) {
             if (auto* b = qobject_cast<ui_qml::sitzung_bibliothek_steuerung::SitzungBibliothek*>(&wert))
               b->verbinde(ui_qml::attribut(backend, "sitzung_steuerung"));
           }});
  // The AI summary bridge of the recordings' text page, one per Backend. It
  // asks only the user's own AI, which the main bridge hands out (its
  // ziziru_app's quellen); while there is none it shows "keine_ki" rather
  // than falling back to another one.
  ui_qml::quelle_registrieren(
      "SitzungKi", {.machen =
                        [](QObject& backend, QQmlEngine&) {
                          auto* haupt = qobject_cast<fenster::Hauptbruecke*>(&backend);
                          if (haupt == nullptr) return QVariant();
                          ui_qml::sitzung_ki_steuerung::Optionen o;
                          o.tr = [haupt](const std::string& k) { return haupt->tr(QString::fromStdString(k)).toStdString(); };
                          o.cfg = [haupt](const std::string& k, const nlohmann::ordered_json& v) { return haupt->_cfg(k, v); };
                          o.meine_ki = [haupt] { return meine_ki::meine_ki_von(haupt); };
                          o.account_id = [haupt] { return meine_ki::konto_von(haupt); };
                          return QVariant::fromValue<QObject*>(new ui_qml::sitzung_ki_steuerung::SitzungKi(&backend, std::move(o)));
                        },
                    .danach = {}});
  // The settings page's data-safety bridge and its notices, one each per
  // Backend, on the shared settings object and the catalogue.
  const auto daten_sprache = [] {
    return daten_bruecke::Sprache{
        .hat = [](const std::string& key) { return nachbarn::alle().oberflaeche.hat(key); },
        .t = [](const std::string& key, const std::map<std::string, std::string>& werte) {
          return nachbarn::alle().oberflaeche.t(key, werte);
        }};
  };
  const auto einstellungen_von = [](QObject& backend) -> config::Config* {
    auto* haupt = qobject_cast<fenster::Hauptbruecke*>(&backend);
    return haupt ? haupt->config() : nullptr;
  };
  ui_qml::quelle_registrieren(
      "DatenSicherung",
      {.machen =
           [=](QObject& backend, QQmlEngine&) {
             config::Config* cfg = einstellungen_von(backend);
             if (cfg == nullptr) return QVariant();
             return QVariant::fromValue<QObject*>(new daten_bruecke::DatenBruecke(
                 *cfg, &backend, {.version = version::VERSION, .sprache = daten_sprache()}));
           },
       .danach = {}});
  ui_qml::quelle_registrieren(
      "DatenHinweise",
      {.machen =
           [=](QObject& backend, QQmlEngine&) {
             config::Config* cfg = einstellungen_von(backend);
             if (cfg == nullptr) return QVariant();
             return QVariant::fromValue<QObject*>(new daten_hinweise::DatenHinweise(
                 *cfg, &backend, daten_hinweise::DatenHinweise::INTERVALL_MS, daten_sprache()));
           },
       .danach = {}});
  // The text follow-up's bridge, one per Backend, over the main bridge's
  // settings (the step chains live under weiter_ablaeufe) and its texts.
  ui_qml::quelle_registrieren(
      "Weiter", {.machen =
                     [](QObject& backend, QQmlEngine&) {
                       abschrift_weiter::bruecke::Anschluss a;
                       if (auto* haupt = qobject_cast<fenster::Hauptbruecke*>(&backend)) {
                         a.cfg = [haupt](const std::string& key, const nlohmann::ordered_json& vorgabe) {
                           return haupt->_cfg(key, vorgabe);
                         };
                         a.cfg_set = [haupt](const std::string& key, const nlohmann::ordered_json& wert) {
                           haupt->_cfg_set(key, wert);
                         };
                         a.cfg_save = [haupt] {
                           haupt->_cfg_save();
                           return !haupt->cfg_save_fehler();
                         };
                       }
                       a.tr = [](const std::string& key) { return nachbarn::alle().oberflaeche.t(key, {}); };
                       a.meine_ki = [b = &backend] { return meine_ki::meine_ki_von(b); };
                       a.konto = [b = &backend] { return meine_ki::konto_von(b); };
                       a.basis = [] { return config::appdata_dir() / "sitzungen"; };
                       a.export_ersatz = [] { return std::optional(sitzung_export::standard_ordner()); };
                       return QVariant::fromValue<QObject*>(new abschrift_weiter::bruecke::WeiterBruecke(a, {}, &backend));
                     },
                 .danach = {}});
  // The usage page's bridge, one per Backend; every fitting starts the
  // sampler, which builds the usage centre on its own thread.
  ui_qml::quelle_registrieren(
      "Verbrauch", {.machen = [](QObject& backend,
                                 QQmlEngine&) { return QVariant::fromValue<QObject*>(verbrauch_bruecke::bruecke_anhaengen(backend)); },
                    .danach =
                        [](QObject& wert, QObject&, QQmlEngine&) {
                          if (auto* b = qobject_cast<verbrauch_bruecke::VerbrauchBruecke*>(&wert)) b->starten();
                        }});
  // The microphone page's bridge, one per Backend, over the main bridge's
  // settings reader and its one write path; closed when the program quits.
  ui_qml::quelle_registrieren(
      "Mikro", {.machen =
                    [](QObject& backend, QQmlEngine&) {
                      auto* haupt = qobject_cast<fenster::Hauptbruecke*>(&backend);
                      if (haupt == nullptr) return QVariant();
                      mikro_bruecke::Zugang zugang{
                          .cfg = [haupt](const std::string& key,
                                         const nlohmann::ordered_json& vorgabe) { return haupt->_cfg(key, vorgabe); },
                          .set_prefs = [haupt](const nlohmann::ordered_json& patch) { haupt->_set_prefs(patch); },
                          .kennung_mitschreiben = [haupt](nlohmann::ordered_json& patch) {
                            haupt->_kennung_mitschreiben(patch);
                          }};
                      auto* mikro = new mikro_bruecke::MikroBruecke(&backend, std::move(zugang));
                      if (auto* app = QCoreApplication::instance()) {
                        QObject::connect(app, &QCoreApplication::aboutToQuit, mikro,
                                         &mikro_bruecke::MikroBruecke::schliessen);
                      }
                      return QVariant::fromValue<QObject*>(mikro);
                    },
                .danach = {}});
  // The converter's bridge, one per Backend, on the main bridge's settings;
  // its sentences come from the interface's catalogues.
  auto& konverter = konverter_bruecke::nachbarn();
  konverter.hat = [](const std::string& key) { return ui::i18n::hat(key); };
  konverter.t = [](const std::string& key) { return ui::i18n::t(key); };
  konverter.sprache = [] { return ui::i18n::current(); };
  // File transcription, its PDF export and the speaker target reach the
  // program through the converter bridge's slots.
  abschrift_anschluss::verdrahten();
  // The speaker target's label ("Speaker {n}") in the interface language.
  sprecher::konverter_ziel::setze_uebersetzer([](std::string_view key) -> std::optional<std::string> {
    const std::string k(key);
    if (!ui::i18n::hat(k)) return std::nullopt;
    return ui::i18n::t(k);
  });
  ui_qml::quelle_registrieren(
      "Konverter", {.machen =
                        [=](QObject& backend, QQmlEngine&) {
                          return QVariant::fromValue<QObject*>(
                              konverter_bruecke::bruecke_anhaengen(backend, einstellungen_von(backend)));
                        },
                    .danach = {}});
  // The whisper.cpp engine waits here for commit headroom before it loads
  // its model; the sentences come from the interface's catalogues.
  speicher_wache::sprache_setzen(
      {.hat = [](const std::string& key) { return ui::i18n::hat(key); },
       .t = [](const std::string& key,
               const std::map<std::string, std::string>& werte) {
         return ui::i18n::t(key, ui::i18n::Werte(werte.begin(), werte.end()));
       },
       .mit_komma = [] { return ui::i18n::_zahl_lokalisieren(0.5, ui::i18n::current()).find(',') != std::string::npos; }});
  // The engines know a refusal by its code; the sentence stays the reason.
  engines::set_speicher_abwarten([](const std::filesystem::path& modell, std::string_view schritt) {
    try {
      speicher_wache::abwarten(speicher_wache::modell_bedarf_gb(modell), std::string(schritt));
    } catch (const speicher_wache::SpeicherKnapp& knapp) {
      throw engines::CodeFehler(knapp.code, knapp.what());
    }
  });
  // The converter's capability probe (the right-click menu's reconciliation
  // at start asks for it) runs in a child of the start program: libavcodec,
  // its thirty libraries and the encoders it opens never enter this process
  // for it. Without the start program beside us (a test's process) it runs
  // here as before.
  konverter::ziele::messung_setzen([]() -> std::optional<konverter::ziele::Faehigkeiten> {
    const auto programm = start::eigenes_startprogramm();
    if (!programm) return std::nullopt;
    return start::faehigkeiten_im_kind(*programm, std::chrono::seconds(30));
  });
  // The hang watchdog takes the stutter watchdog along, with its log beside
  // crash.log.
  nachbarn::alle().dienste.haengerwache = [](QApplication& app, const std::filesystem::path& crash_log) {
    haengerwache::prozess().einrichten(&app, crash_log);
  };
  // A carried interface call that fails lands in the same net as any other
  // error of the event loop.
  nachbarn::alle().dienste.fadenwache = [](const std::filesystem::path& log) {
    fadenwache::fehlerhaken_setzen([](std::exception_ptr fehler) { start::hook(start::beschreibe(fehler)); });
    fadenwache::einrichten(log);
  };
  nachbarn::alle().dienste.zeichnen_umgebung_setzen = [](const nlohmann::ordered_json& roh,
                                                         const std::vector<std::string>& argv,
                                                         const std::filesystem::path& appdata) {
    config::ObjektQuelle cfg(roh);
    zeichnen::umgebung_setzen(&cfg, argv, appdata);
  };
  // The engine factory builds the Parakeet engine from these folders and
  // asks the readiness before it does.
  nachbarn::alle().parakeet = parakeet_bereitstellung();
  // The signed notice: verdict, refresh and the verified cached payload.
  auto& update = nachbarn::alle().update;
  update.evaluate = [](const std::string& version, config::Einstellungen& cfg) {
    return killswitch::evaluate(version, cfg);
  };
  update.fetch_and_cache = [](config::Einstellungen& cfg) {
    return killswitch::fetch_and_cache(cfg).value_or(nachbarn::Json());
  };
  update.cached_payload = [] { return killswitch::_cached_payload().value_or(nachbarn::Json()); };
  update.sperrfenster = [](const std::string& stufe, const std::string& url, config::Einstellungen* cfg,
                           update::Aktualisierer* updater, const std::function<void()>& beenden) {
    // The four latest windows stay alive after they return, so what a
    // still running attempt reports reaches a live window.
    static std::deque<std::unique_ptr<sperrfenster::SperrFenster>> offen;
    const auto t = [](const std::string& key, const std::string& app) {
      return app.empty() ? ui::i18n::t(key) : ui::i18n::t(key, {{"app", app}});
    };
    auto fenster = std::make_unique<sperrfenster::SperrFenster>(stufe, url, cfg, updater, t,
                                                                std::string(branding::APP_NAME), beenden);
    fenster->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* f = fenster.get();
    offen.push_back(std::move(fenster));
    while (offen.size() > 4) offen.pop_front();
    f->exec();
    return f->uebergeben;
  };
  // The framework's start duties, and its uninstall box kept away.
  update.startup_hook = [] { update::startup_hook([] { deinstall::kasten_abstellen(); }); };
  // The return after an update: the picture the new version's starter left
  // standing, and the main window coming out in its place.
  update.rueckgabe_anzeige = [] { return update_grossbild::rueckgabe_anzeige(); };
  update.rueckgabe = [](QObject& fenster, std::uintptr_t hwnd, std::uintptr_t anzeige, app_update::AppUpdate* auftrag) {
    return update_grossbild::rueckgabe(fenster, hwnd, anzeige, auftrag);
  };
  // The other inputs' bridge, one per Backend: delivered files, the
  // clipboard paste and the right-click switch.
  ui_qml::quelle_registrieren(
      "Eingaenge", {.machen =
                        [=](QObject& backend, QQmlEngine&) {
                          return QVariant::fromValue<QObject*>(eingaenge::bruecke::bruecke_anhaengen(
                              backend, einstellungen_von(backend),
                              {.menue = start::installer::rechtsklick_dienst(
                                   [](auto hoerer) { ui::i18n::on_change(std::move(hoerer)); }),
                               .sprache = [] { return ui::i18n::current(); }}));
                        },
                    .danach = {}});
  // The start page's bridge, one per Backend, kept over every engine rebuild.
  ui_qml::quelle_registrieren(
      "Startseite", {.machen =
                         [](QObject& backend, QQmlEngine&) {
                           return QVariant::fromValue<QObject*>(startseite::bruecke_anhaengen(backend));
                         },
                     .danach = {}});
  crashberichte_verdrahten();
  // The start page's moments, one bridge per Backend; the light ring's
  // image source on every engine, which then finds LichtKreisBilder true.
  ui_qml::quelle_registrieren(
      "Momente", {.machen =
                      [](QObject& backend, QQmlEngine&) {
                        return QVariant::fromValue<QObject*>(ui_qml::momente_bruecke::bruecke_fuer(backend));
                      },
                  .danach = {}});
  // The speaker bridge, one per Backend: the session library, the cloud
  // way's consent and the dictation state for every separation.
  ui_qml::quelle_registrieren(
      "Sprecher", {.machen =
                       [](QObject& backend, QQmlEngine&) {
                         return QVariant::fromValue<QObject*>(sprecher::qt::bruecke_anhaengen(backend));
                       },
                   .danach = {}});
  // The notes dashboard's bridge, one per Backend and kept across rebuilt
  // engines: the program's settings (only read) and the notes' own data
  // folder; it finds the Backend's account signal itself.
  ui_qml::quelle_registrieren(
      "Sprachnotizen", {.machen =
                            [](QObject& backend, QQmlEngine&) {
                              sprachnotizen_bruecke::SprachnotizenBruecke::Optionen o;
                              if (auto* haupt = qobject_cast<fenster::Hauptbruecke*>(&backend)) o.config = haupt->config();
                              o.daten = config::appdata_dir() / "Sprachnotizen";
                              sprachnotizen_bruecke::verbrauch_teilen(o);
                              return QVariant::fromValue<QObject*>(
                                  new sprachnotizen_bruecke::SprachnotizenBruecke(&backend, std::move(o)));
                            },
                        .danach = {}});
  // The phone bridge, one per Backend, on the main bridge's settings; it
  // shows nothing until the phone-notes seam hands it its supplier.
  ui_qml::quelle_registrieren(
      "Handy", {.machen =
                    [](QObject& backend, QQmlEngine&) {
                      auto* haupt = qobject_cast<fenster::Hauptbruecke*>(&backend);
                      if (haupt == nullptr) return QVariant();
                      return QVariant::fromValue<QObject*>(handy::bruecke::bruecke_anhaengen(backend, haupt->config()));
                    },
                .danach = {}});
  ui_qml::quelle_registrieren("LichtKreisBilder", {.machen =
                                                       [](QObject&, QQmlEngine& engine) {
                                                         ui_qml::lichtkreis::anmelden(engine);
                                                         return QVariant(true);
                                                       },
                                                   .danach = {}});
}

}  // namespace quorvel::verdrahtung
