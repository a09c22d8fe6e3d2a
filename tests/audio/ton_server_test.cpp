// The ducking on a real sound server: a PulseAudio of the test's own with a
// null sink, streams of real programs, and a media player on a private
// session bus.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <unistd.h>

#include "audio/ducking/journal.h"
#include "audio/ducking/ton.h"
#include "audio/ducking/waechter.h"
#include "audio/winaudio/geraete.h"
#include "audio/winaudio/lautstaerke.h"
#include "audio/winaudio/medien.h"
#include "audio/winaudio/sitzungen.h"
#include "core/config_appdata.h"
#include "platform/backend.h"
#include "platform/process.h"
#include "ton_server.h"

namespace quorvel::daempfung::testing {
namespace {

using ::quorvel::testing::TonServer;
using ::quorvel::testing::ton_bis;
using Json = nlohmann::ordered_json;
namespace com = platform::com;

constexpr const char* SPIELER = "quorvel_ton_spieler";

std::string wiedergabe(const std::string& name) {
  const auto antwort = platform::run_process(
      {.program = "dbus-send",
       .arguments = {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2." + name, "/org/mpris/MediaPlayer2",
                     "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                     "string:PlaybackStatus"},
       .working_folder = {},
       .timeout = std::chrono::milliseconds(5000)});
  if (!antwort.ok()) return {};
  for (const char* s : {"Playing", "Paused", "Stopped"}) {
    if (antwort.value.out.find(s) != std::string::npos) return s;
  }
  return {};
}

class TonServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string warum;
    server = TonServer::start(warum);
    QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
    for (const char* endung : {"", ".neu", ".wpid", ".log"}) std::filesystem::remove(pfad.native() + endung);
  }
  void TearDown() override {
    ton.reset();
    server.reset();
  }
  // A program that plays, and its stream's index.
  int programm(const std::string& name) {
    auto kind = server->paplay(name);
    EXPECT_TRUE(kind);
    if (!kind) return 0;
    EXPECT_TRUE(server->strom_von(kind->pid())) << name;
    return kind->pid();
  }
  int spieler(const std::string& verhalten = "antwortet") {
    auto kind = server->spieler("musik", verhalten);
    EXPECT_TRUE(kind);
    if (!kind) return 0;
    EXPECT_TRUE(server->strom_von(kind->pid()));
    EXPECT_TRUE(server->auf_dem_bus("org.mpris.MediaPlayer2.musik"));
    return kind->pid();
  }
  Tonsteuerung& steuerung(Json einstellungen, bool waechter = false) {
    ton = std::make_unique<Tonsteuerung>(
        Optionen{.pfad = pfad, .uhr = nullptr, .eigene_pid = 0, .waechter = waechter});
    ton->configure(einstellungen);
    return *ton;
  }
  // Every job queued before has been worked through.
  void abwarten() { ton->geraete_lage(600.0); }
  double pegel(int pid) { return server->pegel(pid).value_or(-1.0); }
  bool stumm(int pid) {
    const auto s = server->strom_von(pid);
    return s && s->stumm;
  }
  double senke() {
    const auto alle = server->verbindung()->senken();
    return alle && !alle->empty() ? alle->front().pegel : -1.0;
  }

  std::unique_ptr<TonServer> server;
  std::unique_ptr<Tonsteuerung> ton;
  std::filesystem::path pfad = config::appdata_dir() / "ton_journal.json";
};

TEST(TonOhneServer, WithoutASoundServerNothingIsDuckedAndTheDictationGoesOn) {
  const auto ordner = std::filesystem::temp_directory_path() / ("quorvel-ohne-ton-" + std::to_string(getpid()));
  const std::string vorher = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
  ::setenv("PULSE_SERVER", ("unix:" + (ordner / "keiner").string()).c_str(), 1);
  Tonsteuerung t(Optionen{.pfad = ordner / "ton_journal.json", .uhr = nullptr, .eigene_pid = 0, .waechter = false});
  t.configure({{"ton_modus", "leiser"}});
  // What the program has to say about it goes to its log, never to stderr.
  ::testing::internal::CaptureStderr();
  t.absenken();
  // The audio thread does not start; the dictation is not held up.
  EXPECT_TRUE(ton_bis([&] { return !t.letzter_fehler().empty(); }));
  EXPECT_NE(t.letzter_fehler().find("MMDeviceEnumerator: 0x80040154"), std::string::npos) << t.letzter_fehler();
  EXPECT_FALSE(t.hat_gewirkt());
  t.zurueck();
  t.beenden();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(ordner / "ton_journal.json"));
  if (vorher.empty()) {
    ::unsetenv("PULSE_SERVER");
  } else {
    ::setenv("PULSE_SERVER", vorher.c_str(), 1);
  }
}

