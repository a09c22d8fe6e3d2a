#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "../leveldb/discord_profil.h"
#include "../profil/sim_discord.h"
#include "data_folders.h"
#include "dictation/audio/audio_system.h"
#include "discord/nachweis/datei.h"
#include "discord/profil/manager.h"
#include "discord/push_mute.h"
#include "discord/qt/discord_setup.h"
#include "platform/audio_simulated.h"
#include "qt_app.h"
#include "test_files.h"

namespace quorvel::discord_einrichtung {
namespace {

namespace fs = std::filesystem;
using discord::profil::testing::SimDiscord;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

constexpr const char* FREMDE_BINDUNG =
    R"({"_version":5,"_state":{"2":{"id":"2","action":"PUSH_TO_MUTE","enabled":true,"shortcut":[[0,135,1]]}}})";

std::string fehler(const std::function<void()>& f) {
  try {
    f();
  } catch (const discord_pushmute::PushMuteError& e) {
    return e.what();
  }
  return "";
}

// A draft the test may change after the build, a simulated Discord with
// its profile, and two microphones of which "Headset" is the default.
class SetupBau : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quorvel::testing::qt_app<QCoreApplication>();
    sim = std::make_shared<SimDiscord>(root() / "lokal", root() / "roaming");
    sim->exe = sim->exe_pfad();
    discord::leveldb::testing::discord_profil(db(), FREMDE_BINDUNG);
    fs::create_directories(local());
    sys = std::make_shared<platform::audio::SimulatedAudioSystem>();
    mme = sys->host_api_hinzu("MME");
    headset = mikro("Headset");
    usb = mikro("USB Mic");
    sys->setze_standard(headset);
    audio::setze_audio_system(sys);
  }
  void TearDown() override {
    audio::setze_audio_system(nullptr, "kein Audio im Test");
    DataFolderTest::TearDown();
  }
  int mikro(const std::string& name) {
    platform::audio::SimGeraet g;
    g.info = {name, mme, 1, 48000.0};
    return sys->geraet_hinzu(g);
  }
  fs::path db() const { return root() / "roaming" / "discord" / "Local Storage" / "leveldb"; }
  fs::path local() const { return root() / "quorvel"; }
  std::unique_ptr<DiscordSetup> bauen(bool manual = false) {
    return std::unique_ptr<DiscordSetup>(
        create_setup(nullptr, [this] { return entwurf; }, false, manual, Nachweisumgebung{local(), sim}));
  }

  Json entwurf = {{"ptt_key", "f9"}, {"toggle_key", ""}, {"input_device", nullptr}};
  std::shared_ptr<SimDiscord> sim;
  std::shared_ptr<platform::audio::SimulatedAudioSystem> sys;
  int mme = 0, headset = 0, usb = 0;
};

TEST_F(SetupBau, PreviewTouchesNothing) {
  std::unique_ptr<DiscordSetup> d(create_setup(nullptr, [] { return Json("kein Objekt"); }, true, false,
                                               Nachweisumgebung{local(), sim}));
  EXPECT_TRUE(d->previewMode());
  EXPECT_FALSE(d->store().has_value());
  EXPECT_FALSE(d->adapter().probe || d->adapter().guard_factory || d->adapter().install_hotkey);
  EXPECT_TRUE(d->snapshot().value("previewMode").toBool());
}

TEST_F(SetupBau, TheProfileRouteOnlyWhenOfferedAndNotManual) {
  const struct {
    const char* fall;
    bool verfuegbar, manual, profil;
  } faelle[] = {{"offered", true, false, true}, {"manual", true, true, false}, {"not available", false, false, false}};
  for (const auto& f : faelle) {
    sim->verfuegbar = f.verfuegbar;
    const auto d = bauen(f.manual);
    EXPECT_EQ(static_cast<bool>(d->adapter().install_hotkey), f.profil) << f.fall;
    EXPECT_EQ(static_cast<bool>(d->adapter().remove_hotkey), f.profil) << f.fall;
    EXPECT_EQ(d->snapshot().value("profileSetup").toBool(), f.profil) << f.fall;
    EXPECT_EQ(*d->store(), local() / NACHWEIS_DATEI) << f.fall;
    EXPECT_EQ(d->context_id(), setup_context(entwurf)) << f.fall;
    const auto ids = accepted_contexts(entwurf);
    EXPECT_EQ(d->context_ids(), std::set<std::string>(ids.begin(), ids.end())) << f.fall;
    EXPECT_TRUE(d->adapter().probe && d->adapter().guard_factory && d->adapter().recorder_factory) << f.fall;
  }
}

