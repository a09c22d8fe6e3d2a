// The main window reaches the bridge only by name (it cannot see the
// bridge's type), so a name or signature it uses that the real bridge lacks
// fails at run time, not at build time. The shell's own tests run against a
// fake bridge; this checks the real one against the same list.

#include <gtest/gtest.h>

#include <QFile>
#include <QMetaObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QVariant>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"

namespace quorvel::start {
namespace {

bool hat_signal(const char* signatur) {
  return fenster::Hauptbruecke::staticMetaObject.indexOfSignal(QMetaObject::normalizedSignature(signatur).constData()) >= 0;
}

bool hat_methode(const char* signatur) {
  return fenster::Hauptbruecke::staticMetaObject.indexOfMethod(QMetaObject::normalizedSignature(signatur).constData()) >= 0;
}

TEST(HauptbrueckeNamen, EverySignalTheWindowConnectsToExists) {
  for (const char* s : {"accountChanged()", "loginCompleted()", "logoutStarted()", "accountTransitionChanged(bool)",
                        "settingsSaved(QVariantMap)", "dictionarySaved(QVariantMap)", "historyCleared()",
                        "loginRequested()", "logoutFinished()", "openUrlRequested(QString)",
                        "captureActiveChanged(bool)", "skinChanged(QString,QString)", "welcomeFinished()"}) {
    EXPECT_TRUE(hat_signal(s)) << s;
  }
}

TEST(HauptbrueckeNamen, EveryOperationTheWindowCallsByNameExists) {
  for (const char* m : {"syncSettings()", "rechtsstandGeaendert()", "notify_update(QString,bool)",
                        "notify_update_lage(QString,QString)", "set_state(QString)",
                        "set_error_banner(QString,QString,QString)", "set_perf_hint(QString,QVariant)", "refresh()",
                        "battleNachDiktat()", "refreshAccount()", "drag_exclusions()", "setze_welcome_offen(bool)",
                        "show_onboarding()", "monotonMs()", "updateOverlayShown()"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
}

TEST(HauptbrueckeNamen, TheHintByNameKeepsItsPatchAndAnEmptyTextDropsIt) {
  // The hint is set on the interface thread, which needs the application.
  testing::widget_app();
  fenster::Hauptbruecke b;
  const QVariantMap patch{{"beam_size", 1}};
  int geaendert = 0;
  nlohmann::ordered_json angewandt;
  QObject::connect(&b, &fenster::Hauptbruecke::perfHintChanged, [&] { ++geaendert; });
  QObject::connect(&b, &fenster::Hauptbruecke::perfApplyRequested, [&](const nlohmann::ordered_json& p) { angewandt = p; });
  ASSERT_TRUE(QMetaObject::invokeMethod(&b, "set_perf_hint", Qt::DirectConnection, Q_ARG(QString, "schneller"),
                                        Q_ARG(QVariant, QVariant(patch))));
  EXPECT_EQ(b.perf_hint(), "schneller");
  b.applyPerfHint();
  EXPECT_EQ(angewandt, (nlohmann::ordered_json{{"beam_size", 1}}));
  EXPECT_TRUE(b.perf_hint().isEmpty());

  angewandt = nullptr;
  ASSERT_TRUE(QMetaObject::invokeMethod(&b, "set_perf_hint", Qt::DirectConnection, Q_ARG(QString, ""),
                                        Q_ARG(QVariant, QVariant(patch))));
  b.applyPerfHint();
  EXPECT_TRUE(angewandt.is_null());
  EXPECT_EQ(geaendert, 4);
}

TEST(HauptbrueckeNamen, RefreshingTheAccountTellsTheAccountBoundParts) {
  fenster::Hauptbruecke b;
  int gemeldet = 0;
  QObject::connect(&b, &fenster::Hauptbruecke::accountChanged, [&] { ++gemeldet; });
  ASSERT_TRUE(QMetaObject::invokeMethod(&b, "refreshAccount", Qt::DirectConnection));
  EXPECT_EQ(gemeldet, 1);
}

// The updates-and-account operations QML reaches by name.
TEST(HauptbrueckeNamen, TheAccountAndSignInNamesExist) {
  for (const char* s : {"settingsSyncFinished(bool)", "handleSaved(bool,QString)", "abzeichenChanged()",
                        "motionChanged()", "themeChanged()", "pillChanged()", "othersSignOutChanged()",
                        "loginVisibleChanged()", "pttActiveChanged()", "loginStateChanged()",
                        "googleAuthPendingChanged()", "accountDeleteChanged()", "woerterbuchBoostChanged()"}) {
    EXPECT_TRUE(hat_signal(s)) << s;
  }
  for (const char* m : {"saveLeaderboardHandle(QString)", "handleChangeInfo()", "syncServerHandle()",
                        "refreshDevices()", "revokeDevice(QString)", "signOutOtherDevices()", "setLoginVisible(bool)",
                        "closeLogin()", "openLogin()", "loginClearStatus()", "setOnbTestActive(bool)",
                        "openGoogleAuthUrl()", "loginSubmit(QString,QString)", "login2fa(QString)",
                        "signupSubmit(QString,QString)", "logoutAccount()", "startGuest()",
                        "loginReplaceDevice(QString)", "resetStart(QString)", "resetFinish(QString,QString,QString)",
                        "loginGoogle()", "cancelGoogleLogin()", "openSignup()", "accentChoices()",
                        "setDragExclusions(QVariantList)", "twofaRefresh()", "twofaEnroll()", "twofaVerify(QString)",
                        "twofaDisable(QString)", "deleteAccount()", "revokeAccountDeletion(QString)",
                        "resendRevokeLink()", "resetAccountDelete()", "finishAccountDeletion()",
                        "exportAccountData(QString,QString)", "exportAccountData(QString)", "resetAccountExport()",
                        "tastenText(QString)", "tastenTeile(QString)", "quitApp()", "welcomeSchliessen()",
                        "rollbackPelkoUpgrade()"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* p : {"appVersion", "noiseUrl", "navigationIniUrl", "needsHandle", "accountInfo", "accountDevices",
                        "othersSignOutState", "loginVisible", "pttActive", "loginState", "loginGoogleAvailable",
                        "googleAuthPending", "loginStartMode", "twofaState", "accountDeleteState",
                        "accountExportState"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

TEST(HauptbrueckeNamen, TheRankingAndRecordOperationsArePublished) {
  for (const char* m : {"buddyLine()", "spracheName(QString)", "pickExportPath(QString)",
                        "writeExport(QString,QString)", "exportHistory(QString)", "openContainingFolder(QString)",
                        "clearHistory()", "deleteHistoryItem(double)", "restoreTrashItem(double)",
                        "restoreAllTrash()", "deleteTrashItem(double)", "emptyTrash()",
                        "previewDictText(QVariant,QString)", "defaultBlockwords()", "joinLeaderboard()"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  EXPECT_TRUE(hat_signal("trashChanged()"));
  EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty("trashItems"), 0);
}

// The overview's load tile reaches these by name.
TEST(HauptbrueckeNamen, TheLoadDisplayOperationsArePublished) {
  for (const char* m : {"setAuslastungAktiv(bool)", "auslastungsStand()", "auslastungGeraeteWahl()",
                        "setAuslastungGeraeteWahl(QVariant)", "auslastungAusgefahren()",
                        "setAuslastungAusgefahren(bool)"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  EXPECT_TRUE(hat_signal("auslastungChanged()"));
  EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty("auslastung"), 0);
}

TEST(HauptbrueckeNamen, TheStatisticsNamesArePublished) {
  for (const char* m : {"refresh()", "meldeGesprocheneWoerter(QVariant)", "meldeGesprocheneWoerter(QVariant,QVariant)",
                        "meldeVorlaeufigeWoerter(QVariant)", "meldeVorlaeufigeWoerter(QVariant,QVariant)",
                        "previewPunctText(QVariant,QString)", "loadDictionary()", "saveDictionary(QVariant)",
                        "exportDictionary()", "importDictionary()"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* s : {"statsChanged()", "leaderboardChanged()", "lbActivitySync()", "duellGegnerChanged()"}) EXPECT_TRUE(hat_signal(s)) << s;
  for (const char* p : {"wordsToday", "dictatesToday", "streakDays", "minutesSaved", "level", "xpPercent", "xpInto",
                        "xpSpan", "wordsDeltaText", "wordsDeltaNegative", "lastDictates", "historyItems",
                        "abzeichenListe", "leaderboardYouWordsLive", "rankWeek", "rankField", "rankPercentile",
                        "rankDelta", "rankDeltaAvailable", "buddyMessage", "youLine", "podium", "leaderboardAhead",
                        "leaderboardIsDemo", "leaderboardHomeNextRefresh", "woerterbuchBoostWirkt"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

TEST(HauptbrueckeNamen, TheBattleNamesArePublished) {
  for (const char* m : {"battleHolen()", "battleHolen(bool)", "battleSeiteOffen(bool)", "battleNachDiktat()",
                        "rechtsstandGeaendert()", "battleSuche(QString)", "battleSuche(QString,bool)",
                        "battleAnfrage(QString,QString)", "battleAntwort(QString,bool)", "battleZurueck(QString)",
                        "battleAufgeben()", "setzeBattleFindbar(bool)", "battleAnfrageWeggeklickt(QString)",
                        "setzeBattleInUebersicht(bool)"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* s : {"battleRechtsstandChanged()", "battleFehlerChanged()", "battleChanged()",
                        "battleSuchChanged()", "battleInUebersichtChanged()"})
    EXPECT_TRUE(hat_signal(s)) << s;
  for (const char* p : {"battleRechtsstand", "battleFehler", "battleStand", "leaderboardDuellGegner",
                        "battleSuchTreffer", "battleSuchLaeuft", "battleFindbar", "battleAnfragenEin",
                        "battleInUebersicht"})
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
}

TEST(HauptbrueckeNamen, TheLeaderboardPageNamesArePublished) {
  for (const char* m : {"selectLeaderboardPeriod(QString)", "stopLeaderboardPolling()"})
    EXPECT_TRUE(hat_methode(m)) << m;
  for (const char* p : {"leaderboardPeriod", "leaderboardLoading", "leaderboardSlow", "leaderboardError",
                        "leaderboardErrorReason", "leaderboardRows", "leaderboardNextRefresh", "leaderboardYou",
                        "leaderboardPodium", "leaderboardPageAhead", "lbGapAhead", "lbGapTop"})
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
}

TEST(HauptbrueckeNamen, TheWritingStyleNamesArePublished) {
  for (const char* m : {"styleSample(QString)", "styleSampleOf(QString,QString)", "setStylePreset(QString)",
                        "setHistoryDetailed(bool)"})
    EXPECT_TRUE(hat_methode(m)) << m;
  EXPECT_TRUE(hat_signal("historyViewChanged()"));
  for (const char* p : {"stylePresets", "stylePreset", "historyDetailed"})
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
}

TEST(HauptbrueckeNamen, TheModelAndLicenceNamesArePublished) {
  for (const char* m : {"modelleUebersicht()", "lizenzen()", "lizenzOrdner()", "lizenzText(QString)",
                        "lizenzOrdnerOeffnen()", "lizenzUrlOeffnen(QString)"})
    EXPECT_TRUE(hat_methode(m)) << m;
}

// The update section, the update display and the news window reach these.
TEST(HauptbrueckeNamen, TheUpdateAndNewsNamesArePublished) {
  for (const char* m : {"checkForUpdates()", "applyUpdate()", "cancelUpdate()", "escapeCriticalUpdate()",
                        "openUpdateInstaller()", "postponeUpdate()", "updatePolicySeen(int)", "setUpdateMode(QString)",
                        "setUpdateLaden(QString)", "pauseUpdates(QVariant)", "setUpdateAkkuMin(QVariant)",
                        "skipUpdate()", "unskipUpdate()", "neuigkeitenLaden()", "neuigkeitenAnfragen(bool,bool,bool)",
                        "neuigkeitenGesehen()"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* s : {"updateChanged()", "updatePolicyChanged()", "updateExitRequested()",
                        "criticalUpdateReleased(QString)", "neuigkeitenChanged()"}) {
    EXPECT_TRUE(hat_signal(s)) << s;
  }
  for (const char* p : {"updatePolicy", "updateMode", "updateLaden", "updatePauseBis", "updateAkkuMin",
                        "updateLadeGrund", "updateSkipped", "updateNotes", "updateChecked", "updateIncludesPelko",
                        "updateModelDone", "updateModelTotal", "updateModelMissing", "updateModelRequired",
                        "updateProgressKnown", "updateState", "updateAvailable", "updateVersion", "updateCritical",
                        "updateEscape", "updateApplying", "updatePhase", "updateProgress", "updateError",
                        "neuigkeiten", "neuigkeitenAusstehend"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

// The microphone and settings pages reach these by name.
TEST(HauptbrueckeNamen, TheMicrophonePageNamesArePublished) {
  for (const char* m : {"availableMicrophones()", "mikrofonWahlLage()", "mikrofonWahlLage(QString)",
                        "windowsTonOeffnen()", "mikrofonTonPruefen()", "mikrofonTonPruefen(QString)",
                        "mikroGeraetSetzen(QString)", "mikrofonStaende()", "mikroSchwelleAutoSetzen(bool)",
                        "mikroAutoEmpfindlichkeitSetzen(bool)", "mikroSchwelleSetzen(QVariant)",
                        "mikroProbeStarten()", "mikroProbeStarten(QString)", "mikroProbeAbbrechen()",
                        "mikroProbeAbspielen()", "mikroPegelStarten()", "mikroPegelStarten(QString)",
                        "mikroPegelStoppen()", "setCaptureActive(bool)", "startHotkeyCapture()",
                        "setHotkeyCaptureFreiflaeche(double,double,double,double)", "cancelHotkeyCapture()",
                        "autostartAktiv()", "autostartFrageNoetig()", "autostartFrageBeantworten(bool)"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* s : {"micListChanged()", "mikrofonBefund(QVariant)", "mikroPegelChanged()", "mikroStimmeChanged()",
                        "mikroSpracherkennerChanged()", "mikroProbeSchrittFertigChanged()", "mikroProbeStandChanged()",
                        "mikroProbeFortschrittChanged()", "mikroUrteilChanged()", "mikroLiefertTonChanged()",
                        "mikroGeprueftChanged()", "mikroGeraetAktivChanged()", "mikroProbeDaChanged()",
                        "mikroGeraetGeprueftChanged()", "mikroSchwelleChanged()", "mikroSchwelleAutoChanged()",
                        "mikroAutoEmpfindlichkeitChanged()", "hotkeyLive(QString)", "hotkeyCaptured(QString)",
                        "hotkeyCaptureReset()", "autostartProblem(QString)"}) {
    EXPECT_TRUE(hat_signal(s)) << s;
  }
  for (const char* p : {"micListRev", "micListeBereit", "mikroPegel", "mikroPegelSpitze", "mikroStimme",
                        "mikroSpracherkenner", "mikroProbeSchrittFertig", "mikroProbeStand", "mikroProbeFortschritt",
                        "mikroUrteil", "mikroLiefertTon", "mikroGeprueft", "mikroGeraetAktiv", "mikroProbeDa",
                        "mikroGeraetGeprueft", "mikroSchwelle", "mikroSchwelleAuto", "mikroAutoEmpfindlichkeit"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

// The set-up view's and the account page's names.
TEST(HauptbrueckeNamen, TheSetUpAndAccountNoticeNamesExist) {
  for (const char* m : {"onboardingFinish(QVariant)", "onboardingFinish()", "markOnboarded()",
                        "onboardingSelectLanguage(QString)", "onboardingRestartDownload()", "zahlenKorrekturGelesen()"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* s : {"onboardingChanged()", "welcomeOffenChanged()", "zahlenHinweisChanged()",
                        "gastAufbewahrungChanged()"}) {
    EXPECT_TRUE(hat_signal(s)) << s;
  }
  for (const char* p : {"onboardingVisible", "onboardingProgress", "onboardingLabel", "onboardingError",
                        "onboardingEngineReady", "welcomeOffen", "woerterInPruefung", "zahlenKorrekturText",
                        "zahlenKorrekturAbzug", "gastAufbewahrung"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

// The start page's moments read these by name.
TEST(HauptbrueckeNamen, TheMomentsNamesArePublished) {
  for (const char* s : {"stateChanged()", "statsChanged()", "loginCompleted()", "accountTransitionChanged(bool)"}) {
    EXPECT_TRUE(hat_signal(s)) << s;
  }
  for (const char* p : {"state", "level"}) EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
}

// The settings and overview pages' performance card and warm-up.
TEST(HauptbrueckeNamen, ThePerformanceCardAndWarmUpArePublished) {
  for (const char* m : {"perfInfo()", "vorwaermen()"}) EXPECT_TRUE(hat_methode(m)) << m;
}

// The second recogniser's panel and the week's live figure.
TEST(HauptbrueckeNamen, TheSecondRecogniserNamesArePublished) {
  for (const char* m : {"parakeetInfo()", "parakeetLaden()", "brimoMitladen()"}) EXPECT_TRUE(hat_methode(m)) << m;
  EXPECT_TRUE(hat_signal("parakeetChanged()"));
  for (const char* p : {"aktivesModell", "leaderboardYouWeekWordsLive"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

// The battle, weekly review, badge and rescue preview pages read these.
TEST(HauptbrueckeNamen, TheBattleReviewBadgeAndPreviewNamesExist) {
  for (const char* m : {"battleErgebnisGesehen()", "battleHinweisGesehen()", "wochenrueckblickGesehen()",
                        "abzeichenVitrineSetzen(QVariant)", "merkerSetzen(QString)", "merkeVerlaufGeoeffnet()",
                        "merkeVerlaufKopiert()", "rettungVerwerfen(QString)", "rettungVorschauStart(QString)",
                        "rettungVorschauText(QString)", "rettungVorschauKopieren()", "rettungVorschauAbbrechen()"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* s : {"battleMeinChanged()", "battleHinweisChanged()"}) EXPECT_TRUE(hat_signal(s)) << s;
  for (const char* p :
       {"battleGegnerName", "battleGegnerWoerter", "battleGegnerBesterTag", "battleGegnerSerie", "battleGegnerStufen",
        "battleMeineWoerter", "battleMeineSerie", "battleMeinBesterTag", "battleMeineStufen", "battleRestSekunden",
        "battleVerlauf", "battleGrund", "battleErgebnisFaellig", "battleLetztesErgebnis", "battleHinweisFaellig",
        "battleLauf", "battleAnfragenAus", "battleVerlaufNeu", "wochenrueckblick", "wochenrueckblickFaellig",
        "leaderboardYouWeekWordsLive", "abzeichenFamilien", "abzeichenStand", "abzeichenVitrine",
        "rettungPreviewState"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

}  // namespace
}  // namespace quorvel::start

namespace quorvel::start {
namespace {

// The activity grid, the start cards, the measurement step and the trial
// dictation's field are reached by name.
TEST(HauptbrueckeNamen, TheActivityMeasurementAndTrialNamesArePublished) {
  for (const char* m : {"enterOptimizeStep()", "startOnbOptimize()", "onboardingOhneMessung()", "isOptimizing()",
                        "reoptimize()", "windowsMikrofonOeffnen(QString)", "windowsMikrofonOeffnen()"}) {
    EXPECT_TRUE(fenster::Hauptbruecke::staticMetaObject.indexOfMethod(m) >= 0) << m;
  }
  for (const char* p : {"aktivitaet", "startKarten", "onboardingOptimizePct", "onboardingOptimizeLabel",
                        "onboardingOptimizeWarn", "onboardingOptimizePhase", "onboardingOptimizeResult",
                        "onboardingOptimizeSpeed", "onboardingOptimizeStart", "onboardingOptimizeOffer",
                        "onboardingTestText", "onboardingTestBestanden", "onboardingTestHinweis",
                        "onboardingTestCode"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

// The calibration card, the five-step probe, the settings page, the consent
// switch and the error notice reach these by name.
TEST(HauptbrueckeNamen, TheCalibrationSettingsAndConsentNamesArePublished) {
  for (const char* m : {"mikroProbeMessen(QString)", "einmessungLage()", "einmessungGeraet(QString)",
                        "einmessungStarten()", "einmessungAbbrechen()", "einmessungJustieren(int)",
                        "einmessungZurueck()", "einmessungPruefen()", "loadSettings()", "saveSettings(QVariant)",
                        "resetSettings()", "restartOnboarding()", "setDiagnosticConsent(bool)",
                        "fehlerHinweisMelden(QString)", "fehlerHinweisSchliessen(QString)",
                        "fehlerHinweisAntwort(QString,bool)"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* s : {"einmessTakt(QString,double,double,double)", "einmessungChanged(QVariant)",
                        "ladebalkenChanged()", "auslastungAnzeigeChanged()", "avatarStillChanged()",
                        "avatarAusChanged()", "kartenSchalterChanged()", "settingsSaved(QVariantMap)",
                        "diagnosticConsentChanged()", "fehlerHinweisChanged()"}) {
    EXPECT_TRUE(hat_signal(s)) << s;
  }
  for (const char* p : {"diagnosticConsentState", "fehlerHinweis"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

// The feedback dialog's offers.
TEST(HauptbrueckeNamen, TheFeedbackOffersExist) {
  for (const char* m : {"accountEmail()", "grabClipboardImage()"}) EXPECT_TRUE(hat_methode(m)) << m;
}

// The account page, the update and message-log sections, the set-up view
// and the main and welcome windows bind the bridge by name: each name they
// use is a property, an operation or a signal of the real bridge.
TEST(HauptbrueckeNamen, EveryNameTheWindowsAndPagesBindExists) {
  const QMetaObject& mo = fenster::Hauptbruecke::staticMetaObject;
  QSet<QString> namen;
  for (int i = 0; i < mo.methodCount(); ++i) namen.insert(QString::fromLatin1(mo.method(i).name()));
  for (int i = 0; i < mo.propertyCount(); ++i) namen.insert(QString::fromLatin1(mo.property(i).name()));
  const QRegularExpression verweis(QStringLiteral(R"(\bBackend\.([A-Za-z_][A-Za-z0-9_]*))"));
  int gefunden = 0;
  for (const char* datei : {"Main.qml", "Welcome.qml", "Einrichtung.qml", "pages/Konto.qml",
                            "pages/einstellungen/UpdateInhalt.qml", "pages/einstellungen/PelkoKarte.qml",
                            "pages/einstellungen/MeldungsLogInhalt.qml"}) {
    QFile f(QString::fromUtf8(QUORVEL_QML_BUILD) + "/" + datei);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << datei;
    const QString text = QString::fromUtf8(f.readAll());
    for (auto it = verweis.globalMatch(text); it.hasNext();) {
      const QString name = it.next().captured(1);
      ++gefunden;
      EXPECT_TRUE(namen.contains(name)) << datei << ": Backend." << name.toStdString();
    }
  }
  EXPECT_GT(gefunden, 0);
}

}  // namespace
}  // namespace quorvel::start

namespace quorvel::start {
namespace {

// The look page, the pill page, the sound section and the ladder view reach
// these by name.
TEST(HauptbrueckeNamen, TheLookPillSoundAndLadderNamesArePublished) {
  for (const char* m : {"previewTheme(QString,QString)", "commitTheme()", "revertTheme()",
                        "applyTheme(QString,QString)", "setPillSkin(QString)", "setPillBg(QString)",
                        "setPillColor(QString)", "setLadebalkenAktiv(bool)", "setUntertitelAktiv(bool)",
                        "setAvatarStill(bool)", "setAvatarAus(bool)", "tonGeraet()", "probeTon(QString,int,bool)",
                        "testSound(QString,QVariant)", "restartLive()", "leiterInfo()", "zeichenStand()",
                        "sprosseProbelauf(int)", "meldeMitlaufStand()"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* s : {"themeChanged()", "pillChanged()", "skinChanged(QString,QString)", "untertitelChanged()",
                        "liveRestartRequested()", "mitlaufStandChanged(QVariant)"}) {
    EXPECT_TRUE(hat_signal(s)) << s;
  }
  for (const char* p : {"liveRestartAvailable", "pillSkins", "pillSkin", "pillBg", "pillColor", "struktur"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

// The model-choice dialog, the avatar page, the start sheet and the look
// page reach these by name.
TEST(HauptbrueckeNamen, TheModelChoiceAvatarAndLookNamesArePublished) {
  for (const char* m : {"modellWahlInfo()", "modellWahlWaehlen(QVariant)", "onboardingConfirmModelChoice(QVariant)",
                        "onboardingCancelModelChoice()", "onboardingHatModellVorher()", "onboardingAcceptSmaller(bool)",
                        "avatarTeilSetzen(QVariant,QVariant)", "avatarFarbeSetzen(QVariant)", "avatarStartZufall()",
                        "avatarStartSchliessen()", "setBewegung(QVariant)", "bewegungNeuLesen()",
                        "setWerkzeugKnopfForm(QVariant)", "setzeKartenSchalter(QVariant,bool)"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* s : {"avatarChanged()", "avatarStartChanged()", "untertitelChanged()",
                        "werkzeugKnopfFormChanged()", "motionChanged()", "parakeetChanged()"}) {
    EXPECT_TRUE(hat_signal(s)) << s;
  }
  for (const char* p : {"avatarTeile", "avatarFarbe", "avatarPalette", "avatarTeileStand", "avatarFaecher",
                        "avatarStartFaellig", "reducedMotion", "bewegung", "bewegungGewaehlt", "windowsBewegungAus",
                        "ladebalkenAktiv", "untertitelAktiv", "auslastungAnzeigeAn", "avatarStill", "avatarAus",
                        "diktatInAblage", "zielrahmenAn", "enterDanach", "werkzeugKnopfForm"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

}  // namespace
}  // namespace quorvel::start

namespace quorvel::start {
namespace {

// The feedback and diagnosis dialogs reach these by name.
TEST(HauptbrueckeNamen, TheFeedbackAndDiagnosisNamesArePublished) {
  for (const char* m : {"feedbackSchnellwahl()", "sendFeedback(QString,QString,QVariant)", "sendFeedback(QString,QString)",
                        "sendFeedback(QString)", "diagnosePaketErstellen()", "diagnosePaketOrdnerOeffnen()",
                        "diagnosePaketSenden(QString)"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  for (const char* s : {"feedbackGesendet(int)", "feedbackFehler(QString)", "diagnoseGesendet(int)",
                        "diagnoseFehler(QString)", "diagnoseVersandChanged()"}) {
    EXPECT_TRUE(hat_signal(s)) << s;
  }
  for (const char* p : {"diagnoseVersandStatus", "diagnoseVersandFehler", "diagnoseVersandPause"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

}  // namespace
}  // namespace quorvel::start

namespace quorvel::start {
namespace {

// The look page's colour worlds and the theme QML builds itself from.
TEST(HauptbrueckeNamen, TheColourWorldNamesArePublished) {
  for (const char* m : {"setFarbwelt(QString)", "eigeneFarbeWaehlen()"}) EXPECT_TRUE(hat_methode(m)) << m;
  for (const char* p : {"farbwelt", "farbwelten", "eigeneFarbe", "eigeneFarbeAktiv", "themeMode", "accentColor"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

// The sign-out worker's two outcomes.
TEST(HauptbrueckeNamen, TheSignOutOutcomeSignalsExist) {
  for (const char* s : {"_logoutDone()", "_logoutFailed()"}) EXPECT_TRUE(hat_signal(s)) << s;
}

// The settings page's Discord set-up dialog.
TEST(HauptbrueckeNamen, TheDiscordSetUpNamesArePublished) {
  for (const char* m : {"discordAutomuteStatus()", "setDiscordSetupOpen(bool)", "setDiscordAutomute(bool)",
                        "startDiscordProfileOperation(QString)", "discordOneClickAvailable()", "discordVariantOnly()",
                        "discordRunning()", "discordEvidenceReady()", "shutdownDiscordSetup()",
                        "prepareDiscordManualSetup(QVariant)", "prepareDiscordSetup(QVariant)"}) {
    EXPECT_TRUE(hat_methode(m)) << m;
  }
  // The manual guide is the bridge's own choice: the page passes one value.
  EXPECT_FALSE(hat_methode("prepareDiscordSetup(QVariant,bool)"));
  EXPECT_TRUE(hat_signal("discordSetupChanged()"));
  for (const char* p : {"discordSetup", "discordProductApproved"}) {
    EXPECT_GE(fenster::Hauptbruecke::staticMetaObject.indexOfProperty(p), 0) << p;
  }
}

}  // namespace
}  // namespace quorvel::start
