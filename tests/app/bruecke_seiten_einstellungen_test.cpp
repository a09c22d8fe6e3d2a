// The window's settings pages and the cards of the start page that measure,
// over the real main bridge: each page's own actions reach the bridge and
// come back on the page.

#include <gtest/gtest.h>

#include "bruecke_seiten_fixture.h"

namespace quorvel::start {
namespace {

using namespace testing_seiten;
using namespace std::chrono_literals;

// A monitor that measures the own process and finds no figure of the
// graphics card.
std::shared_ptr<monitor::ResourceMonitor> ohne_grafikkarte() {
  monitor::GpuWege g;
  g.zaehler_bauen = []() -> std::unique_ptr<monitor::Zaehler> { return nullptr; };
  g.wmi_prozent = [] { return std::optional<double>(); };
  g.vorhanden = [] { return std::optional(true); };
  return std::make_shared<monitor::ResourceMonitor>(
      monitor::ResourceMonitor::Optionen{.active = true, .prozesse = testing::stille_prozessquellen(), .gpu = g, .interval = 600.0});
}

// The tile measures only while it is on a shown window, and a figure that
// was not measured reads as such, never as 0.
TEST_F(BrueckeSeiten, TheLoadTileMeasuresOnAShownWindowAndShowsAMissingFigureAsMissing) {
  cfg_.set("auslastung_anzeige", true);
  std::shared_ptr<monitor::ResourceMonitor> mon;
  b_->set_auslastung_monitor_bau([&] { return mon = ohne_grafikkarte(); });
  QObject* k = laden(QML / "startseite" / "AuslastungKachel.qml");
  EXPECT_TRUE(k->property("visible").toBool());
  EXPECT_EQ(mon, nullptr) << "off a window nothing is measured";
  EXPECT_EQ(text(k, "auslastungWert_cpu"), t("load.missing"));
  EXPECT_EQ(text(k, "auslastungWert_gpu"), t("load.missing"));
  EXPECT_EQ(text(k, "auslastungGrund"), t("load.na.gpu"));

  QQuickWindow fenster;
  qobject_cast<QQuickItem*>(k)->setParentItem(fenster.contentItem());
  fenster.show();
  QCoreApplication::processEvents();
  ASSERT_NE(mon, nullptr);
  EXPECT_TRUE(b_->auslastung_takt_laeuft());
  ASSERT_TRUE(testing::warte_bis([&] { return mon->ticks() >= 2; }));
  takt->advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(text(k, "auslastungWert_cpu"), "0 %");
  EXPECT_EQ(text(k, "auslastungWert_gpu"), t("load.missing"));
  klick(k, "auslastungAusklappen");
  EXPECT_EQ(text(k, "auslastungRam"), b_->trv("load.ram", QVariantMap{{"wert", "1.0 GB"}}).toStdString());
  EXPECT_EQ(text(k, "auslastungVram"), b_->trv("load.vram", QVariantMap{{"wert", t("load.missing").c_str()}}).toStdString());

  fenster.hide();
  QCoreApplication::processEvents();
  EXPECT_FALSE(b_->auslastung_takt_laeuft());
  qobject_cast<QQuickItem*>(k)->setParentItem(nullptr);
}

// The settings page edits a draft: a changed value is stored only by the
// save, and only what changed goes to the bridge; the reset brings the
// factory value back after its question.
TEST_F(BrueckeSeiten, TheSettingsPageStoresWhatWasChangedOnSave) {
  cfg_.set("sound_volume", 40);
  QObject* s = seite("Einstellungen");
  reiter(s, "toene");
  EXPECT_FALSE(teil(s, "einstellungenSpeichern")->property("enabled").toBool()) << "nothing changed yet";
  std::vector<QVariantMap> gespeichert;
  QObject::connect(b_.get(), &fenster::Hauptbruecke::settingsSaved, [&](const QVariantMap& w) { gespeichert.push_back(w); });

  umschalten(s, "toeneAn", false);
  EXPECT_EQ(cfg_.get("beep", true), true) << "a draft until saved";
  ASSERT_TRUE(teil(s, "einstellungenSpeichern")->property("enabled").toBool());
  klick(s, "einstellungenSpeichern");
  EXPECT_EQ(cfg_.get("beep", true), false);
  EXPECT_EQ(cfg_.get("sound_volume", 0), 40) << "untouched values stay";
  ASSERT_EQ(gespeichert.size(), 1u);
  EXPECT_TRUE(sichtbar(s, "einstellungenGespeichert"));
  EXPECT_FALSE(teil(s, "einstellungenSpeichern")->property("enabled").toBool());
  EXPECT_FALSE(teil(s, "toeneAn")->property("checked").toBool()) << "the page shows the stored record";

  reiter(s, "allgemein");
  klick(s, "einstellungenZuruecksetzen");
  EXPECT_TRUE(sichtbar(s, "zuruecksetzenFrage"));
  EXPECT_EQ(cfg_.get("sound_volume", 0), 40) << "only after the question";
  klick(s, "zuruecksetzenJa");
  EXPECT_FALSE(sichtbar(s, "zuruecksetzenFrage"));
  EXPECT_EQ(cfg_.get("sound_volume", 0), 100);
  EXPECT_EQ(cfg_.get("beep", false), true);
}

// A save made elsewhere (here the bridge's own) reloads the page but keeps
// the edits that are not saved yet.
TEST_F(BrueckeSeiten, TheSettingsPageKeepsItsDraftWhenSomethingElseSaves) {
  QObject* s = seite("Einstellungen");
  reiter(s, "diktat");
  umschalten(s, "aufnahmeLimit", false);
  b_->saveSettings(QVariantMap{{"sound_volume", 55}});
  EXPECT_EQ(s->property("entwurf").toMap().value("sound_volume").toInt(), 55);
  EXPECT_FALSE(s->property("entwurf").toMap().value("aufnahme_limit_aktiv").toBool());
  EXPECT_TRUE(teil(s, "einstellungenSpeichern")->property("enabled").toBool());
  klick(s, "einstellungenSpeichern");
  EXPECT_EQ(cfg_.get("aufnahme_limit_aktiv", true), false);
}

// A shortcut recorded from the page comes through the hooks, shows while it
// is held, and becomes the setting with the save; the cancel button ends a
// recording.
TEST_F(BrueckeSeiten, AShortcutCapturedOnTheSettingsPageIsSaved) {
  auto desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  desk->user_activates(desk->add_window({}));
  QObject* s = seite("Einstellungen");
  reiter(s, "diktat");

  klick(s, "kuerzelPttAufnehmen");
  EXPECT_TRUE(b_->hotkey_aufnahme_laeuft());
  EXPECT_EQ(text(s, "kuerzelPttWert"), t("set.kuerzel.druecken"));
  EXPECT_TRUE(sichtbar(s, "kuerzelAbbrechen"));
  desk->user_key(platform::VK_LCONTROL, true);
  desk->user_key('A', true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text(s, "kuerzelPttWert") == "ctrl+a"; }, 10000));
  desk->user_key('A', false);
  desk->user_key(platform::VK_LCONTROL, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sichtbar(s, "kuerzelAbbrechen"); }, 10000));
  EXPECT_FALSE(b_->hotkey_aufnahme_laeuft());
  EXPECT_EQ(text(s, "kuerzelPttWert"), "ctrl+a");
  EXPECT_NE(cfg_.get("ptt_key", ""), "ctrl+a") << "a draft until saved";
  klick(s, "einstellungenSpeichern");
  EXPECT_EQ(cfg_.get("ptt_key", ""), "ctrl+a");

  const std::string vorher = text(s, "kuerzelToggleWert");
  klick(s, "kuerzelToggleAufnehmen");
  ASSERT_TRUE(b_->hotkey_aufnahme_laeuft());
  klick(s, "kuerzelAbbrechen");
  QCoreApplication::processEvents();
  EXPECT_FALSE(b_->hotkey_aufnahme_laeuft());
  EXPECT_FALSE(sichtbar(s, "kuerzelAbbrechen"));
  EXPECT_EQ(text(s, "kuerzelToggleWert"), vorher);
  EXPECT_FALSE(teil(s, "einstellungenSpeichern")->property("enabled").toBool());
}

