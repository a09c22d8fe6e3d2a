#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "app/fenster/hauptbruecke.h"
#include "discord/discord_einrichtung.h"
#include "discord/qt/discord_setup.h"
#include "dictation/audio/audio_system.h"
#include "platform/audio_simulated.h"
#include "records/diktat_journal/journal.h"
#include "records/diktat_journal/rettungs_anschluss.h"
#include "records/rettung/rettung.h"
#include "app/fenster/hauptfenster.h"
#include "neben_fixture.h"
#include "warten.h"
#include "watch/fehlerhinweis.h"

namespace quorvel::start {
namespace {

using discord_pushmute::PushMuteError;

// The push-mute guard as a script: each operation fails with the next
// reason of its queue (empty: succeeds) and counts its calls.
class SkriptSchutz final : public discord_pushmute::PushMuteGuard {
 public:
  void beginnen() override { schritt(beginnen_folge, beginnen_n, true); }
  void beenden() override {
    std::lock_guard lock(m);
    ++beenden_n;
    if (beenden_scheitert) {
      gehalten = taste_bleibt;
      throw PushMuteError("discord.setup.error.release");
    }
    gehalten = false;
  }
  void kontrollieren() override { schritt(kontrolle_folge, kontrollen_n, false); }
  bool nachfuehren() noexcept override { return repariert; }
  bool held() const override {
    std::lock_guard lock(m);
    return gehalten;
  }
  std::filesystem::path path() const override { return "discord_f24_journal.json"; }

  mutable std::mutex m;
  std::deque<std::string> beginnen_folge, kontrolle_folge;
  int beginnen_n = 0, beenden_n = 0, kontrollen_n = 0;
  bool beenden_scheitert = false;
  bool taste_bleibt = true;
  bool repariert = false;
  bool gehalten = false;

 private:
  void schritt(std::deque<std::string>& folge, int& zahl, bool haelt) {
    std::lock_guard lock(m);
    ++zahl;
    std::string grund;
    if (!folge.empty()) {
      grund = folge.front();
      folge.pop_front();
    }
    if (!grund.empty()) throw PushMuteError(grund);
    if (haelt) gehalten = true;
  }
};

class DiscordTest : public testing_neben::NebenFixture {
 protected:
  void SetUp() override {
    NebenFixture::SetUp();
    fehlerhinweis::vergessen();
    // The set-up's proof stands: these tests are about the guard.
    discord_einrichtung::_setze_nachweis_fuer_tests([](const nlohmann::ordered_json&) { return true; });
    // The recording start's rule: while muting is on, a start goes through
    // the guard unless the key is held or skipped for this start.
    b.aufnahme.start_recording = [this](controller::Controller& ctl) {
      if (json_wert::wahr(ctl.config().get("discord_automute", false)) && !ctl.discord_armed() &&
          !ctl.discord_ohne_schutz()) {
        ctl._discord_schutz_starten();
        return;
      }
      starts.push_back(ctl.discord_ohne_schutz() ? "ohne" : "mit");
      if (archiv_start) {
        // Once, and kept alive while it runs.
        std::exchange(archiv_start, nullptr)(ctl);
        return;
      }
      if (!start_fehler.empty() && start_fehler.front()) {
        start_fehler.pop_front();
        ctl.set_recorder(std::make_shared<audio::AudioRecorder>());
        throw std::runtime_error("Mikrofon kaputt");
      }
      if (!start_fehler.empty()) start_fehler.pop_front();
      ctl.set_recorder(std::make_shared<audio::AudioRecorder>());
    };
    auto cfg = std::make_unique<config::Config>();
    cfg->set("discord_automute", true);
    starten(std::move(cfg));
    c->set_discord_schutz(schutz);
    Q_EMIT c->window()->backend()->welcomeFinished();
    QObject::connect(c.get(), &controller::Controller::sig_error, c.get(),
                     [this](const QString& text) { fehler.push_back(text.toStdString()); });
  }
  void TearDown() override {
    fehlerhinweis::vergessen();
    discord_einrichtung::_setze_nachweis_fuer_tests({});
    NebenFixture::TearDown();
  }
  // A push-to-talk press whose guard start has come back.
  void drueck_und_warte() {
    c->on_ptt_pressed();
    abwarten();
  }
  void takt(int ms) {
    vor(ms);
    abwarten();
  }
  std::size_t in_log(const std::string& stueck) const { return ::quorvel::testing::vorkommen(log(), stueck); }
  bool ptt_hinweis() const { return c->window()->backend()->ptt_active(); }