TEST_F(TonServerTest, TheAudioLayerSeesTheServersDevicesAndStreams) {
  const int andere = programm("andere");
  ton_daza::Apartment wohnung;
  auto en = ton_daza::enumerator();
  const auto zeilen = ton_daza::endpunkt_uebersicht(en.get());
  ASSERT_EQ(zeilen.size(), 1U);
  EXPECT_EQ(zeilen[0].id, TonServer::SENKE);
  EXPECT_EQ(zeilen[0].name, "Null Output");
  // A null sink is no hardware: the virtual case.
  EXPECT_EQ(zeilen[0].enumerator, "ROOT");
  ASSERT_EQ(zeilen[0].exes.size(), 1U);
  EXPECT_EQ(std::filesystem::path(zeilen[0].exes[0]).filename(), "pacat");
  EXPECT_EQ(ton_daza::geraet_id(ton_daza::standard_geraet(en.get()).get()), TonServer::SENKE);
  // The sink's monitor is no microphone.
  EXPECT_TRUE(ton_daza::alle_geraete(en.get(), com::eCapture).empty());

  auto sitzungen = ton_daza::sammle_sitzungen(en.get());
  ASSERT_EQ(sitzungen.size(), 1U);
  auto& s = sitzungen[0];
  EXPECT_EQ(s.pid, static_cast<std::uint32_t>(andere));
  EXPECT_EQ(s.zustand, com::AudioSessionStateActive);
  // Levels as the mixer shows them, back exactly as they were read.
  for (const float wert : {0.8F, 0.2F, 1.0F}) {
    EXPECT_EQ(ton_daza::v_set(s.vol.get(), wert), com::COM_S_OK);
    EXPECT_EQ(platform::pulse::einheiten(ton_daza::v_get(s.vol.get())), platform::pulse::einheiten(wert));
  }
  EXPECT_EQ(ton_daza::v_set_mute(s.vol.get(), true), com::COM_S_OK);
  EXPECT_EQ(ton_daza::v_get_mute(s.vol.get()), 1);
  EXPECT_TRUE(stumm(andere));
  EXPECT_EQ(ton_daza::v_set(s.vol.get(), std::nanf("")), com::COM_E_INVALIDARG);

  // A program that ends between the list and the change: its session is
  // gone, not the server.
  server->server_toeten();
  EXPECT_NE(ton_daza::v_set(s.vol.get(), 0.5F), com::COM_S_OK);
  EXPECT_EQ(ton_daza::v_get(s.vol.get()), -1.0F);
  ton_daza::frei_alle(sitzungen);
}

TEST_F(TonServerTest, AStreamEndingBetweenListAndSetIsGone) {
  auto kind = server->paplay("kurz");
  ASSERT_TRUE(kind && server->strom_von(kind->pid()));
  ton_daza::Apartment wohnung;
  auto en = ton_daza::enumerator();
  auto sitzungen = ton_daza::sammle_sitzungen(en.get());
  ASSERT_EQ(sitzungen.size(), 1U);
  kind->kill();
  kind->wait(std::chrono::milliseconds(30000));
  ASSERT_TRUE(ton_bis([&] {
    const auto alle = server->verbindung()->stroeme();
    return alle && alle->empty();
  }));
  EXPECT_EQ(ton_daza::v_set(sitzungen[0].vol.get(), 0.5F), static_cast<com::HRESULT>(0x88890004u));
  ton_daza::frei_alle(sitzungen);
}

struct Fall {
  const char* modus;
  bool rest_leiser;
  double spieler_pegel;
  bool spieler_stumm;
  double andere_pegel;
  bool andere_stumm;
  double senke;
  const char* wiedergabe;
};