// The one autostart question: a no stores the answer, keeps the wish and
// hides the question.
TEST_F(BrueckeSeiten, TheAutostartQuestionIsAnsweredOnce) {
  QObject* s = seite("Einstellungen");
  ASSERT_EQ(sichtbar(s, "autostartFrage"), b_->autostartFrageNoetig());
  if (!b_->autostartFrageNoetig()) GTEST_SKIP() << "autostart already works here";
  klick(s, "autostartNein");
  EXPECT_EQ(cfg_.get("autostart_gefragt", false), true);
  EXPECT_EQ(cfg_.get("autostart", false), false);
  EXPECT_FALSE(sichtbar(s, "autostartFrage"));
  EXPECT_FALSE(b_->autostartFrageNoetig());
}

// The error notice card shows the notice due now and closes it; it stays
// away while a dictation runs.
TEST_F(BrueckeSeiten, TheErrorNoticeCardShowsTheNoticeAndClosesIt) {
  fehlerhinweis::zuruecksetzen();
  QObject* k = laden(QML / "FehlerHinweisKarte.qml");
  EXPECT_FALSE(k->property("visible").toBool());
  ASSERT_TRUE(fehlerhinweis::zeigen("E42", "", true, std::string("K-7"), "fehlerhinweis.text.haenger"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(k->property("visible").toBool());
  EXPECT_EQ(text(k, "fehlerHinweisText"), t("fehlerhinweis.text.haenger"));
  EXPECT_EQ(text(k, "fehlerHinweisCode"), b_->trv("fehlerhinweis.code", QVariantMap{{"code", "E42"}}).toStdString());
  // Signed out: no report is offered, the card says why.
  EXPECT_FALSE(sichtbar(k, "fehlerHinweisMelden"));
  EXPECT_EQ(text(k, "fehlerHinweisStand"), t("fehlerhinweis.anmelden"));

  b_->set_state("recording");
  EXPECT_FALSE(k->property("visible").toBool());
  b_->set_state("idle");
  EXPECT_TRUE(k->property("visible").toBool());

  klick(k, "fehlerHinweisSchliessen");
  QCoreApplication::processEvents();
  EXPECT_FALSE(fehlerhinweis::aktuell().has_value());
  EXPECT_FALSE(k->property("visible").toBool());
  fehlerhinweis::zuruecksetzen();
}

// The privacy tab's switch reaches the consent: signed out it says that a
// sign-in is needed and starts nothing.
TEST_F(BrueckeSeiten, TheDiagnosticSwitchNeedsASignIn) {
  QObject* s = seite("Einstellungen");
  reiter(s, "datenschutz");
  EXPECT_EQ(text(s, "diagnoseStand"), t("set.diagnose.abgemeldet"));
  b_->setDiagnosticConsent(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(text(s, "diagnoseFehler"), t("fehlermelden.err.anmelden"));
  EXPECT_FALSE(sichtbar(s, "diagnoseLaeuft"));
}

// The ladder tab shows the ladder's rungs and the running one, and a chosen
// rung is saved as its number.
TEST_F(BrueckeSeiten, TheLadderTabShowsTheRungsAndSavesTheChoice) {
  QObject* s = seite("Einstellungen");
  reiter(s, "nachbearbeitung");
  const QVariantMap leiter = b_->leiterInfo().toMap();
  EXPECT_EQ(teil(s, "leiterSprossen")->property("count").toInt(), leiter.value("sprossen").toList().size());
  EXPECT_EQ(text(s, "leiterLaeuft"), QString::fromStdString(t("set.leiter.laeuft"))
                                         .replace("{titel}", leiter.value("titel").toString())
                                         .toStdString());
  // The dictation reports the live pre-recognition as the settings say.
  b_->set_settings_reader([this] { return cfg_.kopie(); });
  b_->meldeMitlaufStand();
  EXPECT_EQ(text(s, "mitlaufStand"), t("set.mitlauf.an"));
  cfg_.set("mitlaufen_gedrosselt", true);
  cfg_.set("mitlauf_gedrosselt_grund", "akku");
  b_->meldeMitlaufStand();
  EXPECT_EQ(text(s, "mitlaufStand"), t("set.mitlauf.gedrosselt") + " (akku)");

  QObject* wahl = teil(s, "leiterWahl");
  ASSERT_NE(wahl, nullptr);
  const int n = wahl->property("count").toInt();
  ASSERT_GE(n, 2) << "automatic and at least the rules rung";
  wahl->setProperty("currentIndex", 1);
  QMetaObject::invokeMethod(wahl, "activated", Q_ARG(int, 1));
  klick(s, "einstellungenSpeichern");
  const auto cleanup = cfg_.get("cleanup", nlohmann::ordered_json::object());
  EXPECT_EQ(cleanup.value("sprosse", ""), "1");
}

// A choice stored by the rung's key shows as that rung, not as automatic.
TEST_F(BrueckeSeiten, TheLadderPickerShowsAChoiceStoredByKey) {
  cfg_.set("cleanup", nlohmann::ordered_json{{"sprosse", "regeln"}});
  EXPECT_EQ(b_->leiterInfo().toMap().value("gewaehlt").toString(), "1");
  QObject* s = seite("Einstellungen");
  reiter(s, "nachbearbeitung");
  QObject* wahl = teil(s, "leiterWahl");
  ASSERT_NE(wahl, nullptr);
  EXPECT_EQ(wahl->property("currentValue").toString(), "1");
  cfg_.set("cleanup", nlohmann::ordered_json{{"sprosse", "keine"}});
  EXPECT_EQ(b_->leiterInfo().toMap().value("gewaehlt").toString(), "auto") << "a text that names no rung";
}

// The level half of the microphone page speaks the interface language and
// follows a change of it.
TEST_F(BrueckeSeiten, TheMicrophonePageSpeaksTheInterfaceLanguage) {
  const std::string vorher = ui::i18n::current();
  b_->setLanguage(QStringLiteral("en"));
  QObject* s = laden(QML / "MikrofonSeite.qml");
  // Whether a microphone bridge is bound depends on the sources the
  // process has registered (a whole run of this binary wires them once).
  const bool da = s->property("da").toBool();
  EXPECT_EQ(text(s, "mikroReglerTitel"), da ? "Microphone" : "Microphone (not available)");
  EXPECT_EQ(text(s, "mikroReglerTesten"), "Test the microphone");
  b_->setLanguage(QStringLiteral("de"));
  QCoreApplication::processEvents();
  EXPECT_EQ(text(s, "mikroReglerTesten"), "Mikrofon testen");
  b_->setLanguage(QString::fromStdString(vorher));
}

// The microphone checks lead through the five-step probe: each step is one
// measurement of the bridge, the third ends in the verdict. Without a
// microphone every step hears nothing, so the verdict is "stumm".
TEST_F(BrueckeSeiten, TheMicrophoneChecksLeadThroughTheFiveSteps) {
  QObject* m = laden(QML / "MikrofonPruefung.qml");
  ruhig();
  EXPECT_EQ(text(m, "mikroSchrittText"), t("mikro.schritt.0"));
  klick(m, "mikroSchritteStart");
  for (const char* schritt : {"1", "2", "3"}) {
    EXPECT_EQ(text(m, "mikroSchrittText"), t((std::string("mikro.schritt.") + schritt).c_str())) << schritt;
    klick(m, "mikroSchrittLos");
    ruhig();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b_->mikroProbeStand() != "laeuft"; }, 10000)) << schritt;
  }
  EXPECT_EQ(b_->mikroProbeSchrittFertig(), "leise");
  EXPECT_EQ(text(m, "mikroSchrittText"), t("mikro.schritt.4"));
  EXPECT_EQ(b_->mikroUrteil(), "stumm");
  EXPECT_EQ(text(m, "mikroSchrittUrteil"), t("mikro.urteil.stumm"));

  // The sound check's one finding comes back as its sentence.
  QVariantMap befund;
  QObject::connect(b_.get(), &fenster::Hauptbruecke::mikrofonBefund, [&](const QVariant& v) { befund = v.toMap(); });
  klick(m, "mikroTonPruefen");
  EXPECT_FALSE(teil(m, "mikroTonPruefen")->property("enabled").toBool()) << "one check at a time";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !befund.isEmpty(); }, 20000));
  ruhig();
  QCoreApplication::processEvents();
  ASSERT_FALSE(befund.value("schluessel").toString().isEmpty());
  EXPECT_EQ(text(m, "mikroBefund"), t(befund.value("schluessel").toString().toUtf8().constData()));
  EXPECT_TRUE(teil(m, "mikroTonPruefen")->property("enabled").toBool());

  // The automatic sensitivity switch lands on the bridge.
  umschalten(m, "mikroAutoEmpfindlichkeit", false);
  EXPECT_FALSE(b_->mikroSchwelleAuto());
  EXPECT_TRUE(sichtbar(m, "mikroSchwelleRegler"));
  umschalten(m, "mikroAutoEmpfindlichkeit", true);
  EXPECT_TRUE(b_->mikroSchwelleAuto());
}

