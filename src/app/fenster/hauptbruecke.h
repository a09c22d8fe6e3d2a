#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "app/fenster/bruecke_konto.h"
#include "app/fenster/einstellungen_sync.h"
#include "account/anmeldung.h"
#include "account/oauth_google.h"
#include "app/fenster/anmeldung_regeln.h"
#include "account/sync/sync.h"
#include "core/config.h"
#include "files/eingaenge_bruecke.h"
#include "update/app_update/app_update.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "sessions/sitzung_steuerung.h"
#include "update/aktualisierer.h"
#include "app/fenster/arbeiterpool.h"
#include "app/fenster/avatar_regeln.h"
#include "app/fenster/hauptbruecke_statistik.h"
#include "app/fenster/hauptbruecke_verlauf.h"
#include "app/fenster/hauptbruecke_rangliste.h"
#include "app/fenster/rangliste_abruf.h"
#include "app/fenster/hauptbruecke_battle.h"
#include "app/fenster/hauptbruecke_zweitmodell.h"
#include "models/downloader/fortschritt.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <cstdint>
#include <filesystem>

// The main interface bridge as far as the controller talks to it, until the
// QML shell brings the real one: the signals the controller connects, and the
// state and error line the window shows.
class QScreen;
class DiagnoseVersand;
namespace quorvel::history {
class History;
}
namespace quorvel::watch {
class DictationReview;
}
namespace quorvel::ki_bruecke {
class KorrekturBruecke;
}
namespace quorvel::monitor {
class ResourceMonitor;
}
namespace quorvel::auslastung {
class Auslastungsquelle;
}
namespace quorvel::erkenner {
class Erkenner;
}
namespace quorvel::hotkeys {
class TastenAufnahme;
}
namespace quorvel::autostart {
struct Befund;
}
namespace quorvel::tonsteuerung {
class Tonsteuerung;
}
namespace quorvel::discord_einrichtung {
class DiscordSetup;
}
namespace quorvel::einmessung {
struct Sprechprobe;
struct Ergebnis;
struct StromAnfrage;
class LeseStrom;
class Einmessung;
struct EintragOptionen;
}

namespace quorvel::zeitgeber {
class Zeitgeber;
class Takt;
}  // namespace quorvel::zeitgeber