  std::shared_ptr<SkriptSchutz> schutz = std::make_shared<SkriptSchutz>();
  std::vector<std::string> starts;
  std::deque<bool> start_fehler;
  std::function<void(controller::Controller&)> archiv_start;
  std::vector<std::string> fehler;
};

TEST_F(DiscordTest, AGuardedPressHoldsTheKeyThenRecordsAndTheEndReleasesIt) {
  drueck_und_warte();
  EXPECT_TRUE(c->discord_armed());
  EXPECT_EQ(starts, std::vector<std::string>{"mit"});
  EXPECT_TRUE(schutz->held());
  EXPECT_TRUE(ptt_hinweis());
  EXPECT_TRUE(c->takt("_discord_pruef_timer")->aktiv());
  c->_discord_schutz_beenden();
  EXPECT_FALSE(schutz->held());
  EXPECT_FALSE(c->takt("_discord_pruef_timer")->aktiv());
  EXPECT_FALSE(c->takt("_discord_freigabe_timer")->aktiv());
}

TEST_F(DiscordTest, ReleasedBeforeTheKeyIsHeldStartsNothingAndSaysNothing) {
  c->on_ptt_pressed();
  c->on_ptt_released();
  abwarten();
  EXPECT_TRUE(starts.empty());
  EXPECT_FALSE(c->recorder());
  EXPECT_FALSE(c->discord_armed());
  EXPECT_FALSE(schutz->held()) << "the key went up again";
  EXPECT_FALSE(ptt_hinweis());
  EXPECT_TRUE(fehlerhinweis::abholen().empty());
  EXPECT_EQ(in_log("Hinweis "), 0u);
}

TEST_F(DiscordTest, AReasonNotToHoldTheKeyRecordsWithoutItAndTellsOnce) {
  struct Fall {
    const char* was;
    std::function<void()> vorher;
    std::string grund, key;
    // The in-app notice comes once per key and run; the log line each time.
    bool erstmals;
  };
  const Fall faelle[] = {
      {"the guard refuses", [this] { schutz->beginnen_folge = {"discord.setup.error.discord"}; },
       "discord.setup.error.discord", "discord.hinweis.nicht_stumm", true},
      {"a shortcut is the mute key", [this] { c->config().set("toggle_key", "ctrl+F24"); },
       "discord.setup.error.conflict", "discord.hinweis.f24", true},
      // Last: the runner takes no threads once closed.
      {"the worker cannot start", [this] { c->nebenfaeden().beenden(60); }, "discord.setup.error.test",
       "discord.hinweis.nicht_stumm", false},
  };
  for (const auto& f : faelle) {
    f.vorher();
    drueck_und_warte();
    EXPECT_EQ(starts, std::vector<std::string>{"ohne"}) << f.was;
    EXPECT_TRUE(c->recorder()) << f.was;
    EXPECT_FALSE(c->discord_armed()) << f.was;
    EXPECT_EQ(in_log("Hinweis " + f.key + " (" + f.grund + "), erstmals=" + (f.erstmals ? "True" : "False")), 1u)
        << f.was;
    const auto hinweise = fehlerhinweis::abholen();
    ASSERT_EQ(hinweise.size(), f.erstmals ? 1u : 0u) << f.was;
    if (f.erstmals) {
      EXPECT_EQ(hinweise[0].kennung, "discord:" + f.key.substr(f.key.rfind('.') + 1)) << f.was;
    }
    EXPECT_TRUE(fehler.empty()) << f.was;
    // The release ends the take through the recording finish; the next case
    // presses once that dictation has closed.
    c->on_ptt_released();
    ASSERT_TRUE(::quorvel::testing::warte_bis([this] { return !c->lage().busy.load(); })) << f.was;
    abwarten();
    c->set_recorder(nullptr);
    c->config().set("toggle_key", "ctrl+alt+space");
    starts.clear();
    fehlerhinweis::vergessen();
  }
}

TEST_F(DiscordTest, SwitchedOffJustBeforeTheWorkerRecordsWithoutKeyAndWithoutNotice) {
  c->config().set("discord_automute", false);
  c->_discord_schutz_starten();
  abwarten();
  EXPECT_EQ(starts, std::vector<std::string>{"ohne"});
  EXPECT_TRUE(fehlerhinweis::abholen().empty());
  EXPECT_EQ(in_log("Hinweis "), 0u);
}

TEST_F(DiscordTest, AFailingCheckIsReportedOncePerDictationAndTheRecordingGoesOn) {
  drueck_und_warte();
  schutz->kontrolle_folge = {"discord.setup.error.prozess", "discord.setup.error.prozess"};
  takt(250);
  takt(250);
  EXPECT_EQ(in_log("Stummschaltung unsicher (discord.setup.error.prozess), Diktat laeuft weiter"), 1u);
  EXPECT_EQ(in_log("Hinweis discord.hinweis.unterbrochen (unterbrochen), erstmals=True"), 1u);
  EXPECT_TRUE(c->discord_armed());
  EXPECT_TRUE(schutz->held());
  EXPECT_TRUE(c->recorder());

  // The next dictation reports again, but the in-app notice only once a run.
  c->_discord_schutz_beenden();
  c->set_recorder(nullptr);
  c->on_ptt_released();
  drueck_und_warte();
  schutz->kontrolle_folge = {"discord.setup.error.prozess"};
  takt(250);
  EXPECT_EQ(in_log("erstmals=False"), 1u);
  EXPECT_EQ(fehlerhinweis::abholen().size(), 1u);
}

TEST_F(DiscordTest, ARepairedCheckAndALateResultStaySilent) {
  drueck_und_warte();
  schutz->repariert = true;
  schutz->kontrolle_folge = {"discord.setup.error.prozess"};
  takt(250);
  EXPECT_EQ(in_log("Stummschaltung unsicher"), 0u);
  schutz->repariert = false;
  schutz->kontrolle_folge = {"discord.setup.error.prozess"};
  vor(250);
  c->_discord_schutz_beenden();
  abwarten();
  EXPECT_EQ(in_log("Stummschaltung unsicher"), 0u) << "the guard ended before the result came";
}

TEST_F(DiscordTest, SwitchingTheSettingOffEndsTheGuardAtTheNextTickButNotTheRecording) {
  drueck_und_warte();
  c->config().set("discord_automute", false);
  takt(250);
  EXPECT_FALSE(c->discord_armed());
  EXPECT_FALSE(schutz->held());
  EXPECT_TRUE(c->recorder());
}

TEST_F(DiscordTest, AFailedReleaseIsRetriedFastThenSlowAndToldWhileTheKeyIsDown) {
  drueck_und_warte();
  schutz->beenden_scheitert = true;
  c->_discord_schutz_beenden();
  EXPECT_TRUE(c->discord_release_failed());
  takt(2000);
  EXPECT_EQ(in_log("Hinweis discord.hinweis.noch_stumm"), 1u);
  for (int i = 2; i <= controller::Controller::DISCORD_FREIGABE_SCHNELL; ++i) takt(2000);
  EXPECT_EQ(in_log("Hinweis discord.hinweis.bleibt_stumm"), 1u) << "30 s after the first failure";
  const int bisher = schutz->beenden_n;
  takt(2000);
  EXPECT_EQ(schutz->beenden_n, bisher) << "slow now";
  schutz->beenden_scheitert = false;
  takt(28000);
  EXPECT_EQ(in_log("Discord-Taste nachtraeglich losgelassen"), 1u);
  EXPECT_FALSE(c->discord_release_failed());
  const int danach = schutz->beenden_n;
  takt(60000);
  EXPECT_EQ(schutz->beenden_n, danach) << "no retries after the success";
}

TEST_F(DiscordTest, AReleaseWhoseKeyIsUpStopsAfterThreeTriesWithoutNotice) {
  drueck_und_warte();
  schutz->beenden_scheitert = true;
  schutz->taste_bleibt = false;
  c->_discord_schutz_beenden();
  for (int i = 0; i < 5; ++i) takt(2000);
  EXPECT_EQ(schutz->beenden_n, 1 + 3);
  EXPECT_EQ(in_log("Discord-Taste ist los, nur das Journal blieb liegen"), 1u);
  EXPECT_EQ(in_log("Hinweis "), 0u);
  EXPECT_TRUE(fehlerhinweis::abholen().empty());
}

TEST_F(DiscordTest, ARecordingStartTidiesAFailedReleaseUp) {
  drueck_und_warte();
  schutz->beenden_scheitert = true;
  c->_discord_schutz_beenden();
  c->set_recorder(nullptr);
  c->on_ptt_released();
  ASSERT_TRUE(c->discord_release_failed());
  const int bisher = schutz->beenden_n;
  schutz->beenden_scheitert = false;
  c->_start_recording_core();
  EXPECT_EQ(schutz->beenden_n, bisher + 1) << "the held key is tried once more";
  EXPECT_FALSE(c->discord_release_failed());
  EXPECT_FALSE(schutz->held());
}

TEST_F(DiscordTest, ANewGuardedDictationTakesTheRetriesOver) {
  drueck_und_warte();
  schutz->beenden_scheitert = true;
  c->_discord_schutz_beenden();
  c->set_recorder(nullptr);
  c->on_ptt_released();
  EXPECT_FALSE(c->_discord_start_blocked()) << "never blocks, even when the last try fails";
  EXPECT_TRUE(c->discord_release_failed()) << "the key may still be down";
  schutz->beenden_scheitert = false;
  drueck_und_warte();
  ASSERT_TRUE(c->discord_armed());
  const int bisher = schutz->beenden_n;
  takt(2000);
  EXPECT_FALSE(c->takt("_discord_freigabe_timer")->aktiv());
  EXPECT_EQ(schutz->beenden_n, bisher) << "the new recording's end releases the key";
  c->_discord_schutz_beenden();
  EXPECT_FALSE(schutz->held());
  EXPECT_FALSE(c->discord_release_failed());
}

// A key the start could not let go of either stays with the retries, so it
// is let go even when no guarded dictation comes to take it over.
TEST_F(DiscordTest, AKeyStillDownAtTheStartStaysWithTheRetries) {
  drueck_und_warte();
  schutz->beenden_scheitert = true;
  c->_discord_schutz_beenden();
  c->set_recorder(nullptr);
  c->on_ptt_released();
  EXPECT_FALSE(c->_discord_start_blocked());
  EXPECT_TRUE(c->discord_release_failed());
  schutz->beenden_scheitert = false;
  takt(2000);
  EXPECT_FALSE(schutz->held());
  EXPECT_FALSE(c->discord_release_failed());
  EXPECT_EQ(in_log("Discord-Taste nachtraeglich losgelassen"), 1u);
}

TEST_F(DiscordTest, AStartFailingAfterArmingReleasesTheKeyAndStartsOnceMoreWithoutIt) {
  start_fehler = {true, false};
  drueck_und_warte();
  EXPECT_EQ(starts, (std::vector<std::string>{"mit", "ohne"}));
  EXPECT_FALSE(c->discord_armed());
  EXPECT_FALSE(schutz->held());
  EXPECT_TRUE(c->recorder()) << "the second start's recorder";
  EXPECT_TRUE(fehler.empty()) << "no notice";
  EXPECT_TRUE(fehlerhinweis::abholen().empty());
}

TEST_F(DiscordTest, QuittingReleasesTheKeyAndStartsNoGuardAnyMore) {
  drueck_und_warte();
  c->discord_beim_beenden();
  EXPECT_FALSE(c->recorder());
  EXPECT_FALSE(schutz->held());
  c->on_ptt_released();
  c->on_ptt_pressed();
  abwarten();
  EXPECT_EQ(schutz->beginnen_n, 1) << "no guard start while quitting";
}

TEST_F(DiscordTest, QuittingWhileTheReleaseFailsTriesOnceMoreAndTells) {
  drueck_und_warte();
  schutz->beenden_scheitert = true;
  c->_discord_schutz_beenden();
  c->discord_beim_beenden();
  EXPECT_EQ(schutz->beenden_n, 2);
  EXPECT_EQ(in_log("Hinweis discord.hinweis.bleibt_stumm"), 1u);
  EXPECT_FALSE(c->takt("_discord_freigabe_timer")->aktiv());
}

// The armed start opened the microphone and its long-take archive, then
// failed: the half-made take leaves nothing behind.
TEST_F(DiscordTest, AFailedArmedStartLeavesNoArchiveFolder) {
  auto sys = std::make_shared<platform::audio::SimulatedAudioSystem>();
  audio::setze_audio_system(sys);
  platform::audio::SimGeraet mikro;
  mikro.info = {"Mikrofon", sys->host_api_hinzu("MME"), 1, 16000.0};
  const int geraet = sys->geraet_hinzu(mikro);
  // The rescue store as the program's start connects it.
  diktat_journal::JOURNAL().setze_rettung(diktat_journal::echte_rettung());
  const auto ordner = rettung::laufend_ordner() / "abbruch.qva";
  archiv_start = [&](controller::Controller& ctl) {
    // The archive thread may take its time on a loaded machine.
    audio::RecorderUmgebung umgebung;
    umgebung.archiv_faden_frist_s = 600.0;
    auto rec = std::make_shared<audio::AudioRecorder>(geraet, std::nullopt, umgebung);
    ctl.set_recorder(rec);
    rec->start();
    rec->langaufnahme_sichern(ordner, "local");
    ASSERT_TRUE(std::filesystem::exists(ordner));
    throw std::runtime_error("Start kaputt");
  };
  drueck_und_warte();
  EXPECT_FALSE(std::filesystem::exists(ordner));
  EXPECT_EQ(sys->offene_streams(), 0) << "the microphone is closed again";
  EXPECT_EQ(starts, (std::vector<std::string>{"mit", "ohne"}));
  c.reset();
  audio::setze_audio_system(nullptr, "kein Audio im Test");
  diktat_journal::JOURNAL().setze_rettung({});
}

TEST_F(DiscordTest, ASecondFailedStartTellsTheUserWithTheErrorFingerprint) {
  start_fehler = {true, true};
  drueck_und_warte();
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_NE(fehler[0].find("Fehler "), std::string::npos) << fehler[0];
  EXPECT_FALSE(c->recorder());
  EXPECT_FALSE(ptt_hinweis());
}

// While the settings page sets Discord up (its dialog open, or its set-up
// service at work) a dictation records without holding the key, and says
// why; once the set-up is over the key is held again.
TEST_F(DiscordTest, NoKeyIsHeldWhileTheSetUpDialogIsOpenOrItsServiceWorks) {
  fenster::Hauptbruecke* b = c->window()->backend();
  auto* dienst = qobject_cast<discord_einrichtung::DiscordSetup*>(b->discordSetup());
  ASSERT_NE(dienst, nullptr);
  struct Fall {
    const char* was;
    std::function<void(bool)> setzen;
  };
  const Fall faelle[] = {
      {"the dialog is open", [b](bool an) { b->setDiscordSetupOpen(an); }},
      {"the service works", [dienst](bool an) { dienst->_update({{"busy", an}}); }},
  };
  for (const auto& f : faelle) {
    const std::size_t gesagt = in_log("(discord.setup.error.busy)");
    f.setzen(true);
    drueck_und_warte();
    EXPECT_EQ(starts, std::vector<std::string>{"ohne"}) << f.was;
    EXPECT_EQ(schutz->beginnen_n, 0) << f.was;
    EXPECT_FALSE(schutz->held()) << f.was;
    EXPECT_FALSE(c->discord_armed()) << f.was;
    EXPECT_EQ(in_log("(discord.setup.error.busy)"), gesagt + 1) << f.was;
    c->on_ptt_released();
    ASSERT_TRUE(::quorvel::testing::warte_bis([this] { return !c->lage().busy.load(); })) << f.was;
    abwarten();
    c->set_recorder(nullptr);
    starts.clear();

    f.setzen(false);
    drueck_und_warte();
    EXPECT_EQ(starts, std::vector<std::string>{"mit"}) << f.was;
    EXPECT_TRUE(schutz->held()) << f.was;
    c->_discord_schutz_beenden();
    c->on_ptt_released();
    ASSERT_TRUE(::quorvel::testing::warte_bis([this] { return !c->lage().busy.load(); })) << f.was;
    abwarten();
    c->set_recorder(nullptr);
    starts.clear();
    schutz->beginnen_n = 0;
  }
}

// Quitting ends the page's set-up service too: an activation it still
// waits for is given up and the service is idle again.
TEST_F(DiscordTest, QuittingEndsTheSetUpServiceOfTheSettingsPage) {
  fenster::Hauptbruecke* b = c->window()->backend();
  b->set_discord_setup_bau([](QObject* eltern, const nlohmann::ordered_json&, bool, bool manual) {
    return new discord_einrichtung::DiscordSetup(eltern, false, false, manual);
  });
  b->prepareDiscordSetup(QVariantMap{{"ptt_key", "ctrl+alt"}});
  auto* dienst = qobject_cast<discord_einrichtung::DiscordSetup*>(b->discordSetup());
  ASSERT_NE(dienst, nullptr);
  // Nobody answers its activation request.
  QObject::disconnect(dienst, &discord_einrichtung::DiscordSetup::activationRequested, nullptr, nullptr);
  dienst->_update({{"step", 4}, {"keySent", true}, {"configured", true}, {"testPassed", true},
                   {"verification", QStringLiteral("manual")}});
  dienst->dispatch("enable");
  ASSERT_TRUE(dienst->is_busy());

  c->discord_beim_beenden();
  EXPECT_FALSE(dienst->is_busy());
  EXPECT_FALSE(dienst->snapshot().value("busy").toBool());
  EXPECT_TRUE(b->shutdownDiscordSetup()) << "nothing is left to end";
}

}  // namespace
}  // namespace quorvel::start
