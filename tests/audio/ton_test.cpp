#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "audio/ducking/journal.h"
#include "core/atomic_file.h"
#include "ton_fixture.h"

namespace quorvel::daempfung::testing {
namespace {

using platform::Micros;
using std::chrono::milliseconds;

class TonSteuerung : public TonFixture {};

// Lowerings and restores from several threads at once, while the audio
// thread works through them (run under the thread sanitizer too): the last
// word is a restore, so the user's own levels come back and nothing is held.
TEST_F(TonSteuerung, LoweringAndRestoringFromManyThreadsEndsWithTheUsersLevels) {
  sim.add_media({.source = "player.exe", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  const int player = musik(101, 0.9F);
  const int chat = musik(102, 0.7F, "C:\\Chat\\chat.exe");
  auto& t = steuerung({{"ton_modus", "stumm"}});
  std::vector<std::thread> faeden;
  for (int f = 0; f < 4; ++f) {
    faeden.emplace_back([&t, f] {
      for (int i = 0; i < 40; ++i) {
        if ((i + f) % 2 == 0) {
          t.absenken();
        } else {
          t.zurueck();
        }
        if (i % 10 == f) t.configure({{"ton_modus", i % 20 == f ? "leiser" : "stumm"}});
        (void)t.hat_gewirkt();
        (void)t.letzter_fehler();
      }
    });
  }
  for (auto& f : faeden) f.join();
  t.sofort_zurueck();
  abwarten();
  EXPECT_FLOAT_EQ(sim.volume_of(player), 0.9F);
  EXPECT_FLOAT_EQ(sim.volume_of(chat), 0.7F);
  EXPECT_FALSE(sim.muted(player));
  EXPECT_FALSE(sim.muted(chat));
  t.beenden();
  EXPECT_EQ(sim.open_handles(), 0U);
  EXPECT_FALSE(std::filesystem::exists(pfad));
}

TEST_F(TonSteuerung, LeiserLowersPlayersOnlyAndRestoresAfterTheHoldWithARamp) {
  sim.add_media({.source = "Player.exe", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  const int player = musik(101);
  const int chat = musik(102, 0.8F, "C:\\Chat\\chat.exe");
  auto& t = steuerung({{"ton_modus", "leiser"}, {"ton_absenkung", 20}});
  t.absenken();
  abwarten();
  EXPECT_FLOAT_EQ(sim.volume_of(player), 0.2F);
  EXPECT_FLOAT_EQ(sim.volume_of(chat), 0.8F);
  EXPECT_EQ(werte("session_volume", "101").size(), 4U);
  const auto journal = lies_journal(pfad);
  ASSERT_TRUE(journal);
  EXPECT_EQ((*journal)["modus"], "leiser");
  EXPECT_EQ((*journal)["sitzungen"][0]["pid"], 101);
  EXPECT_EQ((*journal)["sitzungen"][0]["alt"], 1.0);

  const Micros ende_ab = sim.calls().back().at;
  t.zurueck();
  abwarten();
  const auto alle = sim.calls();
  std::vector<platform::sim::PlaybackCall> hoch;
  std::copy_if(alle.begin(), alle.end(), std::back_inserter(hoch),
               [&](const auto& c) { return c.what == "session_volume" && c.at > ende_ab; });
  ASSERT_EQ(hoch.size(), 15U);
  EXPECT_GE(hoch.front().at - ende_ab, milliseconds(350));
  EXPECT_EQ(hoch.back().at - hoch.front().at, milliseconds(14 * 20));
  EXPECT_FLOAT_EQ(sim.volume_of(player), 1.0F);
  EXPECT_TRUE(werte("session_volume", "102").empty());
  EXPECT_FALSE(std::filesystem::exists(pfad));
  EXPECT_EQ(sim.open_handles(), 0U);
  EXPECT_FALSE(t.hat_gewirkt());
}

TEST_F(TonSteuerung, StummMutesOthersButNeverOurselvesTheSystemOrTheExceptions) {
  const int eigen = musik(static_cast<std::uint32_t>(platform::current_process_id()), 1.0F, "quorvel.exe");
  const int system = musik(201, 1.0F, "C:\\Windows\\audiodg.exe");
  const int ausnahme = musik(202, 1.0F, "C:\\Discord\\Discord.exe");
  const int leise = sim.add_session(
      {.pid = 203, .exe = "x.exe", .state = platform::com::AudioSessionStateInactive, .volume = 1.0F, .mute = false, .endpoint = ""});
  const int schon_stumm = sim.add_session(
      {.pid = 204, .exe = "game.exe", .state = platform::com::AudioSessionStateActive, .volume = 0.7F, .mute = true, .endpoint = ""});
  const int browser = musik(205, 0.6F, "browser.exe");
  auto& t = steuerung({{"ton_modus", " Stumm "}, {"ton_ausnahmen", {"d:/x/DISCORD.EXE", "", "   "}}});
  t.absenken();
  abwarten();
  EXPECT_TRUE(sim.muted(browser));
  EXPECT_TRUE(sim.muted(schon_stumm));
  for (int k : {eigen, system, ausnahme, leise}) EXPECT_FALSE(sim.muted(k)) << k;
  t.zurueck();
  abwarten();
  EXPECT_FALSE(sim.muted(browser));
  EXPECT_TRUE(sim.muted(schon_stumm));
  EXPECT_FLOAT_EQ(sim.volume_of(browser), 0.6F);
  EXPECT_TRUE(werte("session_volume", "205").size() > 0);
}

TEST_F(TonSteuerung, PausePausesPlayingPlayersWithoutAJournalAndPlaysThemAgain) {
  const int spielt = sim.add_media({.source = "Player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  const int steht = sim.add_media({.source = "Other", .status = 5, .can_pause = true});
  const int kann_nicht = sim.add_media({.source = "Radio", .status = platform::com::PlaybackStatusPlaying, .can_pause = false});
  const int chat = musik(102, 0.8F, "chat.exe");
  auto& t = steuerung({{"ton_modus", "pause"}});
  t.absenken();
  abwarten();
  EXPECT_EQ(sim.media_status(spielt), 5);
  EXPECT_EQ(sim.media_status(steht), 5);
  EXPECT_EQ(sim.media_status(kann_nicht), platform::com::PlaybackStatusPlaying);
  EXPECT_FLOAT_EQ(sim.volume_of(chat), 0.8F);
  EXPECT_FALSE(std::filesystem::exists(pfad));
  t.sofort_zurueck();
  abwarten();
  EXPECT_EQ(sim.media_status(spielt), platform::com::PlaybackStatusPlaying);
  EXPECT_EQ(sim.media_status(steht), 5);
  EXPECT_EQ(sim.open_handles(), 0U);

  // With the rest made quieter, the other programs are lowered and journalled.
  t.configure({{"ton_modus", "pause"}, {"ton_pause_rest_leiser", true}});
  t.absenken();
  abwarten();
  EXPECT_FLOAT_EQ(sim.volume_of(chat), 0.8F * 0.2F);
  EXPECT_TRUE(std::filesystem::exists(pfad));
}

TEST_F(TonSteuerung, DeviceModeLowersTheEndpointTheMixerPlaysOn) {
  sim.add_endpoint({.id = "spk", .name = "Speakers", .enumerator = "HDAUDIO", .volume = 0.9F, .mute = false,
                    .has_volume = true},
                   true);
  sim.add_endpoint({.id = "hp", .name = "Headphones", .enumerator = "USB", .volume = 0.5F, .mute = false,
                    .has_volume = true});
  sim.add_session({.pid = 300, .exe = "C:\\VB\\voicemeeterpro.exe", .state = platform::com::AudioSessionStateActive, .volume = 1.0F,
                   .mute = false, .endpoint = "hp"});
  auto& t = steuerung({{"ton_modus", "geraet"}, {"ton_absenkung", 50}});
  EXPECT_EQ(t.geraete_lage(600.0).name, "Headphones");
  t.absenken();
  abwarten();
  EXPECT_FLOAT_EQ(sim.endpoint_volume_of("hp"), 0.25F);
  EXPECT_FLOAT_EQ(sim.endpoint_volume_of("spk"), 0.9F);
  EXPECT_FLOAT_EQ(sim.volume_of(0), 1.0F);
  // A device that stops answering: set once more, then reported.
  sim.make_endpoint_deaf("hp");
  t.sofort_zurueck();
  abwarten();
  EXPECT_TRUE(geloggt("Ton zurueck: Geraet Headphones steht auf 0.250 statt 0.500, setze nach"));
  EXPECT_TRUE(geloggt("Ton zurueck: Geraet Headphones bleibt auf 0.250 (soll 0.500)"));
  EXPECT_EQ(sim.open_handles(), 0U);
}

TEST_F(TonSteuerung, ANewDictationDuringTheHoldKeepsTheUsersOwnLevels) {
  const int player = musik(101, 0.9F, "player.exe");
  sim.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  auto& t = steuerung({{"ton_modus", "leiser"}});
  t.absenken();
  abwarten();
  const std::size_t vorher = werte("session_volume", "101").size();
  // The next dictation starts 100 ms into the hold.
  desk.clock().schedule_after(milliseconds(100), [&t] { t.absenken(); });
  t.zurueck();
  abwarten();
  // The new lowering was queued during the hold, behind the first question.
  abwarten();
  EXPECT_FLOAT_EQ(sim.volume_of(player), 0.9F * 0.2F);
  // The dropped restore set nothing; the new lowering set the target once.
  const auto danach = werte("session_volume", "101");
  ASSERT_EQ(danach.size(), vorher + 1);
  EXPECT_NEAR(danach.back(), 0.9 * 0.2, 1e-6);
  EXPECT_TRUE(std::filesystem::exists(pfad));
  t.zurueck();
  abwarten();
  EXPECT_FLOAT_EQ(sim.volume_of(player), 0.9F);
}

TEST_F(TonSteuerung, ANewDictationDuringTheRampCutsItShortAndSetsTheTargetsAtOnce) {
  const int a = musik(101);
  const int b = musik(102, 0.5F);
  sim.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  auto& t = steuerung({{"ton_modus", "leiser"}});
  // Fires during the sleep after the first session's second step.
  desk.clock().schedule_after(milliseconds(30), [&t] { t.absenken(); });
  t.absenken();
  abwarten();
  abwarten();
  EXPECT_EQ(werte("session_volume", "101").size(), 2U + 1U);
  EXPECT_EQ(werte("session_volume", "102").size(), 1U + 1U);
  EXPECT_FLOAT_EQ(sim.volume_of(a), 0.2F);
  EXPECT_FLOAT_EQ(sim.volume_of(b), 0.1F);
}

TEST_F(TonSteuerung, AnUnreadableLevelIsNeverTakenForTheUsersOwn) {
  const int lesbar = musik(101, 0.8F);
  const int stumm_lesbar = musik(102, 0.6F);
  sim.make_session_unreadable(stumm_lesbar);  // unreadable from the start: left alone
  sim.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  auto& t = steuerung({{"ton_modus", "leiser"}});
  t.absenken();
  abwarten();
  EXPECT_FLOAT_EQ(sim.volume_of(stumm_lesbar), 0.6F);
  // Unreadable once lowered: the ramp back starts at the remembered level.
  sim.make_session_unreadable(lesbar);
  t.zurueck();
  abwarten();
  const auto v = werte("session_volume", "101");
  ASSERT_EQ(v.size(), 4U + 15U);
  for (std::size_t i = 4; i < v.size(); ++i) EXPECT_NEAR(v[i], 0.8, 1e-6);
  EXPECT_EQ(sim.open_handles(), 0U);
}

TEST_F(TonSteuerung, RestoringTwiceAndNewProgramsLeaveEverythingElseAlone) {
  const int player = musik(101);
  sim.add_media({.source = "player.exe", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  auto& t = steuerung({{"ton_modus", "leiser"}});
  t.zurueck();  // before any lowering: nothing
  t.absenken();
  abwarten();
  const int spaeter = musik(103, 0.7F);  // starts playing during the dictation
  t.zurueck();
  t.zurueck();
  abwarten();
  EXPECT_FLOAT_EQ(sim.volume_of(player), 1.0F);
  EXPECT_FLOAT_EQ(sim.volume_of(spaeter), 0.7F);
  EXPECT_TRUE(werte("session_volume", "103").empty());
  EXPECT_EQ(werte("session_volume", "101").size(), 4U + 15U);
}

TEST_F(TonSteuerung, ASessionThatDiedDoesNotStopTheOthersRestore) {
  const int a = musik(101);
  const int b = musik(102, 0.5F);
  sim.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  auto& t = steuerung({{"ton_modus", "leiser"}, {"ton_absenkung", 0}});
  t.absenken();
  abwarten();
  sim.end_session(a);
  t.sofort_zurueck();
  abwarten();
  EXPECT_FLOAT_EQ(sim.volume_of(b), 0.5F);
  EXPECT_FALSE(std::filesystem::exists(pfad));
  EXPECT_EQ(sim.open_handles(), 0U);
}

TEST_F(TonSteuerung, SettingsAreTakenAsTheyCome) {
  struct Fall {
    Json wert;
    float pegel;
  };
  for (const Fall& f : {Fall{250, 1.0F}, Fall{-5, 0.0F}, Fall{35.9, 0.35F}, Fall{"35", 0.35F}, Fall{nullptr, 0.2F}}) {
    sim.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
    const int s = musik(101);
    Json e{{"ton_modus", "leiser"}};
    if (!f.wert.is_null()) e["ton_absenkung"] = f.wert;
    auto& t = steuerung(e);
    t.absenken();
    abwarten();
    EXPECT_NEAR(sim.volume_of(s), f.pegel, 1e-6) << f.wert.dump();
    t.beenden(600.0);
    sim.end_session(s);
  }
  // A broken value: the mode before it is taken, the rest stays.
  auto& t = steuerung({{"ton_modus", "leiser"}, {"ton_absenkung", 40}});
  const std::size_t vorher = sim.calls().size();
  t.configure({{"ton_modus", "stumm"}, {"ton_absenkung", "viel"}});
  EXPECT_TRUE(geloggt("Ton-Einstellungen unlesbar: "));
  t.configure({{"ton_modus", "LAUT"}});
  EXPECT_FALSE(t.aktiv());
  t.absenken();
  t.zurueck();
  t.beenden(600.0);
  EXPECT_EQ(sim.calls().size(), vorher);
}

TEST_F(TonSteuerung, EndingRestoresAtOnceRemovesTheJournalAndCanStartAgain) {
  const int player = musik(101);
  sim.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  auto& t = steuerung({{"ton_modus", "leiser"}});
  t.beenden(0.0);  // no thread yet: returns at once
  t.absenken();
  t.configure({{"ton_modus", "aus"}});  // the running dictation is still restored
  t.beenden(600.0);
  EXPECT_FLOAT_EQ(sim.volume_of(player), 1.0F);
  EXPECT_FALSE(std::filesystem::exists(pfad));
  EXPECT_EQ(sim.closed(), 1);
  t.configure({{"ton_modus", "leiser"}});
  t.absenken();
  abwarten();
  EXPECT_FLOAT_EQ(sim.volume_of(player), 0.2F);
  EXPECT_EQ(sim.opened(), 2);
}

TEST_F(TonSteuerung, PlatformFaultsCostOnlyTheDucking) {
  const int player = musik(101);
  sim.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  sim.set_devices_unavailable(true);
  auto& t = steuerung({{"ton_modus", "leiser"}});
  t.absenken();
  t.beenden(600.0);
  EXPECT_EQ(t.geraete_lage(600.0).name, "");  // the helper's question fails too: the plain answer
  EXPECT_TRUE(geloggt("Tonsteuerung startet nicht: MMDeviceEnumerator: 0x80040154"));
  EXPECT_EQ(t.letzter_fehler(), "MMDeviceEnumerator: 0x80040154");
  t.zurueck();
  EXPECT_TRUE(sim.calls().empty());

  // Without the media controls "leiser" cannot tell players: nothing moves.
  sim.set_devices_unavailable(false);
  sim.set_media_unavailable(true);
  t.absenken();
  abwarten();
  EXPECT_TRUE(geloggt("Mediensteuerung nicht verfuegbar: "));
  EXPECT_FLOAT_EQ(sim.volume_of(player), 1.0F);
  EXPECT_FALSE(t.hat_gewirkt());
  EXPECT_FALSE(std::filesystem::exists(pfad));
}

TEST_F(TonSteuerung, AThreadThatCouldNotStartLeavesTheNextDictationFreeToDuck) {
  const int player = musik(101);
  sim.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  int versuche = 0;
  ton = std::make_unique<Tonsteuerung>(Optionen{
      .pfad = pfad, .uhr = nullptr, .eigene_pid = 0, .waechter = false,
      .faden_starten = [&versuche](std::function<void()> f) {
        if (++versuche == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(f));
      }});
  ton->configure({{"ton_modus", "leiser"}});
  ton->absenken();
  EXPECT_TRUE(geloggt("Ton absenken scheitert: "));
  ton->zurueck();
  ton->absenken();
  // Bounded only against the fault: the answer comes as soon as the thread
  // has worked through the lowering.
  ton->geraete_lage(60.0);
  EXPECT_EQ(versuche, 2);
  EXPECT_FLOAT_EQ(sim.volume_of(player), 0.2F);
}

TEST_F(TonSteuerung, AMissingSoundServerIsToldOncePerRun) {
  musik(101);
  sim.set_devices_unavailable(true);
  auto& t = steuerung({{"ton_modus", "leiser"}});
  for (int diktat = 0; diktat < 3; ++diktat) {
    t.absenken();
    t.zurueck();
    t.beenden(600.0);
  }
  const auto z = log.zeilen();
  EXPECT_EQ(std::count_if(z.begin(), z.end(), [](const std::string& l) { return l.rfind("Tonsteuerung startet nicht", 0) == 0; }), 1)
      << ::testing::PrintToString(z);
  EXPECT_EQ(t.letzter_fehler(), "MMDeviceEnumerator: 0x80040154");
}

TEST_F(TonSteuerung, AJournalThatCannotBeWrittenStillLowers) {
  const int player = musik(101);
  sim.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  atomic_file::set_fault_injector([](atomic_file::Step step, const std::filesystem::path&) {
    return step == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  auto& t = steuerung({{"ton_modus", "leiser"}});
  t.absenken();
  abwarten();
  atomic_file::set_fault_injector({});
  EXPECT_TRUE(geloggt("Ton-Journal schreiben scheitert: "));
  EXPECT_FLOAT_EQ(sim.volume_of(player), 0.2F);
  EXPECT_FALSE(std::filesystem::exists(pfad));
}

TEST_F(TonSteuerung, APausingThatFailsIsLoggedAndTheOthersArePaused) {
  const int kaputt = sim.add_media({.source = "A", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  const int gut = sim.add_media({.source = "B", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  sim.make_media_refuse(kaputt);
  auto& t = steuerung({{"ton_modus", "pause"}});
  t.absenken();
  abwarten();
  EXPECT_TRUE(geloggt("Pausieren scheitert (A): "));
  EXPECT_EQ(sim.media_status(gut), 5);
  t.beenden(600.0);
  EXPECT_EQ(sim.media_status(gut), platform::com::PlaybackStatusPlaying);
  EXPECT_EQ(sim.open_handles(), 0U);
}

}  // namespace
}  // namespace quorvel::daempfung::testing