TEST_F(SetupBau, AnExistingProofIsRenewedBeforeThePageButNotInManualMode) {
  const std::string alt = evidence_text({{"schema", 1}, {"verification", "manual"}, {"contextId", "veraltet"}});
  for (const bool manual : {true, false}) {
    write_file(local() / NACHWEIS_DATEI, alt);
    const auto d = bauen(manual);
    EXPECT_EQ(read_file(local() / NACHWEIS_DATEI) == alt, manual);
    EXPECT_EQ(d->snapshot().value("profileVerified").toBool(), !manual);
  }
  fs::remove(local() / NACHWEIS_DATEI);
  bauen();
  EXPECT_FALSE(fs::exists(local() / NACHWEIS_DATEI)) << "never a first proof";
}

TEST_F(SetupBau, AConflictingShortcutStopsGuardAndInstallButNotRemoval) {
  const auto d = bauen();
  entwurf["ptt_key"] = "Ctrl+F24";  // the live settings changed after the build
  const auto& a = d->adapter();
  EXPECT_EQ(fehler([&] { a.guard_factory(); }), "discord.setup.error.conflict");
  EXPECT_EQ(fehler([&] { a.install_hotkey({}, true); }), "discord.setup.error.conflict");
  EXPECT_TRUE(sim->beendet.empty());
  EXPECT_EQ(fehler([&] { a.remove_hotkey({}); }), "");

  entwurf["ptt_key"] = "f9";
  const auto guard = a.guard_factory();
  EXPECT_EQ(guard->path(), local() / "discord_f24_journal.json");
  entwurf["toggle_key"] = "f24";
  EXPECT_EQ(fehler([&] { guard->beginnen(); }), "discord.setup.error.conflict") << "checked again at acquire";
  EXPECT_FALSE(guard->held());
}

TEST_F(SetupBau, TheRecorderOpensExactlyTheChosenMicrophoneOrNone) {
  {
    const auto d = bauen();
    EXPECT_NE(d->adapter().recorder_factory({}), nullptr);
    sys->setze_standard(usb);
    EXPECT_EQ(fehler([&] { d->adapter().recorder_factory({}); }), "discord.setup.error.mic")
        << "another device behind the default";
  }
  {
    sys->setze_standard(-1);
    const auto d = bauen();
    EXPECT_EQ(d->context_id(), UNRESOLVED_DEFAULT);
    sys->setze_standard(headset);
    EXPECT_EQ(fehler([&] { d->adapter().recorder_factory({}); }), "discord.setup.error.mic");
  }
  // A selected microphone that is there twice, or gone.
  entwurf["input_device"] = usb;
  entwurf["input_device_kennung"] = {{"name", "USB Mic"}, {"hostapi", "MME"}, {"nummer", usb}};
  const auto d = bauen();
  EXPECT_NE(d->adapter().recorder_factory({}), nullptr);
  entwurf["input_device_kennung"]["name"] = "Anders";  // the copy from the build counts
  EXPECT_NE(d->adapter().recorder_factory({}), nullptr);
  mikro("USB Mic");
  for (const char* name : {"USB Mic", "Ausgesteckt"}) {
    // The number now names another device: a twin or nothing to move to.
    entwurf["input_device"] = headset;
    entwurf["input_device_kennung"] = {{"name", name}, {"hostapi", "MME"}};
    const auto unsicher = bauen();
    EXPECT_EQ(fehler([&] { unsicher->adapter().recorder_factory({}); }), "discord.setup.error.mic") << name;
  }
}

// The profile job runs the real manager, whose step numbers reach the
// record; here it finds the user's own binding and only notes it.
TEST_F(SetupBau, TheProfileJobReportsTheManagersSteps) {
  const auto d = bauen();
  QSignalSpy ende(d.get(), &DiscordSetup::_finished);
  d->dispatch("install_profile");
  QElapsedTimer zeit;
  zeit.start();
  while (ende.count() == 0 && zeit.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(ende.count(), 1);
  const QVariantMap s = d->snapshot();
  EXPECT_EQ(s.value("error").toString(), "");
  EXPECT_EQ(s.value("phase").toString(), "profile_ready");
  EXPECT_EQ(s.value("profileStep").toString(), "write");
  EXPECT_EQ(s.value("profileStepNr").toInt(), 2);
  EXPECT_FALSE(s.value("hotkeyOwned").toBool()) << "the user's entry, not ours";
  EXPECT_TRUE(sim->beendet.empty());
}

TEST_F(SetupBau, TheProbeNeverClaimsAConfiguration) {
  const auto d = bauen();
  const Json p = d->adapter().probe();
  EXPECT_EQ(p.value("configured", true), false);
  EXPECT_EQ(p.value("accessibleAvailable", true), false);
  EXPECT_TRUE(p.contains("discordRunning") && p.contains("discordInstalled"));
}

}  // namespace
}  // namespace quorvel::discord_einrichtung