// The Discord set-up card builds the service for the page's draft and
// marks the dialog open while it shows (the dictation holds no mute key
// then); closing it clears the mark.
TEST_F(BrueckeSeiten, TheDiscordSetUpCardBuildsTheServiceForTheDraftAndMarksItOpen) {
  QObject* s = seite("Einstellungen");
  s->setProperty("entwurf", QVariantMap{{"ptt_key", "ctrl+shift"}, {"toggle_key", "ctrl+alt+space"}});
  QObject* karte = teil(s, "discordDialog");
  ASSERT_NE(karte, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(karte, "oeffnen"));
  EXPECT_TRUE(karte->property("visible").toBool());
  EXPECT_TRUE(b_->discord_setup_open());
  ASSERT_TRUE(b_->discord_setup_values().has_value());
  EXPECT_EQ(b_->discord_setup_values()->value("ptt_key", ""), "ctrl+shift");
  EXPECT_EQ(karte->property("dienst").value<QObject*>(), b_->discordSetup());

  klick(s, "discordSchliessen");
  EXPECT_FALSE(karte->property("visible").toBool());
  EXPECT_FALSE(b_->discord_setup_open());
  EXPECT_NE(cfg_.get("ptt_key", ""), "ctrl+shift") << "the set-up never saves the draft";
}


