#include "discord/discord_einrichtung.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "dictation/audio/audio_system.h"
#include "discord/nachweis/datei.h"
#include "discord/nachweis/kontext.h"
#include "discord/profil/manager.h"
#include "leveldb/discord_profil.h"
#include "platform/audio_simulated.h"
#include "profil/sim_discord.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::discord_einrichtung {
namespace {

namespace fs = std::filesystem;
using discord::profil::testing::SimDiscord;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

constexpr const char* FREMDE_BINDUNG =
    R"({"_version":5,"_state":{"2":{"id":"2","action":"PUSH_TO_MUTE","enabled":true,"shortcut":[[0,135,1]]}}})";

// A settings record, the proof folder, a simulated Discord whose profile
// is written by libleveldb, and a default microphone.
class Nachweis : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    sim = std::make_shared<SimDiscord>(root() / "lokal", root() / "roaming");
    sim->exe = sim->exe_pfad();
    discord::leveldb::testing::discord_profil(db());
    fs::create_directories(local());
    u = {local(), sim};
    sys = std::make_shared<platform::audio::SimulatedAudioSystem>();
    platform::audio::SimGeraet g;
    g.info = {"Headset", sys->host_api_hinzu("MME"), 1, 48000.0};
    sys->setze_standard(sys->geraet_hinzu(g));
    audio::setze_audio_system(sys);
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    audio::setze_audio_system(nullptr, "kein Audio im Test");
    DataFolderTest::TearDown();
  }
  fs::path db() const { return root() / "roaming" / "discord" / "Local Storage" / "leveldb"; }
  fs::path local() const { return root() / "quorvel"; }
  fs::path datei() const { return local() / NACHWEIS_DATEI; }
  void benutzer_bindung() {
    fs::remove_all(db());
    discord::leveldb::testing::discord_profil(db(), FREMDE_BINDUNG);
  }
  static Json beweis(const std::string& art, const std::string& kontext) {
    return {{"step", 4},           {"keyStation", 3},       {"keySent", true},
            {"configured", true},  {"testPassed", art == "manual"}, {"verification", art},
            {"profileVerified", art == "profile"}, {"schema", 1}, {"contextId", kontext}};
  }
  void ablegen(const Json& d) { write_file(datei(), evidence_text(d)); }
  bool gate() const { return load_evidence(e, u); }

  Json e = {{"ptt_key", "f9"},
            {"toggle_key", ""},
            {"input_device", 2},
            {"input_device_kennung", {{"name", "USB Mic"}, {"hostapi", "MME"}, {"nummer", 2}}}};
  std::shared_ptr<SimDiscord> sim;
  std::shared_ptr<platform::audio::SimulatedAudioSystem> sys;
  Nachweisumgebung u;
};

TEST_F(Nachweis, AManualProofCountsUnderTheAcceptedContextsOnly) {
  ablegen(beweis("manual", setup_context(e)));
  EXPECT_TRUE(gate());
  Json umnummeriert = e;
  umnummeriert["input_device"] = 7;
  umnummeriert["input_device_kennung"]["nummer"] = 7;
  EXPECT_TRUE(load_evidence(umnummeriert, u)) << "the same microphone renumbered";
  Json andere_api = e;
  andere_api["input_device_kennung"]["hostapi"] = "Windows WASAPI";
  EXPECT_FALSE(load_evidence(andere_api, u));
  Json konflikt = e;
  konflikt["toggle_key"] = "ctrl+F24";
  EXPECT_FALSE(load_evidence(konflikt, u));
  ablegen(beweis("manual", "0123"));
  EXPECT_FALSE(gate());
}

TEST_F(Nachweis, MalformedProofsAnswerNo) {
  const Json gut = beweis("manual", setup_context(e));
  auto mit = [&](const char* k, Json v) {
    Json d = gut;
    d[k] = std::move(v);
    return evidence_text(d);
  };
  auto ohne = [&](const char* k) {
    Json d = gut;
    d.erase(k);
    return evidence_text(d);
  };
  const struct {
    const char* fall;
    std::string bytes;
  } faelle[] = {
      {"array", "[" + evidence_text(gut) + "]"},
      {"bare true", "true"},
      {"not UTF-8", "{\"schema\": 1, \"x\": \"\xff\"}"},
      {"byte-order mark", "\xEF\xBB\xBF" + evidence_text(gut)},
      {"not JSON", "{\"schema\": 1,"},
      {"schema 2", mit("schema", 2)},
      {"schema true", mit("schema", true)},
      {"schema text", mit("schema", "1")},
      {"configured as text", mit("configured", "true")},
      {"keySent 1", mit("keySent", 1)},
      {"no keySent", ohne("keySent")},
      {"verification a number", mit("verification", 1)},
      {"contextId a list", mit("contextId", Json::array({setup_context(e)}))},
      {"testPassed missing", ohne("testPassed")},
      {"manual claim with profile flag only", mit("testPassed", false)},
  };
  ablegen(gut);
  ASSERT_TRUE(gate());
  for (const auto& f : faelle) {
    write_file(datei(), f.bytes);
    EXPECT_FALSE(gate()) << f.fall;
  }
  fs::remove(datei());
  EXPECT_FALSE(gate()) << "no file";
}