namespace quorvel::fenster {

class EinmessAblage;

class Hauptbruecke : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList geretteteAufnahmen READ geretteteAufnahmen NOTIFY rettungChanged)
  Q_PROPERTY(bool updateApplying READ updateApplying NOTIFY updateChanged)
  Q_PROPERTY(QString updatePhase READ updatePhase NOTIFY updateChanged)
  Q_PROPERTY(int updateProgress READ updateProgress NOTIFY updateChanged)
  // -- Updates and account: display values.
  Q_PROPERTY(QString appVersion READ _get_app_version CONSTANT)
  Q_PROPERTY(QString noiseUrl READ _get_noise_url CONSTANT)
  Q_PROPERTY(QString navigationIniUrl READ _get_navigation_ini_url CONSTANT)
  Q_PROPERTY(bool needsHandle READ _get_needs_handle NOTIFY accountChanged)
  Q_PROPERTY(QVariant accountInfo READ accountInfo NOTIFY accountChanged)
  Q_PROPERTY(QVariantList accountDevices READ accountDevices NOTIFY accountChanged)
  Q_PROPERTY(QVariant othersSignOutState READ othersSignOutState NOTIFY othersSignOutChanged)
  Q_PROPERTY(bool loginVisible READ loginVisible NOTIFY loginVisibleChanged)
  Q_PROPERTY(bool pttActive READ ptt_active NOTIFY pttActiveChanged)
  Q_PROPERTY(QVariant loginState READ loginState NOTIFY loginStateChanged)
  Q_PROPERTY(bool loginGoogleAvailable READ loginGoogleAvailable CONSTANT)
  Q_PROPERTY(bool googleAuthPending READ googleAuthPending NOTIFY googleAuthPendingChanged)
  Q_PROPERTY(QString loginStartMode READ _get_login_start_mode CONSTANT)
  Q_PROPERTY(QVariant twofaState READ _get_twofa_state NOTIFY twofaChanged)
  // -- Rankings and records: properties.
  Q_PROPERTY(QVariantList trashItems READ trashItems NOTIFY trashChanged)
  Q_PROPERTY(QVariant accountDeleteState READ _get_account_delete_state NOTIFY accountDeleteChanged)
  Q_PROPERTY(QVariant accountExportState READ _get_account_export_state NOTIFY accountExportChanged)
  Q_PROPERTY(int wordsToday READ _get_words_today NOTIFY statsChanged)
  Q_PROPERTY(int dictatesToday READ _get_dictates_today NOTIFY statsChanged)
  Q_PROPERTY(int streakDays READ _get_streak_days NOTIFY statsChanged)
  Q_PROPERTY(int minutesSaved READ _get_minutes_saved NOTIFY statsChanged)
  Q_PROPERTY(int level READ _get_level NOTIFY statsChanged)
  Q_PROPERTY(int xpPercent READ _get_xp_percent NOTIFY statsChanged)
  Q_PROPERTY(int xpInto READ _get_xp_into NOTIFY statsChanged)
  Q_PROPERTY(int xpSpan READ _get_xp_span NOTIFY statsChanged)
  Q_PROPERTY(QString wordsDeltaText READ _get_words_delta_text NOTIFY statsChanged)
  Q_PROPERTY(bool wordsDeltaNegative READ _get_words_delta_negative NOTIFY statsChanged)
  Q_PROPERTY(QVariantList lastDictates READ _get_last_dictates NOTIFY statsChanged)
  Q_PROPERTY(QVariantList historyItems READ _get_history_items NOTIFY statsChanged)
  Q_PROPERTY(QVariantList abzeichenListe READ _get_abzeichen_liste NOTIFY abzeichenChanged)
  Q_PROPERTY(int leaderboardYouWordsLive READ _get_lb_you_words_live NOTIFY leaderboardChanged)
  Q_PROPERTY(int rankWeek READ _get_rank_week NOTIFY statsChanged)
  Q_PROPERTY(int rankField READ _get_rank_field NOTIFY statsChanged)
  Q_PROPERTY(int rankPercentile READ _get_rank_percentile NOTIFY statsChanged)
  Q_PROPERTY(int rankDelta READ _get_rank_delta NOTIFY statsChanged)
  Q_PROPERTY(bool rankDeltaAvailable READ _get_rank_delta_available NOTIFY statsChanged)
  Q_PROPERTY(QString buddyMessage READ _get_buddy_message NOTIFY statsChanged)
  Q_PROPERTY(QString youLine READ _get_you_line NOTIFY statsChanged)
  Q_PROPERTY(QVariantList podium READ _get_podium NOTIFY statsChanged)
  Q_PROPERTY(QVariant leaderboardAhead READ _get_lb_ahead NOTIFY leaderboardChanged)
  Q_PROPERTY(bool leaderboardIsDemo READ _get_lb_is_demo NOTIFY leaderboardChanged)
  Q_PROPERTY(double leaderboardHomeNextRefresh READ _get_lb_home_next_refresh NOTIFY leaderboardChanged)
  Q_PROPERTY(bool woerterbuchBoostWirkt READ _get_woerterbuch_boost_wirkt NOTIFY woerterbuchBoostChanged)
  // -- Rating of one dictation.
  Q_PROPERTY(QObject* dictationReview READ dictationReview CONSTANT)
  // -- Live load display: the overview tile's record.
  Q_PROPERTY(QVariant auslastung READ auslastungsStand NOTIFY auslastungChanged)
  // -- Weekly battle.
  Q_PROPERTY(QString battleRechtsstand READ _get_battle_rechtsstand NOTIFY battleRechtsstandChanged)
  Q_PROPERTY(QString battleFehler READ _get_battle_fehler NOTIFY battleFehlerChanged)
  Q_PROPERTY(double battleStand READ _get_battle_stand NOTIFY battleChanged)
  Q_PROPERTY(QVariant leaderboardDuellGegner READ _get_lb_duell_gegner NOTIFY duellGegnerChanged)
  Q_PROPERTY(QVariant battleSuchTreffer READ _get_battle_such_treffer NOTIFY battleSuchChanged)
  Q_PROPERTY(bool battleSuchLaeuft READ _get_battle_such_laeuft NOTIFY battleSuchChanged)
  Q_PROPERTY(bool battleFindbar READ _get_battle_findbar NOTIFY battleChanged)
  Q_PROPERTY(QVariant battleAnfragenEin READ _get_battle_anfragen_ein NOTIFY battleChanged)
  Q_PROPERTY(bool battleInUebersicht READ _get_battle_in_uebersicht NOTIFY battleInUebersichtChanged)
  // -- Leaderboard page.
  Q_PROPERTY(QString leaderboardPeriod READ _get_lb_period NOTIFY leaderboardChanged)
  Q_PROPERTY(bool leaderboardLoading READ _get_lb_loading NOTIFY leaderboardChanged)
  Q_PROPERTY(bool leaderboardSlow READ _get_lb_slow NOTIFY leaderboardChanged)
  Q_PROPERTY(bool leaderboardError READ _get_lb_error NOTIFY leaderboardChanged)
  Q_PROPERTY(QString leaderboardErrorReason READ _get_lb_error_reason NOTIFY leaderboardChanged)
  Q_PROPERTY(QVariantList leaderboardRows READ _get_lb_rows NOTIFY leaderboardChanged)
  Q_PROPERTY(double leaderboardNextRefresh READ _get_lb_next_refresh NOTIFY leaderboardChanged)
  Q_PROPERTY(QVariant leaderboardYou READ _get_lb_you NOTIFY leaderboardChanged)
  Q_PROPERTY(QVariantList leaderboardPodium READ _get_lb_podium NOTIFY leaderboardChanged)
  Q_PROPERTY(QVariant leaderboardPageAhead READ _get_lb_page_ahead NOTIFY leaderboardChanged)
  Q_PROPERTY(int lbGapAhead READ _get_lb_gap_ahead NOTIFY leaderboardChanged)
  Q_PROPERTY(int lbGapTop READ _get_lb_gap_top NOTIFY leaderboardChanged)
  // -- Writing styles and the history view.
  Q_PROPERTY(QVariantList stylePresets READ _get_style_presets NOTIFY stylesChanged)
  Q_PROPERTY(QString stylePreset READ _get_style_preset NOTIFY stylesChanged)
  Q_PROPERTY(bool historyDetailed READ _get_history_detailed NOTIFY historyViewChanged)
  // -- Second recogniser: the offering that really recognises.
  Q_PROPERTY(QString aktivesModell READ _get_aktives_modell NOTIFY statsChanged)
  // -- Own ranking figure of the week, the running dictation included.
  Q_PROPERTY(int leaderboardYouWeekWordsLive READ _get_lb_you_week_words_live NOTIFY leaderboardChanged)
  // -- Updates: policy, settings, check, installation display and news.
  Q_PROPERTY(QVariantMap updatePolicy READ _get_update_policy NOTIFY updatePolicyChanged)
  Q_PROPERTY(QString updateMode READ _get_update_mode NOTIFY updateChanged)
  Q_PROPERTY(QString updateLaden READ _get_update_laden NOTIFY updateChanged)
  Q_PROPERTY(qint64 updatePauseBis READ _get_update_pause_bis NOTIFY updateChanged)
  Q_PROPERTY(int updateAkkuMin READ _get_update_akku_min NOTIFY updateChanged)
  Q_PROPERTY(QString updateLadeGrund READ _update_laden_grund NOTIFY updateChanged)
  Q_PROPERTY(bool updateSkipped READ _get_update_skipped NOTIFY updateChanged)
  Q_PROPERTY(QVariantList updateNotes READ _get_update_notes NOTIFY updateChanged)
  Q_PROPERTY(qint64 updateChecked READ _get_update_checked NOTIFY updateChanged)
  Q_PROPERTY(bool updateIncludesPelko READ _get_update_includes_pelko NOTIFY updateChanged)
  Q_PROPERTY(qint64 updateModelDone READ updateModelDone NOTIFY updateChanged)
  Q_PROPERTY(qint64 updateModelTotal READ updateModelTotal NOTIFY updateChanged)
  Q_PROPERTY(qint64 updateModelMissing READ updateModelMissing NOTIFY updateChanged)
  Q_PROPERTY(qint64 updateModelRequired READ updateModelRequired NOTIFY updateChanged)
  Q_PROPERTY(bool updateProgressKnown READ updateProgressKnown NOTIFY updateChanged)
  Q_PROPERTY(QString updateState READ _get_update_state NOTIFY updateChanged)
  Q_PROPERTY(bool updateAvailable READ _get_update_available NOTIFY updateChanged)
  Q_PROPERTY(QString updateVersion READ _get_update_version NOTIFY updateChanged)
  Q_PROPERTY(bool updateCritical READ _get_update_critical NOTIFY updateChanged)
  Q_PROPERTY(bool updateEscape READ _get_update_escape NOTIFY updateChanged)
  Q_PROPERTY(QString updateError READ _get_update_error NOTIFY updateChanged)
  Q_PROPERTY(QVariantMap neuigkeiten READ _get_neuigkeiten NOTIFY neuigkeitenChanged)
  Q_PROPERTY(bool neuigkeitenAusstehend READ _get_neuigkeiten_ausstehend NOTIFY neuigkeitenChanged)
  // -- Large recogniser upgrade.
  Q_PROPERTY(QVariant pelkoUpgradeInfo READ pelkoUpgradeInfo NOTIFY pelkoUpgradeChanged)
  // -- Account-bound notices: words still in review, the server's
  //    correction of the counted words, the guest retention rule.
  Q_PROPERTY(int woerterInPruefung READ _get_woerter_in_pruefung NOTIFY zahlenHinweisChanged)
  Q_PROPERTY(QString zahlenKorrekturText READ _get_zahlen_korrektur_text NOTIFY zahlenHinweisChanged)
  Q_PROPERTY(int zahlenKorrekturAbzug READ _get_zahlen_korrektur_abzug NOTIFY zahlenHinweisChanged)
  Q_PROPERTY(QVariantMap gastAufbewahrung READ _get_gast_aufbewahrung NOTIFY gastAufbewahrungChanged)
  // -- First-run set-up: its visibility and the model download's line.
  Q_PROPERTY(bool onboardingVisible READ _get_onb_visible NOTIFY onboardingChanged)
  Q_PROPERTY(double onboardingProgress READ _get_onb_progress NOTIFY onboardingChanged)
  Q_PROPERTY(QString onboardingLabel READ _get_onb_label NOTIFY onboardingChanged)
  Q_PROPERTY(bool onboardingError READ _get_onb_error NOTIFY onboardingChanged)
  Q_PROPERTY(bool onboardingRetry READ _get_onb_retry NOTIFY onboardingChanged)
  Q_PROPERTY(bool onboardingEngineReady READ _get_onb_engine_ready NOTIFY onboardingChanged)
  Q_PROPERTY(bool welcomeOffen READ _get_welcome_offen NOTIFY welcomeOffenChanged)
  // -- Error line, performance hint and the dictation state.
  Q_PROPERTY(QString errorBanner READ _get_error_banner NOTIFY errorBannerChanged)
  Q_PROPERTY(QVariantMap errorBannerAktion READ _get_error_banner_aktion NOTIFY errorBannerChanged)
  Q_PROPERTY(QString perfHint READ _get_perf_hint NOTIFY perfHintChanged)
  Q_PROPERTY(QString state READ _get_state NOTIFY stateChanged)
  // -- The interface language now in force.
  Q_PROPERTY(int langRev READ _get_lang_rev NOTIFY languageChanged)
  Q_PROPERTY(QString uiLanguage READ _get_ui_language NOTIFY languageChanged)
  Q_PROPERTY(bool isRtl READ _get_is_rtl NOTIFY languageChanged)
  // -- Statistics values of the pages beside the refresh's.
  Q_PROPERTY(int wordsWeek READ _get_words_week NOTIFY statsChanged)
  Q_PROPERTY(int totalDictates READ _get_total_dictates NOTIFY statsChanged)
  Q_PROPERTY(bool aktivitaetLesbar READ _get_aktivitaet_lesbar NOTIFY statsChanged)
  // -- Microphone list and choice.
  Q_PROPERTY(int micListRev READ micListRev NOTIFY micListChanged)
  Q_PROPERTY(bool micListeBereit READ _get_mic_liste_bereit NOTIFY micListChanged)
  // -- Microphone page: the state of the page's device.
  Q_PROPERTY(double mikroPegel READ mikroPegel NOTIFY mikroPegelChanged)
  Q_PROPERTY(double mikroPegelSpitze READ mikroPegelSpitze NOTIFY mikroPegelChanged)
  Q_PROPERTY(bool mikroStimme READ mikroStimme NOTIFY mikroStimmeChanged)
  Q_PROPERTY(bool mikroSpracherkenner READ mikroSpracherkenner NOTIFY mikroSpracherkennerChanged)
  Q_PROPERTY(QString mikroProbeSchrittFertig READ mikroProbeSchrittFertig NOTIFY mikroProbeSchrittFertigChanged)
  Q_PROPERTY(QString mikroProbeStand READ mikroProbeStand NOTIFY mikroProbeStandChanged)
  Q_PROPERTY(double mikroProbeFortschritt READ mikroProbeFortschritt NOTIFY mikroProbeFortschrittChanged)
  Q_PROPERTY(QString mikroUrteil READ mikroUrteil NOTIFY mikroUrteilChanged)
  Q_PROPERTY(bool mikroLiefertTon READ mikroLiefertTon NOTIFY mikroLiefertTonChanged)
  Q_PROPERTY(bool mikroGeprueft READ mikroGeprueft NOTIFY mikroGeprueftChanged)
  Q_PROPERTY(QString mikroGeraetAktiv READ mikroGeraetAktiv NOTIFY mikroGeraetAktivChanged)
  Q_PROPERTY(bool mikroProbeDa READ mikroProbeDa NOTIFY mikroProbeDaChanged)
  Q_PROPERTY(QString mikroGeraetGeprueft READ mikroGeraetGeprueft NOTIFY mikroGeraetGeprueftChanged)
  // -- Speech threshold of the page's device.
  Q_PROPERTY(double mikroSchwelle READ mikroSchwelle NOTIFY mikroSchwelleChanged)
  Q_PROPERTY(bool mikroSchwelleAuto READ mikroSchwelleAuto NOTIFY mikroSchwelleAutoChanged)
  Q_PROPERTY(bool mikroAutoEmpfindlichkeit READ mikroSchwelleAuto NOTIFY mikroAutoEmpfindlichkeitChanged)
  // -- Battle display: both sides, the time left, the row of weeks, the
  //    reason without an opponent, the one-time notices, the requests.
  Q_PROPERTY(QString battleGegnerName READ _get_battle_gegner_name NOTIFY battleChanged)
  Q_PROPERTY(int battleGegnerWoerter READ _get_battle_gegner_woerter NOTIFY battleChanged)
  Q_PROPERTY(int battleGegnerBesterTag READ _get_battle_gegner_bester_tag NOTIFY battleChanged)
  Q_PROPERTY(int battleGegnerSerie READ _get_battle_gegner_serie NOTIFY battleChanged)
  Q_PROPERTY(int battleGegnerStufen READ _get_battle_gegner_stufen NOTIFY battleChanged)
  Q_PROPERTY(int battleMeineWoerter READ _get_battle_meine_woerter NOTIFY battleMeinChanged)
  Q_PROPERTY(int battleMeineSerie READ _get_battle_meine_serie NOTIFY battleMeinChanged)
  Q_PROPERTY(int battleMeinBesterTag READ _get_battle_mein_bester_tag NOTIFY battleMeinChanged)
  Q_PROPERTY(int battleMeineStufen READ _get_battle_meine_stufen NOTIFY battleMeinChanged)
  Q_PROPERTY(int battleRestSekunden READ _get_battle_rest_sekunden NOTIFY battleChanged)
  Q_PROPERTY(QVariantList battleVerlauf READ _get_battle_verlauf NOTIFY battleChanged)
  Q_PROPERTY(QString battleGrund READ _get_battle_grund NOTIFY battleChanged)
  Q_PROPERTY(bool battleErgebnisFaellig READ _get_battle_ergebnis_faellig NOTIFY battleChanged)
  Q_PROPERTY(QVariant battleLetztesErgebnis READ _get_battle_letztes_ergebnis NOTIFY battleChanged)
  Q_PROPERTY(bool battleHinweisFaellig READ _get_battle_hinweis_faellig NOTIFY battleHinweisChanged)
  Q_PROPERTY(QVariant battleLauf READ _get_battle_lauf_qml NOTIFY battleChanged)
  Q_PROPERTY(QVariant battleAnfragenAus READ _get_battle_anfragen_aus NOTIFY battleChanged)
  Q_PROPERTY(QVariant battleVerlaufNeu READ _get_battle_verlauf_neu NOTIFY battleChanged)
  // -- Weekly review of the start page.
  Q_PROPERTY(QVariantMap wochenrueckblick READ _get_wochenrueckblick NOTIFY statsChanged)
  Q_PROPERTY(bool wochenrueckblickFaellig READ _get_wochenrueckblick_faellig NOTIFY statsChanged)
  // -- Badges: family names, the count reached and the showcase.
  Q_PROPERTY(QVariant abzeichenFamilien READ _get_abzeichen_familien NOTIFY abzeichenChanged)
  Q_PROPERTY(QVariantMap abzeichenStand READ _get_abzeichen_stand NOTIFY abzeichenChanged)
  Q_PROPERTY(QVariantList abzeichenVitrine READ _get_abzeichen_vitrine_qml NOTIFY abzeichenChanged)
  // -- Rescue preview: phase, path, recognised text, the user's draft, error.
  Q_PROPERTY(QVariantMap rettungPreviewState READ _get_rettung_preview NOTIFY rettungPreviewChanged)
  // -- The activity grid's last days and the start page's cards.
  Q_PROPERTY(QVariantMap aktivitaet READ _get_aktivitaet NOTIFY statsChanged)
  Q_PROPERTY(QVariantMap startKarten READ _get_start_karten NOTIFY statsChanged)
  // -- First-run set-up: the measurement step.
  Q_PROPERTY(int onboardingOptimizePct READ _get_onb_opt_pct NOTIFY onboardingChanged)
  Q_PROPERTY(QString onboardingOptimizeLabel READ _get_onb_opt_label NOTIFY onboardingChanged)
  Q_PROPERTY(QString onboardingOptimizeWarn READ _get_onb_opt_warn NOTIFY onboardingChanged)
  Q_PROPERTY(QString onboardingOptimizePhase READ _get_onb_opt_phase NOTIFY onboardingChanged)
  Q_PROPERTY(QString onboardingOptimizeResult READ _get_onb_opt_result NOTIFY onboardingChanged)
  Q_PROPERTY(QString onboardingOptimizeSpeed READ _get_onb_opt_speed NOTIFY onboardingChanged)
  Q_PROPERTY(QString onboardingOptimizeStart READ _get_onb_opt_start NOTIFY onboardingChanged)
  Q_PROPERTY(bool onboardingOptimizeOffer READ _get_onb_opt_angebot NOTIFY onboardingChanged)
  // -- First-run set-up: the trial dictation's field.
  Q_PROPERTY(QString onboardingTestText READ _get_onb_test_text NOTIFY onboardingChanged)
  Q_PROPERTY(bool onboardingTestBestanden READ _get_onb_test_bestanden NOTIFY onboardingChanged)
  Q_PROPERTY(QString onboardingTestHinweis READ _get_onb_test_hinweis NOTIFY onboardingChanged)
  Q_PROPERTY(QString onboardingTestCode READ _get_onb_test_code NOTIFY onboardingChanged)

  Q_PROPERTY(QVariantMap diagnosticConsentState READ diagnosticConsentState NOTIFY diagnosticConsentChanged)
  Q_PROPERTY(QVariant fehlerHinweis READ fehlerHinweis NOTIFY fehlerHinweisChanged)
  // -- Look page, pill page and the sound section.
  Q_PROPERTY(bool liveRestartAvailable READ _get_live_restart_available CONSTANT)
  Q_PROPERTY(QVariantList pillSkins READ _get_pill_skins CONSTANT)
  Q_PROPERTY(QString pillSkin READ _get_pill_skin NOTIFY pillChanged)
  Q_PROPERTY(QString pillBg READ _get_pill_bg NOTIFY pillChanged)
  Q_PROPERTY(QString pillColor READ _get_pill_color NOTIFY pillChanged)
  Q_PROPERTY(QVariant struktur READ _get_struktur CONSTANT)
  // -- Sign-in gate and account switch.
  Q_PROPERTY(bool loginGateActive READ loginGateActive NOTIFY loginGateActiveChanged)
  Q_PROPERTY(bool accountEnabled READ _get_account_enabled NOTIFY accountChanged)
  // -- Avatar, motion level and display switches.
  Q_PROPERTY(QVariantMap avatarTeile READ _get_avatar_teile NOTIFY avatarChanged)
  Q_PROPERTY(QString avatarFarbe READ _get_avatar_farbe NOTIFY avatarChanged)
  Q_PROPERTY(QVariantList avatarPalette READ _get_avatar_palette CONSTANT)
  Q_PROPERTY(QVariantList avatarTeileStand READ _get_avatar_teile_stand NOTIFY abzeichenChanged)
  Q_PROPERTY(QVariant avatarFaecher READ _get_avatar_faecher NOTIFY abzeichenChanged)
  Q_PROPERTY(bool avatarStartFaellig READ _get_avatar_start_faellig NOTIFY avatarStartChanged)
  Q_PROPERTY(bool reducedMotion READ _get_reduced_motion NOTIFY motionChanged)
  Q_PROPERTY(QString bewegung READ _get_bewegung NOTIFY motionChanged)
  Q_PROPERTY(QString bewegungGewaehlt READ _get_bewegung_gewaehlt NOTIFY motionChanged)
  Q_PROPERTY(bool windowsBewegungAus READ _get_windows_bewegung_aus NOTIFY motionChanged)
  // Whether this build can open the system's own settings pages (sound,
  // microphone privacy); a button leading there is shown only then.
  Q_PROPERTY(bool systemSeitenDa READ _get_system_seiten_da CONSTANT)
  Q_PROPERTY(bool ladebalkenAktiv READ _get_ladebalken_aktiv NOTIFY ladebalkenChanged)
  Q_PROPERTY(bool untertitelAktiv READ _get_untertitel_aktiv NOTIFY untertitelChanged)
  Q_PROPERTY(bool auslastungAnzeigeAn READ _get_auslastung_anzeige_an NOTIFY auslastungAnzeigeChanged)
  Q_PROPERTY(bool avatarStill READ _get_avatar_still NOTIFY avatarStillChanged)
  Q_PROPERTY(bool avatarAus READ _get_avatar_aus NOTIFY avatarAusChanged)
  Q_PROPERTY(bool diktatInAblage READ _get_diktat_in_ablage NOTIFY kartenSchalterChanged)
  Q_PROPERTY(bool zielrahmenAn READ _get_zielrahmen_an NOTIFY kartenSchalterChanged)
  Q_PROPERTY(bool enterDanach READ _get_enter_danach NOTIFY kartenSchalterChanged)
  Q_PROPERTY(QString werkzeugKnopfForm READ _get_werkzeug_knopf_form NOTIFY werkzeugKnopfFormChanged)
  Q_PROPERTY(bool lokaleKiTestVerfuegbar READ _get_lokale_ki_test_verfuegbar NOTIFY kartenSchalterChanged)
  Q_PROPERTY(bool lokaleKiTestAn READ _get_lokale_ki_test_an NOTIFY kartenSchalterChanged)
  // -- Diagnosis dialog: the shared send state of support reports.
  Q_PROPERTY(QString diagnoseVersandStatus READ diagnoseVersandStatus NOTIFY diagnoseVersandChanged)
  Q_PROPERTY(QString diagnoseVersandFehler READ diagnoseVersandFehler NOTIFY diagnoseVersandChanged)
  Q_PROPERTY(int diagnoseVersandPause READ diagnoseVersandPause NOTIFY diagnoseVersandChanged)
  // -- Colour worlds, the own accent colour, and theme and accent in effect.
  Q_PROPERTY(QString farbwelt READ _get_farbwelt NOTIFY themeChanged)
  Q_PROPERTY(QVariantList farbwelten READ _get_farbwelten CONSTANT)
  Q_PROPERTY(QString eigeneFarbe READ _get_eigene_farbe NOTIFY themeChanged)
  Q_PROPERTY(bool eigeneFarbeAktiv READ _get_eigene_farbe_aktiv NOTIFY themeChanged)
  Q_PROPERTY(QString themeMode READ _get_theme_mode NOTIFY themeChanged)
  Q_PROPERTY(QString accentColor READ _get_accent_color NOTIFY themeChanged)
  // -- Discord mute set-up.
  Q_PROPERTY(QObject* discordSetup READ discordSetup NOTIFY discordSetupChanged)
  Q_PROPERTY(bool discordProductApproved READ discordProductApproved CONSTANT)
 public:
  // A bridge whose collaborators are handed over afterwards (set_config,
  // set_history, set_token_provider, set_zeitgeber); statistik_starten and
  // duell_starten then compute its figures and start its two timers.
  explicit Hauptbruecke(QObject* parent = nullptr);
  // What the main window hands over at construction; any may be missing.
  // Without a token provider the token is empty; without a clock service
  // the timers are Qt timers of this bridge.
  struct Anfang {
    config::Config* config = nullptr;
    history::History* history = nullptr;
    std::function<std::string()> token_provider;
    std::shared_ptr<zeitgeber::Zeitgeber> zeitgeber;
  };
  // The bridge complete: its figures computed once, the calendar timer and
  // the duel timer running and the first duel tick made.
  explicit Hauptbruecke(Anfang anfang, QObject* parent = nullptr);

  void set_status(const QString& zustand) {
    if (zustand == status_) return;
    status_ = zustand;
    Q_EMIT diktierHinweisChanged();
  }
  QString status() const { return status_; }
  Q_INVOKABLE void set_error_banner(const QString& text, const QString& quelle, const QString& code);
  void set_engine_ready(bool bereit);
  bool engine_ready() const { return engine_ready_; }
  // Why the speech model could not be made ready, as the user was told;
  // empty once it is ready or loading again.
  void set_modell_fehler(const QString& meldung);
  // The live load display: the state and the length of the audio in work.
  // Every state also reaches the usage accounting, which follows the
  // running dictation by it.
  void melde_auslastung_zustand(const QString& zustand, std::optional<double> ton_s);
  QString auslastung() const { return auslastung_; }
  std::optional<double> auslastung_ton_s() const { return auslastung_ton_s_; }

  // The held-key display of the onboarding step that teaches the key.
  Q_INVOKABLE void setPttActive(bool an);
  bool ptt_active() const { return ptt_active_; }
  bool onboardingVisible() const { return onboarding_visible_; }
  void set_onboarding_visible(bool sichtbar) { onboarding_visible_ = sichtbar; }
  // The set-up left before its finish: it goes, and the program's own window
  // takes its place. False when no set-up was showing.
  bool einrichtung_verlassen();

  // The onboarding's test field: why the trial dictation failed, with the
  // dictation code of a recognition error.
  // Reasons other than "mikro", "mikro_gesperrt", "modell" and "erkennung",
  // and reports outside an active trial, change nothing on the field.
  void onboardingTestFehler(const QString& art, const QString& code = {});
  const std::vector<std::pair<QString, QString>>& onboarding_test_fehler() const { return test_fehler_; }

  // The running dictation's words: the sum of confirmed and of estimated
  // words so far, with the start mark of the dictation they belong to
  // (0: none). A sum replaces the one before; 0 confirmed words also clears
  // the estimate.
  // A sum that is no number changes nothing; a mark that is none counts as 0.
  Q_INVOKABLE void meldeGesprocheneWoerter(const QVariant& woerter, const QVariant& ab = 0.0);
  Q_INVOKABLE void meldeVorlaeufigeWoerter(const QVariant& woerter, const QVariant& ab = 0.0);
  std::pair<int, double> gesprochene_woerter() const {
    return {static_cast<int>(statistik_.lauf.woerter), statistik_.lauf.ab};
  }
  std::pair<int, double> vorlaeufige_woerter() const {
    return {static_cast<int>(statistik_.lauf.vorschau), statistik_.lauf.ab};
  }

  // The tray's quick style change: a key outside the style table becomes
  // "standard"; the preference writer stores it with its time stamp and
  // account marker, so it reaches the account's settings sync.
  Q_INVOKABLE void setStylePreset(const QString& key);
  using PreferenceWriter = std::function<void(const std::string& key, const nlohmann::ordered_json& wert)>;
  void set_preference_writer(PreferenceWriter schreiber) { preference_writer_ = std::move(schreiber); }
  // The step a refused dictation lacks: the sign-in (true) or the legal
  // mask of the signed-in account (false).
  void zugang_oeffnen(bool anmelden);
  // The sign-in gate of the window.
  bool loginGateActive() const { return login_gate_active_; }
  void set_login_gate_active(bool aktiv);
  // Begins (true) or ends (false) an account switch; a switch that is
  // already under way does not count again.
  void set_account_transition(bool laeuft);
  // The account transition: its generation rises at every start, so a job
  // that took the generation before can tell that an account change came in
  // between. Changed on the interface thread, read by workers.
  long long account_transition_generation() const { return transition_generation_.load(); }
  bool account_transition_in_progress() const { return transition_laeuft_.load(); }
  bool logout_in_progress() const { return abmeldung_laeuft_.load(); }
  void begin_account_transition();
  void end_account_transition();
  // True only while `account_id` is signed in, no account change or
  // sign-out runs and `generation` is the current one; never raises.
  bool correction_offer_valid(const std::string& account_id, long long generation) const noexcept;
  // -- Account transitions and the rescue card and preview, as far as the
  //    rescue roads need them. Read from the controller's workers too.
  // Sets the transition state with a generation given from outside.
  void set_account_transition(bool laeuft, long long generation);
  long long rettung_vorschau_epoch() const { return vorschau_epoch_.load(); }
  // Opens the preview of `pfad` under a new epoch and asks for its text.
  Q_INVOKABLE void rettungVorschauStart(const QString& pfad);
  // Closes the preview: its answers no longer count.
  Q_INVOKABLE void rettungVorschauAbbrechen();
  // Drops the card when its recording is gone.
  Q_INVOKABLE void rettung_aktualisieren();
  int rettung_aktualisiert() const { return rettung_aktualisiert_; }
  // The rescue card: the latest rescue the controller reported, shown to
  // its owner only (empty, or one card map).
  QVariantList geretteteAufnahmen() const;
  // The card's two ways back to the text: the dictation again (only for a
  // recording that may be typed again) or into the history. Each checks
  // that the recording lies in the rescue folder and is the active owner's.
  Q_INVOKABLE void rettungErneut(const QString& pfad = {});
  Q_INVOKABLE void rettungInVerlauf(const QString& pfad = {});
  // The card's line for the shown recording and its two buttons' labels.
  Q_INVOKABLE QVariantMap rettungTexte() const;
  // After a good engine load: the second recogniser may be fetched
  // alongside (brimoMitladen, below); the requests are counted.
  int brimo_mitladen() const { return brimo_mitladen_; }
  // The performance banner: its text ("" closes it) and, while a text is
  // shown, the patch its apply button hands back.
  // A call from another thread takes effect on the interface thread, so a
  // text and a patch of different hints are never read together.
  void set_perf_hint(const QString& text, const nlohmann::ordered_json& patch = nullptr);
  // The same for the main window, which reaches the bridge by name only.
  Q_INVOKABLE void set_perf_hint(const QString& text, const QVariant& patch);
  // Hides the hint; a non-empty patch is handed on after the change signal.
  Q_INVOKABLE void applyPerfHint();
  Q_INVOKABLE void dismissPerfHint() { set_perf_hint(QString()); }
  QString perf_hint() const { return perf_hint_; }
  QString _get_perf_hint() const { return perf_hint_; }
  // -- The error line, its link and the message log.
  QString _get_error_banner() const { return banner_; }
  // The link record of the line, made on every read; empty without a line.
  QVariantMap _get_error_banner_aktion() const;
  Q_INVOKABLE void clearErrorBanner() { set_error_banner(QString(), QString(), QString()); }
  // Every message-log entry, newest first; empty when the log fails.
  Q_INVOKABLE QVariantList meldungsLog() const;
  QString _get_state() const { return status_; }
  // The monotonic time of the last state change; none before the first.
  std::optional<double> neu_letzte_aktivitaet() const { return neu_.letzte_aktivitaet; }
  // The trial dictation's observer of a state change (old, new) while the
  // trial runs; set by the trial's owner.
  void set_onb_test_beobachter(std::function<void(const QString&, const QString&)> beobachter) {
    onb_test_beobachter_ = std::move(beobachter);
  }

  // -- Translation and the language pickers. The texts come from the
  //    catalogues, English the base; the key itself when none has it.
  Q_INVOKABLE QString tr(const QString& key) const;
  Q_INVOKABLE bool hatText(const QString& key) const;
  // With named placeholders from a map; anything else fills none.
  Q_INVOKABLE QString trv(const QString& key, const QVariant& params) const;
  // Interface languages with a catalogue, recommended first: {code, name,
  // rec, rtl}.
  Q_INVOKABLE QVariant availableLanguages() const;
  // The model catalogue's languages, interface order first: {code, name}.
  Q_INVOKABLE QVariantList availableDictationLanguages() const;
  // The automatic detection's languages: {code, name, opt}.
  Q_INVOKABLE QVariant sttLanguages() const;
  // After every switch of the interface language, whoever made it.
  void _on_language(const std::string& code);
  int _get_lang_rev() const { return lang_rev_; }
  // -- Statistics values: the week since the local Monday (never below
  //    today), the dictations in all, whether the statistics file read, and
  //    one calendar year's day series up to today.
  int _get_words_week() const;
  int _get_total_dictates() const;
  bool _get_aktivitaet_lesbar() const;
  Q_INVOKABLE QVariantMap aktivitaetJahr(int jahr) const;
  QString _get_ui_language() const;
  bool _get_is_rtl() const;

  // The history reads its entries anew; the weekly battle fetches anew only
  // while its page is open, which this window has none of.
  // Recomputes every statistics value, the history list and the badges
  // from the stores, hands the running tally over and tells the pages.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void battleNachDiktat();
  int verlauf_erneuert() const { return verlauf_erneuert_; }
  // While the onboarding shows, its trial field takes the recognised text;
  // a text that is not empty passes the trial.
  void set_onboarding_test_text(const QString& text);
  QString onboarding_test_text() const { return onboarding_test_text_; }

  // The controller's reports of a check: the version found (empty: none)
  // and the situation of the check; both reach the update check's handlers.
  // The reason is kept to 200 characters for the display's diagnostics.
  Q_INVOKABLE void notify_update(const QString& version, bool pflicht);
  Q_INVOKABLE void notify_update_lage(const QString& lage, const QString& grund);
  std::pair<QString, bool> update_angebot() const { return {upd_.version, upd_.critical}; }
  std::pair<QString, QString> update_lage() const { return update_lage_; }
  // The running update as the update display shows it; every change emits
  // updateChanged.
  struct UpdateStand {
    bool applying = false;
    QString phase;
    int progress = 0;
    long long model_total = 0;
    long long model_done = 0;
  };
  void set_update_stand(const UpdateStand& stand);
  bool updateApplying() const { return upd_.applying; }
  QString updatePhase() const { return upd_.phase; }
  int updateProgress() const { return upd_.progress; }
  qint64 updateModelTotal() const { return upd_.model_total; }
  qint64 updateModelDone() const { return upd_.model_done; }

  // -- Update policy display: the form of the policy state and the two
  //    user actions the controller installs. set_update_policy may be
  //    called from any thread; the form is taken over on the bridge's own,
  //    with the escape of this run applied.
  void set_update_policy(const nlohmann::ordered_json& form);
  nlohmann::ordered_json update_policy() const { return update_policy_; }
  void set_update_policy_spaeter(std::function<void()> rueckruf) { policy_spaeter_ = std::move(rueckruf); }
  void set_update_policy_gesehen(std::function<void(int tage)> rueckruf) { policy_gesehen_ = std::move(rueckruf); }
  // The postpone action; nothing while the policy locks.
  Q_INVOKABLE void postponeUpdate();
  // The display showed the pre-warning of `tage` days.
  Q_INVOKABLE void updatePolicySeen(int tage);
  // -- App update job and recogniser upgrade records
  // Keeps the job and has every record it publishes applied to the update
  // view on the interface thread.
  void set_app_update(app_update::AppUpdate* job);
  // On the interface thread: the record into the update view; its phase
  // and error go to the check's phase handler, which announces the change.
  void _apply_app_update_info(const nlohmann::ordered_json& info);
  const nlohmann::ordered_json& app_update_info() const { return app_update_info_; }
  // Any thread: the upgrade service's record, kept on the interface thread.
  void set_pelko_upgrade_info(const asr_upgrade::Status& info);
  const asr_upgrade::Status& pelko_upgrade_info() const { return pelko_upgrade_info_; }
  // -- Recogniser upgrade hand-over: the service the upgrade pages ask
  //    through the three request signals; attached, never started here.
  void set_pelko_upgrade(asr_upgrade::UpgradeService* dienst);
  asr_upgrade::UpgradeService* pelko_upgrade() const { return pelko_upgrade_dienst_; }
  // The update view's actions: start the job (the program then quits in
  // order), leave a failed update, and report that the view is on screen.
  Q_INVOKABLE void applyUpdate();
  Q_INVOKABLE void cancelUpdate();
  Q_INVOKABLE void updateOverlayShown();
  // The clock the update overlay stamps its ring on: the one the picture
  // hand-over reads.
  Q_INVOKABLE double monotonMs() const;

  // -- What the main window object calls and connects.
  // The ranking token, read through the window's provider on every use.
  void set_token_provider(std::function<std::string()> provider) { token_provider_ = std::move(provider); }
  std::string token() const { return token_provider_ ? token_provider_() : std::string(); }
  // The dictation state; an equal state changes nothing.
  Q_INVOKABLE void set_state(const QString& zustand);
  Q_INVOKABLE void setze_welcome_offen(bool offen);
  bool welcome_offen() const { return welcome_offen_; }
  Q_INVOKABLE void show_onboarding();
  // -- The first-run set-up, per account on this PC: pending while the
  //    start check left a reason in `setup_grund`; else, for an account key,
  //    whether it is in `onboarded_accounts`, for the empty key the global
  //    `onboarded`. No key given: the account stored on this device.
  void set_config(config::Config* cfg) { config_ = cfg; }
  config::Config* config() const { return config_; }
  // Whether an account is signed in on this device, for the page above.
  void set_angemeldet_abfrage(std::function<bool()> abfrage) {
    angemeldet_abfrage_ = std::move(abfrage);
    Q_EMIT diktierHinweisChanged();
  }
  bool _is_onboarded_here(std::optional<std::string> key = std::nullopt) const;
  // Marks it done as above; sets values only, never saves.
  void _mark_onboarded_here(std::optional<std::string> key = std::nullopt);
  // The welcome window marks the set-up once it was shown, so a set-up left
  // early is not forced again at every start.
  Q_INVOKABLE void markOnboarded() { _mark_onboarded_here(); }
  // Ends the set-up with the view's record (language, "pttKey", "mic",
  // "handle"; each optional): stored, marked and saved, the server told,
  // hidden, and the main window takes over (`welcomeFinished`).
  Q_INVOKABLE void onboardingFinish(const QVariant& daten = QVariant());
  // The title bar's clickable rectangles as QML last set them.
  // (QRectF each, logical window coordinates); the title bar reports them
  // as maps of x, y, w and h, numbers or numeric texts; one bad entry
  // discards them all.
  Q_INVOKABLE QVariantList drag_exclusions() const { return drag_exclusions_; }
  Q_INVOKABLE void setDragExclusions(const QVariantList& rechtecke);

  // -- Live pre-recognition: an open settings page shows the switch as the
  //    program itself has just set it, read from the settings.
  using SettingsReader = std::function<nlohmann::ordered_json()>;
  void set_settings_reader(SettingsReader leser) { settings_reader_ = std::move(leser); }
  Q_INVOKABLE void meldeMitlaufStand();

  QString error_banner() const { return banner_; }
  QString error_banner_quelle() const { return banner_quelle_; }
  QString error_banner_code() const { return banner_code_; }

  // -- AI dictation: one dictation's last account check, delivery, history
  //    record and word report hold this lock, as does the rebinding of
  //    statistics and history to another account, so neither splits the other.
  std::recursive_mutex& ki_delivery_lock() { return ki_delivery_lock_; }

  // -- Re-optimisation: the measurement of this PC on the owner's worker,
  //    its settings persisted, the waiting display bounded by a watchdog.
  struct Optimierung {
    config::Config* config = nullptr;
    // Measures on the calling thread, reporting each (phase, percent); a
    // stop request ends it with optimizer::Angehalten.
    std::function<nlohmann::ordered_json(const std::function<void(const std::string&, int)>&, std::stop_token)>
        messen;
    // Runs a job on an owned worker, which asks it to stop at quit; false
    // when none may start any more.
    std::function<bool(std::function<void(std::stop_token)>)> im_hintergrund;
    // Calls back on this bridge's thread after `ms`.
    std::function<void(int ms, std::function<void()>)> spaeter;
  };
  static constexpr int OPTIMIZE_WATCHDOG_MS = 120000;
  void set_optimierung(Optimierung o) { optimierung_ = std::move(o); }
  // Nothing while a measurement is shown as running or still measures.
  Q_INVOKABLE void reoptimize();
  bool optimizing() const { return optimizing_; }
  const nlohmann::ordered_json& letzter_patch() const { return letzter_patch_; }
  // The patch's tuning and measurement keys into the settings, saved once;
  // the Parakeet engine stays the configured one. Announces that the
  // dictionary boost's effect may have changed. Any thread.
  void _persist_patch(const nlohmann::ordered_json& patch);
  // A copy of the patch that keeps a configured Parakeet engine; the
  // measured Whisper engine becomes its fallback (memory only).
  nlohmann::ordered_json _ohne_engine_wechsel(const nlohmann::ordered_json& patch);
  // "good", "medium", "bad" or "" for a tier marker.
  static QString _tier_rating(const QVariant& tier);
  // The accent colours the look page offers, in order.
  Q_INVOKABLE QVariant accentChoices() const;
  // -- Updater: the update feed client the update display checks with;
  //    taken over on the interface thread only.
  void set_updater(std::shared_ptr<update::Aktualisierer> updater);
  std::shared_ptr<update::Aktualisierer> updater() const { return updater_; }
  // -- Neighbour sources: the start page's level source, and the neighbour
  //    bridges that take the dictation's recognition as the fitting stores
  //    them on this bridge (none until they exist). Interface thread.
  // Also the start page moments' voice-level source.
  void pegel_quelle_setzen(std::function<double()> quelle);
  // The running recording's display level for the start page; 0.0 without
  // a source.
  double start_pegel() const { return start_pegel_quelle_ ? start_pegel_quelle_() : 0.0; }
  ui_qml::sitzung_steuerung::SitzungSteuerung* sitzung_steuerung() const;
  ui_qml::eingaenge_bruecke::EingaengeBruecke* eingaenge_bruecke() const;

  // -- Rankings and records: the bridge's one worker pool. A worker gets a
  //    stop token and hands results back through `zurueck`; each runs on
  //    the bridge's thread, guarded (one log line with the kind), and is
  //    dropped once the bridge is gone. False when the kind is at its bound
  //    or the pool has ended.
  using Ergebnis = Briefkasten<Hauptbruecke>::Ergebnis;
  using Zurueck = std::function<bool(Ergebnis)>;
  bool im_hintergrund(const std::string& art, std::function<void(std::stop_token, const Zurueck&)> arbeit);
  // The quit's part: results are no longer taken, every worker is asked to
  // stop and waited for up to `frist`; one still busy then is let go (it
  // holds nothing of the bridge). True when all had ended.
  bool arbeit_beenden(std::chrono::milliseconds frist);
  int arbeit_laufend() const { return pool_.laufend(); }
  // The next of the three tips, in turn; becomes the buddy's message.
  QString _next_buddy_tip();
  // The figures the buddy's lines read, for the refresh and the tests.
  StatistikFelder& statistik() { return statistik_; }
  // The random draws and the hour of the buddy's lines (the program's
  // generator and the local clock unless set).
  struct BuddyQuellen {
    std::function<double()> zufall;
    std::function<std::size_t(std::size_t)> wahl;
    std::function<int()> stunde;
    std::function<double()> jetzt;
  };
  void set_buddy_quellen(BuddyQuellen q) { buddy_quellen_ = std::move(q); }
  QVariantList trashItems() const { return verlauf_.trash_items; }
  // The trash list anew from the store; an entry that cannot be read keeps
  // the previous list (false).
  bool _rebuild_trash();
  // The ranking's sign-in situation ("", "abgelehnt", "nologin"); no network.
  bool _sitzung_verworfen() const noexcept;
  std::string _lb_anmeldelage() const noexcept;
  // A fresh access token ("" when none); blocks for a renewal, workers only.
  static std::string _fetch_token();
  // What a ranking worker needs, holding nothing of the bridge: token steps
  // run as "lb_token" workers of the bridge's pool.
  rangliste::Zugang _lb_zugang() const;
  static void _lb_log(const std::string& text) noexcept;
  void set_rangliste_quellen(RanglisteFelder f) { rangliste_ = std::move(f); }
  // -- Statistics: the calendar tick (every 30 s; a new local day
  //    refreshes) and the first refresh, once the stores are bound.
  void statistik_starten();
  void _calendar_tick();
  bool calendar_timer_aktiv() const { return statistik_.calendar_timer && statistik_.calendar_timer->aktiv(); }
  // The calendar timer's interval, 0 while none runs; the day it last saw.
  int calendar_timer_ms() const { return calendar_timer_aktiv() ? statistik_.calendar_timer->intervall_ms() : 0; }
  const std::string& calendar_day() const { return statistik_.calendar_day; }
  // Whether Windows had its animations switched off when the bridge began.
  bool windows_bewegung_aus() const { return _get_windows_bewegung_aus(); }
  int _get_words_today() const;
  int _get_dictates_today() const { return static_cast<int>(statistik_.dictates_today); }
  int _get_streak_days() const;
  int _get_minutes_saved() const { return static_cast<int>(statistik_.minutes_saved); }
  int _get_level() const { return statistik_.level; }
  int _get_xp_percent() const { return statistik_.xp_percent; }
  int _get_xp_into() const { return static_cast<int>(statistik_.xp_into); }
  int _get_xp_span() const { return static_cast<int>(statistik_.xp_span); }
  QString _get_words_delta_text() const { return statistik_.words_delta_text; }
  bool _get_words_delta_negative() const { return statistik_.words_delta_negative; }
  QVariantList _get_last_dictates() const { return statistik_.last_dictates; }
  QVariantList _get_history_items() const { return statistik_.history_items; }
  // Built from the statistics at every read; empty without statistics.
  QVariantList _get_abzeichen_liste() const;
  int _get_lb_you_words_live() const;
  int _get_lb_you_week_words_live() const;
  // -- Own word counts: the server's snapshot, the words booked here since
  //    and the running dictation, cut into the windows the server counts.
  // Local midnight of the day of `now` (none: the current time).
  static double _tagesbeginn_unix(std::optional<double> now = std::nullopt);
  // Local midnight of this week's Monday, counted back in seconds.
  static double _wochenbeginn_unix(std::optional<double> now = std::nullopt);
  // The ISO date of the Monday of the UTC week of `now`.
  static std::string _server_wochenschluessel(std::optional<double> now = std::nullopt);
  // The window of a ranking period: its key and its start; "tag" the local
  // day, "woche" and "monat" in UTC, any other name ("gesamt", 0.0).
  static std::pair<std::string, double> _lb_fenster(const std::string& periode,
                                                    std::optional<double> now = std::nullopt);
  // The display floor's account identity: account key and token subject;
  // empty without account or on failure.
  static std::string _boden_konto(const account::AccountState* st);
  // The account key the word ledger books under; empty without account.
  static std::string _buch_konto(const account::AccountState* st);
  // `heute`, `gesamt` and `hat_basis` from the account's server figures
  // plus what was booked here since.
  nlohmann::ordered_json _server_woerter() const;
  // `woche` and `hat_basis`, the same for the server's week.
  nlohmann::ordered_json _server_wochenwoerter() const;
  // The base of a period while it belongs to this account and window.
  std::optional<StatistikFelder::Basis> _lb_fach(const std::string& periode,
                                                 std::optional<double> now = std::nullopt) const;
  // The service's figure of a period as the base of the live count; a
  // figure not below the old base that would make the count sink keeps the
  // old base.
  void _lb_basis_uebernehmen(const std::string& periode, long long woerter, std::optional<double> now = std::nullopt);
  // The live own-word figure of a period ("tag", "woche", "monat",
  // "gesamt"): the service's figure as last taken over plus what was booked
  // here since, plus the running dictation while the statistics lack it.
  long long _lb_zahl(const std::string& periode, std::optional<double> now = std::nullopt) const;
  long long _lb_lauf_zahl() const { return lauf_zahl(statistik_.lauf); }
  long long _lb_lauf_offen() const;
  // Words booked in this program run (0 without a store).
  long long _lb_gebucht_gesamt() const;
  // The base of the shown ranking period: its server figure and its time.
  long long _lb_you_words_srv() const;
  void _set_lb_you_words_srv(long long woerter);
  double _lb_you_words_at() const;
  // The account facts the badge list reads; none are kept yet.
  nlohmann::ordered_json _abzeichen_konto() const { return nlohmann::ordered_json::object(); }
  // Tells the pages that the running tally changed.
  void _lauf_stand_melden();
  // -- Start page ranking tile: the week's fetch, at most once in 300 s
  //    unless forced, never while one runs or the sign-in refuses; its
  //    answer applied all at once or not at all.
  void _kick_rank_week_fetch(bool force = false);
  void _apply_leaderboard(const nlohmann::ordered_json& payload);
  void _apply_leaderboard_home(const nlohmann::ordered_json& payload);
  // Raises the local streak to the account's one of a real answer.
  void _serie_vom_konto(const nlohmann::ordered_json& you, bool echt);
  int _get_rank_week() const { return static_cast<int>(startkachel_.rank_week); }
  int _get_rank_field() const { return static_cast<int>(startkachel_.rank_field); }
  int _get_rank_percentile() const { return static_cast<int>(startkachel_.rank_percentile); }
  int _get_rank_delta() const { return static_cast<int>(startkachel_.rank_delta); }
  bool _get_rank_delta_available() const { return startkachel_.rank_delta_available; }
  QString _get_buddy_message() const { return statistik_.buddy_message; }
  QString _get_you_line() const { return startkachel_.you_line; }
  QVariantList _get_podium() const { return startkachel_.podium; }
  QVariant _get_lb_ahead() const;
  bool _get_lb_is_demo() const { return startkachel_.is_demo; }
  double _get_lb_home_next_refresh() const {
    return startkachel_.home_last_fetch == 0.0 ? 0.0 : startkachel_.home_last_fetch + 300.0;
  }
  bool lb_home_inflight() const { return startkachel_.home_inflight->load(); }
  const nlohmann::ordered_json& duell_werte() const { return startkachel_.duell_werte; }
  // -- Dictionary page: whether the terms reach the configured recogniser,
  //    the owner check, and the import's file dialog (Qt's unless set).
  bool _get_woerterbuch_boost_wirkt() const;
  bool _woerterbuch_besitzer_gilt(const std::string& besitzer) const;
  using DateiDialog = std::function<QString(const QString& titel, const QString& start, const QString& filter)>;
  void set_datei_dialog(DateiDialog dialog) { datei_dialog_ = std::move(dialog); }

  static constexpr std::chrono::milliseconds ARBEIT_FRIST{3000};
  ~Hauptbruecke() override;
  // -- Settings and account access. Every bridge operation reads and writes
  //    settings and learns who is signed in through these; none emits a
  //    signal, and a missing settings object, a failing write or an
  //    unreadable account file never raises and never makes a signed-in
  //    user look signed out. Any thread.
  // The stored value (a stored null is null), else `vorgabe`.
  nlohmann::ordered_json _cfg(const std::string& key, const nlohmann::ordered_json& vorgabe = nullptr) const noexcept;
  // Memory only; the next save of anyone writes it.
  void _cfg_set(const std::string& key, const nlohmann::ordered_json& wert) noexcept;
  void _cfg_save() noexcept;
  // Whether the last _cfg_save failed, for callers that must answer for it.
  bool cfg_save_fehler() const noexcept { return cfg_save_fehler_; }
  // A batch: enter, _cfg_set per key, _cfg_save once, leave. Holds the
  // settings' re-entrant lock, so no save writes a half-applied batch;
  // empty without settings.
  std::optional<config::Config::Transaktion> _cfg_txn() const;
  // A copy of all settings (defaults merged in); empty without settings.
  nlohmann::ordered_json _config_payload() const noexcept;
  nlohmann::ordered_json _cfg_all() const noexcept;
  // The account key of the stored state's address; empty when signed out,
  // while the file is unreadable, or on any failure.
  std::string _acct_key() const noexcept;
  // One line "[----] konto: <text>" into the program log.
  static void _konto_log(const std::string& text) noexcept;
  // The account state as the disk has it; an unreadable file gives the last
  // good snapshot (none before the first good read). Reads and decrypts
  // account.bin again only when the file or this process's writes of it
  // changed.
  bruecke_konto::Zustand _konto_von_platte() const noexcept;
  bruecke_konto::Zustand _account_state() const noexcept { return _konto_von_platte(); }
  // A guest's state; false for none or on any failure.
  static bool _ist_gast(const account::AccountState* st) noexcept;
  // Whether the state stored on this device is a guest's.
  bool _login_ist_gast() const noexcept;
  // The leaderboard name: the chosen handle (trimmed); "dictator" without an
  // address; else the account's standard name, made once per account on
  // the interface thread when `erzeugen` allows it ("dictator" until then).
  std::string _effective_handle(const account::AccountState* st = nullptr, bool erzeugen = true);
  // The display version; empty when it cannot be told.
  QString _get_app_version() const noexcept;
  // Whether the bridge's account snapshot is signed in; no network.
  bool _logged_in_fast() const noexcept;
  // The noise texture's file URL; empty on any error.
  QString _get_noise_url() const noexcept;
  // The file URL of QUORVEL_NAVIGATION_INI (trimmed); empty when unset.
  QString _get_navigation_ini_url() const;
  // A data sync confirmed the statistics of `daten_sync_konto()`.
  void _daten_sync_vergessen() {
    daten_sync_.erfolgt = false;
    daten_sync_.konto.clear();
  }
  bool daten_sync_erfolgt() const { return daten_sync_.erfolgt; }
  const std::string& daten_sync_konto() const { return daten_sync_.konto; }

  // -- Synced preferences and the settings write path. The synced keys
  //    follow the account; every other key stays on this device.
  static constexpr std::string_view ST_UNBOUND = einstellungen_sync::ST_UNBOUND;
  static constexpr std::string_view ST_PENDING = einstellungen_sync::ST_PENDING;
  static constexpr std::string_view ST_BOUND = einstellungen_sync::ST_BOUND;
  static constexpr const auto& _SYNC_KEYS = einstellungen_sync::SYNC_KEYS;
  std::string _settings_state() const;
  bool _local_settings_are_foreign() const { return _settings_state() != ST_BOUND; }
  nlohmann::ordered_json _collect_sync_settings() const;
  // The one settings writer: the output-way keys made consistent, every key
  // whose value differs written in one transaction, saved once (also when
  // nothing changed). With `push`, a changed synced key is uploaded and the
  // changed keys' badge memos recorded. True when a synced key changed.
  bool _set_prefs(const nlohmann::ordered_json& patch, bool push = true);
  void _merker_aus_einstellungen(const nlohmann::ordered_json& geaendert);
  // Stores a badge memo; announces abzeichenChanged when it is new.
  bool _merker(const std::string& name);
  // Only while bound: stamps the synced keys for this account and uploads
  // them on a worker.
  void _push_settings_async();
  // Uploads them with their stamp as it stands (now when there is none).
  void _push_current_settings();
  nlohmann::ordered_json _default_prefs() const;
  void _reset_sync_settings_to_defaults();
  // Adopts a newer server copy (any, with `force`); true when a synced key
  // changed.
  bool _apply_server_settings(const nlohmann::ordered_json& settings, const nlohmann::ordered_json& stamp,
                              bool force = false);
  // The settings take effect at once in the whole interface.
  void _apply_live_settings();
  // The interface takes the stored interface language, when it is not the
  // one shown.
  void _oberflaeche_sprache_folgen();
  // Motion level and reduced-motion switch made consistent.
  void _bewegung_abgleichen();
  bool reduced_motion() const { return _reduced_motion(); }
  // The interface language: the code before "-", lower-cased; "en" for none.
  Q_INVOKABLE void setLanguage(const QString& code);
  // Sends one settings upload; replaced by tests.
  using SettingsUpload = std::function<bool(const nlohmann::ordered_json& settings, long long stamp)>;
  void set_settings_upload(SettingsUpload hochladen) { settings_upload_ = std::move(hochladen); }

  // -- Account data synchronisation: with cloud consent, history (unless
  //    `history_sync_enabled` is off), statistics and dictionary travel
  //    with a settings run, only to the account the local data belong to.
  void set_history(history::History* verlauf) { history_ = verlauf; }
  struct SyncBuendel {
    std::string name;
    nlohmann::ordered_json snapshot;
  };
  // The account the data may go to; empty without consent, sign-in or
  // ownership; never raises.
  std::string _cloud_subjekt() const noexcept;
  std::vector<SyncBuendel> _build_sync_bundles(bool aus_login = false);
  // On the run's worker: each bundle pulled, merged and pushed; the merged
  // data by name and the names whose server copy was really read.
  static std::pair<nlohmann::ordered_json, nlohmann::ordered_json> _daten_austauschen(
      const std::vector<SyncBuendel>& buendel, const std::string& subjekt,
      const account::sync::SyncAuthority& autoritaet);
  // The merged data applied on this thread, merged once more with what
  // came in locally meanwhile; `vorgemischt` holds the run worker's merges
  // with the local data it started from, taken where those still stand.
  void _apply_data_sync(const nlohmann::ordered_json& daten,
                        const nlohmann::ordered_json& belegt = nlohmann::ordered_json::array(),
                        const nlohmann::ordered_json& vorgemischt = nlohmann::ordered_json::object());

  // -- Settings synchronisation runs: the newest run's result counts, and
  //    only for the account it started for.
  bool _sync_settings(bool aus_login = false);
  void _apply_settings_sync(const nlohmann::ordered_json& me,
                            const std::optional<account::sync::SyncAuthority>& autoritaet);
  // Reads the account's server profile; replaced by tests.
  void set_server_me(std::function<nlohmann::ordered_json()> abfrage) { abgleich_.server_me = std::move(abfrage); }
  long long sync_gen() const { return abgleich_.gen; }
  // The account the local preferences were reset for without a run.
  void set_settings_lokal_vorbereitet(std::string key) { abgleich_.lokal_vorbereitet = std::move(key); }

  // -- Leaderboard name: chosen and saved under a weekly budget (a first
  //    choice and an unchanged save are free), a name chosen on another
  //    device taken over, a standard name joined with when none was chosen.
  //    Network steps on workers; their outcome applied here.
  static constexpr int HANDLE_LIMIT = 50;
  Q_INVOKABLE void saveLeaderboardHandle(const QString& handle);
  Q_INVOKABLE QVariant handleChangeInfo();
  Q_INVOKABLE void syncServerHandle();
  bool _get_needs_handle();
  void _auto_join_leaderboard();
  QVariantMap _handle_change_budget() const;
  // In memory only; its caller saves.
  void _record_handle_change();
  bool handle_saving() const { return rang_.handle_saving; }
  bool server_onboarded() const { return rang_.server_onboarded; }
  void set_server_onboarded() { rang_.server_onboarded = true; }

  // -- Account page: who is signed in, the account's devices, and the
  //    binding of statistics, history, dictionary and name to the account
  //    signed in now. A device result counts only while no account change
  //    came in between.
  QVariantMap accountInfo();
  QVariantList accountDevices() const;
  QVariantMap othersSignOutState() const;
  Q_INVOKABLE void refreshDevices();
  Q_INVOKABLE void revokeDevice(const QString& session_id);
  Q_INVOKABLE void signOutOtherDevices();
  void _apply_devices(const nlohmann::ordered_json& liste);
  void _apply_andere_abgemeldet(const nlohmann::ordered_json& zustand);
  void _bind_stats_to_account();
  void _bind_handle_to_account();
  // A value as QML takes it (maps, lists, texts, numbers).
  static QVariant _als_qml(const nlohmann::ordered_json& wert);

  // -- Sign-in: the view's state and visibility, the submits, their results
  //    and the settings gate that completes a sign-in exactly once, within
  //    SETTINGS_GATE_TIMEOUT_MS. Passwords and codes stay in memory only
  //    while a device replacement may repeat the sign-in; then they are
  //    overwritten. Interface thread.
  static constexpr int SETTINGS_GATE_TIMEOUT_MS = 4000;
  static constexpr std::array<int, 4> ABGLEICH_WIEDERHOLUNG_MS = {8000, 30000, 120000, 600000};
  bool loginVisible() const { return anmelden_.visible; }
  QVariant loginState() const;
  bool loginGoogleAvailable() const;
  bool googleAuthPending() const { return anmelden_.google_auth_pending; }
  Q_INVOKABLE void setLoginVisible(bool an);
  Q_INVOKABLE void closeLogin();
  Q_INVOKABLE void openLogin();
  Q_INVOKABLE void loginClearStatus();
  Q_INVOKABLE void setOnbTestActive(bool an);
  Q_INVOKABLE void openGoogleAuthUrl();
  Q_INVOKABLE void loginSubmit(const QString& email, const QString& pw);
  Q_INVOKABLE void login2fa(const QString& code);
  Q_INVOKABLE void signupSubmit(const QString& email, const QString& pw);
  void _set_login_state(const std::string& text, const std::string& kind,
                        const nlohmann::ordered_json& devices = nullptr, bool done = false, bool needs2fa = false);
  static nlohmann::ordered_json _login_payload(const account::AccountState* st);
  static void _login_nebenschritt(const std::string& name, const std::function<void()>& schritt) noexcept;
  void _apply_login_result(const nlohmann::ordered_json& ergebnis);
  void _set_google_auth_url(const std::string& url);
  void _merke_gast_vor_login();
  void _gast_einrichtung_uebernehmen();
  void _gast_uebernehmen_starten();
  void _begin_settings_gate();
  void _on_settings_sync_finished(bool ok);
  void _on_settings_gate_timeout(std::optional<long long> token = std::nullopt);
  void _finish_login_after_settings(bool ok);
  void _ohne_abgleich_weiter();
  void _plane_abgleich_wiederholung(int stufe);
  void _abgleich_wiederholen(int stufe);
  // Every timer of these parts; the Qt event loop's unless set.
  void set_zeitgeber(std::shared_ptr<zeitgeber::Zeitgeber> zeitgeber) { zeitgeber_ = std::move(zeitgeber); }
  // The account client's calls; replaced by tests.
  using LoginFn = std::function<account::AccountState(const std::string&, const std::string&, const std::string&)>;
  using Login2faFn = std::function<account::AccountState(const std::string&, const std::string&, const std::string&,
                                                         const std::string&)>;
  using SignupFn = std::function<account::SignupAntwort(const std::string&, const std::string&)>;
  void set_anmelde_dienste(LoginFn login, Login2faFn zweiter, SignupFn signup) {
    anmelden_.login = std::move(login);
    anmelden_.login_2fa = std::move(zweiter);
    anmelden_.signup = std::move(signup);
  }
  // Whether a secret of the sign-in is still held (tests).
  bool anmelde_geheimnis_gehalten() const { return !anmelden_.pw.empty() || !anmelden_.twofa_code.empty(); }
  long long gate_token() const { return gate_.token; }

  // -- Sign-out: the synced settings go up one last time, the session ends;
  //    a sign-out that another account operation overtook touches nothing.
  Q_INVOKABLE void logoutAccount();
  void _finish_logout();
  void _logout_nicht_ausgefuehrt();
  using AbmeldeFn = std::function<bool(const account::AccountState&, std::uint64_t generation)>;
  void set_abmelde_dienst(AbmeldeFn abmelden) { abmelde_dienst_ = std::move(abmelden); }

  // -- The other ways in: guest start, device replacement at the device
  //    limit (repeating the attempt that hit it), password reset, Google in
  //    the browser (a cancelled or replaced attempt changes nothing).
  Q_INVOKABLE void startGuest();
  Q_INVOKABLE void loginReplaceDevice(const QString& session_id);
  Q_INVOKABLE void resetStart(const QString& email);
  Q_INVOKABLE void resetFinish(const QString& email, const QString& token, const QString& pw);
  Q_INVOKABLE void loginGoogle();
  Q_INVOKABLE void cancelGoogleLogin();
  Q_INVOKABLE void openSignup();
  QString _get_login_start_mode() const;
  using GastFn = std::function<account::AccountState(const std::string& replace)>;
  using GoogleFn = std::function<account::AccountState(const oauth_google::Optionen&)>;
  void set_gast_dienste(GastFn gast, GoogleFn google) {
    anmelden_.gast = std::move(gast);
    anmelden_.google = std::move(google);
  }

  // -- Two-factor set-up: the secret and backup codes live only in this
  //    state, in memory, cleared when a sign-out starts or another account
  //    is bound.
  QVariantMap _get_twofa_state() const;
  Q_INVOKABLE void twofaRefresh();
  Q_INVOKABLE void twofaEnroll();
  Q_INVOKABLE void twofaVerify(const QString& code);
  Q_INVOKABLE void twofaDisable(const QString& code);
  void _apply_twofa_result(const nlohmann::ordered_json& res);
  // The QR grid of `url` with a quiet zone of two modules; empty on failure.
  static nlohmann::ordered_json _qr_matrix(const std::string& url);

  // -- Account deletion: the server deletes or schedules it, this computer
  //    signs out, and the farewell holds logoutFinished back until the user
  //    confirms it. The revocation's password lives only in its worker.
  QVariantMap _get_account_delete_state() const;
  Q_INVOKABLE void deleteAccount();
  Q_INVOKABLE void revokeAccountDeletion(const QString& passwort);
  Q_INVOKABLE void resendRevokeLink();
  Q_INVOKABLE void resetAccountDelete();
  Q_INVOKABLE void finishAccountDeletion();
  void _apply_konto_geloescht(const nlohmann::ordered_json& zustand);
  using LoeschFn = std::function<nlohmann::ordered_json()>;
  void set_loesch_dienst(LoeschFn loeschen) { loesch_dienst_ = std::move(loeschen); }

  // -- Account data export: the server's copy of the account's data as a new
  //    file, by default in the Downloads folder ("downloads" in every read of
  //    the state). The password lives only in its worker.
  QVariantMap _get_account_export_state() const;
  Q_INVOKABLE void exportAccountData(const QString& passwort, const QString& ordner = QString());
  Q_INVOKABLE void resetAccountExport();
  void _apply_konto_export(const nlohmann::ordered_json& zustand);
  using ExportFn = std::function<nlohmann::ordered_json(const account::AccountState&, const std::string& passwort,
                                                        const std::string& ordner)>;
  void set_export_dienst(ExportFn exportieren) { export_dienst_ = std::move(exportieren); }

  // -- Account data export: the folder the page lets the user pick. The
  //    dialog opens at `start` (the Downloads folder when blank or gone);
  //    a cancel or a second dialog at once gives empty text. Qt's dialog
  //    unless set.
  Q_INVOKABLE QString exportOrdnerWaehlen(const QString& start = QString());
  using OrdnerDialog = std::function<QString(const QString& titel, const QString& start)>;
  void set_ordner_dialog(OrdnerDialog dialog) { ordner_dialog_ = std::move(dialog); }

  // -- Shortcut display and the requests passed on to the controller.
  Q_INVOKABLE QString tastenText(const QString& kombi) const;
  Q_INVOKABLE QVariantList tastenTeile(const QString& kombi) const;
  Q_INVOKABLE void quitApp();
  Q_INVOKABLE void welcomeSchliessen();
  Q_INVOKABLE void rollbackPelkoUpgrade();

  // -- Live load display: figures handed straight to the load source (none
  //    before the display was first switched on); the next clock catch-up
  //    replaces them with those of the reported states. Interface thread.
  void melde_auslastung_lauf(std::optional<double> ton_s, std::optional<double> verstrichen);
  void melde_auslastung_modell(std::optional<double> sekunden);
  void melde_auslastung_bereit(bool bereit);
  // How the one resource monitor is made (the system's, measuring, unless
  // set); a maker that raises or gives none leaves the display without one.
  using MonitorBau = std::function<std::shared_ptr<monitor::ResourceMonitor>()>;
  void set_auslastung_monitor_bau(MonitorBau bau) { auslastung_felder_.monitor_bau = std::move(bau); }
  const monitor::ResourceMonitor* auslastung_monitor() const { return auslastung_felder_.monitor.get(); }
  bool auslastung_takt_laeuft() const;

  // -- Weekly battle: the duel tile's pace, the legal state that closes the
  //    battle paths, the fetch and its answer. Interface thread.
  static constexpr double ONB_NACHHOLEN_ABSTAND_S = 60.0;
  // The first, forced tick and then the duel timer at the slow pace.
  void duell_starten();
  // One tick: the week rank, and the battle when the page is hidden and the
  // last fetch is as old as the pace asks (at once when forced).
  void _duell_takt(bool force = false);
  bool _battle_takt_schnell_noetig() const noexcept;
  void _duell_takt_intervall_anpassen() noexcept;
  // The duel timer's interval, 0 while none runs.
  int duell_takt_ms() const;
  // "", "annehmen" or "aktualisieren"; no network.
  QString _battle_rechtsstand() const noexcept;
  // The legal gate changed: told to the pages when the state did, and the
  // battle fetched at once when the paths have just opened.
  void _battle_recht_geaendert();
  // A battle path met the server's demand for the acceptance; any thread.
  void _battle_rechtsstand_gemeldet();
  // Sends the end of onboarding again when it did not reach the server,
  // at most once a minute.
  void _onboarded_nachholen();
  // Admits one fetch: none while one runs, the sign-in or the legal state
  // refuses, or (unforced) within 60 s of the last one; a guest's takes the
  // time but asks nothing.
  Q_INVOKABLE void battleHolen(bool force = false);
  Q_INVOKABLE void battleSeiteOffen(bool offen);
  bool battle_inflight() const { return battle_.inflight->load(); }
  double battle_last_fetch() const { return battle_.last_fetch; }
  // Stores an answer whole and tells the pages; one that cannot be taken
  // changes nothing.
  void _apply_battle(const nlohmann::ordered_json& data);
  const nlohmann::ordered_json& battle_antwort() const { return battle_.battle; }
  // The opponent, never the user; empty for none.
  nlohmann::ordered_json _battle_gegner();
  static long long _battle_zahl(const nlohmann::ordered_json& quelle, const std::string& schluessel) noexcept;
  // The user's sentence for a server code; "" for none.
  QString _battle_fehlertext(const nlohmann::ordered_json& code) const;
  void set_battle_quellen(std::function<leaderboard::Ergebnis(const std::string&, double)> abrufen,
                          std::function<bool()> onboarded_melden = {}) {
    battle_.abrufen = std::move(abrufen);
    battle_.onboarded_melden = std::move(onboarded_melden);
  }
  QString _get_battle_rechtsstand() const { return _battle_rechtsstand(); }
  QString _get_battle_fehler() const { return QString::fromStdString(battle_.fehler); }
  double _get_battle_stand() const { return battle_.stand; }
  QVariant _get_lb_duell_gegner();
  // -- Leaderboard page: a backlog of words the service lacks in the
  //    all-time total is reported (lbRueckstand) when it reaches 25 words,
  //    at most every 120 s; nothing for other periods or signed out.
  void _melde_rueckstand(const std::string& periode, const nlohmann::ordered_json& server_woerter);
  // -- Battle search and challenges. The search waits 0.35 s after the last
  //    keystroke (Enter: at once) and sends nothing under two characters;
  //    an answer for an older text changes nothing. Every answer of a
  //    writing action sets the red line (empty on success) and fetches the
  //    battle at once.
  static constexpr int BATTLE_SUCHE_ENTPRELL_MS = 350;
  Q_INVOKABLE void battleSuche(const QString& q, bool force = false);
  Q_INVOKABLE void battleAnfrage(const QString& name, const QString& dauer);
  Q_INVOKABLE void battleAntwort(const QString& anfrage_id, bool ja);
  Q_INVOKABLE void battleZurueck(const QString& anfrage_id);
  Q_INVOKABLE void battleAufgeben();
  Q_INVOKABLE void setzeBattleFindbar(bool an);
  Q_INVOKABLE void battleAnfrageWeggeklickt(const QString& anfrage_id);
  Q_INVOKABLE void setzeBattleInUebersicht(bool an);
  void _battle_suche_jetzt(const std::string& q);
  void _apply_battle_suche(const std::string& q, const nlohmann::ordered_json& ergebnis);
  void _battle_aktion_start(const std::string& art, const nlohmann::ordered_json& args);
  void _apply_battle_aktion(const std::string& art, const nlohmann::ordered_json& ergebnis);
  using BattleAufruf = std::function<leaderboard::Ergebnis(const std::string& art, const nlohmann::ordered_json& args,
                                                           const std::string& token, double timeout)>;
  void set_battle_aufruf(BattleAufruf aufruf) { battle_.aufruf = std::move(aufruf); }
  QVariant _get_battle_such_treffer() const;
  bool _get_battle_such_laeuft() const { return battle_.such_laeuft; }
  bool _get_battle_findbar() const;
  QVariant _get_battle_anfragen_ein() const;
  bool _get_battle_in_uebersicht() const;
  // -- Leaderboard page: one fetch per period at a time, each with a run
  //    number so a superseded answer is told; after 2.5 s the page says it
  //    takes longer, after 15 s loading ends; a silent refresh every 300 s
  //    while the page is open.
  Q_INVOKABLE void selectLeaderboardPeriod(const QString& period_de);
  Q_INVOKABLE void stopLeaderboardPolling();
  void _lb_geduld_start(const std::string& periode);
  void _lb_geduld_stop();
  void _lb_dauert_laenger();
  void _lb_geduld_abgelaufen();
  void _spawn_lb_fetch(const std::string& periode, const std::string& api);
  void _start_lb_polling();
  void _poll_leaderboard();
  bool _lb_antwort_verfallen(const std::string& periode, const nlohmann::ordered_json& payload);
  bool _lb_hat_daten(const std::string& periode) const;
  void _lb_antwort_unlesbar(const std::string& periode, const std::exception* fehler);
  // One answer into rows, own block, podium and ahead record, or, for a
  // passing failure, only into the page state; an answer that cannot be
  // read keeps the rows.
  void _apply_leaderboard_page(const std::string& periode, const nlohmann::ordered_json& payload);
  void _verfolger_abstaende(nlohmann::ordered_json& rows, long long you_words,
                            const nlohmann::ordered_json& server_ahead, const std::string& periode);
  const lb_seite::Seite& lb_seite_stand() const { return lb_seite_.seite; }
  bool lb_poll_laeuft() const;
  QString _get_lb_period() const;
  bool _get_lb_loading() const { return lb_seite_.seite.loading; }
  bool _get_lb_slow() const { return lb_seite_.seite.langsam; }
  bool _get_lb_error() const { return lb_seite_.seite.error; }
  QString _get_lb_error_reason() const { return QString::fromStdString(lb_seite_.seite.error_grund); }
  QVariantList _get_lb_rows() const;
  double _get_lb_next_refresh() const { return lb_seite_.last_fetch == 0.0 ? 0.0 : lb_seite_.last_fetch + 300.0; }
  QVariant _get_lb_you() const;
  QVariantList _get_lb_podium() const { return lb_seite_.podium; }
  QVariant _get_lb_page_ahead() const;
  int _get_lb_gap_ahead() const;
  int _get_lb_gap_top() const;
  // -- Writing styles: the cards with a live sample each, on the user's own
  //    clean-up settings (switched on, the common fillers added); the
  //    sentence unchanged when a stage fails.
  Q_INVOKABLE QString styleSample(const QString& preset_id) const;
  Q_INVOKABLE QString styleSampleOf(const QString& preset_id, const QString& text) const;
  QString _style_auf(const std::string& preset_id, const std::string& text) const;
  QVariantList _get_style_presets() const;
  QString _get_style_preset() const;
  // The history page's detailed view, kept in the settings.
  Q_INVOKABLE void setHistoryDetailed(bool detailed);
  bool _get_history_detailed() const;
  // -- Models overview and licence board: read only. Licence pages open
  //    only for trimmed "https://" addresses, through the window.
  Q_INVOKABLE QVariant modelleUebersicht() const;
  Q_INVOKABLE QVariant lizenzen() const;
  Q_INVOKABLE QString lizenzOrdner() const;
  Q_INVOKABLE QString lizenzText(const QString& kuerzel) const;
  Q_INVOKABLE void lizenzOrdnerOeffnen();
  Q_INVOKABLE void lizenzUrlOeffnen(const QString& url);
  // -- Second recogniser: the panel's record (reads settings, catalogue and
  //    disk, starts nothing), the user's download (also the consent to the
  //    transfer) and the load alongside the first recogniser. Both share
  //    one worker, so two downloads never run side by side.
  Q_INVOKABLE QVariant parakeetInfo();
  Q_INVOKABLE void parakeetLaden();
  Q_INVOKABLE void brimoMitladen();
  QString _get_aktives_modell() const;
  // Asks the running download to stop; it ends as cancelled.
  void _pk_abbrechen() noexcept;
  // A report of run `lauf`: progress (empty `lage`), "fertig", "abbruch" or
  // "fehler" with the downloader reason. Interface thread.
  void _pk_uebernehmen(long long lauf, int pct, const std::string& grund, const std::string& lage);
  const ZweitmodellFelder& zweitmodell() const { return zweitmodell_; }
  // The panel's wording of a downloader reason; "unbekannt" for any other.
  static std::string _pk_art(const std::string& grund) noexcept;
  // Whole MB of 1,000,000 bytes (floor); 0 for what is no number.
  static int _pk_mb(const nlohmann::ordered_json& bytes) noexcept;
  // The reason of a failed run; a network reason without any connection
  // becomes "offline". Worker side.
  static std::string _pk_grund(const std::exception_ptr& fehler) noexcept;
  // Whether the next start tries again by itself for this reason.
  bool _pk_versucht_wieder(const std::string& grund) const noexcept;
  static void _pk_protokoll(const std::string& text) noexcept;
  // -- Account transition. Begin raises the generation under the account
  //    client's state lock and announces only the first begin; end
  //    announces only a running transition. Interface thread.
  void _begin_account_transition();
  void _end_account_transition();
  bool _correction_offer_valid(const std::string& account_id, long long generation) const noexcept {
    return correction_offer_valid(account_id, generation);
  }
  // A flag is no generation.
  bool _correction_offer_valid(const std::string& account_id, bool generation) const = delete;
  bool correction_offer_valid(const std::string& account_id, bool generation) const = delete;
  // -- Account-bound notices; never raise.
  int _get_woerter_in_pruefung() const noexcept;
  QString _get_zahlen_korrektur_text() const noexcept;
  int _get_zahlen_korrektur_abzug() const noexcept;
  QVariantMap _get_gast_aufbewahrung() const noexcept;
  // Acknowledges the open correction here at once, then tells the server
  // (best effort).
  Q_INVOKABLE void zahlenKorrekturGelesen();
  // How the acknowledgement reaches the server (the account client's, unset).
  using KorrekturMelden = std::function<void(long long id)>;
  void set_korrektur_melden(KorrekturMelden melden) { korrektur_melden_ = std::move(melden); }

  // -- First-run set-up: the values the view reads.
  bool _get_onb_visible() const { return onboarding_visible_; }
  double _get_onb_progress() const { return onb_.progress; }
  QString _get_onb_label() const { return onb_.label; }
  bool _get_onb_error() const { return onb_.error; }
  // Whether another try of the failed download can help: not for a file the
  // server does not have or refuses, a blocked download or a name that does
  // not resolve on a line that stands.
  bool _get_onb_retry() const;
  bool _get_onb_engine_ready() const { return engine_ready_; }
  bool _get_welcome_offen() const { return welcome_offen_; }
  // The download line as the model download reports it.
  void _set_onb_download(double progress, const QString& label, bool fehler);
  // How the finished set-up reaches the account server: true only for a
  // 200 (the account client's, unset). Runs on a worker.
  using OnboardedMelden = std::function<bool()>;
  void set_onboarded_melden(OnboardedMelden melden) { onb_.melden = std::move(melden); }

  // -- First-run set-up: the language and its speech model. Every choice
  //    and retry is a new run; only the current run shows, and a
  //    superseded run of another model stops at its next progress.
  Q_INVOKABLE void onboardingSelectLanguage(const QString& sprache);
  Q_INVOKABLE void onboardingRestartDownload();
  // A run's report on the interface thread: progress 0..1, or below 0 for
  // a failure with its sentence and cause.
  void _apply_onb_progress(double progress, const QString& label, const QString& ursache = {});
  void _apply_onb_restart(long long lauf, const QString& sprache);
  // The stall check: one timer, restarted by every report.
  void _onb_wachhund();
  static constexpr int OHNE_FORTSCHRITT_HOECHSTENS_MS = 150000;
  // What a download needs: the kind ("ct2" the in-process CPU engine,
  // "ggml" every other), the catalogue model and, for "ct2", its repository.
  struct OnbModellSchluessel {
    std::string art;
    std::string model_id;
    std::optional<std::string> repo;
    bool operator==(const OnbModellSchluessel&) const = default;
  };
  // The model store as the download step uses it (the model manager's and
  // the file supply's own unless set). `meldung` makes the user's sentence
  // for a failure at place `ort`; empty: the fallback text.
  struct OnbModelle {
    std::function<bool(bool cpu, const std::string& sprache, const std::string& profil)> da;
    std::function<void(bool cpu, const std::string& sprache, const std::string& profil,
                       const downloader::Progress& fortschritt)>
        holen;
    std::function<void(const nlohmann::ordered_json& cfg, const std::string& sprache, const std::string& profil)>
        teile_loeschen;
    std::function<std::string(std::exception_ptr fehler, const char* ort)> meldung;
  };
  void set_onb_modelle(OnbModelle modelle);
  long long onb_dl_seq() const { return onb_dl_.stand->seq.load(); }
  std::optional<OnbModellSchluessel> onb_download_key() const;
  std::optional<std::string> onb_download_ursache() const { return onb_dl_.ursache; }

 public Q_SLOTS:
  // Starts a settings synchronisation run.
  void syncSettings() { (void)_sync_settings(false); }
  void rechtsstandGeaendert() {
    Q_EMIT rechtsstandChanged();
    Q_EMIT diktierHinweisChanged();
    _battle_recht_geaendert();
  }
  // After a sign-in through the separate dialog: the account-bound parts
  // read the account state again.
  void refreshAccount() {
    Q_EMIT accountChanged();
    Q_EMIT diktierHinweisChanged();
  }
  // The window's sign-in entry: the window opens the sign-in dialog.
  void requestLogin() { Q_EMIT loginRequested(); }
  // The feedback dialog's offers: the signed-in account's e-mail address,
  // and the clipboard's picture as a PNG data address; the empty text when
  // there is nothing to offer. Never raise.
  QString accountEmail() const;
  QString grabClipboardImage() const;
  // A text of the interface language's catalogue, for the window's own
  // labels; the key itself where the catalogue lacks it.
  QString satz(const QString& key) const;
  // What the window shows until it has pages of its own: how to dictate
  // (`kuerzel`, with the shortcuts of the settings), the speech model's
  // state (`modell`) and the account's (`konto`), each one sentence, and
  // the page's title (`titel`). diktierHinweisChanged says when it changed.
  QVariantMap diktierHinweis() const;
  // The entry's label, in the interface language.
  QString loginEntryText() const;
  // Shows the rescue the controller reported as the card.
  void rettung_zeigen(const QString& pfad);

  // -- Rankings and records: the start page buddy's line, a fresh weighted
  //    pick at each call, and a language's catalogue name ("" when unknown).
  QString buddyLine();
  QString spracheName(const QString& code) const;
  // The history export: the default path for a format key ("" with nothing
  // to export or a key that is no export format), the export to a path, and
  // both in one; the folder of a path (the downloads folder for "") opened.
  QString pickExportPath(const QString& fmt);
  bool writeExport(const QString& fmt, const QString& path);
  QString exportHistory(const QString& fmt);
  void openContainingFolder(const QString& path);
  // The history page's trash actions; a store error is swallowed and the
  // page's figures follow in every case.
  void clearHistory();
  void deleteHistoryItem(double ts);
  void restoreTrashItem(double ts);
  void restoreAllTrash();
  void deleteTrashItem(double ts);
  void emptyTrash();
  // The text page: the dictionary stage of its preview on the page's own
  // values (never the stored dictionary), and the shipped block words.
  QString previewDictText(const QVariant& state, const QString& text);
  QVariant defaultBlockwords() const;
  // The punctuation stage of the preview: the rule stage alone, on the
  // user's cleanup settings with the page's switches laid over them; the
  // sentence unchanged when the stage fails.
  QString previewPunctText(const QVariant& state, const QString& text);
  // The dictionary page: shown and written only for the account the
  // dictionary is bound to while it is signed in and no account switch
  // runs; the export and the import check the same.
  QVariant loadDictionary();
  bool saveDictionary(const QVariant& payload);
  QString exportDictionary();
  bool importDictionary();
  // Takes part in the ranking: stored at once; signed in, the name and the
  // participation go to the service, else the sign-in opens. The page's
  // sentence.
  QString joinLeaderboard();

  // -- Rating of one dictation and the copy buttons. The review opens the
  //    signed-in account's history entry of that time stamp; "good" or
  //    "bad" preselects the rating.
  QObject* dictationReview() const;
  Q_INVOKABLE bool reviewDictation(double timestamp, const QString& rating = QString());
  Q_INVOKABLE bool copyToClipboard(const QString& text);
  // The AI correction's bridge, attached by the main window; its cloud
  // pilot runs a review's retry.
  void set_ki_app(const ki_bruecke::KorrekturBruecke* ki) { ki_app_ = ki; }
  // The feedback mailbox's key, handed to a rating report uncalled.
  void set_postfach_schluessel(std::function<std::string()> schluessel) { postfach_schluessel_ = std::move(schluessel); }
  // -- Microphone choice. A patch holding `input_device` gets the identity
  //    of that device from the cached device list (null for the default
  //    input); a number the list does not hold leaves the patch as it is.
  //    Never raises, never enumerates devices.
  void _kennung_mitschreiben(nlohmann::ordered_json& patch) const noexcept;

  // -- Live load display. The overview page switches the measurement on
  //    while it is visible; the record is the load source's snapshot, or a
  //    record of gaps before the first switch-on. The tile's two choices:
  //    the devices it shows ("cpu", "gpu") and whether it is expanded.
  void setAuslastungAktiv(bool aktiv);
  QVariant auslastungsStand();
  QVariant auslastungGeraeteWahl() const;
  void setAuslastungGeraeteWahl(const QVariant& wahl);
  QVariant auslastungAusgefahren() const;
  void setAuslastungAusgefahren(bool ausgefahren);

 public:
  // -- Updates. Every field changes on the interface thread; what the
  //    updater and the job report from their threads travels there through
  //    the bridge's mailbox, which closes when the bridge goes.
  static constexpr int UPDATE_FEHLER_BIS_AUSWEG = 2;
  static constexpr std::array<const char*, 3> UPDATE_MODES = {"auto", "ask", "manual"};
  // Policy: the map as shown (escape applied), whether it stops the offered
  // version, and the version archive page for a manual installation.
  QVariantMap _get_update_policy() const;
  void _on_update_policy(const nlohmann::ordered_json& policy);
  nlohmann::ordered_json _mit_ausweg(const nlohmann::ordered_json& policy) const;
  bool _update_gestoppt() const;
  Q_INVOKABLE void openUpdateInstaller();
  // Settings: mode, background fetch, pause, battery limit, skipped version.
  QString _get_update_mode() const;
  QString _get_update_laden() const;
  qint64 _get_update_pause_bis() const;
  int _get_update_akku_min() const;
  // Why a background fetch is held back now; empty when it may run.
  QString _update_laden_grund() const;
  bool _get_update_skipped() const;
  QVariantList _get_update_notes() const;
  qint64 _get_update_checked() const;
  Q_INVOKABLE void setUpdateMode(const QString& mode);
  Q_INVOKABLE void setUpdateLaden(const QString& modus);
  Q_INVOKABLE void pauseUpdates(const QVariant& stunden);
  Q_INVOKABLE void setUpdateAkkuMin(const QVariant& prozent);
  Q_INVOKABLE void skipUpdate();
  Q_INVOKABLE void unskipUpdate();
  // The job's model part of the progress.
  bool _get_update_includes_pelko() const;
  qint64 updateModelMissing() const;
  qint64 updateModelRequired() const;
  bool updateProgressKnown() const { return upd_.progress_known; }
  // Check and installation.
  QString _get_update_state() const { return upd_.check_state; }
  bool _get_update_available() const;
  QString _get_update_version() const;
  bool _get_update_critical() const { return upd_.critical; }
  bool _get_update_escape() const;
  QString _get_update_error() const { return upd_.error; }
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void escapeCriticalUpdate();
  void _on_update_lage(const QString& art);
  void _on_update_found(const QString& version, bool critical = false);
  void _on_update_progress(int pct);
  void _on_update_phase(const QString& phase, const QString& fehler = {});
  void _on_update_notes(const QVariantList& notes);
  // News window after an update: at most NEU_VERSUCHE fetches per run,
  // NEU_PAUSE_MS apart.
  static constexpr int NEU_VERSUCHE = 6;
  static constexpr int NEU_PAUSE_MS = 600000;
  QVariantMap _get_neuigkeiten() const;
  bool _get_neuigkeiten_ausstehend() const;
  Q_INVOKABLE void neuigkeitenLaden();
  Q_INVOKABLE bool neuigkeitenAnfragen(bool fenster_offen, bool fenster_aktiv, bool gesperrt);
  Q_INVOKABLE void neuigkeitenGesehen();
  // The installed version (the build's unless set).
  QString _neu_installiert() const;
  void set_neu_installiert(std::optional<std::string> version) { neu_.installiert = std::move(version); }
  void _neuigkeiten_angekommen(const std::optional<nlohmann::ordered_json>& manifest);
  // "YYYY-MM-DD" as the long date of `sprache` without weekday; the input
  // when it is no such date.
  static QString _neu_datum(const QString& iso, const QString& sprache);
  int neu_versuche() const { return neu_.versuche; }
  // -- Large recogniser upgrade: the service's record for QML, and the
  //    user's start and cancel passed on (the service decides their effect).
  QVariant pelkoUpgradeInfo() const;
  Q_INVOKABLE void startPelkoUpgrade() { Q_EMIT pelkoUpgradeRequested(); }
  Q_INVOKABLE void cancelPelkoUpgrade() { Q_EMIT pelkoUpgradeCancelRequested(); }
  // The hint after a measurement settled on a smaller model: with the
  // measured wait when its status allows a number, else the short sentence.
  static QString _kleineres_modell_text(const nlohmann::ordered_json& patch);

 public Q_SLOTS:
  // -- Microphone list and choice. The list is read in the background and
  //    only its cached copy is asked here, so no slot waits for the audio
  //    library. A device value from QML: blank, "none", "null" and
  //    "undefined" (any case) mean the system's default input; a number is
  //    truncated; anything else is none too.
  QVariant availableMicrophones() const;
  // What a choice (`wert`; "" for the stored one) would lead to; writes
  // nothing.
  QVariant mikrofonWahlLage(const QString& wert = QString()) const;
  void windowsTonOeffnen();
  // -- Microphone sound check: three seconds of listening on a worker, one
  //    `mikrofonBefund` per started check; a start while one runs is
  //    dropped.
  void mikrofonTonPruefen(const QString& wert = QString());
  // -- Microphone page: switches the device the page works on (never the
  //    stored dictation choice), and the page's checked devices by list id.
  void mikroGeraetSetzen(const QString& wert);
  QVariant mikrofonStaende() const;
  // -- Speech threshold: automatic (the device's calibrated value) or by
  //    hand within [0.004, 0.35]; every change is stored at once.
  void mikroSchwelleAutoSetzen(bool automatisch);
  void mikroAutoEmpfindlichkeitSetzen(bool automatisch) { mikroSchwelleAutoSetzen(automatisch); }
  void mikroSchwelleSetzen(const QVariant& wert);
  // -- Shortcut capture: one recording of keys and mouse buttons at a time;
  //    while it runs the dictation shortcuts pause (`captureActiveChanged`).
  //    The free area (the page's cancel button, logical coordinates) lets
  //    its clicks through.
  void setCaptureActive(bool aktiv) { Q_EMIT captureActiveChanged(aktiv); }
  void startHotkeyCapture();
  void setHotkeyCaptureFreiflaeche(double gx, double gy, double breite, double hoehe);
  void cancelHotkeyCapture();
  // -- Autostart: whether the entry really starts the program (the stored
  //    wish when that cannot be checked), whether the one question is still
  //    to be asked, and its answer (a yes writes the wish and the entry).
  bool autostartAktiv();
  bool autostartFrageNoetig();
  void autostartFrageBeantworten(bool ja);
  // -- Single speech probe: three seconds of speech on the page's device,
  //    one verdict word, a usable result stored for that microphone. A
  //    cancel stops the recording at its next block. Playback of the last
  //    probe's recording.
  void mikroProbeStarten(const QString& wert = QString());
  void mikroProbeAbbrechen();
  void mikroProbeAbspielen();
  // -- Live level meter of the page's device: one worker at most, a tick
  //    every 50 ms; the page switches it on and off.
  void mikroPegelStarten(const QString& wert = QString());
  void mikroPegelStoppen() { _mikro_pegel_stoppen(); }
  // -- Five-step probe: one measured step per call ("ruhe", "normal" or
  //    "leise", a colon, its length in milliseconds); "ruhe" starts a new
  //    test, "leise" ends it with one verdict stored for the microphone.
  void mikroProbeMessen(const QString& wert);
  // -- Calibration card: one 26-second run per microphone, its result
  //    stored at once; the line moves a notch at a time. Every change comes
  //    back as one payload on `einmessungChanged`.
  QVariant einmessungLage();
  void einmessungGeraet(const QString& wert);
  void einmessungStarten();
  void einmessungAbbrechen();
  void einmessungJustieren(int richtung);
  void einmessungZurueck();
  void einmessungPruefen();
  // -- Settings page: one flat record to show, the page's changes written
  //    in one transaction, the factory values back (the machine's, the
  //    account's and the measurements' keys kept), and the first-run guide
  //    again.
  QVariant loadSettings();
  void saveSettings(const QVariant& werte);
  void resetSettings();
  void restartOnboarding();
  // -- Diagnostic consent of the signed-in account on this device: off
  //    takes effect here at once, the account-wide change is confirmed by
  //    the server on a worker. The in-app error notice: report exactly this
  //    error, or close it.
  void setDiagnosticConsent(bool gewuenscht);
  void fehlerHinweisMelden(const QString& kennung);
  void fehlerHinweisSchliessen(const QString& kennung);
  void fehlerHinweisAntwort(const QString& kennung, bool senden);

  // -- Performance card and warm-up of the settings and overview pages: all
  //    the page may say about the speed here, asked for at each drawing and
  //    never cached; the warm-up of what the pages would otherwise load on
  //    this thread, once per process. Interface thread; never raise.
  QVariantMap perfInfo() const;
  void vorwaermen();
 public:
  int micListRev() const { return mic_liste_rev_; }
  bool _get_mic_liste_bereit() const;
  static std::optional<int> _device_from_value(const QVariant& wert);
  nlohmann::ordered_json _mikrofone_lesen() const;
  // The opener of the system's sound settings (the desktop's URL handler
  // unless set).
  void set_ton_oeffner(std::function<void(const std::string& uri)> oeffner) { ton_oeffner_ = std::move(oeffner); }
  bool ton_laeuft() const { return ton_laeuft_; }
  // The wait between two blocks of the sound check (it ends early when the
  // bridge quits).
  void set_ton_schlafen(std::function<void(double sekunden)> schlafen) { ton_schlafen_ = std::move(schlafen); }
  // -- Microphone page state: one record for the page's device, made on
  //    first use and changed in place, on the interface thread only.
  static constexpr double MIKRO_STILLE_GRENZE_S = 3.0;
  struct MikroStand {
    QString wert;         // the device as QML names it ("" for the default)
    std::string geraet;   // its name in the per-device store
    double pegel = 0.0;
    std::optional<double> pegel_spitze;
    QString stand = QStringLiteral("bereit");
    double fortschritt = 0.0;
    QString urteil;
    std::optional<std::vector<float>> audio;
    long long lauf = 0;
    std::optional<long long> faden;
    bool automatisch = true;
    double hand = 0.0;
    double schwelle = 0.0;
    double geprueft = 0.0;
    std::optional<std::map<std::string, std::vector<double>>> fuenf_schritte;
    QString probe_schritt_fertig;
    std::optional<double> raum_probe;
    std::optional<double> leise_spitze;
    bool ton_aktiv = false;
    double ton_zuletzt = 0.0;  // on the bridge's clock (`_zeitgeber`)
    bool stimme = false;
    bool spracherkenner = false;
  };
  MikroStand& _mikro();
  void _mikro_laden();
  static std::string _einmess_name(const QVariant& wert);
  static QString _mikro_zeitwort(const QVariant& zeit);
  double mikroPegel();
  double mikroPegelSpitze();
  bool mikroStimme();
  bool mikroSpracherkenner() const;
  QString mikroProbeSchrittFertig();
  QString mikroProbeStand();
  double mikroProbeFortschritt();
  QString mikroUrteil();
  bool mikroLiefertTon();
  bool mikroGeprueft();
  QString mikroGeraetAktiv() const;
  bool mikroProbeDa();
  QString mikroGeraetGeprueft();
  // The voice recogniser of the running level meter (none while off).
  void _stimmerkenner_setzen(std::shared_ptr<erkenner::Erkenner> e) { stimmerkenner_.store(std::move(e)); }
  double mikroSchwelle();
  bool mikroSchwelleAuto();
  // Stores the page device's `auto` and `hand`; false without a device name
  // or when the store refuses.
  bool _mikro_schwelle_speichern();
  // A fresh staged copy of the per-microphone store for one operation, and
  // its write through the one settings road (nothing without one).
  EinmessAblage& _mikro_ablage();
  void _mikro_ablage_schreiben();
  // Enters a result of the page's microphone through `speichern`, handed
  // the store and the page's options. Stored: the file is written and the
  // time the microphone counts as checked is returned. Refused or failed:
  // none, and the store is read afresh next time.
  std::optional<double> _mikro_ergebnis_eintragen(
      const std::function<bool(EinmessAblage&, const einmessung::EintragOptionen&)>& speichern);
  // -- Calibration stream and store. The stream a calibration reads (the
  //    chosen device's WASAPI twin first, unless a factory is set), and the
  //    one way a calibration result reaches the settings: false, with
  //    nothing written, when the store refuses it.
  using EinmessStromFabrik =
      std::function<std::unique_ptr<einmessung::LeseStrom>(const einmessung::StromAnfrage& anfrage)>;
  void set_einmess_strom(EinmessStromFabrik fabrik) { einmess_strom_ = std::move(fabrik); }
  std::unique_ptr<einmessung::LeseStrom> _einmess_strom(const einmessung::StromAnfrage& anfrage);
  bool _einmess_speichern(const std::string& geraet, const einmessung::Ergebnis* erg);
  // A logical rectangle as physical screen pixels (left, top, width,
  //    height) with `rand` on every side; none for no positive size, a value
  //    that is no number or no screen. The screen is `bildschirm`, else the
  //    one holding the corner, else the primary one.
  static std::optional<std::array<int, 4>> _bildschirm_rechteck(double gx, double gy, double breite, double hoehe,
                                                                int rand = 4, QScreen* bildschirm = nullptr);
  // The same on a screen whose top-left corner is (`schirm_x`, `schirm_y`)
  // and whose device pixel ratio is `dpr` (0: 1.0).
  static std::optional<std::array<int, 4>> _rechteck_auf_schirm(double gx, double gy, double breite, double hoehe,
                                                                int rand, int schirm_x, int schirm_y, double dpr);
  bool hotkey_aufnahme_laeuft() const { return hk_listener_ != nullptr; }
  // Brings the autostart entry in line with `soll`; a problem becomes one
  // sentence on `autostartProblem`.
  void _autostart_setzen(bool soll);
  static QString _autostart_text(const autostart::Befund& befund);
  // -- Probes and level meter, interface-thread halves and seams.
  static int _probe_samplerate() { return 16000; }
  // A tick: the level, the probe's progress (negative: level only) and the
  // sound-arrives mark.
  void _mikro_probe_takt(double fortschritt, double pegel);
  void _mikro_probe_fertig(long long lauf, const std::string& geraet, std::optional<std::vector<float>> audio,
                           const einmessung::Sprechprobe& probe);
  void _mikro_live_takt(bool stimme, double schwelle_neu);
  void _mikro_pegel_stoppen();
  bool pegel_laeuft() const { return pegel_nummer_ != 0; }
  // The probe's stream factory (the chosen device's WASAPI twin first
  // unless set) and playback output (the default output unless set).
  void set_probe_strom(EinmessStromFabrik fabrik) { probe_strom_ = std::move(fabrik); }
  void set_probe_ausgabe(std::function<void(std::span<const float>, int)> ausgabe) {
    probe_ausgabe_ = std::move(ausgabe);
  }
  // The wait between two meter ticks and before the default input is heard
  // for comparison (both end early when the bridge quits).
  void set_pegel_schlafen(std::function<void(double sekunden)> schlafen) { pegel_schlafen_ = std::move(schlafen); }
  // A voice detector for one stream at `samplerate_quelle`, kept for the
  // page's recogniser mark.
  std::shared_ptr<erkenner::Erkenner> _mikro_erkenner(int samplerate_quelle);
  // -- The activity grid: the day series from 370 days back to today. The
  //    series is remembered with a fingerprint of the day map's part it
  //    depends on; an unchanged fingerprint answers without asking the
  //    statistics. The start cards are computed from the same days.
  static constexpr int _AKTIVITAET_TAGE_ZURUECK = 370;
  struct AktivitaetAbdruck;
  QVariantMap _get_aktivitaet() const;
  QVariantMap _get_start_karten() const;
  // None when the statistics hold no day map or a date cannot be read.
  std::shared_ptr<const AktivitaetAbdruck> _aktivitaet_fingerabdruck(const std::string& von,
                                                                     const std::string& heute) const;
  // -- First-run set-up: the measurement step ("ready", "running", "done").
  static constexpr int ONB_OPTIMIZE_HINWEIS_MS = 30000;
  int _get_onb_opt_pct() const { return onb_opt_.pct; }
  QString _get_onb_opt_label() const { return onb_opt_.label; }
  QString _get_onb_opt_warn() const { return onb_opt_.warn; }
  QString _get_onb_opt_phase() const { return onb_opt_.phase; }
  QString _get_onb_opt_result() const { return onb_opt_.result; }
  QString _get_onb_opt_speed() const { return onb_opt_.speed; }
  QString _get_onb_opt_start() const { return onb_opt_.start; }
  bool _get_onb_opt_angebot() const { return onb_opt_.angebot; }
  bool onb_ohne_messung() const { return onb_opt_.ohne_messung; }
  Q_INVOKABLE void enterOptimizeStep();
  Q_INVOKABLE void startOnbOptimize();
  Q_INVOKABLE void onboardingOhneMessung();
  Q_INVOKABLE bool isOptimizing() const { return optimizing_; }
  void _on_onb_optimize_progress(const QString& phase, int pct);
  void _on_onb_optimize_end();
  void _on_onb_optimize_fail();
  void _onb_optimize_timeout();
  // Back to "ready" with every text empty (a new language, a new
  // onboarding); false when nothing changed.
  bool _onb_opt_zuruecksetzen();
  // -- First-run set-up: the trial dictation's field and its verdict.
  static constexpr int _ONB_TEST_URTEIL_MS = 700;
  static constexpr std::array<const char*, 4> _ONB_TEST_FEHLER = {"mikro", "mikro_gesperrt", "modell", "erkennung"};
  QString _get_onb_test_text() const { return onboarding_test_text_; }
  bool _get_onb_test_bestanden() const { return onb_test_.bestanden; }
  QString _get_onb_test_hinweis() const { return anmelden_.onb_test_hinweis; }
  QString _get_onb_test_code() const { return onb_test_.code; }
  void _onb_test_beobachten(const QString& vorher, const QString& jetzt);
  void _onb_test_urteil();
  // Whether Windows denies programs the microphone; never raises.
  static bool _mikro_gesperrt();
  // The microphone privacy page for "mikro_gesperrt", else the sound page.
  Q_INVOKABLE void windowsMikrofonOeffnen(const QString& art = {});

 public:
  // -- Battle display. Every value is derived from the last battle answer,
  //    the statistics and the running dictation; interface thread, none
  //    raises. The own marker keeps an older server count of the same
  //    battle up to this age when a fresh one would make the number fall.
  static constexpr double _BATTLE_MEIN_FRIST_S = 600.0;
  QString _get_battle_gegner_name();
  int _get_battle_gegner_woerter();
  int _get_battle_gegner_bester_tag();
  int _get_battle_gegner_serie();
  int _get_battle_gegner_stufen();
  // Levels reached with `gesamt` words minus those reached before the
  // battle's words; 0 on any failure.
  static int _battle_stufen_gestiegen(long long gesamt, long long battle_woerter) noexcept;
  long long _battle_gesamt_woerter() const noexcept;
  long long _battle_mein_zahl(const nlohmann::ordered_json& marke, double start) const noexcept;
  void _battle_mein_uebernehmen() noexcept;
  std::optional<long long> _battle_meine_live() const noexcept;
  const nlohmann::ordered_json& battle_mein() const { return battle_mein_; }
  int _get_battle_meine_woerter() const;
  int _get_battle_meine_serie() const;
  int _get_battle_mein_bester_tag() const;
  int _get_battle_meine_stufen() const;
  int _get_battle_rest_sekunden() const;
  QVariantList _get_battle_verlauf() const;
  QString _get_battle_grund();
  nlohmann::ordered_json _battle_letzter_abschluss() const noexcept;
  bool _get_battle_ergebnis_faellig() const;
  QVariant _get_battle_letztes_ergebnis() const;
  Q_INVOKABLE void battleErgebnisGesehen();
  bool _get_battle_hinweis_faellig() const;
  Q_INVOKABLE void battleHinweisGesehen();
  // The running battle `l`, none when it is no map.
  std::optional<nlohmann::ordered_json> _get_battle_lauf() const;
  QVariant _get_battle_lauf_qml() const;
  QVariant _get_battle_anfragen_aus() const;
  QVariant _get_battle_verlauf_neu() const;
  // -- Weekly review: offered on Mondays for a past week with words, until
  //    dismissed in that week.
  QVariantMap _get_wochenrueckblick() const;
  bool _get_wochenrueckblick_faellig() const { return _wochenrueckblick_faellig(); }
  // The local date of the Monday of the week of `jetzt`.
  static std::string _wochen_schluessel(std::optional<double> jetzt = std::nullopt);
  bool _wochenrueckblick_faellig(std::optional<double> jetzt = std::nullopt) const;
  Q_INVOKABLE void wochenrueckblickGesehen();
  // -- Ranking: growth of the own count since the page's gaps were
  //    measured (0 for another tab), and the lead over the one behind.
  long long _lb_eigener_zuwachs() const;
  long long _lb_vorsprung_auf_verfolger() const;
  // -- Badges and markers. The showcase holds up to three reached badges
  //    ("familie:stufe"), stored as one comma-joined setting.
  static constexpr int ABZEICHEN_VITRINE_MAX = 3;
  QVariant _get_abzeichen_familien() const;
  QVariantMap _get_abzeichen_stand() const;
  std::vector<std::string> _abzeichen_erreichte_kennungen() const;
  std::vector<std::string> _get_abzeichen_vitrine() const;
  QVariantList _get_abzeichen_vitrine_qml() const;
  Q_INVOKABLE void abzeichenVitrineSetzen(const QVariant& slugs);
  Q_INVOKABLE bool merkerSetzen(const QString& kennung);
  Q_INVOKABLE bool merkeVerlaufGeoeffnet();
  Q_INVOKABLE bool merkeVerlaufKopiert();
  // Called after a changed showcase, so the published avatar follows it
  // (nothing when unset).
  void set_vitrine_geaendert(std::function<void()> f) { vitrine_geaendert_ = std::move(f); }
  // -- Rescue card and preview, bound to the owner that stored the
  //    recording: another owner, a sign-out or a running account change
  //    read both as empty at once. Interface thread.
  // The rescue owner key ("account:<key>", "local"); empty on failure.
  static std::string _rettung_owner_key() noexcept;
  void _rettung_konto_pruefen();
  void _rettung_logout_start();
  static QVariantMap _leere_rettung_preview();
  QVariantMap _get_rettung_preview() const;
  // Hides the card's recording from the card; file and tray entry stay.
  Q_INVOKABLE void rettungVerwerfen(const QString& pfad = {});
  bool _rettung_vorschau_antwort_passt(const QString& pfad, const QString& owner_key, long long epoch);
  void _rettung_vorschau_bereit(const QString& pfad, const QString& owner_key, long long epoch, const QString& text);
  void _rettung_vorschau_fehler(const QString& pfad, const QString& owner_key, long long epoch,
                                const QString& fehler);
  Q_INVOKABLE void rettungVorschauText(const QString& text);
  // The edited text onto the clipboard; false unless a text is shown.
  Q_INVOKABLE bool rettungVorschauKopieren();

 public:
  // -- Five-step probe, interface-thread halves: the page's collections
  //    (three lists, made on first use), a step's end (dropped unless its
  //    run and microphone are current) and the test's rating.
  std::map<std::string, std::vector<double>>& _mikro_fuenf_schritte();
  void _mikro_schritt_fertig(long long lauf, const std::string& geraet, const std::string& schritt,
                             std::optional<std::vector<double>> spitzen);
  void _mikro_fuenf_schritte_auswerten();
  // -- Calibration state: made on first use with the stored microphone.
  struct EinmessZustand {
    QString wert;
    std::string geraet;
    QString phase = QStringLiteral("bereit");
    bool laeuft = false;
    double fortschritt = 0.0;
    long long lauf = 0;
    std::shared_ptr<const einmessung::Ergebnis> ergebnis;
  };
  EinmessZustand& _einmess_zustand();
  // The current phase's share done, from the measuring object alone.
  static double _einmess_fortschritt(const einmessung::Einmessung& messung);
  QVariantMap _einmess_payload();
  // A run's block report and its end, both dropped for a run that is no
  // longer current.
  void _einmess_takt(long long lauf, const QString& phase, double fortschritt, double spitze, double linie);
  void _einmess_fertig(long long lauf, const einmessung::Ergebnis& erg);
  void _einmess_stoppen();
  void _einmess_uebernehmen(const std::optional<einmessung::Ergebnis>& erg);
  bool einmessung_laeuft() const { return mess_ && mess_->laeuft; }
  // -- Diagnostic consent and error notice.
  QVariantMap diagnosticConsentState() const;
  QVariant fehlerHinweis() const;
  // A consent change's answer: the account it was asked for and the error
  // key ("" for none); shown only while that account is the current one.
  void _diagnosticConsentApply(const std::string& subjekt, const std::string& schluessel);
  // The consent service's account-wide change (the real one unless set).
  using ZustimmungAendern = std::function<nlohmann::ordered_json(bool gewuenscht, const std::string& subjekt)>;
  void set_zustimmung_aendern(ZustimmungAendern f) { zustimmung_aendern_ = std::move(f); }
  int diagnostic_busy() const { return diagnostic_busy_; }
  // Attaches the error notice service's observer: each change of the
  // notices reaches this bridge through its mailbox.
  void _fehlerhinweis_anmelden();
  // -- The AI correction bridge the window attached; none before.
  const ki_bruecke::KorrekturBruecke* ki_app() const { return ki_app_; }

 public:
  // -- Theme preview: shown at once, stored only by a commit or an apply.
  //    A mode other than "dark" or "light" and an empty accent change
  //    nothing of a preview or a patch.
  Q_INVOKABLE void previewTheme(const QString& mode, const QString& accent);
  Q_INVOKABLE void commitTheme();
  Q_INVOKABLE void revertTheme();
  Q_INVOKABLE void applyTheme(const QString& mode, const QString& accent);
  const std::optional<QString>& _preview_theme() const { return preview_theme_; }
  const std::optional<QString>& _preview_accent() const { return preview_accent_; }
  // themeChanged; with a pill that follows the accent, also pillChanged and
  // skinChanged.
  void _theme_side_effects();
  // A free accent (no colour world's) becomes the own colour `accent_eigen`
  // ("#RRGGBB"); a failing write is swallowed.
  void _eigene_farbe_merken(const QString& akzent);
  // The world nearest to the accent in effect (a preview counts); the
  // eight worlds; the own colour and whether a free colour is stored; theme
  // mode and accent in effect, the preview first.
  QString _get_farbwelt() const;
  QVariantList _get_farbwelten() const;
  QString _get_eigene_farbe() const;
  bool _get_eigene_farbe_aktiv() const;
  QString _get_theme_mode() const;
  QString _get_accent_color() const;
  // A known world id (exact case) stores the world's accent, a free accent
  // stored before it becomes the own colour first.
  Q_INVOKABLE void setFarbwelt(const QString& welt_id);
  // The own colour becomes the accent again; nothing when there is none.
  Q_INVOKABLE void eigeneFarbeWaehlen();
  // The developer live run: unpackaged, QUORVEL_LIVE "1" and a local
  // application-data folder inside "Quorvel-Live". Read once by QML.
  bool _get_live_restart_available() const;
  // -- Pill page: every value is read from the settings anew.
  static constexpr const char* PILLE_STANDARD = "pC";
  QVariantList _get_pill_skins() const;
  QString _get_pill_skin() const;
  QString _get_pill_bg() const;
  QString _get_pill_color() const;
  QVariant _get_struktur() const;
  Q_INVOKABLE void setPillSkin(const QString& skin_id);
  Q_INVOKABLE void setPillBg(const QString& mode);
  Q_INVOKABLE void setPillColor(const QString& preset);
  Q_INVOKABLE void setLadebalkenAktiv(bool an);
  Q_INVOKABLE void setUntertitelAktiv(bool an);
  Q_INVOKABLE void setAvatarStill(bool an);
  Q_INVOKABLE void setAvatarAus(bool an);
  // pillChanged, then skinChanged with the values read after the change.
  void _emit_skin();
  // -- Sound section: the output device of the device mode, a two-second
  //    ducking trial, and the theme preview (start tone, end tone 500 ms
  //    later; a new tap cancels the running preview).
  static constexpr int TON_VORSCHAU_PAUSE_MS = 500;
  static constexpr std::array<std::string_view, 8> _TON_THEMEN{"pop",  "warmmarimba", "dewdrop", "softsine",
                                                               "knock", "softping",    "bubble",  "twochime"};
  // {name, virtuell}; name empty and virtuell false on any failure.
  Q_INVOKABLE QVariant tonGeraet();
  // One trial at a time: a call while one runs is refused.
  Q_INVOKABLE void probeTon(const QString& modus, int prozent, bool rest_leiser);
  Q_INVOKABLE void testSound(const QString& theme, const QVariant& volume);
  Q_INVOKABLE void restartLive();
  void _ton_abspielen(const std::string& dateiname, double pegel) noexcept;
  void _ton_vorschau_ausklang();
  void _ton_vorschau_stoppen() noexcept;
  bool ton_probe_laeuft() const { return ton_probe_laeuft_; }
  // One tone file's player; the real one is a QSoundEffect.
  class TonEffekt {
   public:
    virtual ~TonEffekt() = default;
    virtual void lautstaerke(double pegel) = 0;
    virtual void spielen() = 0;
    virtual void anhalten() = 0;
  };
  // What the sound section uses, the real services where a field is empty:
  // the device question {name, virtuell}; a ducking controller for one
  // trial with its own journal and no guardian; the trial's wait on its
  // worker (it returns early once the stop is asked for); a tone file's
  // player.
  struct TonDienste {
    std::function<std::pair<std::string, bool>()> lage;
    std::function<std::unique_ptr<tonsteuerung::Tonsteuerung>(const std::filesystem::path& journal)> probe;
    std::function<void(double sekunden, std::stop_token stopp)> warten;
    std::function<std::unique_ptr<TonEffekt>(const std::filesystem::path& datei)> effekt;
  };
  void set_ton_dienste(TonDienste dienste) { ton_dienste_ = std::move(dienste); }
  // -- Post-processing ladder: the rung view, the punctuation view and a
  //    trial's estimate, each a fixed fallback map on any failure (logged
  //    once with the slot's name). The speed is measured once per hardware
  //    and kept in memory only.
  Q_INVOKABLE QVariant leiterInfo();
  Q_INVOKABLE QVariant zeichenStand();
  Q_INVOKABLE QVariant sprosseProbelauf(int nummer);
  // In memory only: no save, no sync, no signal; failures are ignored.
  void _set_pref_still(const std::string& key, const nlohmann::ordered_json& wert) noexcept;
  // -- Sign-in gate. No gate stands at start or after a sign-out, and none
  //    is laid over a running session: the sign-in view opens only when the
  //    user asks for it. The window still asks, so the answers stay here.
  // Puts nothing up and answers false; with a signed-in session the account
  // page reads its data again.
  Q_INVOKABLE bool show_account_gate();
  // Asked for when the server rejects the session; changes nothing.
  Q_INVOKABLE void lockToGate() {}
  // The configuration's account switch; false when it cannot be read.
  bool _get_account_enabled() const noexcept;

 public:
  // -- Recogniser model choice: the dialog's record, a choice (settings and
  //    set-up), the set-up's undo point, and the smaller-model offer.
  Q_INVOKABLE QVariant modellWahlInfo();
  Q_INVOKABLE void modellWahlWaehlen(const QVariant& wahl);
  Q_INVOKABLE void onboardingConfirmModelChoice(const QVariant& wahl);
  Q_INVOKABLE void onboardingCancelModelChoice();
  Q_INVOKABLE bool onboardingHatModellVorher() const { return onb_model_vorher_.has_value(); }
  Q_INVOKABLE void onboardingAcceptSmaller(bool ja);
  // The last measurement of this run, as a finished run leaves it.
  void set_letzter_patch(nlohmann::ordered_json patch) { letzter_patch_ = std::move(patch); }
  // -- Avatar: worn parts and colour from the settings, filtered by what
  //    the badges allow now; a change is uploaded once the choice has been
  //    quiet for the debounce time. Interface thread.
  static constexpr double _AVATAR_SENDE_FRIST_S = 3.0;
  // The figure's three compartments with their settings keys and gold bits,
  // and the colours offered, as the avatar rules hold them.
  static constexpr const auto& AVATAR_SCHLUESSEL = avatar::SCHLUESSEL;
  static constexpr const auto& AVATAR_GOLD_BITS = avatar::GOLD_BITS;
  static constexpr const auto& AVATAR_PALETTE = avatar::PALETTE;
  static nlohmann::ordered_json _avatar_leer();
  static bool _avatar_farbe_gueltig(const std::string& wert) noexcept;
  static bool _avatar_teil_gueltig(const std::string& wert, const std::string& fach) noexcept;
  QVariantMap _get_avatar_teile() const;
  nlohmann::ordered_json _avatar_teile() const;
  QString _get_avatar_farbe() const;
  QVariantList _get_avatar_palette() const;
  QVariantList _get_avatar_teile_stand() const;
  QVariant _get_avatar_faecher() const;
  bool _get_avatar_start_faellig() const;
  nlohmann::ordered_json _avatar_wahl_eigen() const noexcept;
  std::map<std::string, std::string> _avatar_tragbar() const;
  std::map<std::string, bool> _avatar_faerbbar() const;
  bool _avatar_hat_wahl() const noexcept;
  void _avatar_wahl_planen() noexcept;
  void _avatar_wahl_senden() noexcept;
  Q_INVOKABLE void avatarTeilSetzen(const QVariant& fach, const QVariant& teil);
  Q_INVOKABLE void avatarFarbeSetzen(const QVariant& farbe);
  Q_INVOKABLE void avatarStartZufall();
  Q_INVOKABLE void avatarStartSchliessen();
  // The upload of the choice (the account client's unless set) and the
  // random source of the start sheet, a number in [0, 1).
  using AvatarSenden = std::function<bool(const nlohmann::ordered_json& body)>;
  void set_avatar_senden(AvatarSenden f) { avatar_.senden = std::move(f); }
  void set_avatar_zufall(std::function<double()> f) { avatar_.zufall = std::move(f); }
  bool avatar_upload_geplant() const;
  // -- Other people's ranking rows: avatar and decorations checked field by
  //    field against the badge catalogue; the own decoration from the
  //    showcase.
  static nlohmann::ordered_json _avatar_wahl_fremd(const nlohmann::ordered_json& zeile) noexcept;
  static std::string _zier_text(const nlohmann::ordered_json& kennungen, long long hoechstens) noexcept;
  std::string _zier_eigen() const noexcept;
  static std::string _zier_fremd(const nlohmann::ordered_json& zeile) noexcept;
  // -- Motion level (the user's choice, overridden by Windows' animation
  //    switch) and the display switches, read from the settings each time.
  static constexpr std::array<const char*, 2> _WERKZEUG_KNOPF_FORMEN = {"pille", "saeule"};
  bool _get_reduced_motion() const;
  QString _get_bewegung() const;
  QString _get_bewegung_gewaehlt() const;
  bool _get_windows_bewegung_aus() const;
  bool _get_system_seiten_da() const;
  bool _get_ladebalken_aktiv() const;
  bool _get_untertitel_aktiv() const;
  bool _get_auslastung_anzeige_an() const;
  bool _get_avatar_still() const;
  bool _get_avatar_aus() const;
  bool _get_diktat_in_ablage() const;
  bool _get_zielrahmen_an() const;
  bool _get_enter_danach() const;
  QString _get_werkzeug_knopf_form() const;
  // No card offers a switch for a local AI test: both read false.
  bool _get_lokale_ki_test_verfuegbar() const { return false; }
  bool _get_lokale_ki_test_an() const { return false; }
  Q_INVOKABLE void setBewegung(const QVariant& stufe);
  Q_INVOKABLE void bewegungNeuLesen();
  Q_INVOKABLE void setWerkzeugKnopfForm(const QVariant& form);
  Q_INVOKABLE void setzeKartenSchalter(const QVariant& schluessel, bool an);
  // -- Feedback and support mailbox. Every part of a message is sealed
  //    for the mailbox's key and posted by a worker with the credentials
  //    of the login signed in at the click; the outcome comes back as one
  //    signal per send.
  static constexpr int MAX_FEEDBACK_IMAGES = 5;
  static constexpr int _FEEDBACK_ALT_BILDER = 3;
  static constexpr long long _SCHLUESSEL_FRIST = 604800;
  static constexpr std::int64_t _DIAGNOSE_MAX_FUER_VERSAND = 1400000;
  // At most three quick choices from the end of the program log.
  Q_INVOKABLE QVariantList feedbackSchnellwahl() const;
  // False for a blank text; otherwise a send runs.
  Q_INVOKABLE bool sendFeedback(const QString& text, const QString& email = QString(),
                                const QVariant& bilder = QVariant());
  // A local diagnosis package: its path, "" when none was made.
  Q_INVOKABLE QString diagnosePaketErstellen();
  Q_INVOKABLE void diagnosePaketOrdnerOeffnen();
  // A diagnosis report with the package; false when refused.
  Q_INVOKABLE bool diagnosePaketSenden(const QString& text);
  QString diagnoseVersandStatus() const;
  QString diagnoseVersandFehler() const;
  int diagnoseVersandPause() const;
  // The mailbox's 32-byte key, or empty bytes: nothing may be sent then.
  // Blocks for a fetch: worker threads only.
  std::string _postfach_schluessel();
  // Whether the decoded notice is signed, for this purpose, unexpired and
  // not older than the remembered epoch; then it holds the signed `pubkey`
  // and `epoch`.
  bool _aushang_gueltig(nlohmann::ordered_json& aushang) const;
  // One line "[----] feedback: <text>" into the program log; never raises.
  static void _fb_protokoll(const std::string& text) noexcept;
  // One support message; true when its worker runs. `fertig` learns once
  // whether it was sent.
  bool _postfach_senden(const std::string& text, bool mit_paket = true, std::function<void(bool)> fertig = {});
  // The error notice's sender: one report without package.
  bool _fehler_einzeln_senden(const std::string& text, std::function<void(bool)> fertig = {});
  static std::filesystem::path _diagnose_localappdata();
  // The shared send state (tests give it a clock of their own first).
  DiagnoseVersand* diagnose_versand() const { return diagnose_versand_; }
  void set_diagnose_uhr(std::function<double()> uhr);
  // Construction's part: the send state and its change signal.
  void _verbinde_postfach();

 public:
  // -- Discord mute set-up: the page's service for its settings draft, the
  //    verified switch of muting and the one-click profile operations.
  //    Interface thread.
  // The current service; made on the first read when none exists.
  QObject* discordSetup();
  bool discordProductApproved() const;
  // {bereit, code "ready"/"unverified", funktion_verfuegbar}.
  Q_INVOKABLE QVariant discordAutomuteStatus();
  Q_INVOKABLE void setDiscordSetupOpen(bool offen);
  // True only when muting is on and that reached the settings file.
  Q_INVOKABLE bool setDiscordAutomute(bool an);
  // "install", "enable", "enable_quiet" or "remove"; true while it runs.
  Q_INVOKABLE bool startDiscordProfileOperation(const QString& wort);
  Q_INVOKABLE bool discordOneClickAvailable();
  Q_INVOKABLE bool discordVariantOnly();
  Q_INVOKABLE bool discordRunning();
  Q_INVOKABLE bool discordEvidenceReady();
  // True when no service exists or the current one agreed to end.
  Q_INVOKABLE bool shutdownDiscordSetup();
  // Builds the service for the page's unsaved draft, or keeps the current
  // one when it is busy or was built for the same draft.
  Q_INVOKABLE void prepareDiscordManualSetup(const QVariant& entwurf);
  Q_INVOKABLE void prepareDiscordSetup(const QVariant& entwurf);
  // Both of the above; only the bridge asks for the manual guide.
  void _prepare_discord_setup(const QVariant& entwurf, bool manual);
  // Read by the dictation's mute path: the set-up dialog is open.
  bool discord_setup_open() const { return discord_setup_open_; }
  // The record the current service was built from; none for a service the
  // property read made.
  const std::optional<nlohmann::ordered_json>& discord_setup_values() const { return discord_setup_values_; }
  // How a service is made (the Discord side's unless set).
  using DiscordSetupBau = std::function<discord_einrichtung::DiscordSetup*(
      QObject* parent, const nlohmann::ordered_json& einstellungen, bool preview, bool manual)>;
  void set_discord_setup_bau(DiscordSetupBau bau) { discord_setup_bau_ = std::move(bau); }

 Q_SIGNALS:
  // -- Developer live restart and the microphone list.
  void liveRestartRequested();
  void micListChanged();
  void _micListeDa();

  // -- Statistics, badges, avatar and the dictation state; ranking and
  //    battles.
  void statsChanged();
  void abzeichenChanged();
  void avatarChanged();
  void stateChanged();
  void leaderboardChanged();
  void battleChanged();
  void battleMeinChanged();
  void duellGegnerChanged();
  void battleHinweisChanged();
  void avatarStartChanged();
  void battleInUebersichtChanged();
  void battleSuchChanged();
  void battleFehlerChanged();
  void battleRechtsstandChanged();

  // -- Writing styles, motion, display switches, history and theme.
  void stylesChanged();
  void motionChanged();
  void ladebalkenChanged();
  void untertitelChanged();
  void auslastungAnzeigeChanged();
  void avatarStillChanged();
  void avatarAusChanged();
  void kartenSchalterChanged();
  void werkzeugKnopfFormChanged();
  void trashChanged();
  void historyViewChanged();
  void themeChanged();

  // -- Updates; the updater's and the job's reports travel to the
  //    interface thread through the private ones.
  void updateChanged();
  void _updateFound(const QString& version, bool critical);
  void _updatePolicyAngekommen(const nlohmann::ordered_json& policy);
  void updatePolicyChanged();
  void _updateNotes(const QVariantList& notes);
  void _updateLage(const QString& lage);
  void _updateProgress(int pct);
  void _appUpdateInfoReceived(const nlohmann::ordered_json& info);
  void _updatePhase(const QString& phase, const QString& fehler);
  // Asks the program to end for an update; any thread.
  void updateExitRequested();

  // -- Program lifecycle and the welcome window.
  // The window's quit actions and the welcome window's close button.
  void quitRequested();
  void welcomeCloseRequested();
  // The user left the mandatory-update display for `version`.
  void criticalUpdateReleased(const QString& version);

  // -- Account, transition and account-bound notices; the rescue.
  void accountChanged();
  void accountTransitionChanged(bool laeuft);
  // The figures of words still in review changed.
  void zahlenHinweisChanged();
  void gastAufbewahrungChanged();
  void logoutStarted();
  void loginCompleted();
  void rettungChanged();
  void rettungPreviewChanged();
  void rettungVorschauRequested(const QString& pfad, const QString& owner_key, long long epoch);
  void rettungVorschauBereit(const QString& pfad, const QString& owner_key, long long epoch, const QString& text);
  void rettungVorschauFehler(const QString& pfad, const QString& owner_key, long long epoch, const QString& text);
  void rettungErneutRequested(const QString& pfad);
  void rettungVerlaufRequested(const QString& pfad);
  void rettungNeu(const QString& pfad);

  // -- Error line, performance hint and load display.
  void errorBannerChanged();
  void perfHintChanged();
  void auslastungChanged();
  void perfApplyRequested(const nlohmann::ordered_json& patch);

  // -- Language, dictionary, recognisers and settings.
  void languageChanged();
  void dictionarySaved(const QVariantMap& werte);
  // The dictionary map after an import, an account change or a sync.
  void dictionaryReloaded(const nlohmann::ordered_json& data);
  // The dictionary boost's effect may have changed.
  void woerterbuchBoostChanged();
  void parakeetChanged();
  void _parakeetSchritt(long long lauf, int pct, const std::string& grund, const std::string& lage);
  void settingsSaved(const QVariantMap& werte);
  // The upgrade service's record changed (app update job and upgrade records).
  void pelkoUpgradeChanged();
  // Recogniser upgrade hand-over: the user's start, cancel and rollback.
  void pelkoUpgradeRequested();
  void pelkoUpgradeCancelRequested();
  void pelkoUpgradeRollbackRequested();
  void _pelkoUpgradeInfoReceived(const quorvel::asr_upgrade::Status& info);
  // The state of live pre-recognition: `mitlaufen`, `mitlaufen_gedrosselt`,
  // `mitlauf_gedrosselt_grund`, `mitlauf_wunsch`.
  void mitlaufStandChanged(const QVariant& stand);
  void autostartProblem(const QString& satz);

  // -- Relayed by the main window; shortcut capture; pill skin.
  void historyCleared();
  void loginRequested();
  void openUrlRequested(const QString& url);
  void captureActiveChanged(bool aktiv);
  void hotkeyLive(const QString& kombi);
  void hotkeyCaptured(const QString& kombi);
  // While the user sets a shortcut: the key the listener saw and whether it
  // went down or up.
  void hotkeyErkannt(const QString& was, bool gedrueckt);
  void hotkeyCaptureReset();
  void skinChanged(const QString& skin, const QString& bg);
  void pillChanged();

  // -- Sign-in window, welcome, onboarding test and gate.
  void loginVisibleChanged();
  void loginGateActiveChanged();
  void welcomeFinished();
  void welcomeOffenChanged();
  void engineZustandErfragen();
  void pttActiveChanged();
  void onbTestActiveChanged(bool aktiv);
  void relockRequested();
  void lbSeqSeen(int seq);

  // -- Feedback, diagnosis and consent; ranking synchronisation.
  void feedbackFehler(const QString& schluessel);
  void feedbackGesendet(int bilder);
  void diagnoseVersandChanged();
  void diagnoseGesendet(int pakete);
  void diagnosticConsentChanged();
  void _diagnosticConsentFinished(const std::string& subjekt, const std::string& schluessel);
  void diagnoseFehler(const QString& schluessel);
  void fehlerHinweisChanged();
  void lbRueckstand(const QVariant& fehlend);
  void lbActivitySync();

  // -- Sign-in, synchronisation and the account workers' answers.
  void logoutFinished();
  void loginStateChanged();
  void googleAuthPendingChanged();
  void onboardingChanged();
  // A leaderboard name's save: ok, else the user's sentence.
  void handleSaved(bool ok, const QString& text);
  void _lbFetched(const nlohmann::ordered_json& payload);
  void _battleFetched(const nlohmann::ordered_json& data);
  void _battleSucheFertig(const std::string& q, const nlohmann::ordered_json& data);
  void _battleAktionFertig(const std::string& art, const nlohmann::ordered_json& data);
  void _lbPageFetched(const std::string& period_de, const nlohmann::ordered_json& payload);
  void _devicesFetched(const nlohmann::ordered_json& devs);
  void _loginResult(const nlohmann::ordered_json& payload);
  void _settingsSyncResult(const nlohmann::ordered_json& me,
                           const std::optional<account::sync::SyncAuthority>& autoritaet);
  // A run's end: false when the account could not be asked.
  void settingsSyncFinished(bool ok);
  void _logoutDone();
  void _logoutFailed();
  void twofaChanged();
  void accountDeleteChanged();
  void _kontoGeloescht(const nlohmann::ordered_json& payload);
  void othersSignOutChanged();
  void accountExportChanged();
  void _kontoExportiert(const nlohmann::ordered_json& payload);
  void _andereAbgemeldet(const nlohmann::ordered_json& payload);
  void _twofaResult(const nlohmann::ordered_json& payload);

  // -- First-run set-up downloads and re-optimisation; calibration.
  void _onbProgress(long long lauf, double progress, const QString& label, const QString& ursache);
  void _onbRestartReady(long long lauf, const QString& sprache);
  // Re-optimisation.
  void optimizeProgress(const QString& phase, int prozent);
  void optimizeDone(const QVariant& karte);
  void optimizeFailed(const QString& text);
  void einmessTakt(const QString& phase, double fortschritt, double spitze, double linie);
  void einmessungChanged(const QVariant& lage);
  void _einmessFertig(long long lauf, const quorvel::einmessung::Ergebnis& paket);

  // -- Microphone page, its probes and its live level.
  void mikrofonBefund(const QVariant& befund);
  void mikroPegelChanged();
  void mikroProbeStandChanged();
  void mikroProbeFortschrittChanged();
  void mikroUrteilChanged();
  void mikroSchwelleChanged();
  void mikroSchwelleAutoChanged();
  void mikroProbeDaChanged();
  // The microphone page reloads its device state on it.
  void mikroGeraetGeprueftChanged();
  void mikroAutoEmpfindlichkeitChanged();
  void mikroLiefertTonChanged();
  void mikroGeprueftChanged();
  void mikroGeraetAktivChanged();
  void mikroStimmeChanged();
  void mikroSpracherkennerChanged();
  void mikroProbeSchrittFertigChanged();
  void _probeFertig(long long lauf, const std::string& geraet, const std::optional<std::vector<float>>& audio,
                    const quorvel::einmessung::Sprechprobe& paket);
  void _probeTakt(double fortschritt, double pegel);
  void _schrittFertig(long long lauf, const std::string& geraet, const std::string& schritt,
                      const std::optional<std::vector<double>>& spitzen);
  void _mikroLiveTakt(bool stimme, double schwelle_neu);

  // -- Discord mute set-up and the news window.
  void discordSetupChanged();
  void _neuigkeitenGeladen(const std::optional<nlohmann::ordered_json>& manifest);
  void neuigkeitenChanged();

  // -- Signals of neighbouring areas: the dictation hint line and the
  //    legal gate.
  void diktierHinweisChanged();
  // Opens the legal mask of the signed-in account.
  void legalMaskRequested();
  // The legal gate's state changed (a sign-in, an acceptance, a check).
  void rechtsstandChanged();
 private:
  // The receivers of the microphone page, the calibration and the consent
  // are connected when their feature first runs, each once.
  struct LazyVerbindungen {
    bool probe = false;
    bool schritt = false;
    bool mikro_live = false;
    bool mess = false;
    bool diagnostic = false;
  } verbunden_;
  void _probe_verbinden();
  void _schritt_verbinden();
  void _mikro_live_verbinden();
  void _mess_verbinden();
  void _diagnostic_verbinden();
  // The upgrade service's record on the interface thread: stored and
  // announced only when it changed.
  void _apply_pelko_upgrade_info(const asr_upgrade::Status& info);
  std::vector<std::pair<QString, QString>> test_fehler_;
  QString status_ = QStringLiteral("idle");
  bool engine_ready_ = false;
  bool ptt_active_ = false;
  bool onboarding_visible_ = false;
  QString auslastung_;
  std::optional<double> auslastung_ton_s_;
  QString banner_;
  QString banner_quelle_;
  QString banner_code_;
  PreferenceWriter preference_writer_;
  bool login_gate_active_ = false;
  std::atomic<long long> transition_generation_{0};
  std::atomic<bool> transition_laeuft_{false};
  std::atomic<bool> abmeldung_laeuft_{false};
  std::atomic<long long> vorschau_epoch_{0};
  int rettung_aktualisiert_ = 0;
  QVariantList gerettete_;
  int verlauf_erneuert_ = 0;
  std::pair<QString, QString> update_lage_;
  QString onboarding_test_text_;
  std::recursive_mutex ki_delivery_lock_;
  int brimo_mitladen_ = 0;
  QString perf_hint_;
  nlohmann::ordered_json perf_patch_;
  std::function<std::string()> token_provider_;
  bool welcome_offen_ = false;
  QVariantList drag_exclusions_;
  // Update policy display.
  nlohmann::ordered_json update_policy_ = {{"art", "keine"}};
  std::function<void()> policy_spaeter_;
  std::function<void(int)> policy_gesehen_;
  SettingsReader settings_reader_;
  config::Config* config_ = nullptr;
  std::function<bool()> angemeldet_abfrage_;
  // App update job and recogniser upgrade records.
  app_update::AppUpdate* app_update_ = nullptr;
  nlohmann::ordered_json app_update_info_ = nlohmann::ordered_json::object();
  asr_upgrade::Status pelko_upgrade_info_;
  // Recogniser upgrade hand-over.
  asr_upgrade::UpgradeService* pelko_upgrade_dienst_ = nullptr;
  // Re-optimisation, on this bridge's thread; `optimierung_misst_` also
  // while the watchdog has ended the waiting display.
  void _reoptimize_worker(std::stop_token stopp);
  Optimierung optimierung_;
  bool optimizing_ = false;
  bool optimierung_misst_ = false;
  int optimier_lauf_ = 0;
  nlohmann::ordered_json letzter_patch_ = nlohmann::ordered_json::object();
  // Updater.
  std::shared_ptr<update::Aktualisierer> updater_;
  // Neighbour sources.
  std::function<double()> start_pegel_quelle_;
  // Rankings and records: the worker pool and its mailbox.
  std::shared_ptr<Briefkasten<Hauptbruecke>> briefkasten_oeffnen();
  std::shared_ptr<Briefkasten<Hauptbruecke>> briefkasten_ = briefkasten_oeffnen();
  // How many workers of a kind may run at once (the kinds not named: one).
  static std::map<std::string, int> _arbeit_grenzen();
  Arbeiterpool pool_{_arbeit_grenzen()};
  // Settings and account access.
  mutable bruecke_konto::Felder konto_zugriff_;
  // Account data synchronisation.
  struct DatenSync {
    bool erfolgt = false;
    std::string konto;
  } daten_sync_;
  // Settings synchronisation runs.
  history::History* history_ = nullptr;
  struct Abgleich {
    long long gen = 0;
    std::string lokal_vorbereitet;
    std::function<nlohmann::ordered_json()> server_me;
  } abgleich_;
  // Leaderboard name.
  struct Rangname {
    bool handle_saving = false;
    bool server_onboarded = false;
  } rang_;
  std::string _gewaehlter_handle() const;
  void _auto_join_neuer_name();
  // Account page.
  struct KontoSeite {
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    nlohmann::ordered_json andere_abmelden = nlohmann::ordered_json::object();
    std::string lb_konto_marke;
  } konto_seite_;
  // Sign-in.
  struct Anmelden {
    bool visible = false;
    std::string start_mode;
    nlohmann::ordered_json state = {{"statusText", ""}, {"statusKind", "info"},
                                    {"devices", nlohmann::ordered_json::array()}, {"done", false}};
    std::string email;
    std::string pw;
    std::string twofa_pending;
    std::string twofa_email;
    std::string twofa_code;
    std::string google_continuation;
    std::mutex google_sperre;
    std::string google_auth_url;
    bool google_auth_pending = false;
    long long google_versuch = 0;
    bool gast_start = false;
    std::optional<account::AccountState> gast_vor_login;
    bool onb_test_aktiv = false;
    bool onb_test_versuch = false;
    std::optional<double> onb_test_hoer_t0;
    QString onb_test_hinweis;
    LoginFn login;
    Login2faFn login_2fa;
    SignupFn signup;
    GastFn gast;
    GoogleFn google;
    std::shared_ptr<std::atomic<bool>> google_cancel;
  } anmelden_;
  struct Gate {
    bool finish_done = true;
    bool abgemeldet = false;
    long long token = 0;
    bool was_bound = true;
  } gate_;
  // Account deletion: its state and the farewell on screen.
  struct Loeschen {
    bool abschied_wartet = false;
    nlohmann::ordered_json state = {{"phase", ""}};
  } loeschen_;
  AbmeldeFn abmelde_dienst_;
  std::function<nlohmann::ordered_json()> loesch_dienst_;
  // Account data export: its state, and the Downloads folder found once.
  nlohmann::ordered_json konto_export_ = {{"phase", ""}};
  mutable std::optional<std::string> downloads_ordner_;
  ExportFn export_dienst_;
  // Account data export: the folder dialog.
  OrdnerDialog ordner_dialog_;
  // Two-factor set-up.
  nlohmann::ordered_json zwei_faktor_ = nlohmann::ordered_json::object();
  void _twofa_starten(std::function<nlohmann::ordered_json()> arbeit);
  std::shared_ptr<zeitgeber::Zeitgeber> zeitgeber_;
  zeitgeber::Zeitgeber& _zeitgeber();
  void _spaeter(int ms, std::function<void()> aufruf);
  bool _anmeldung_starten(std::function<nlohmann::ordered_json()> arbeit);
  void _anmelde_geheimnisse_vergessen();
  // Synced preferences.
  einstellungen_sync::Felder einstellungen_;
  SettingsUpload settings_upload_;
  void _settings_hochladen(nlohmann::ordered_json settings, long long stamp);
  void _settings_upload_weiter();
  StatistikFelder statistik_;
  BuddyQuellen buddy_quellen_;
  VerlaufFelder verlauf_;
  RanglisteFelder rangliste_;
  StartkachelFelder startkachel_;
  DateiDialog datei_dialog_;
  // Second recogniser's download.
  ZweitmodellFelder zweitmodell_;
  void _pk_faden_starten(bool mitgeladen);
  // Runs a trash action's store call guarded, then its follow-ups; false
  // when the trash list could not be rebuilt (the action ends there).
  bool papierkorb_aktion(const std::function<void(history::History&)>& aufruf, bool mit_refresh);
  // Rating of one dictation.
  void bewertung_einrichten();
  watch::DictationReview* dictation_review_ = nullptr;
  const ki_bruecke::KorrekturBruecke* ki_app_ = nullptr;
  std::function<std::string()> postfach_schluessel_;
  QString modell_fehler_;
  // Live load display. The source reads the monitor, the timer ticks the
  // source: they go in that order.
  struct AuslastungFelder {
    MonitorBau monitor_bau;
    std::shared_ptr<monitor::ResourceMonitor> monitor;
    std::shared_ptr<auslastung::Auslastungsquelle> quelle;
    std::shared_ptr<zeitgeber::Takt> takt;
    std::optional<double> lauf_seit;
    std::optional<double> lade_seit;
    std::optional<double> ton_s;
  } auslastung_felder_;
  auslastung::Auslastungsquelle* _auslastung_aufbauen();
  void _auslastung_takt();
  void _auslastung_uhr();
  void _auslastung_rechnet_melden() noexcept;
  // Weekly battle.
  BattleFelder battle_;
  std::optional<double> rueckstand_zuletzt_;
  LbSeiteFelder lb_seite_;
  // Updates: check, offer, installation display and the job's model part.
  struct UpdateFelder {
    QString check_state = QStringLiteral("idle");
    QString lage;
    bool available = false;
    QString version;
    bool critical = false;
    QString escaped;
    int fails = 0;
    qint64 checked = 0;
    QStringList notes;
    bool applying = false;
    QString phase;
    int progress = 0;
    bool progress_known = false;
    QString error;
    bool includes_pelko = false;
    qint64 model_done = 0;
    qint64 model_total = 0;
    qint64 model_missing = 0;
    qint64 model_required = 0;
    // While the controller reports a result: it made its own fetch decision.
    bool vom_controller = false;
  } upd_;
  // News window.
  struct NeuFelder {
    std::optional<nlohmann::ordered_json> manifest;
    bool laedt = false;
    bool verbunden = false;
    std::string bisher;
    int versuche = 0;
    bool gezeigt = false;
    std::string version_offen;
    std::optional<double> letzte_aktivitaet;
    std::optional<std::string> installiert;
  } neu_;
  void update_einrichten();
  // Runs `aufruf` on the interface thread: at once when called there, else
  // through the mailbox (dropped once the bridge is gone).
  void _im_ui(std::function<void(Hauptbruecke&)> aufruf);
  std::string _ui_sprache() const;
  // Account-bound notices.
  KorrekturMelden korrektur_melden_;
  unsigned long long gast_wechsel_token_ = 0;
  void konto_hinweise_einrichten();
  // First-run set-up.
  struct OnboardingFelder {
    double progress = 0.0;
    QString label;
    bool error = false;
    OnboardedMelden melden;
  } onb_;
  struct OnbDownload {
    // What the workers and the progress callbacks read: the run number and
    // the current run's model key, shared so no worker touches the bridge.
    struct Laufstand {
      std::atomic<long long> seq{0};
      std::mutex lock;
      std::shared_ptr<const OnbModellSchluessel> schluessel;
      std::shared_ptr<const OnbModellSchluessel> jetzt() {
        const std::lock_guard l(lock);
        return schluessel;
      }
    };
    std::shared_ptr<Laufstand> stand = std::make_shared<Laufstand>();
    std::optional<std::string> ursache;
    double letzte_meldung = 0.0;
    long long wach_seq = -1;
    std::unique_ptr<zeitgeber::Takt> wachhund;
    OnbModelle modelle;
  } onb_dl_;
  void onb_download_einrichten();
  void _set_onb_download_key(std::shared_ptr<const OnbModellSchluessel> schluessel);
  // The dictation state's clock and the trial's observer.
  std::function<void(const QString&, const QString&)> onb_test_beobachter_;
  // Language switches since the start.
  int lang_rev_ = 0;
  void sprachwechsel_einrichten();
  // Microphone list and choice, sound check.
  void _mikrofonliste_anmelden();
  void _mikrofonliste_da();
  void _mikrofonliste_abmelden() noexcept;
  int mic_liste_rev_ = 0;
  std::shared_ptr<int> mic_hoerer_;
  std::function<void(const std::string&)> ton_oeffner_;
  bool ton_laeuft_ = false;
  std::function<void(double)> ton_schlafen_;
  // Microphone page state.
  std::optional<MikroStand> mikro_stand_;
  std::atomic<std::shared_ptr<erkenner::Erkenner>> stimmerkenner_;
  // Speech threshold; calibration stream.
  std::shared_ptr<EinmessAblage> mikro_ablage_obj_;
  EinmessStromFabrik einmess_strom_;
  // Shortcut capture: the running recording and its number.
  std::shared_ptr<hotkeys::TastenAufnahme> hk_listener_;
  long long hk_nummer_ = 0;
  // Probes and level meter. The run number is shared with the workers, so
  // a cancelled recording ends at its next block; the meter's number names
  // the registered worker (0: none), its stop flag the latest start's.
  std::shared_ptr<std::atomic<long long>> probe_lauf_ = std::make_shared<std::atomic<long long>>(0);
  std::shared_ptr<std::atomic<bool>> mikro_auto_ = std::make_shared<std::atomic<bool>>(true);
  EinmessStromFabrik probe_strom_;
  std::function<void(std::span<const float>, int)> probe_ausgabe_;
  std::function<void(double)> pegel_schlafen_;
  long long pegel_nummer_ = 0;
  long long pegel_zaehler_ = 0;
  std::shared_ptr<std::atomic<bool>> pegel_halt_;
  // Performance card: from this many real dictations on, the measured
  // history is shown (and this is the number it names).
  static constexpr int _VERLAUF_AB = 20;
  // The measurement shown: this process's last run, else the settings' one.
  nlohmann::ordered_json _anzeige_patch() const;
  // The sentence about the last dictations' waits, or "".
  std::string _verlauf_text() const;
  // Battle display: the own marker of the running battle (`id`, `srv`,
  // `at`), and the relays of the own values and the hint.
  nlohmann::ordered_json battle_mein_ = nlohmann::ordered_json::object();
  void battle_anzeige_einrichten();
  std::function<void()> vitrine_geaendert_;
  // Rescue preview and the owner it was started for.
  QVariantMap rettung_preview_ = _leere_rettung_preview();
  std::string rettung_preview_owner_;
  void rettung_vorschau_einrichten();
  // The activity grid's window with its dates, and the last series.
  struct AktivitaetStand;
  mutable std::shared_ptr<AktivitaetStand> aktivitaet_;
  // The onboarding's measurement step.
  struct OnbOptimierung {
    QString phase = QStringLiteral("ready");
    int pct = 0;
    QString label;
    QString result;
    QString speed;
    QString start;
    QString warn;
    bool angebot = false;
    bool ohne_messung = false;
  } onb_opt_;
  void onb_optimierung_einrichten();
  // The trial dictation's field beside the sign-in's trial fields.
  struct OnbTest {
    bool bestanden = false;
    QString code;
    double hoer_s = 0.0;
  } onb_test_;
  // Calibration: the state record and its run number, shared with the
  // worker so a given-up run ends at its next block.
  std::optional<EinmessZustand> mess_;
  std::shared_ptr<std::atomic<long long>> einmess_lauf_ = std::make_shared<std::atomic<long long>>(0);
  // Whether the latest settings save failed (`_cfg_save` sets it).
  bool cfg_save_fehler_ = false;
  // Diagnostic consent: changes still running, the last wish, and the
  // current account's last error key.
  int diagnostic_busy_ = 0;
  bool diagnostic_ziel_ = false;
  std::string diagnostic_error_;
  ZustimmungAendern zustimmung_aendern_;
  // Theme preview; none while no preview runs.
  std::optional<QString> preview_theme_;
  std::optional<QString> preview_accent_;
  // Sound section: one player per tone file, kept; the end tone waiting
  // for the pause timer; the player started last; a trial running.
  TonDienste ton_dienste_;
  std::map<std::string, std::unique_ptr<TonEffekt>> ton_effekte_;
  std::optional<std::pair<std::string, double>> ton_vorschau_aus_;
  std::unique_ptr<zeitgeber::Takt> ton_vorschau_timer_;
  TonEffekt* ton_klingt_ = nullptr;
  bool ton_probe_laeuft_ = false;
  // The sign-in gate's construction-time connection.
  void _verbinde_anmeldeschranke();
  // Recogniser choice: "backend" and "parakeet_bestaetigt" before the
  // set-up's first confirmed choice.
  std::optional<std::pair<std::string, bool>> onb_model_vorher_;
  // Avatar: the pending upload, its sender and the start sheet's dice.
  struct AvatarFelder {
    std::unique_ptr<zeitgeber::Takt> sende_timer;
    AvatarSenden senden;
    std::function<double()> zufall;
  } avatar_;
  void _verbinde_avatar();
  // Motion: the level written by this bridge (unset: the stored switch)
  // and Windows' animation switch as last asked.
  struct BewegungFelder {
    bool ruhig_gesetzt = false;
    std::optional<bool> windows_aus;
  } mutable bewegung_;
  bool _reduced_motion() const;
  void _reduced_motion_setzen(bool ruhig);
  // The shared send state of support reports; a child of the bridge.
  DiagnoseVersand* diagnose_versand_ = nullptr;
  // Construction: the steps both constructors share, and with `starten`
  // the figures and timers as well.
  Hauptbruecke(Anfang anfang, bool starten, QObject* parent);
  // The leaderboard period as the settings hold it, read once at start.
  void _lb_periode_lesen();
  // Discord mute set-up: the current service (its parent is this bridge),
  // the dialog, and the record and signature (context id, manual) the
  // service was built for.
  discord_einrichtung::DiscordSetup* discord_setup_ = nullptr;
  bool discord_setup_open_ = false;
  std::optional<nlohmann::ordered_json> discord_setup_values_;
  std::optional<std::pair<std::string, bool>> discord_setup_draft_;
  DiscordSetupBau discord_setup_bau_;
  discord_einrichtung::DiscordSetup* _discord_setup_neu(const nlohmann::ordered_json& einstellungen, bool manual);
  void _wire_discord_setup(discord_einrichtung::DiscordSetup* dienst);
  bool _persist_discord_patch(const nlohmann::ordered_json& patch);
  void _enable_discord_setup(discord_einrichtung::DiscordSetup* dienst);
  bool _discord_nachweis() const;
};

}  // namespace quorvel::fenster
