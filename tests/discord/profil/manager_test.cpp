#include "discord/profil/manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "../leveldb/discord_profil.h"
#include "../leveldb/fremde_sperre.h"
#include "data_folders.h"
#include "scoped_env.h"
#include "discord/leveldb/keybinds.h"
#include "discord/leveldb/wertcodec.h"
#include "discord/push_mute.h"
#include "sim_discord.h"
#include "test_files.h"

namespace quorvel::discord::profil {
namespace {

using leveldb::testing::FremdeSperre;
using quorvel::testing::read_file;
using quorvel::testing::write_file;
using testing::SimDiscord;

std::string grund(const std::function<void()>& f) {
  try {
    f();
  } catch (const discord_pushmute::PushMuteError& e) {
    return e.what();
  }
  return "";
}

class DiscordProfil : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    sim = std::make_shared<SimDiscord>(root() / "lokal", root() / "roaming");
    sim->exe = sim->exe_pfad();
    write_file(sim->exe_pfad(), "elf");
    write_file(sim->install() / "Update.exe", "elf");
    leveldb::testing::discord_profil(db());
    std::filesystem::create_directories(local());
  }
  void TearDown() override {
    spaetstart_beenden();
    DataFolderTest::TearDown();
  }
  std::filesystem::path db() const { return root() / "roaming" / "discord" / "Local Storage" / "leveldb"; }
  std::filesystem::path local() const { return root() / "quorvel"; }
  ProfileManager manager() {
    ProfileManager m(local(), sim);
    m.on_step = [this](int n) { nummern.push_back(n); };
    return m;
  }
  bool aendern(const std::string& mode, bool restart = true) {
    return manager().change(mode, [this](const std::string& s) { schritte.push_back(s); }, restart);
  }
  std::vector<std::string> log_zeilen() const {
    std::error_code ec;
    if (!std::filesystem::exists(local() / "quorvel.log", ec)) return {};
    std::vector<std::string> out;
    const std::string text = read_file(local() / "quorvel.log");
    for (std::size_t pos = 0; pos < text.size();) {
      const auto ende = text.find("\r\n", pos);
      std::string zeile = text.substr(pos, ende - pos);
      // Drop " zeit=..." so lines compare without the clock.
      out.push_back(zeile.substr(0, zeile.rfind(" zeit=")));
      if (ende == std::string::npos) break;
      pos = ende + 2;
    }
    return out;
  }
  std::string binds() { return leveldb::nach_utf8(leveldb::js_stringify(leveldb::decode(leveldb::Snapshot(db()).get(leveldb::KEY())))); }

  std::shared_ptr<SimDiscord> sim;
  std::vector<std::string> schritte;
  std::vector<int> nummern;
};

TEST_F(DiscordProfil, InstallStopsDiscordWritesAndBringsItBackThroughTheUpdater) {
  const int alt = sim->starte_discord();
  const int helfer = sim->starte("Discord.exe", sim->install() / "app-1.0.9" / "Discord.exe");
  ASSERT_TRUE(aendern("install"));
  EXPECT_EQ(schritte, (std::vector<std::string>{"close", "write", "reopen"}));
  EXPECT_EQ(nummern, (std::vector<int>{1, 2, 3}));
  EXPECT_GE(sim->bitten, 2);  // asked to close before any forced end
  EXPECT_EQ(sim->beendet, (std::vector<int>{alt, helfer}));
  ASSERT_EQ(sim->starts.size(), 1u);
  EXPECT_EQ(sim->starts[0].befehl, (std::vector<std::string>{(sim->install() / "Update.exe").string(), "--processStart", "Discord.exe"}));
  EXPECT_TRUE(sim->starts[0].ausbrechen);
  EXPECT_NE(binds().find(R"("PUSH_TO_MUTE","shortcut":[[0,135,1]])"), std::string::npos);
  const auto zeilen = log_zeilen();
  ASSERT_EQ(zeilen.size(), 3u);
  EXPECT_TRUE(zeilen[0].starts_with("[----] discord-profil: install: Start, Profil MANIFEST=")) << zeilen[0];
  EXPECT_EQ(zeilen[1], "[----] discord-profil: install: Profil geschrieben");
  EXPECT_EQ(zeilen[2], "[----] discord-profil: install: Discord wieder offen=True");

  ProfileManager m = manager();
  EXPECT_TRUE(m.owns_binding());
  EXPECT_TRUE(m.binding_ready());
  EXPECT_TRUE(m.already_installed());

  // Our entry stands: nothing to write, even with Discord running and no restart allowed.
  schritte.clear();
  nummern.clear();
  ASSERT_TRUE(aendern("install", false));
  EXPECT_EQ(schritte, std::vector<std::string>{"write"});
  EXPECT_EQ(nummern, std::vector<int>{2});
  EXPECT_EQ(log_zeilen().size(), 3u);

  schritte.clear();
  ASSERT_TRUE(aendern("remove"));
  EXPECT_FALSE(std::filesystem::exists(local() / RECEIPT_DATEI));
  EXPECT_EQ(binds().find("PUSH_TO_MUTE"), std::string::npos);
}