TEST_F(Nachweis, AProfileProofFollowsDiscordNotTheMicrophone) {
  benutzer_bindung();
  ablegen(beweis("profile", "von-einem-anderen-mikrofon"));
  EXPECT_FALSE(gate()) << "Discord's entry is not yet known as the user's";
  ASSERT_TRUE(renew_evidence(e, u));
  EXPECT_TRUE(gate());
  Json anderes = e;
  anderes["input_device_kennung"] = {{"name", "Webcam"}, {"hostapi", "MME"}};
  EXPECT_TRUE(load_evidence(anderes, u));
  Json konflikt = e;
  konflikt["ptt_key"] = "f24";
  EXPECT_FALSE(load_evidence(konflikt, u));
  sim->verfuegbar = false;
  EXPECT_FALSE(gate()) << "no profile route, no profile proof";
  sim->verfuegbar = true;
  // The gate runs on the interface thread too: it trusts our notes and
  // never reads Discord's database.
  fs::remove(local() / discord::profil::FREMD_DATEI);
  EXPECT_FALSE(gate()) << "the note of the binding is gone";
}

TEST_F(Nachweis, AFailedWriteInThisProcessVoidsEvenAValidProof) {
  ablegen(beweis("manual", setup_context(e)));
  ASSERT_TRUE(gate());
  persist_evidence(datei(), [] { return false; });
  EXPECT_FALSE(gate());
  EXPECT_FALSE(migrate_evidence(e, u));
  ASSERT_TRUE(write_evidence(datei(), beweis("manual", setup_context(e))));
  EXPECT_TRUE(gate());
}

TEST_F(Nachweis, MigrationRewritesOnlyTheIdOfAnEarlierFormulaProof) {
  Json alt = beweis("manual", legacy_setup_context(e));
  alt["unbekannt"] = "Grüße";
  alt.erase("step");
  alt["step"] = 2;  // order as another version wrote it
  ablegen(alt);
  ASSERT_TRUE(gate()) << "valid through the earlier id";
  ASSERT_TRUE(migrate_evidence(e, u));
  Json erwartet = alt;
  erwartet["contextId"] = setup_context(e);
  EXPECT_EQ(read_file(datei()), evidence_text(erwartet));
  EXPECT_NE(read_file(datei()).find("\"unbekannt\": \"Grüße\""), std::string::npos);
  EXPECT_TRUE(gate());
  EXPECT_FALSE(migrate_evidence(e, u)) << "nothing left to migrate";

  // A proof under neither formula is left alone.
  ablegen(beweis("manual", "fremd"));
  const std::string vorher = read_file(datei());
  EXPECT_FALSE(migrate_evidence(e, u));
  EXPECT_EQ(read_file(datei()), vorher);

  // A failed write answers false and keeps the old file.
  ablegen(alt);
  atomic_file::set_fault_injector(
      [](atomic_file::Step, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); });
  EXPECT_FALSE(migrate_evidence(e, u));
  EXPECT_EQ(read_file(datei()), evidence_text(alt));
}

TEST_F(Nachweis, RenewalWritesAProfileProofOnlyWhereDiscordCarriesTheBinding) {
  // No push-to-mute in Discord: nothing written.
  EXPECT_FALSE(renew_evidence(e, u));
  EXPECT_FALSE(fs::exists(datei()));

  // The user's own binding: noted, our receipt voided, the proof written.
  benutzer_bindung();
  write_file(local() / discord::profil::RECEIPT_DATEI, "{}");
  EXPECT_TRUE(renew_evidence(e, u));
  EXPECT_TRUE(fs::exists(local() / discord::profil::FREMD_DATEI));
  EXPECT_FALSE(fs::exists(local() / discord::profil::RECEIPT_DATEI));
  EXPECT_EQ(read_file(datei()), evidence_text(beweis("profile", setup_context(e))));

  // A conflicting key: written, but the gate says no.
  Json konflikt = e;
  konflikt["ptt_key"] = "Ctrl+F24";
  fs::remove(datei());
  EXPECT_FALSE(renew_evidence(konflikt, u));
  EXPECT_TRUE(fs::exists(datei()));

  // An unknowable default microphone: the placeholder id, and the proof counts.
  sys->setze_standard(-1);
  const Json standard = {{"ptt_key", "f9"}};
  EXPECT_TRUE(renew_evidence(standard, u));
  EXPECT_NE(read_file(datei()).find("\"contextId\": \"unresolved-default\""), std::string::npos);

  // A protected profile is never the source of a proof.
  fs::remove(datei());
  quorvel::testing::ScopedEnv echt("QUORVEL_TEST_ECHTES_APPDATA", (root() / "roaming").string());
  EXPECT_FALSE(renew_evidence(e, u));
  EXPECT_FALSE(fs::exists(datei()));
}

TEST_F(Nachweis, ThePageRepairNeverCreatesAFirstProof) {
  benutzer_bindung();
  _nachweis_vor_der_seite_erneuern(e, u);
  EXPECT_FALSE(fs::exists(datei()));

  ablegen(beweis("manual", "veraltet"));
  Json konflikt = e;
  konflikt["ptt_key"] = "f24";
  _nachweis_vor_der_seite_erneuern(konflikt, u);
  EXPECT_NE(read_file(datei()).find("veraltet"), std::string::npos) << "a conflict repairs nothing";
  _nachweis_vor_der_seite_erneuern(e, u);
  EXPECT_TRUE(gate());
  EXPECT_NE(read_file(datei()).find("\"verification\": \"profile\""), std::string::npos);
}

}  // namespace
}  // namespace quorvel::discord_einrichtung