// The speed card measures this PC again through the bridge, one run at a
// time, shows the run's progress and then the card as the new measurement
// reads it, with the recogniser question that a measurement of this run
// opens; a failed run says so and lets the button go again.
TEST_F(BrueckeSeiten, TheSpeedCardMeasuresAgainAndThenAsksForTheRecogniser) {
  std::mutex m;
  std::vector<std::shared_future<Json>> ausgaenge;
  std::vector<std::promise<Json>> enden(2);
  for (auto& e : enden) ausgaenge.push_back(e.get_future().share());
  std::vector<std::thread> faeden;
  int laeufe = 0;
  b_->set_optimierung({
      .config = &cfg_,
      .messen =
          [&](const std::function<void(const std::string&, int)>& melden, std::stop_token) {
            std::shared_future<Json> ende;
            {
              const std::lock_guard l(m);
              ende = ausgaenge.at(static_cast<std::size_t>(laeufe - 1));
            }
            melden("measure", 75);
            const Json patch = ende.get();
            if (patch.is_string()) throw std::runtime_error(patch.get<std::string>());
            return patch;
          },
      .im_hintergrund =
          [&](std::function<void(std::stop_token)> arbeit) {
            const std::lock_guard l(m);
            ++laeufe;
            faeden.emplace_back([arbeit = std::move(arbeit)] { arbeit({}); });
            return true;
          },
      .spaeter = {},
  });
  const auto warte = [&](const std::function<bool()>& fertig) {
    return testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return fertig();
    });
  };
  QObject* s = seite("Einstellungen");
  reiter(s, "diktat");
  QObject* k = teil(s, "leistungKarte");
  ASSERT_NE(k, nullptr);
  EXPECT_FALSE(sichtbar(k, "leistungModellFrage")) << "no measurement of this run yet";

  klick(k, "leistungNeuMessen");
  klick(k, "leistungNeuMessen");
  EXPECT_TRUE(b_->isOptimizing());
  EXPECT_FALSE(teil(k, "leistungNeuMessen")->property("enabled").toBool());
  ASSERT_TRUE(warte([&] { return text(k, "leistungFortschritt").find("75") != std::string::npos; }));
  EXPECT_TRUE(sichtbar(k, "leistungFortschritt"));
  enden[0].set_value(Json{{"backend", "faster-whisper"}, {"tier", "T2"}, {"bench_status", "ok"},
                          {"t_fenster_s", 1.2}, {"perf_klasse", "B"}});
  ASSERT_TRUE(warte([&] { return !b_->isOptimizing() && teil(k, "leistungNeuMessen")->property("enabled").toBool(); }));
  {
    const std::lock_guard l(m);
    EXPECT_EQ(laeufe, 1) << "a second click while measuring starts nothing";
  }
  EXPECT_EQ(cfg_.get("tier", std::string()), "T2");
  EXPECT_FALSE(sichtbar(k, "leistungFortschritt"));
  EXPECT_EQ(text(k, "leistungStufe"),
            b_->satz("perf.karte.stufe").replace("{stufe}", "T2").toStdString() + " · " + t("perf.karte.bewertung.good"));
  EXPECT_EQ(text(k, "leistungText"), b_->perfInfo().value("text").toString().toStdString());
  EXPECT_TRUE(sichtbar(k, "leistungModellFrage"));
  EXPECT_TRUE(teil(k, "leistungModell_pelko")->property("checked").toBool());

  klick(k, "leistungNeuMessen");
  enden[1].set_value(Json("kaputt"));
  ASSERT_TRUE(warte([&] { return sichtbar(k, "leistungFehler"); }));
  EXPECT_EQ(text(k, "leistungFehler"), t("common.error"));
  EXPECT_TRUE(teil(k, "leistungNeuMessen")->property("enabled").toBool());
  for (auto& f : faeden) f.join();
}

}  // namespace
}  // namespace quorvel::start