TEST_F(DiscordProfil, AUserMadeBindingIsNotedNotWritten) {
  std::filesystem::remove_all(db());
  leveldb::testing::discord_profil(
      db(), R"({"_version":5,"_state":{"2":{"id":"2","action":"PUSH_TO_MUTE","enabled":true,"shortcut":[[0,135,1]],"x":")" "\xE4" R"("}}})");
  write_file(local() / RECEIPT_DATEI, "{}");
  sim->starte_discord();
  ASSERT_TRUE(aendern("install", false));
  EXPECT_EQ(schritte, std::vector<std::string>{"write"});
  EXPECT_EQ(read_file(local() / FREMD_DATEI),
            R"({"schema": 1, "target": ")" + db().string() +
                R"(", "id": "2", "binding": {"id":"2","action":"PUSH_TO_MUTE","enabled":true,"shortcut":[[0,135,1]],"x":"ä"}, "fremd": true})");
  EXPECT_FALSE(std::filesystem::exists(local() / RECEIPT_DATEI));
  EXPECT_TRUE(manager().binding_ready());
  EXPECT_FALSE(manager().already_installed());
  EXPECT_TRUE(log_zeilen().empty());
  EXPECT_TRUE(sim->beendet.empty());

  // A removal without our receipt only drops the note; the user's binding stays.
  ASSERT_TRUE(aendern("remove"));
  EXPECT_FALSE(std::filesystem::exists(local() / FREMD_DATEI));
  EXPECT_NE(binds().find("PUSH_TO_MUTE"), std::string::npos);
  EXPECT_TRUE(log_zeilen().empty());
}

TEST_F(DiscordProfil, RefusalsBeforeAnythingIsTouched) {
  std::optional<quorvel::testing::ScopedEnv> echt;
  struct Fall {
    const char* name;
    std::function<void()> vorbereiten;
    bool restart;
    const char* key;
    bool start_zeile;
  };
  const Fall faelle[] = {
      {"restart needed", [&] { sim->starte_discord(); }, false, "discord.setup.error.restart_needed", true},
      {"foreign install", [&] { sim->starte("discord.exe", root() / "andere" / "app-1" / "Discord.exe"); }, true,
       "discord.setup.error.permissions", true},
      {"hidden path", [&] { sim->starte("Discord.exe", std::nullopt); }, true, "discord.setup.error.permissions", true},
      {"scan refused", [&] { sim->scan_fehler = true; }, true, "discord.setup.error.permissions", true},
      {"variant", [&] { sim->exe = root() / "lokal" / "DiscordPTB" / "app-1" / "DiscordPTB.exe"; }, true,
       "discord.setup.error.discord_variant", true},
      {"no install", [&] { sim->exe.reset(); }, true, "discord.setup.error.discord", true},
      {"not available", [&] { sim->verfuegbar = false; }, true, "discord.setup.error.profile_runtime", false},
      {"busy", [&] { profil_lock().lock(); }, true, "discord.setup.error.busy", false},
      {"a real profile in a test run",
       [&] { echt.emplace("QUORVEL_TEST_ECHTES_APPDATA", (root() / "roaming").string()); }, true,
       "discord.setup.error.profile_runtime", false},
  };
  for (const Fall& f : faelle) {
    echt.reset();
    std::filesystem::remove_all(local());
    std::filesystem::create_directories(local());
    sim->ps.clear();
    sim->scan_fehler = false;
    sim->verfuegbar = true;
    sim->exe = sim->exe_pfad();
    schritte.clear();
    f.vorbereiten();
    EXPECT_EQ(grund([&] { aendern("install", f.restart); }), f.key) << f.name;
    if (std::string(f.name) == "busy") profil_lock().unlock();
    EXPECT_TRUE(schritte.empty()) << f.name;
    EXPECT_TRUE(sim->beendet.empty()) << f.name;
    EXPECT_TRUE(sim->starts.empty()) << f.name;
    EXPECT_EQ(log_zeilen().size(), f.start_zeile ? 1u : 0u) << f.name;
    // The lock is free again afterwards.
    EXPECT_TRUE(profil_lock().try_lock()) << f.name;
    profil_lock().unlock();
  }
}