TEST_F(TonServerTest, EachModeLowersAndRestoresExactlyItsStreams) {
  const int musik = spieler();
  const int andere = programm("andere");
  const Fall faelle[] = {
      {"leiser", false, 0.2, false, 1.0, false, 1.0, "Playing"},
      {"stumm", false, 1.0, true, 1.0, true, 1.0, "Playing"},
      {"pause", false, 1.0, false, 1.0, false, 1.0, "Paused"},
      {"pause", true, 1.0, false, 0.2, false, 1.0, "Paused"},
      {"geraet", false, 1.0, false, 1.0, false, 0.2, "Playing"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.modus) + (f.rest_leiser ? " +rest" : ""));
    auto& t = steuerung({{"ton_modus", f.modus}, {"ton_absenkung", 20}, {"ton_pause_rest_leiser", f.rest_leiser}});
    t.absenken();
    abwarten();
    EXPECT_TRUE(t.hat_gewirkt()) << t.letzter_fehler();
    EXPECT_EQ(platform::pulse::einheiten(pegel(musik)), platform::pulse::einheiten(f.spieler_pegel));
    EXPECT_EQ(platform::pulse::einheiten(pegel(andere)), platform::pulse::einheiten(f.andere_pegel));
    EXPECT_EQ(stumm(musik), f.spieler_stumm);
    EXPECT_EQ(stumm(andere), f.andere_stumm);
    EXPECT_EQ(platform::pulse::einheiten(senke()), platform::pulse::einheiten(f.senke));
    EXPECT_EQ(wiedergabe("musik"), f.wiedergabe);
    t.zurueck();
    abwarten();
    EXPECT_EQ(platform::pulse::einheiten(pegel(musik)), platform::pulse::einheiten(1.0));
    EXPECT_EQ(platform::pulse::einheiten(pegel(andere)), platform::pulse::einheiten(1.0));
    EXPECT_FALSE(stumm(musik));
    EXPECT_FALSE(stumm(andere));
    EXPECT_EQ(platform::pulse::einheiten(senke()), platform::pulse::einheiten(1.0));
    EXPECT_EQ(wiedergabe("musik"), "Playing");
    t.beenden();
    EXPECT_FALSE(std::filesystem::exists(pfad));
  }
}

TEST_F(TonServerTest, APlayerThatHangsOrFailsLeavesTheOthersAlone) {
  for (const char* verhalten : {"haengt", "fehler"}) {
    SCOPED_TRACE(verhalten);
    auto kind = server->spieler("musik", verhalten);
    ASSERT_TRUE(kind && server->auf_dem_bus("org.mpris.MediaPlayer2.musik"));
    ton_daza::Apartment wohnung;
    ASSERT_EQ(ton_daza::ro_init(), com::COM_S_OK);
    auto mgr = ton_daza::medien_manager();
    auto alle = ton_daza::medien_sitzungen(mgr.get());
    ASSERT_EQ(alle.size(), 1U);
    EXPECT_EQ(ton_daza::medien_quelle(alle[0].get()), SPIELER);
    const auto info = ton_daza::medien_info(alle[0].get());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status_nr, com::PlaybackStatusPlaying);
    EXPECT_TRUE(info->pause);
    if (std::string(verhalten) == "haengt") {
      EXPECT_THROW(ton_daza::medien_pause(alle[0].get()), ton_daza::MedienHaengt);
    } else {
      EXPECT_THROW(ton_daza::medien_pause(alle[0].get()), ton_daza::MedienFehler);
    }
    // The player leaves the bus: a failure, no hang.
    kind->kill();
    kind->wait(std::chrono::milliseconds(30000));
    EXPECT_THROW(ton_daza::medien_play(alle[0].get()), ton_daza::MedienFehler);
    alle.clear();
    mgr.reset();
    ton_daza::ro_uninit();
  }
}

TEST_F(TonServerTest, AProgramEndingWhileLoweredStartsAtItsOwnVolumeNextTime) {
  const int musik = spieler();
  ASSERT_NE(musik, 0);
  auto& t = steuerung({{"ton_modus", "leiser"}, {"ton_absenkung", 20}});
  t.absenken();
  abwarten();
  ASSERT_EQ(platform::pulse::einheiten(pegel(musik)), platform::pulse::einheiten(0.2));
  // The server's memory of the program keeps its own level, not the lowered one.
  EXPECT_EQ(platform::pulse::einheiten(server->gemerkt("musik").value_or(1.0)), platform::pulse::einheiten(1.0));
  platform::kill_process(musik);
  // The same program again, while the dictation still runs and after it.
  const int wieder = spieler();
  EXPECT_EQ(platform::pulse::einheiten(pegel(wieder)), platform::pulse::einheiten(1.0));
  t.zurueck();
  abwarten();
  t.beenden();
  EXPECT_EQ(platform::pulse::einheiten(pegel(wieder)), platform::pulse::einheiten(1.0));
}

