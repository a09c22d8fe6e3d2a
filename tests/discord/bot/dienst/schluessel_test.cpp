#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../fake_discord.h"
#include "core/atomic_file.h"
#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/rest/token_form.h"
#include "discord/bot_kern/fehler.h"
#include "platform/data_protection.h"

namespace quorvel::discord_bot::dienst {
namespace {

namespace fs = std::filesystem;
using fehler::DiscordBotFehler;
using quorvel::testing::FakeDiscord;

const std::string KEY = std::string(26, 'M') + ".Gx1a2b." + std::string(38, 'k');

std::string lies(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string code_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const DiscordBotFehler& e) {
    EXPECT_EQ(e.text().find(KEY), std::string::npos);
    return e.code();
  }
  return "(kein Fehler)";
}

class SchluesselTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    discord = std::make_unique<FakeDiscord>(work() / "zert");
    Optionen o;
    o.basis = work() / "bot";
    o.discord = discord->adressen(0.5);
    dienst = std::make_unique<DiscordBotDienst>(o);
  }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    platform::dpapi::set_knob(platform::dpapi::Knob::Works);
    dienst.reset();
    discord.reset();
    DataFolderTest::TearDown();
  }
  void cache(const std::string& inhalt) {
    fs::create_directories(dienst->bot_cache_pfad().parent_path());
    std::ofstream(dienst->bot_cache_pfad()) << inhalt;
  }
  std::unique_ptr<FakeDiscord> discord;
  std::unique_ptr<DiscordBotDienst> dienst;
};

TEST_F(SchluesselTest, WithoutAKeyNothingAsksDiscord) {
  const auto info = dienst->bot_info();
  EXPECT_FALSE(info.ok);
  EXPECT_EQ(info.code, "leer");
  EXPECT_EQ(info.text, "Es ist noch kein Bot-Schlüssel gespeichert.");
  EXPECT_EQ(code_von([&] { dienst->server(); }), "token_fehlt");
  EXPECT_EQ(code_von([&] { dienst->einladungslink(); }), "token_fehlt");
  EXPECT_EQ(code_von([&] { dienst->token(); }), "token_fehlt");
  EXPECT_FALSE(dienst->token_vorhanden());
  EXPECT_TRUE(discord->anfragen().empty());
  EXPECT_FALSE(fs::exists(dienst->bot_cache_pfad()));
}

TEST_F(SchluesselTest, TheStoredKeyIsSealedAndReadBackCleaned) {
  dienst->token_speichern(" \"Bot " + KEY + "\"\n");
  EXPECT_TRUE(dienst->token_vorhanden());
  EXPECT_EQ(dienst->token(), KEY);
  const std::string datei = lies(dienst->pfade().schluessel());
  EXPECT_FALSE(datei.empty());
  EXPECT_EQ(datei.find(KEY), std::string::npos);
  EXPECT_EQ(datei.find(std::string(26, 'M')), std::string::npos);
  // Sealed for this user: under another account the file opens to nothing.
  platform::dpapi::set_knob(platform::dpapi::Knob::AnotherUser);
  EXPECT_FALSE(dienst->token_vorhanden());
}

TEST_F(SchluesselTest, AKeyOfTheWrongFormIsRefusedAndTheCacheStays) {
  cache(R"({"app_id":"1"})");
  EXPECT_EQ(code_von([&] { dienst->token_speichern(std::string(64, 'a')); }), "token_format");
  try {
    dienst->token_speichern("kein schluessel");
  } catch (const DiscordBotFehler& e) {
    EXPECT_EQ(e.text(), token_form::text("format"));
  }
  EXPECT_TRUE(fs::exists(dienst->bot_cache_pfad()));
  EXPECT_FALSE(dienst->token_vorhanden());
}

TEST_F(SchluesselTest, AFailedWriteKeepsTheOldKey) {
  dienst->token_speichern(KEY);
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  const std::string anderer = std::string(26, 'Z') + ".Gx1a2b." + std::string(38, 'q');
  EXPECT_EQ(code_von([&] { dienst->token_speichern(anderer); }), "schluessel_speichern");
  atomic_file::set_fault_injector(nullptr);
  EXPECT_EQ(dienst->token(), KEY);
}