TEST_F(DiscordProfil, TransactionErrorsMapToKeysAndDiscordComesBack) {
  const struct {
    std::function<void()> vorbereiten;
    const char* key;
  } faelle[] = {
      {[&] { write_file(local() / RECEIPT_DATEI, R"({"schema":1,"target":"/anders","id":"9"})"); },
       "discord.setup.error.profile_changed"},
      {[&] { std::filesystem::remove(db() / "CURRENT"); }, "discord.setup.error.discord"},
      {[&] { write_file(local() / RECEIPT_DATEI, "{kaputt"); }, "discord.setup.error.storage"},
  };
  for (const auto& f : faelle) {
    std::filesystem::remove_all(local());
    std::filesystem::remove_all(db());
    leveldb::testing::discord_profil(db());
    sim->starts.clear();
    sim->ps.clear();
    sim->starte_discord();
    schritte.clear();
    f.vorbereiten();
    EXPECT_EQ(grund([&] { aendern("install"); }), f.key);
    EXPECT_EQ(schritte, (std::vector<std::string>{"close", "write", "reopen"})) << f.key;
    EXPECT_EQ(sim->starts.size(), 1u) << f.key;
  }
}

TEST_F(DiscordProfil, StorageStillLockedAfterTheStop) {
  sim->starte_discord();
  FremdeSperre alt(db() / "LOCK");
  ASSERT_TRUE(alt.gehalten);
  // The old process lets go of the lock only once the late waiter runs.
  sim->beim_schlafen = [&] {
    if (spaetstart_laeuft()) alt.freigeben();
  };
  EXPECT_EQ(grund([&] { aendern("install"); }), "discord.setup.error.stop");
  EXPECT_EQ(schritte, (std::vector<std::string>{"close", "reopen"}));
  const auto zeilen = log_zeilen();
  ASSERT_GE(zeilen.size(), 3u);
  EXPECT_EQ(zeilen[1], "[----] discord-profil: install: Discords Speicher noch gesperrt");
  EXPECT_EQ(zeilen[2], "[----] discord-profil: install: Discord wieder offen=False");
  // Never started while the storage was locked; the waiter starts it once it is free.
  while (spaetstart_laeuft()) std::this_thread::yield();
  spaetstart_beenden();
  ASSERT_EQ(sim->starts.size(), 1u);
  EXPECT_EQ(log_zeilen().back(), "[----] discord-profil: Discord spaet gestartet, Speicher war frei");
}

TEST_F(DiscordProfil, AlarmWhenDiscordRecreatedItsStorage) {
  sim->starte_discord();
  const auto vorher = manager().manifest_number();
  ASSERT_TRUE(vorher && *vorher > 1);
  sim->bei_start = [&] { write_file(db() / "CURRENT", "MANIFEST-000001\n"); };
  ASSERT_TRUE(aendern("install"));
  EXPECT_EQ(log_zeilen().back(), "[----] discord-profil: install: ALARM Discord-Profil neu angelegt (MANIFEST " +
                                     std::to_string(*vorher) + " -> 1), Sicherung unter backups");
}