TEST_F(TonServerTest, TheServerDyingMidLoweringLeavesTheJournalForTheNextStart) {
  spieler();
  auto& t = steuerung({{"ton_modus", "leiser"}, {"ton_absenkung", 20}});
  t.absenken();
  abwarten();
  ASSERT_TRUE(std::filesystem::exists(pfad));
  server->server_toeten();
  // Every call fails at once or within its deadline: the restore and the
  // shutdown come to an end.
  t.zurueck();
  abwarten();
  t.beenden();
  // The restore reached no server: the journal stays. Nothing answers yet
  // at the next start either (this process counts as ended then), so the
  // journal waits for a start that finds a server.
  ASSERT_TRUE(std::filesystem::exists(pfad));
  auto journal = lies_journal(pfad);
  ASSERT_TRUE(journal);
  (*journal)["pid"] = 999999999;
  ASSERT_TRUE(_schreib_journal(pfad, *journal));
  EXPECT_EQ(nachstart_heilen(pfad).rfind("Fehler: ", 0), 0U);
  EXPECT_TRUE(std::filesystem::exists(pfad));
}

std::vector<std::string> zeilen_ohne_zeit(const std::filesystem::path& datei) {
  std::vector<std::string> zeilen;
  std::ifstream ein(datei);
  for (std::string z; std::getline(ein, z);) {
    // "[YYYY-mm-dd HH:MM:SS] " before each line.
    zeilen.push_back(z.size() > 22 && z[0] == '[' && z[20] == ']' ? z.substr(22) : z);
  }
  return zeilen;
}


TEST_F(TonServerTest, TheGuardianRestoresAfterTheWholeProcessGroupIsKilled) {
  const int musik = spieler();
  const std::filesystem::path journal = server->ordner() / "ton_journal.json";
  const std::filesystem::path log(journal.native() + ".log");
  auto programm = server->programm(QUORVEL_TON_PROGRAMM, {journal.string(), "leiser"});
  ASSERT_TRUE(programm);
  ASSERT_TRUE(ton_bis([&] { return std::filesystem::exists(journal.native() + ".bereit"); }));
  EXPECT_EQ(platform::pulse::einheiten(pegel(musik)), platform::pulse::einheiten(0.2));
  const long long waechter = waechter_pid_lesen(journal, 30.0);
  ASSERT_NE(waechter, 0);
  // The guardian is in a session of its own, outside the program's group.
  EXPECT_NE(getsid(static_cast<pid_t>(waechter)), getsid(programm->pid()));
  ASSERT_TRUE(ton_bis([&] { return !zeilen_ohne_zeit(log).empty(); }));

  programm->kill();
  EXPECT_TRUE(ton_bis([&] { return !std::filesystem::exists(journal); }));
  EXPECT_EQ(platform::pulse::einheiten(pegel(musik)), platform::pulse::einheiten(1.0));
  EXPECT_TRUE(ton_bis([&] { return !platform::process_running(static_cast<int>(waechter)); }));
  const std::vector<std::string> erwartet{"wartet auf Quorvel (pid " + std::to_string(programm->pid()) + ")",
                                          "zurueckgesetzt: 1 Eintraege (Modus leiser)"};
  EXPECT_EQ(zeilen_ohne_zeit(log), erwartet);
  // The player started again after the restore plays at its own volume.
  platform::kill_process(musik);
  const int wieder = spieler();
  EXPECT_EQ(platform::pulse::einheiten(pegel(wieder)), platform::pulse::einheiten(1.0));
}

TEST_F(TonServerTest, ARefusedBreakAwayWarnsOnceAndTheGuardianStartsInsideTheJob) {
  const int musik = spieler();
  const std::filesystem::path journal = server->ordner() / "ton_journal.json";
  auto programm = server->programm(QUORVEL_TON_PROGRAMM, {journal.string(), "leiser", "job"});
  ASSERT_TRUE(programm);
  ASSERT_TRUE(ton_bis([&] { return std::filesystem::exists(journal.native() + ".bereit"); }));
  const long long waechter = waechter_pid_lesen(journal, 30.0);
  EXPECT_NE(waechter, 0);
  std::vector<std::string> zeilen;
  for (const std::string& z : zeilen_ohne_zeit(journal.native() + ".programm")) {
    if (z.find("Waechter") != std::string::npos) zeilen.push_back(z);
  }
  ASSERT_EQ(zeilen.size(), 1U) << ::testing::PrintToString(zeilen_ohne_zeit(journal.native() + ".programm"));
  EXPECT_EQ(zeilen[0].rfind("Waechter durfte nicht aus dem Job (", 0), 0U) << zeilen[0];
  EXPECT_NE(zeilen[0].find(") - er startet darin und stirbt mit dem Baum"), std::string::npos) << zeilen[0];
  // Started without leaving, it still sits in a session of its own here.
  programm->kill();
  EXPECT_TRUE(ton_bis([&] { return !std::filesystem::exists(journal); }));
  EXPECT_EQ(platform::pulse::einheiten(pegel(musik)), platform::pulse::einheiten(1.0));
}

}  // namespace
}  // namespace quorvel::daempfung::testing