TEST_F(SchluesselTest, StoringAKeyDropsTheCacheAndTheNextInvitationAsksOnce) {
  discord->bot("1234567890123456789", "Plaudertäsche", "555");
  cache(R"({"app_id":"alt"})");
  dienst->token_speichern(KEY);
  EXPECT_FALSE(fs::exists(dienst->bot_cache_pfad()));
  EXPECT_EQ(dienst->einladungslink(), "https://web.test/oauth2/authorize?client_id=555&scope=bot&permissions=36701184");
  EXPECT_EQ(discord->anfragen().size(), 2u);
  const std::string inhalt = lies(dienst->bot_cache_pfad());
  EXPECT_NE(inhalt.find("Plaudertäsche"), std::string::npos) << inhalt;
  EXPECT_EQ(inhalt.find(KEY), std::string::npos);
  const auto daten = nlohmann::ordered_json::parse(inhalt);
  std::vector<std::string> schluessel;
  for (const auto& [k, v] : daten.items()) schluessel.push_back(k);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"bot_name", "bot_id", "app_id", "avatar_url"}));
  // The cached id serves without a new check.
  dienst->einladungslink();
  EXPECT_EQ(discord->anfragen().size(), 2u);
}

TEST_F(SchluesselTest, TheCachedApplicationIdCountsOnlyWhenItIsOne) {
  dienst->token_speichern(KEY);
  discord->bot("1", "B", "9");
  struct Fall {
    std::string cache;
    std::string client_id;
    std::size_t anfragen;
  };
  const Fall faelle[] = {
      {R"({"app_id":12345678901234567})", "12345678901234567", 0},
      {R"({"app_id":"77"})", "77", 0},
      {R"({"app_id":0})", "9", 2},
      {R"({"app_id":""})", "9", 2},
      {R"({"app_id":null})", "9", 2},
      {R"([{"app_id":"77"}])", "9", 2},
      {"kaputt", "9", 2},
  };
  std::size_t vorher = 0;
  for (const auto& f : faelle) {
    cache(f.cache);
    const std::string link = dienst->einladungslink();
    EXPECT_NE(link.find("client_id=" + f.client_id + "&"), std::string::npos) << f.cache << " " << link;
    EXPECT_EQ(discord->anfragen().size() - vorher, f.anfragen) << f.cache;
    vorher = discord->anfragen().size();
  }
}

TEST_F(SchluesselTest, AnUnreachableDiscordFailsTheInvitationWithItsSentence) {
  dienst->token_speichern(KEY);
  discord->setze("/users/@me", {0, "", true});
  try {
    dienst->einladungslink();
    ADD_FAILURE();
  } catch (const DiscordBotFehler& e) {
    EXPECT_EQ(e.code(), "netz");
    EXPECT_EQ(e.text(), token_form::text("netz"));
  }
  discord->setze("/users/@me", {401, ""});
  EXPECT_EQ(code_von([&] { dienst->einladungslink(); }), "ungueltig");
  EXPECT_FALSE(dienst->bot_info().ok);
  EXPECT_FALSE(fs::exists(dienst->bot_cache_pfad()));
}

TEST_F(SchluesselTest, AnIdentityCheckWhoseCacheCannotBeWrittenStillSucceeds) {
  dienst->token_speichern(KEY);
  discord->bot();
  atomic_file::set_fault_injector([](atomic_file::Step, const fs::path&) {
    return std::make_error_code(std::errc::read_only_file_system);
  });
  const auto info = dienst->bot_info();
  EXPECT_TRUE(info.ok);
  EXPECT_EQ(info.bot_name, "Quasselbot");
  EXPECT_FALSE(fs::exists(dienst->bot_cache_pfad()));
}

TEST_F(SchluesselTest, DeletingTheKeyTakesTheCacheAlongAndNeedsNoKey) {
  cache(R"({"app_id":"1"})");
  dienst->token_loeschen();
  EXPECT_FALSE(fs::exists(dienst->bot_cache_pfad()));
  dienst->token_speichern(KEY);
  cache(R"({"app_id":"1"})");
  dienst->token_loeschen();
  EXPECT_FALSE(dienst->token_vorhanden());
  EXPECT_FALSE(fs::exists(dienst->bot_cache_pfad()));
  EXPECT_FALSE(fs::exists(dienst->pfade().schluessel()));
}

TEST_F(SchluesselTest, TheServerListUsesTheStoredKey) {
  dienst->token_speichern(KEY);
  discord->setze("/users/@me/guilds", {200, R"([{"id":"1","name":"Eins"}])"});
  const auto liste = dienst->server();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].name, "Eins");
  EXPECT_EQ(discord->anfragen().back().authorization, "Bot " + KEY);
  discord->setze("/users/@me/guilds", {403, ""});
  EXPECT_EQ(code_von([&] { dienst->server(); }), "ungueltig");
}

}  // namespace
}  // namespace quorvel::discord_bot::dienst