TEST_F(DiscordProfil, StopEndsLateComersAndGivesUpAfterItsBudget) {
  ProfileManager m = manager();
  const int scans = sim->scans;
  EXPECT_TRUE(m.stop(sim->install(), {}));
  EXPECT_EQ(sim->scans, scans);

  sim->starte_discord();
  bool nachzuegler = false;
  sim->bei_ende = [&] {
    if (!std::exchange(nachzuegler, true)) sim->starte_discord();
  };
  EXPECT_TRUE(m.stop(sim->install(), m.members(sim->install())));
  EXPECT_TRUE(sim->laufende().empty());
  EXPECT_EQ(sim->beendet.size(), 2u);

  sim->bei_ende = {};
  const int zaeh = sim->starte_discord();
  {
    const std::lock_guard l(sim->m);
    sim->ps.back().unsterblich = true;
  }
  const double start = sim->zeit();
  EXPECT_FALSE(m.stop(sim->install(), m.members(sim->install())));
  EXPECT_GE(sim->zeit() - start, ProfileManager::STOP_TIMEOUT);
  EXPECT_LT(sim->zeit() - start, ProfileManager::STOP_TIMEOUT + 2.5);
  EXPECT_EQ(sim->laufende(), std::vector<int>{zaeh});
  // Another install's discord.exe, PTB and the updater are never members.
  sim->ps.clear();
  sim->starte("discord.exe", root() / "fremd" / "app-1" / "discord.exe");
  sim->starte("DiscordPTB.exe", sim->install() / "app-1.0.9" / "DiscordPTB.exe");
  sim->starte("Update.exe", sim->install() / "app-1.0.9" / "Update.exe");
  EXPECT_TRUE(m.members(sim->install()).empty());
  EXPECT_TRUE(m.safe_to_start(sim->install()));
}

TEST_F(DiscordProfil, ReopenStartsAtMostTwiceFifteenSecondsApart) {
  ProfileManager m = manager();
  sim->starte_discord();
  EXPECT_TRUE(m.reopen(sim->exe_pfad()));
  EXPECT_TRUE(sim->starts.empty());

  sim->ps.clear();
  sim->fenster.clear();
  sim->fenster_nach_start = false;
  // The started Discord exits at once, so a second start is due.
  sim->bei_start = [&] {
    const std::lock_guard l(sim->m);
    sim->ps.back().laeuft = false;
  };
  EXPECT_FALSE(m.reopen(sim->exe_pfad()));
  ASSERT_EQ(sim->starts.size(), 2u);
  EXPECT_GE(sim->starts[1].zeit - sim->starts[0].zeit, ProfileManager::RETRY_AFTER);
  EXPECT_FALSE(spaetstart_laeuft());
}

TEST_F(DiscordProfil, LaunchFallsBackAsTheInstallAllows) {
  ProfileManager m = manager();
  sim->ausbrechen_verboten = true;
  m.launch(sim->exe_pfad());
  ASSERT_EQ(sim->starts.size(), 2u);
  EXPECT_TRUE(sim->starts[0].ausbrechen);
  EXPECT_FALSE(sim->starts[1].ausbrechen);
  EXPECT_EQ(sim->starts[1].ordner, sim->install());

  sim->ausbrechen_verboten = false;
  std::filesystem::remove(sim->install() / "Update.exe");
  write_file(sim->install() / "Discord.exe", "elf");
  m.launch(sim->exe_pfad());
  EXPECT_EQ(sim->starts.back().befehl, std::vector<std::string>{(sim->install() / "Discord.exe").string()});
  std::filesystem::remove(sim->install() / "Discord.exe");
  m.launch(sim->exe_pfad());
  EXPECT_EQ(sim->starts.back().befehl, std::vector<std::string>{sim->exe_pfad().string()});
}

