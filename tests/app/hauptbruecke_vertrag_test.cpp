// The pages reach the bridge only by name, so every property, change signal
// and callable they bind must be on its meta-object with the type the pages
// read: a name that is missing or typed otherwise does nothing at run time.
// One table per area of the pages, each row as the pages use it.

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QMetaType>

#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/fenster/hauptbruecke.h"

namespace quorvel::start {
namespace {

// A property: its QML type and its change signal (none: a constant).
struct Eigenschaft {
  const char* name;
  const char* typ;
  const char* signal;
};

// A callable with its argument types; each shorter form of a callable with
// defaults is a row of its own, as the pages may call either.
struct Aufruf {
  const char* signatur;
  const char* ergebnis;
};

const QMetaObject& mo() { return fenster::Hauptbruecke::staticMetaObject; }

int typ_id(const char* name) { return QMetaType::fromName(name).id(); }

// A variant result may carry a map or a list: the pages read it the same.
bool ergebnis_passt(const char* erwartet, QMetaType tatsaechlich) {
  const int ist = tatsaechlich.id();
  if (ist == typ_id(erwartet)) return true;
  return std::string_view(erwartet) == "QVariant" &&
         (ist == QMetaType::QVariantMap || ist == QMetaType::QVariantList);
}

void pruefe(std::span<const Eigenschaft> eigenschaften, std::span<const Aufruf> aufrufe) {
  for (const auto& e : eigenschaften) {
    SCOPED_TRACE(e.name);
    const int i = mo().indexOfProperty(e.name);
    ASSERT_GE(i, 0) << "missing property";
    const QMetaProperty p = mo().property(i);
    EXPECT_EQ(p.metaType().id(), typ_id(e.typ)) << "declared as " << p.typeName() << ", read as " << e.typ;
    EXPECT_FALSE(p.isWritable()) << "the pages change it only through a callable";
    if (e.signal == nullptr) {
      EXPECT_TRUE(p.isConstant()) << "constant";
    } else {
      ASSERT_TRUE(p.hasNotifySignal()) << "no change signal";
      EXPECT_EQ(p.notifySignal().name().toStdString(), e.signal);
    }
  }
  for (const auto& a : aufrufe) {
    SCOPED_TRACE(a.signatur);
    const int i = mo().indexOfMethod(QMetaObject::normalizedSignature(a.signatur).constData());
    ASSERT_GE(i, 0) << "missing callable";
    const QMetaMethod m = mo().method(i);
    EXPECT_NE(m.access(), QMetaMethod::Private) << "the pages cannot call a private slot";
    EXPECT_TRUE(ergebnis_passt(a.ergebnis, m.returnMetaType())) << "returns " << m.typeName() << ", read as " << a.ergebnis;
  }
}

constexpr Aufruf WordCountAndRankingPageAufrufe[] = {
    {"meldeGesprocheneWoerter(QVariant,QVariant)", "void"},
    {"meldeGesprocheneWoerter(QVariant)", "void"},
    {"meldeVorlaeufigeWoerter(QVariant,QVariant)", "void"},
    {"meldeVorlaeufigeWoerter(QVariant)", "void"},
    {"refresh()", "void"},
    {"selectLeaderboardPeriod(QString)", "void"},
    {"stopLeaderboardPolling()", "void"},
    {"joinLeaderboard()", "QString"},
    {"buddyLine()", "QString"},
};

constexpr Eigenschaft BattleEigenschaften[] = {
    {"battleFehler", "QString", "battleFehlerChanged"},
    {"battleRechtsstand", "QString", "battleRechtsstandChanged"},
};
constexpr Aufruf BattleAufrufe[] = {
    {"rechtsstandGeaendert()", "void"},
    {"battleHolen(bool)", "void"},
    {"battleHolen()", "void"},
    {"battleSeiteOffen(bool)", "void"},
    {"battleSuche(QString,bool)", "void"},
    {"battleSuche(QString)", "void"},
    {"battleAnfrage(QString,QString)", "void"},
    {"battleAntwort(QString,bool)", "void"},
    {"battleZurueck(QString)", "void"},
    {"battleAnfrageWeggeklickt(QString)", "void"},
    {"battleAufgeben()", "void"},
    {"setzeBattleFindbar(bool)", "void"},
    {"setzeBattleInUebersicht(bool)", "void"},
};

constexpr Eigenschaft HistoryExportAndTrashEigenschaften[] = {
    {"trashItems", "QVariantList", "trashChanged"},
};
constexpr Aufruf HistoryExportAndTrashAufrufe[] = {
    {"pickExportPath(QString)", "QString"},
    {"openContainingFolder(QString)", "void"},
    {"writeExport(QString,QString)", "bool"},
    {"exportHistory(QString)", "QString"},
    {"clearHistory()", "void"},
    {"deleteHistoryItem(double)", "void"},
    {"restoreTrashItem(double)", "void"},
    {"restoreAllTrash()", "void"},
    {"deleteTrashItem(double)", "void"},
    {"emptyTrash()", "void"},
};

constexpr Eigenschaft SpeechModelsAndLicencesEigenschaften[] = {
    {"woerterbuchBoostWirkt", "bool", "woerterbuchBoostChanged"},
};
constexpr Aufruf SpeechModelsAndLicencesAufrufe[] = {
    {"spracheName(QString)", "QString"},
    {"parakeetInfo()", "QVariant"},
    {"parakeetLaden()", "void"},
    {"brimoMitladen()", "void"},
    {"lizenzen()", "QVariant"},
    {"modelleUebersicht()", "QVariant"},
    {"lizenzOrdner()", "QString"},
    {"lizenzText(QString)", "QString"},
    {"lizenzOrdnerOeffnen()", "void"},
    {"lizenzUrlOeffnen(QString)", "void"},
};

constexpr Aufruf DictionaryAndTextPreviewAufrufe[] = {
    {"loadDictionary()", "QVariant"},
    {"saveDictionary(QVariant)", "bool"},
    {"exportDictionary()", "QString"},
    {"importDictionary()", "bool"},
    {"previewDictText(QVariant,QString)", "QString"},
    {"previewPunctText(QVariant,QString)", "QString"},
    {"defaultBlockwords()", "QVariant"},
    {"styleSampleOf(QString,QString)", "QString"},
    {"styleSample(QString)", "QString"},
};

constexpr Eigenschaft MicrophonePageAndCalibrationEigenschaften[] = {
    {"micListRev", "int", "micListChanged"},
    {"micListeBereit", "bool", "micListChanged"},
    {"mikroPegel", "double", "mikroPegelChanged"},
    {"mikroPegelSpitze", "double", "mikroPegelChanged"},
    {"mikroStimme", "bool", "mikroStimmeChanged"},
    {"mikroSpracherkenner", "bool", "mikroSpracherkennerChanged"},
    {"mikroProbeSchrittFertig", "QString", "mikroProbeSchrittFertigChanged"},
    {"mikroProbeStand", "QString", "mikroProbeStandChanged"},
    {"mikroProbeFortschritt", "double", "mikroProbeFortschrittChanged"},
    {"mikroUrteil", "QString", "mikroUrteilChanged"},
    {"mikroSchwelle", "double", "mikroSchwelleChanged"},
    {"mikroSchwelleAuto", "bool", "mikroSchwelleAutoChanged"},
    {"mikroAutoEmpfindlichkeit", "bool", "mikroAutoEmpfindlichkeitChanged"},
    {"mikroLiefertTon", "bool", "mikroLiefertTonChanged"},
    {"mikroGeprueft", "bool", "mikroGeprueftChanged"},
    {"mikroGeraetAktiv", "QString", "mikroGeraetAktivChanged"},
    {"mikroProbeDa", "bool", "mikroProbeDaChanged"},
    {"mikroGeraetGeprueft", "QString", "mikroGeraetGeprueftChanged"},
};
constexpr Aufruf MicrophonePageAndCalibrationAufrufe[] = {
    {"availableMicrophones()", "QVariant"},
    {"mikrofonWahlLage()", "QVariant"},
    {"mikrofonWahlLage(QString)", "QVariant"},
    {"mikrofonTonPruefen()", "void"},
    {"mikrofonTonPruefen(QString)", "void"},
    {"mikroAutoEmpfindlichkeitSetzen(bool)", "void"},
    {"mikrofonStaende()", "QVariant"},
    {"mikroProbeStarten()", "void"},
    {"mikroProbeStarten(QString)", "void"},
    {"mikroProbeAbbrechen()", "void"},
    {"mikroProbeMessen(QString)", "void"},
    {"mikroProbeAbspielen()", "void"},
    {"mikroSchwelleAutoSetzen(bool)", "void"},
    {"mikroSchwelleSetzen(QVariant)", "void"},
    {"windowsTonOeffnen()", "void"},
    {"mikroGeraetSetzen(QString)", "void"},
    {"mikroPegelStarten()", "void"},
    {"mikroPegelStarten(QString)", "void"},
    {"mikroPegelStoppen()", "void"},
    {"einmessungLage()", "QVariant"},
    {"einmessungGeraet(QString)", "void"},
    {"einmessungStarten()", "void"},
    {"einmessungAbbrechen()", "void"},
    {"einmessungJustieren(int)", "void"},
    {"einmessungZurueck()", "void"},
    {"einmessungPruefen()", "void"},
};

constexpr Eigenschaft UpdateCheckApplyAndProgressEigenschaften[] = {
    {"updatePolicy", "QVariantMap", "updatePolicyChanged"},
    {"updateIncludesPelko", "bool", "updateChanged"},
    {"updateModelDone", "qint64", "updateChanged"},
    {"updateModelTotal", "qint64", "updateChanged"},
    {"updateModelMissing", "qint64", "updateChanged"},
    {"updateModelRequired", "qint64", "updateChanged"},
    {"updateProgressKnown", "bool", "updateChanged"},
    {"updateAvailable", "bool", "updateChanged"},
    {"updateVersion", "QString", "updateChanged"},
    {"updateApplying", "bool", "updateChanged"},
    {"updateProgress", "int", "updateChanged"},
    {"updatePhase", "QString", "updateChanged"},
    {"updateError", "QString", "updateChanged"},
    {"updateCritical", "bool", "updateChanged"},
    {"updateEscape", "bool", "updateChanged"},
    {"updateState", "QString", "updateChanged"},
};
constexpr Aufruf UpdateCheckApplyAndProgressAufrufe[] = {
    {"updatePolicySeen(int)", "void"},
    {"openUpdateInstaller()", "void"},
    {"postponeUpdate()", "void"},
    {"updateOverlayShown()", "void"},
    {"checkForUpdates()", "void"},
    {"applyUpdate()", "void"},
    {"escapeCriticalUpdate()", "void"},
    {"cancelUpdate()", "void"},
};

constexpr Eigenschaft UpdatePreferenceSkipAndNotesEigenschaften[] = {
    {"updateMode", "QString", "updateChanged"},
    {"updateLaden", "QString", "updateChanged"},
    {"updatePauseBis", "qint64", "updateChanged"},
    {"updateAkkuMin", "int", "updateChanged"},
    {"updateLadeGrund", "QString", "updateChanged"},
    {"updateSkipped", "bool", "updateChanged"},
    {"updateNotes", "QVariantList", "updateChanged"},
    {"updateChecked", "qint64", "updateChanged"},
};
constexpr Aufruf UpdatePreferenceSkipAndNotesAufrufe[] = {
    {"setUpdateMode(QString)", "void"},
    {"setUpdateLaden(QString)", "void"},
    {"pauseUpdates(QVariant)", "void"},
    {"setUpdateAkkuMin(QVariant)", "void"},
    {"skipUpdate()", "void"},
    {"unskipUpdate()", "void"},
};

constexpr Eigenschaft NewsVersionAndWindowSupportEigenschaften[] = {
    {"neuigkeiten", "QVariantMap", "neuigkeitenChanged"},
    {"neuigkeitenAusstehend", "bool", "neuigkeitenChanged"},
    {"appVersion", "QString", nullptr},
    {"noiseUrl", "QString", nullptr},
    {"navigationIniUrl", "QString", nullptr},
};
constexpr Aufruf NewsVersionAndWindowSupportAufrufe[] = {
    {"neuigkeitenLaden()", "void"},
    {"neuigkeitenAnfragen(bool,bool,bool)", "bool"},
    {"neuigkeitenGesehen()", "void"},
    {"setDragExclusions(QVariantList)", "void"},
    {"accentChoices()", "QVariant"},
};

constexpr Eigenschaft AccountDevicesAndExportEigenschaften[] = {
    {"othersSignOutState", "QVariant", "othersSignOutChanged"},
    {"accountExportState", "QVariant", "accountExportChanged"},
    {"accountEnabled", "bool", "accountChanged"},
    {"accountInfo", "QVariant", "accountChanged"},
    {"accountDevices", "QVariantList", "accountChanged"},
};
constexpr Aufruf AccountDevicesAndExportAufrufe[] = {
    {"refreshAccount()", "void"},
    {"refreshDevices()", "void"},
    {"revokeDevice(QString)", "void"},
    {"resetAccountExport()", "void"},
    {"exportAccountData(QString,QString)", "void"},
    {"signOutOtherDevices()", "void"},
};

constexpr Eigenschaft SignOutAndAccountDeletionEigenschaften[] = {
    {"accountDeleteState", "QVariant", "accountDeleteChanged"},
};
constexpr Aufruf SignOutAndAccountDeletionAufrufe[] = {
    {"logoutAccount()", "void"},
    {"deleteAccount()", "void"},
    {"revokeAccountDeletion(QString)", "void"},
    {"resendRevokeLink()", "void"},
    {"resetAccountDelete()", "void"},
    {"finishAccountDeletion()", "void"},
};

constexpr Eigenschaft RescueNoticesAndPerformanceEigenschaften[] = {
    {"rettungPreviewState", "QVariantMap", "rettungPreviewChanged"},
    {"geretteteAufnahmen", "QVariantList", "rettungChanged"},
    {"gastAufbewahrung", "QVariantMap", "gastAufbewahrungChanged"},
    {"woerterInPruefung", "int", "zahlenHinweisChanged"},
    {"zahlenKorrekturText", "QString", "zahlenHinweisChanged"},
    {"zahlenKorrekturAbzug", "int", "zahlenHinweisChanged"},
};
constexpr Aufruf RescueNoticesAndPerformanceAufrufe[] = {
    {"perfInfo()", "QVariant"},
    {"vorwaermen()", "void"},
    {"rettungVorschauStart(QString)", "void"},
    {"rettungVorschauText(QString)", "void"},
    {"rettungVorschauKopieren()", "bool"},
    {"rettungVorschauAbbrechen()", "void"},
    {"rettung_zeigen(QString)", "void"},
    {"rettung_aktualisieren()", "void"},
    {"rettungErneut(QString)", "void"},
    {"rettungErneut()", "void"},
    {"rettungInVerlauf(QString)", "void"},
    {"rettungInVerlauf()", "void"},
    {"rettungVerwerfen(QString)", "void"},
    {"rettungVerwerfen()", "void"},
    {"zahlenKorrekturGelesen()", "void"},
};

constexpr Eigenschaft BattleDisplayEigenschaften[] = {
    {"battleGegnerName", "QString", "battleChanged"},
    {"battleGegnerWoerter", "int", "battleChanged"},
    {"battleGegnerBesterTag", "int", "battleChanged"},
    {"battleGegnerSerie", "int", "battleChanged"},
    {"battleGegnerStufen", "int", "battleChanged"},
    {"battleMeineWoerter", "int", "battleMeinChanged"},
    {"battleMeineSerie", "int", "battleMeinChanged"},
    {"battleMeinBesterTag", "int", "battleMeinChanged"},
    {"battleMeineStufen", "int", "battleMeinChanged"},
    {"battleRestSekunden", "int", "battleChanged"},
    {"battleVerlauf", "QVariantList", "battleChanged"},
    {"battleGrund", "QString", "battleChanged"},
    {"battleStand", "double", "battleChanged"},
    {"battleErgebnisFaellig", "bool", "battleChanged"},
    {"battleLetztesErgebnis", "QVariant", "battleChanged"},
    {"battleHinweisFaellig", "bool", "battleHinweisChanged"},
    {"battleFindbar", "bool", "battleChanged"},
    {"battleInUebersicht", "bool", "battleInUebersichtChanged"},
    {"battleLauf", "QVariant", "battleChanged"},
    {"battleAnfragenEin", "QVariant", "battleChanged"},
    {"battleAnfragenAus", "QVariant", "battleChanged"},
    {"battleVerlaufNeu", "QVariant", "battleChanged"},
    {"battleSuchTreffer", "QVariant", "battleSuchChanged"},
    {"battleSuchLaeuft", "bool", "battleSuchChanged"},
};
constexpr Aufruf BattleDisplayAufrufe[] = {
    {"battleErgebnisGesehen()", "void"},
    {"battleHinweisGesehen()", "void"},
};

constexpr Eigenschaft OnboardingEigenschaften[] = {
    {"welcomeOffen", "bool", "welcomeOffenChanged"},
    {"onboardingVisible", "bool", "onboardingChanged"},
    {"onboardingProgress", "double", "onboardingChanged"},
    {"onboardingError", "bool", "onboardingChanged"},
    {"onboardingRetry", "bool", "onboardingChanged"},
    {"onboardingLabel", "QString", "onboardingChanged"},
    {"onboardingTestText", "QString", "onboardingChanged"},
    {"onboardingTestBestanden", "bool", "onboardingChanged"},
    {"onboardingTestHinweis", "QString", "onboardingChanged"},
    {"onboardingTestCode", "QString", "onboardingChanged"},
    {"onboardingOptimizePct", "int", "onboardingChanged"},
    {"onboardingOptimizeLabel", "QString", "onboardingChanged"},
    {"onboardingOptimizeWarn", "QString", "onboardingChanged"},
    {"onboardingOptimizePhase", "QString", "onboardingChanged"},
    {"onboardingOptimizeResult", "QString", "onboardingChanged"},
    {"onboardingOptimizeSpeed", "QString", "onboardingChanged"},
    {"onboardingOptimizeStart", "QString", "onboardingChanged"},
    {"onboardingOptimizeOffer", "bool", "onboardingChanged"},
    {"onboardingEngineReady", "bool", "onboardingChanged"},
};
constexpr Aufruf OnboardingAufrufe[] = {
    {"onboardingSelectLanguage(QString)", "void"},
    {"onboardingRestartDownload()", "void"},
    {"markOnboarded()", "void"},
    {"onboardingFinish(QVariant)", "void"},
    {"enterOptimizeStep()", "void"},
    {"startOnbOptimize()", "void"},
    {"onboardingOhneMessung()", "void"},
    {"windowsMikrofonOeffnen(QString)", "void"},
    {"windowsMikrofonOeffnen()", "void"},
};

constexpr Eigenschaft LanguageAndTranslationEigenschaften[] = {
    {"langRev", "int", "languageChanged"},
    {"uiLanguage", "QString", "languageChanged"},
    {"isRtl", "bool", "languageChanged"},
};
constexpr Aufruf LanguageAndTranslationAufrufe[] = {
    {"tr(QString)", "QString"},
    {"hatText(QString)", "bool"},
    {"trv(QString,QVariant)", "QString"},
    {"setLanguage(QString)", "void"},
    {"availableLanguages()", "QVariant"},
    {"availableDictationLanguages()", "QVariantList"},
    {"sttLanguages()", "QVariant"},
};

constexpr Eigenschaft ErrorLineLogAndAppStateEigenschaften[] = {
    {"errorBanner", "QString", "errorBannerChanged"},
    {"errorBannerAktion", "QVariantMap", "errorBannerChanged"},
    {"perfHint", "QString", "perfHintChanged"},
    {"state", "QString", "stateChanged"},
};
constexpr Aufruf ErrorLineLogAndAppStateAufrufe[] = {
    {"clearErrorBanner()", "void"},
    {"meldungsLog()", "QVariantList"},
    {"applyPerfHint()", "void"},
    {"dismissPerfHint()", "void"},
    {"set_state(QString)", "void"},
};

constexpr Eigenschaft StatisticsLevelRankAndActivityEigenschaften[] = {
    {"wordsToday", "int", "statsChanged"},
    {"wordsWeek", "int", "statsChanged"},
    {"dictatesToday", "int", "statsChanged"},
    {"totalDictates", "int", "statsChanged"},
    {"streakDays", "int", "statsChanged"},
    {"wochenrueckblick", "QVariantMap", "statsChanged"},
    {"wochenrueckblickFaellig", "bool", "statsChanged"},
    {"minutesSaved", "int", "statsChanged"},
    {"level", "int", "statsChanged"},
    {"xpPercent", "int", "statsChanged"},
    {"xpInto", "int", "statsChanged"},
    {"xpSpan", "int", "statsChanged"},
    {"rankWeek", "int", "statsChanged"},
    {"rankDelta", "int", "statsChanged"},
    {"rankDeltaAvailable", "bool", "statsChanged"},
    {"rankField", "int", "statsChanged"},
    {"rankPercentile", "int", "statsChanged"},
    {"buddyMessage", "QString", "statsChanged"},
    {"youLine", "QString", "statsChanged"},
    {"wordsDeltaText", "QString", "statsChanged"},
    {"wordsDeltaNegative", "bool", "statsChanged"},
    {"lastDictates", "QVariantList", "statsChanged"},
    {"podium", "QVariantList", "statsChanged"},
    {"historyItems", "QVariantList", "statsChanged"},
    {"aktivitaet", "QVariantMap", "statsChanged"},
    {"startKarten", "QVariantMap", "statsChanged"},
    {"aktivitaetLesbar", "bool", "statsChanged"},
};
constexpr Aufruf StatisticsLevelRankAndActivityAufrufe[] = {
    {"wochenrueckblickGesehen()", "void"},
    {"aktivitaetJahr(int)", "QVariantMap"},
};

constexpr Eigenschaft RankingDisplayEigenschaften[] = {
    {"leaderboardAhead", "QVariant", "leaderboardChanged"},
    {"leaderboardDuellGegner", "QVariant", "duellGegnerChanged"},
    {"leaderboardPageAhead", "QVariant", "leaderboardChanged"},
    {"lbGapAhead", "int", "leaderboardChanged"},
    {"lbGapTop", "int", "leaderboardChanged"},
    {"leaderboardRows", "QVariantList", "leaderboardChanged"},
    {"leaderboardYou", "QVariant", "leaderboardChanged"},
    {"leaderboardPodium", "QVariantList", "leaderboardChanged"},
    {"leaderboardPeriod", "QString", "leaderboardChanged"},
    {"leaderboardIsDemo", "bool", "leaderboardChanged"},
    {"leaderboardError", "bool", "leaderboardChanged"},
    {"leaderboardLoading", "bool", "leaderboardChanged"},
    {"leaderboardSlow", "bool", "leaderboardChanged"},
    {"leaderboardErrorReason", "QString", "leaderboardChanged"},
    {"leaderboardYouWordsLive", "int", "leaderboardChanged"},
    {"leaderboardYouWeekWordsLive", "int", "leaderboardChanged"},
    {"leaderboardNextRefresh", "double", "leaderboardChanged"},
    {"leaderboardHomeNextRefresh", "double", "leaderboardChanged"},
};

constexpr Eigenschaft SignInWindowEigenschaften[] = {
    {"loginVisible", "bool", "loginVisibleChanged"},
    {"loginGateActive", "bool", "loginGateActiveChanged"},
    {"loginState", "QVariant", "loginStateChanged"},
    {"loginGoogleAvailable", "bool", nullptr},
    {"loginStartMode", "QString", nullptr},
    {"googleAuthPending", "bool", "googleAuthPendingChanged"},
};
constexpr Aufruf SignInWindowAufrufe[] = {
    {"openLogin()", "void"},
    {"setLoginVisible(bool)", "void"},
    {"closeLogin()", "void"},
    {"lockToGate()", "void"},
    {"openGoogleAuthUrl()", "void"},
    {"loginSubmit(QString,QString)", "void"},
    {"login2fa(QString)", "void"},
    {"signupSubmit(QString,QString)", "void"},
    {"resetStart(QString)", "void"},
    {"resetFinish(QString,QString,QString)", "void"},
    {"loginGoogle()", "void"},
    {"cancelGoogleLogin()", "void"},
    {"loginClearStatus()", "void"},
    {"welcomeSchliessen()", "void"},
    {"openSignup()", "void"},
    {"startGuest()", "void"},
    {"loginReplaceDevice(QString)", "void"},
};

constexpr Eigenschaft SettingsSyncAndDisplayNameEigenschaften[] = {
    {"needsHandle", "bool", "accountChanged"},
};
constexpr Aufruf SettingsSyncAndDisplayNameAufrufe[] = {
    {"saveLeaderboardHandle(QString)", "void"},
    {"handleChangeInfo()", "QVariant"},
    {"syncSettings()", "void"},
    {"syncServerHandle()", "void"},
};

constexpr Eigenschaft TwoFactorReviewAndUtilitiesEigenschaften[] = {
    {"dictationReview", "QObject*", nullptr},
    {"pttActive", "bool", "pttActiveChanged"},
    {"twofaState", "QVariant", "twofaChanged"},
};
constexpr Aufruf TwoFactorReviewAndUtilitiesAufrufe[] = {
    {"twofaRefresh()", "void"},
    {"twofaEnroll()", "void"},
    {"twofaVerify(QString)", "void"},
    {"twofaDisable(QString)", "void"},
    {"setPttActive(bool)", "void"},
    {"setOnbTestActive(bool)", "void"},
    {"copyToClipboard(QString)", "bool"},
    {"reviewDictation(double)", "bool"},
    {"reviewDictation(double,QString)", "bool"},
    {"tastenText(QString)", "QString"},
    {"tastenTeile(QString)", "QVariantList"},
    {"quitApp()", "void"},
};

constexpr Eigenschaft CaptureConsentAndErrorHintsEigenschaften[] = {
    {"diagnosticConsentState", "QVariantMap", "diagnosticConsentChanged"},
    {"fehlerHinweis", "QVariant", "fehlerHinweisChanged"},
};
constexpr Aufruf CaptureConsentAndErrorHintsAufrufe[] = {
    {"setCaptureActive(bool)", "void"},
    {"startHotkeyCapture()", "void"},
    {"setHotkeyCaptureFreiflaeche(double,double,double,double)", "void"},
    {"cancelHotkeyCapture()", "void"},
    {"fehlerHinweisMelden(QString)", "void"},
    {"fehlerHinweisSchliessen(QString)", "void"},
    {"fehlerHinweisAntwort(QString,bool)", "void"},
    {"setDiagnosticConsent(bool)", "void"},
};

constexpr Aufruf SettingsAndAutostartAufrufe[] = {
    {"loadSettings()", "QVariant"},
    {"saveSettings(QVariant)", "void"},
    {"autostartAktiv()", "bool"},
    {"autostartFrageNoetig()", "bool"},
    {"autostartFrageBeantworten(bool)", "void"},
    {"resetSettings()", "void"},
    {"restartOnboarding()", "void"},
};

constexpr Eigenschaft UpgradeAndReoptimisationEigenschaften[] = {
    {"pelkoUpgradeInfo", "QVariant", "pelkoUpgradeChanged"},
};
constexpr Aufruf UpgradeAndReoptimisationAufrufe[] = {
    {"startPelkoUpgrade()", "void"},
    {"cancelPelkoUpgrade()", "void"},
    {"rollbackPelkoUpgrade()", "void"},
    {"reoptimize()", "void"},
    {"isOptimizing()", "bool"},
};

constexpr Eigenschaft BadgesEigenschaften[] = {
    {"abzeichenListe", "QVariantList", "abzeichenChanged"},
    {"abzeichenFamilien", "QVariant", "abzeichenChanged"},
    {"abzeichenStand", "QVariantMap", "abzeichenChanged"},
    {"abzeichenVitrine", "QVariantList", "abzeichenChanged"},
};
constexpr Aufruf BadgesAufrufe[] = {
    {"merkerSetzen(QString)", "bool"},
    {"merkeVerlaufGeoeffnet()", "bool"},
    {"merkeVerlaufKopiert()", "bool"},
    {"abzeichenVitrineSetzen(QVariant)", "void"},
};

constexpr Eigenschaft DiscordSetUpEigenschaften[] = {
    {"discordSetup", "QObject*", "discordSetupChanged"},
    {"discordProductApproved", "bool", nullptr},
};
constexpr Aufruf DiscordSetUpAufrufe[] = {
    {"discordAutomuteStatus()", "QVariant"},
    {"setDiscordSetupOpen(bool)", "void"},
    {"setDiscordAutomute(bool)", "bool"},
    {"startDiscordProfileOperation(QString)", "bool"},
    {"discordOneClickAvailable()", "bool"},
    {"discordVariantOnly()", "bool"},
    {"discordRunning()", "bool"},
    {"discordEvidenceReady()", "bool"},
    {"shutdownDiscordSetup()", "bool"},
    {"prepareDiscordManualSetup(QVariant)", "void"},
    {"prepareDiscordSetup(QVariant)", "void"},
};

constexpr Aufruf SettingsLadderAndThemeAufrufe[] = {
    {"meldeMitlaufStand()", "void"},
    {"leiterInfo()", "QVariant"},
    {"zeichenStand()", "QVariant"},
    {"sprosseProbelauf(int)", "QVariant"},
    {"previewTheme(QString,QString)", "void"},
    {"commitTheme()", "void"},
    {"revertTheme()", "void"},
    {"applyTheme(QString,QString)", "void"},
};

constexpr Eigenschaft PillSwitchesSoundAndStylesEigenschaften[] = {
    {"stylePresets", "QVariantList", "stylesChanged"},
    {"stylePreset", "QString", "stylesChanged"},
    {"pillSkins", "QVariantList", nullptr},
    {"pillSkin", "QString", "pillChanged"},
    {"pillBg", "QString", "pillChanged"},
    {"pillColor", "QString", "pillChanged"},
    {"historyDetailed", "bool", "historyViewChanged"},
    {"aktivesModell", "QString", "statsChanged"},
};
// The sound preview's level is judged from the raw value (unreadable: 0.7).
constexpr Aufruf PillSwitchesSoundAndStylesAufrufe[] = {
    {"setHistoryDetailed(bool)", "void"},
    {"setStylePreset(QString)", "void"},
    {"setPillSkin(QString)", "void"},
    {"setPillBg(QString)", "void"},
    {"setPillColor(QString)", "void"},
    {"setLadebalkenAktiv(bool)", "void"},
    {"setUntertitelAktiv(bool)", "void"},
    {"setAvatarStill(bool)", "void"},
    {"setAvatarAus(bool)", "void"},
    {"tonGeraet()", "QVariant"},
    {"probeTon(QString,int,bool)", "void"},
    {"testSound(QString,QVariant)", "void"},
};

constexpr Eigenschaft FeedbackAndDiagnosisEigenschaften[] = {
    {"diagnoseVersandStatus", "QString", "diagnoseVersandChanged"},
    {"diagnoseVersandFehler", "QString", "diagnoseVersandChanged"},
    {"diagnoseVersandPause", "int", "diagnoseVersandChanged"},
};
constexpr Aufruf FeedbackAndDiagnosisAufrufe[] = {
    {"accountEmail()", "QString"},
    {"grabClipboardImage()", "QString"},
    {"feedbackSchnellwahl()", "QVariantList"},
    {"sendFeedback(QString,QString,QVariant)", "bool"},
    {"sendFeedback(QString,QString)", "bool"},
    {"sendFeedback(QString)", "bool"},
    {"diagnosePaketErstellen()", "QString"},
    {"diagnosePaketOrdnerOeffnen()", "void"},
    {"diagnosePaketSenden(QString)", "bool"},
};

constexpr Eigenschaft UsageDisplayEigenschaften[] = {
    {"auslastung", "QVariant", "auslastungChanged"},
};
constexpr Aufruf UsageDisplayAufrufe[] = {
    {"setAuslastungAktiv(bool)", "void"},
    {"auslastungsStand()", "QVariant"},
    {"auslastungGeraeteWahl()", "QVariant"},
    {"setAuslastungGeraeteWahl(QVariant)", "void"},
    {"auslastungAusgefahren()", "QVariant"},
    {"setAuslastungAusgefahren(bool)", "void"},
};

constexpr Eigenschaft MotionColourWorldsAndSwitchesEigenschaften[] = {
    {"reducedMotion", "bool", "motionChanged"},
    {"bewegung", "QString", "motionChanged"},
    {"bewegungGewaehlt", "QString", "motionChanged"},
    {"windowsBewegungAus", "bool", "motionChanged"},
    {"systemSeitenDa", "bool", nullptr},
    {"farbwelt", "QString", "themeChanged"},
    {"farbwelten", "QVariantList", nullptr},
    {"eigeneFarbe", "QString", "themeChanged"},
    {"eigeneFarbeAktiv", "bool", "themeChanged"},
    {"ladebalkenAktiv", "bool", "ladebalkenChanged"},
    {"untertitelAktiv", "bool", "untertitelChanged"},
    {"auslastungAnzeigeAn", "bool", "auslastungAnzeigeChanged"},
    {"avatarStill", "bool", "avatarStillChanged"},
    {"avatarAus", "bool", "avatarAusChanged"},
    {"diktatInAblage", "bool", "kartenSchalterChanged"},
    {"zielrahmenAn", "bool", "kartenSchalterChanged"},
    {"enterDanach", "bool", "kartenSchalterChanged"},
    {"werkzeugKnopfForm", "QString", "werkzeugKnopfFormChanged"},
    {"lokaleKiTestVerfuegbar", "bool", "kartenSchalterChanged"},
    {"lokaleKiTestAn", "bool", "kartenSchalterChanged"},
    {"themeMode", "QString", "themeChanged"},
    {"accentColor", "QString", "themeChanged"},
};
// Level, shape and switch key are judged from the raw value the page gives.
constexpr Aufruf MotionColourWorldsAndSwitchesAufrufe[] = {
    {"setBewegung(QVariant)", "void"},
    {"bewegungNeuLesen()", "void"},
    {"eigeneFarbeWaehlen()", "void"},
    {"setFarbwelt(QString)", "void"},
    {"setWerkzeugKnopfForm(QVariant)", "void"},
    {"setzeKartenSchalter(QVariant,bool)", "void"},
};

constexpr Aufruf ModelChoiceAufrufe[] = {
    {"modellWahlInfo()", "QVariant"},
    {"modellWahlWaehlen(QVariant)", "void"},
};

constexpr Eigenschaft AvatarEigenschaften[] = {
    {"avatarTeileStand", "QVariantList", "abzeichenChanged"},
    {"avatarFaecher", "QVariant", "abzeichenChanged"},
    {"avatarPalette", "QVariantList", nullptr},
    {"avatarStartFaellig", "bool", "avatarStartChanged"},
    {"avatarTeile", "QVariantMap", "avatarChanged"},
    {"avatarFarbe", "QString", "avatarChanged"},
};
constexpr Aufruf AvatarAufrufe[] = {
    {"avatarTeilSetzen(QVariant,QVariant)", "void"},
    {"avatarFarbeSetzen(QVariant)", "void"},
    {"avatarStartZufall()", "void"},
    {"avatarStartSchliessen()", "void"},
};

TEST(HauptbrueckeVertrag, WordCountAndRankingPage) { pruefe({}, WordCountAndRankingPageAufrufe); }
TEST(HauptbrueckeVertrag, Battle) { pruefe(BattleEigenschaften, BattleAufrufe); }
TEST(HauptbrueckeVertrag, HistoryExportAndTrash) {
  pruefe(HistoryExportAndTrashEigenschaften, HistoryExportAndTrashAufrufe);
}
TEST(HauptbrueckeVertrag, SpeechModelsAndLicences) {
  pruefe(SpeechModelsAndLicencesEigenschaften, SpeechModelsAndLicencesAufrufe);
}
TEST(HauptbrueckeVertrag, DictionaryAndTextPreview) { pruefe({}, DictionaryAndTextPreviewAufrufe); }
TEST(HauptbrueckeVertrag, MicrophonePageAndCalibration) {
  pruefe(MicrophonePageAndCalibrationEigenschaften, MicrophonePageAndCalibrationAufrufe);
}
TEST(HauptbrueckeVertrag, UpdateCheckApplyAndProgress) {
  pruefe(UpdateCheckApplyAndProgressEigenschaften, UpdateCheckApplyAndProgressAufrufe);
}
TEST(HauptbrueckeVertrag, UpdatePreferenceSkipAndNotes) {
  pruefe(UpdatePreferenceSkipAndNotesEigenschaften, UpdatePreferenceSkipAndNotesAufrufe);
}
TEST(HauptbrueckeVertrag, NewsVersionAndWindowSupport) {
  pruefe(NewsVersionAndWindowSupportEigenschaften, NewsVersionAndWindowSupportAufrufe);
}
TEST(HauptbrueckeVertrag, AccountDevicesAndExport) {
  pruefe(AccountDevicesAndExportEigenschaften, AccountDevicesAndExportAufrufe);
}
TEST(HauptbrueckeVertrag, SignOutAndAccountDeletion) {
  pruefe(SignOutAndAccountDeletionEigenschaften, SignOutAndAccountDeletionAufrufe);
}
TEST(HauptbrueckeVertrag, RescueNoticesAndPerformance) {
  pruefe(RescueNoticesAndPerformanceEigenschaften, RescueNoticesAndPerformanceAufrufe);
}
TEST(HauptbrueckeVertrag, BattleDisplay) { pruefe(BattleDisplayEigenschaften, BattleDisplayAufrufe); }
TEST(HauptbrueckeVertrag, Onboarding) { pruefe(OnboardingEigenschaften, OnboardingAufrufe); }
TEST(HauptbrueckeVertrag, LanguageAndTranslation) {
  pruefe(LanguageAndTranslationEigenschaften, LanguageAndTranslationAufrufe);
}
TEST(HauptbrueckeVertrag, ErrorLineLogAndAppState) {
  pruefe(ErrorLineLogAndAppStateEigenschaften, ErrorLineLogAndAppStateAufrufe);
}
TEST(HauptbrueckeVertrag, StatisticsLevelRankAndActivity) {
  pruefe(StatisticsLevelRankAndActivityEigenschaften, StatisticsLevelRankAndActivityAufrufe);
}
TEST(HauptbrueckeVertrag, RankingDisplay) { pruefe(RankingDisplayEigenschaften, {}); }
TEST(HauptbrueckeVertrag, SignInWindow) { pruefe(SignInWindowEigenschaften, SignInWindowAufrufe); }
TEST(HauptbrueckeVertrag, SettingsSyncAndDisplayName) {
  pruefe(SettingsSyncAndDisplayNameEigenschaften, SettingsSyncAndDisplayNameAufrufe);
}
TEST(HauptbrueckeVertrag, TwoFactorReviewAndUtilities) {
  pruefe(TwoFactorReviewAndUtilitiesEigenschaften, TwoFactorReviewAndUtilitiesAufrufe);
}

// The shortcut capture, consent and error hints; the settings page and
// autostart; the upgrade card and re-optimisation; the badges.
TEST(HauptbrueckeVertrag, CaptureConsentAndErrorHints) {
  pruefe(CaptureConsentAndErrorHintsEigenschaften, CaptureConsentAndErrorHintsAufrufe);
}
TEST(HauptbrueckeVertrag, SettingsAndAutostart) { pruefe({}, SettingsAndAutostartAufrufe); }
TEST(HauptbrueckeVertrag, UpgradeAndReoptimisation) {
  pruefe(UpgradeAndReoptimisationEigenschaften, UpgradeAndReoptimisationAufrufe);
}
TEST(HauptbrueckeVertrag, Badges) { pruefe(BadgesEigenschaften, BadgesAufrufe); }

TEST(HauptbrueckeVertrag, DiscordSetUp) { pruefe(DiscordSetUpEigenschaften, DiscordSetUpAufrufe); }
TEST(HauptbrueckeVertrag, SettingsLadderAndTheme) { pruefe({}, SettingsLadderAndThemeAufrufe); }
TEST(HauptbrueckeVertrag, PillSwitchesSoundAndStyles) {
  pruefe(PillSwitchesSoundAndStylesEigenschaften, PillSwitchesSoundAndStylesAufrufe);
}
TEST(HauptbrueckeVertrag, FeedbackAndDiagnosis) {
  pruefe(FeedbackAndDiagnosisEigenschaften, FeedbackAndDiagnosisAufrufe);
}
TEST(HauptbrueckeVertrag, UsageDisplay) { pruefe(UsageDisplayEigenschaften, UsageDisplayAufrufe); }
TEST(HauptbrueckeVertrag, MotionColourWorldsAndSwitches) {
  pruefe(MotionColourWorldsAndSwitchesEigenschaften, MotionColourWorldsAndSwitchesAufrufe);
}
TEST(HauptbrueckeVertrag, ModelChoice) { pruefe({}, ModelChoiceAufrufe); }
TEST(HauptbrueckeVertrag, Avatar) { pruefe(AvatarEigenschaften, AvatarAufrufe); }

// The avatar's tables are the bridge's own constants, as the ranking rows
// and the own figure read them.
TEST(HauptbrueckeVertrag, TheAvatarTablesStandOnTheBridge) {
  std::vector<std::pair<std::string, int>> bits;
  for (const auto& [fach, bit] : fenster::Hauptbruecke::AVATAR_GOLD_BITS) bits.emplace_back(fach, bit);
  EXPECT_EQ(bits, (std::vector<std::pair<std::string, int>>{{"brille", 1}, {"kappe", 2}, {"zeichen", 4}}));
  std::vector<std::pair<std::string, std::string>> schluessel;
  for (const auto& [fach, key] : fenster::Hauptbruecke::AVATAR_SCHLUESSEL) schluessel.emplace_back(fach, key);
  EXPECT_EQ(schluessel, (std::vector<std::pair<std::string, std::string>>{
                            {"brille", "avatar_brille"}, {"kappe", "avatar_kappe"}, {"zeichen", "avatar_zeichen"}}));
  ASSERT_EQ(fenster::Hauptbruecke::AVATAR_PALETTE.size(), 15u);
  EXPECT_EQ(fenster::Hauptbruecke::AVATAR_PALETTE.front(), "#3f7dff");
  EXPECT_EQ(fenster::Hauptbruecke::AVATAR_PALETTE.back(), "#4a5266");
  EXPECT_EQ(fenster::Hauptbruecke::ABZEICHEN_VITRINE_MAX, 3);
}

// The signals in the order of the class body, which is the order the pages
// and the program's other objects see them in; signals of other areas may
// stand between them.
constexpr const char* SIGNALE_IN_REIHE[] = {
    "liveRestartRequested", "micListChanged", "_micListeDa", "statsChanged", "abzeichenChanged", "avatarChanged",
    "stateChanged", "leaderboardChanged", "battleChanged", "battleMeinChanged", "duellGegnerChanged",
    "battleHinweisChanged", "avatarStartChanged", "battleInUebersichtChanged", "battleSuchChanged",
    "battleFehlerChanged", "battleRechtsstandChanged", "stylesChanged", "motionChanged", "ladebalkenChanged",
    "untertitelChanged", "auslastungAnzeigeChanged", "avatarStillChanged", "avatarAusChanged",
    "kartenSchalterChanged", "werkzeugKnopfFormChanged", "trashChanged", "historyViewChanged", "themeChanged",
    "updateChanged", "_updateFound", "_updatePolicyAngekommen", "updatePolicyChanged", "_updateNotes",
    "_updateLage", "_updateProgress", "_appUpdateInfoReceived", "_updatePhase", "updateExitRequested",
    "quitRequested", "welcomeCloseRequested", "criticalUpdateReleased", "accountChanged",
    "accountTransitionChanged", "zahlenHinweisChanged", "gastAufbewahrungChanged", "logoutStarted",
    "loginCompleted", "rettungChanged", "rettungPreviewChanged", "rettungVorschauRequested",
    "rettungVorschauBereit", "rettungVorschauFehler", "rettungErneutRequested", "rettungVerlaufRequested",
    "rettungNeu", "errorBannerChanged", "perfHintChanged", "auslastungChanged", "perfApplyRequested",
    "languageChanged", "dictionarySaved", "dictionaryReloaded", "woerterbuchBoostChanged", "parakeetChanged",
    "_parakeetSchritt", "settingsSaved", "pelkoUpgradeChanged", "pelkoUpgradeRequested",
    "pelkoUpgradeCancelRequested", "pelkoUpgradeRollbackRequested", "_pelkoUpgradeInfoReceived",
    "mitlaufStandChanged", "autostartProblem", "historyCleared", "loginRequested", "openUrlRequested",
    "captureActiveChanged", "hotkeyLive", "hotkeyCaptured", "hotkeyErkannt", "hotkeyCaptureReset", "skinChanged",
    "pillChanged", "loginVisibleChanged", "loginGateActiveChanged", "welcomeFinished", "welcomeOffenChanged",
    "engineZustandErfragen", "pttActiveChanged", "onbTestActiveChanged", "relockRequested", "lbSeqSeen",
    "feedbackFehler", "feedbackGesendet", "diagnoseVersandChanged", "diagnoseGesendet", "diagnosticConsentChanged",
    "_diagnosticConsentFinished", "diagnoseFehler", "fehlerHinweisChanged", "lbRueckstand", "lbActivitySync",
    "logoutFinished", "loginStateChanged", "googleAuthPendingChanged", "onboardingChanged", "handleSaved",
    "_lbFetched", "_battleFetched", "_battleSucheFertig", "_battleAktionFertig", "_lbPageFetched",
    "_devicesFetched", "_loginResult", "_settingsSyncResult", "settingsSyncFinished", "_logoutDone",
    "_logoutFailed", "twofaChanged", "accountDeleteChanged", "_kontoGeloescht", "othersSignOutChanged",
    "accountExportChanged", "_kontoExportiert", "_andereAbgemeldet", "_twofaResult", "_onbProgress",
    "_onbRestartReady", "optimizeProgress", "optimizeDone", "optimizeFailed", "einmessTakt", "einmessungChanged",
    "_einmessFertig", "mikrofonBefund", "mikroPegelChanged", "mikroProbeStandChanged",
    "mikroProbeFortschrittChanged", "mikroUrteilChanged", "mikroSchwelleChanged", "mikroSchwelleAutoChanged",
    "mikroProbeDaChanged", "mikroGeraetGeprueftChanged", "mikroAutoEmpfindlichkeitChanged",
    "mikroLiefertTonChanged", "mikroGeprueftChanged", "mikroGeraetAktivChanged", "mikroStimmeChanged",
    "mikroSpracherkennerChanged", "mikroProbeSchrittFertigChanged", "_probeFertig", "_probeTakt", "_schrittFertig",
    "_mikroLiveTakt", "discordSetupChanged", "_neuigkeitenGeladen", "neuigkeitenChanged",
};

TEST(HauptbrueckeVertrag, TheSignalsStandInTheirDeclarationOrder) {
  std::vector<std::string> erwartet(std::begin(SIGNALE_IN_REIHE), std::end(SIGNALE_IN_REIHE));
  const std::set<std::string> bekannt(erwartet.begin(), erwartet.end());
  std::vector<std::string> gefunden;
  for (int i = mo().methodOffset(); i < mo().methodCount(); ++i) {
    const QMetaMethod m = mo().method(i);
    if (m.methodType() != QMetaMethod::Signal) continue;
    const std::string name = m.name().toStdString();
    if (bekannt.count(name) && (gefunden.empty() || gefunden.back() != name)) gefunden.push_back(name);
  }
  EXPECT_EQ(gefunden, erwartet);
}

}  // namespace
}  // namespace quorvel::start