TEST_F(DiscordProfil, StorageFreeAndManifestNumbers) {
  ProfileManager m = manager();
  EXPECT_FALSE(m.storage_free(std::nullopt));
  std::filesystem::remove(db() / "LOCK");
  EXPECT_TRUE(m.storage_free(db()));
  write_file(db() / "LOCK", "");
  EXPECT_TRUE(m.storage_free(db()));
  {
    FremdeSperre discord(db() / "LOCK");
    ASSERT_TRUE(discord.gehalten);
    EXPECT_FALSE(m.storage_free(db()));
  }
  EXPECT_TRUE(m.storage_free(db()));
  // Nothing stays locked by the probe.
  FremdeSperre danach(db() / "LOCK");
  EXPECT_TRUE(danach.gehalten);

  const struct {
    std::optional<std::string> current;
    std::optional<unsigned long long> nummer;
  } faelle[] = {{"MANIFEST-000123\n", 123}, {"manifest-000123\n", std::nullopt}, {"", std::nullopt},
                {std::nullopt, std::nullopt}, {"MANIFEST-12x\n", std::nullopt}, {"MANIFEST-\xC3\xA4\n", std::nullopt}};
  for (const auto& f : faelle) {
    std::filesystem::remove(db() / "CURRENT");
    if (f.current) write_file(db() / "CURRENT", *f.current);
    EXPECT_EQ(m.manifest_number(), f.nummer) << f.current.value_or("<none>");
  }
}

TEST_F(DiscordProfil, StorageDirsAndNotes) {
  const std::filesystem::path r = "/R";
  EXPECT_EQ(storage_dir(std::filesystem::path("/L/Discord/app-1.0.9/Discord.exe"), r), r / "discord" / "Local Storage" / "leveldb");
  EXPECT_EQ(storage_dir(std::filesystem::path("/L/DiscordCanary/app-1.0.9/DiscordCanary.exe"), r),
            r / "discordcanary" / "Local Storage" / "leveldb");
  EXPECT_FALSE(storage_dir(std::nullopt, r));
  EXPECT_FALSE(storage_dir(std::filesystem::path("/L/Discord/app-1/Discord.exe"), ""));

  const std::string ziel = db().string();
  const auto note = [&](const std::string& schema, const std::string& target, const std::string& binding) {
    return R"({"schema": )" + schema + R"(, "target": ")" + target + R"(", "id": "2", "binding": )" + binding +
           R"(, "fremd": true})";
  };
  const std::string gut = R"({"id":"2","action":"PUSH_TO_MUTE","enabled":true,"shortcut":[[0,135,1]]})";
  const struct {
    std::string text;
    bool bereit;
  } faelle[] = {
      {note("1", ziel, gut), true},
      {note("true", ziel, gut), false},
      {note("1", "/anders", gut), false},
      {note("1", ziel, R"({"id":"2","action":"PUSH_TO_MUTE","shortcut":[[0,135,1]]})"), false},
      {std::string(note("1", ziel, gut)).replace(note("1", ziel, gut).rfind("true"), 4, "1"), false},
      {"[]", false},
  };
  for (const auto& f : faelle) {
    write_file(local() / FREMD_DATEI, f.text);
    EXPECT_EQ(manager().binding_ready(), f.bereit) << f.text;
  }
  // A receipt is ours only with the number 1 as its schema.
  std::filesystem::remove(local() / FREMD_DATEI);
  const std::string own = R"({"id":"4","enabled":true,"action":"PUSH_TO_MUTE","shortcut":[[0,135,1]],"managed":false,"params":{}})";
  write_file(local() / RECEIPT_DATEI, R"({"schema":true,"target":")" + ziel + R"(","id":"4","binding":)" + own + "}");
  EXPECT_FALSE(manager().owns_binding());
  write_file(local() / RECEIPT_DATEI, R"({"schema":1,"target":")" + ziel + R"(","id":"4","binding":)" + own + "}");
  EXPECT_TRUE(manager().owns_binding());
}

}  // namespace
}  // namespace quorvel::discord::profil
