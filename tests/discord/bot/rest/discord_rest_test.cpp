#include "discord/bot/rest/discord_rest.h"

#include <gtest/gtest.h>

#include <string>

#include "../fake_discord.h"
#include "data_folders.h"
#include "discord/bot/rest/token_form.h"
#include "discord/bot_kern/fehler.h"

namespace quorvel::discord_bot::discord_rest {
namespace {

using fehler::DiscordBotFehler;
using testing::FakeDiscord;

const std::string KEY = std::string(26, 'M') + ".Gx1a2b." + std::string(38, 'k');

class DiscordRestTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    discord = std::make_unique<FakeDiscord>(work());
  }
  void TearDown() override {
    discord.reset();
    DataFolderTest::TearDown();
  }
  DiscordRest rest(double zeit_s = ZEIT) const { return DiscordRest(discord->adressen(zeit_s)); }
  std::unique_ptr<FakeDiscord> discord;
};

TEST_F(DiscordRestTest, AGoodKeyNamesTheBotAndSendsItOnlyInTheHeader) {
  discord->bot();
  const Pruefung p = rest().pruefen("  \"bot " + KEY + "\" ");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.code, "ok");
  EXPECT_EQ(p.bot_name, "Quasselbot");
  EXPECT_EQ(p.bot_id, "1234567890123456789");
  EXPECT_EQ(p.app_id, "987654321098765432");
  EXPECT_EQ(p.avatar_url, "https://cdn.test/avatars/1234567890123456789/ab12.png?size=128");
  EXPECT_EQ(p.text, "Der Schlüssel funktioniert. Dein Bot heißt Quasselbot.");
  const auto anfragen = discord->anfragen();
  ASSERT_EQ(anfragen.size(), 2u);
  EXPECT_EQ(anfragen[0].pfad, "/users/@me");
  EXPECT_EQ(anfragen[1].pfad, "/oauth2/applications/@me");
  for (const auto& a : anfragen) {
    EXPECT_EQ(a.authorization, "Bot " + KEY);
    EXPECT_EQ(a.user_agent, user_agent());
    EXPECT_EQ(a.accept, "application/json");
  }
  EXPECT_TRUE(user_agent().starts_with("DiscordBot (https://")) << user_agent();
  EXPECT_TRUE(user_agent().ends_with(", 1)")) << user_agent();
}

TEST_F(DiscordRestTest, TheNameComesFromGlobalNameThenUsername) {
  struct Fall {
    std::string felder;
    std::string name;
  };
  const Fall faelle[] = {
      {R"("global_name":"Anzeige","username":"konto")", "Anzeige"},
      {R"("global_name":null,"username":"konto")", "konto"},
      {R"("global_name":"","username":"konto")", "konto"},
      {R"("global_name":null)", ""},
  };
  for (const auto& f : faelle) {
    discord->setze("/users/@me", {200, R"({"id":"42","bot":true,)" + f.felder + "}"});
    const Pruefung p = rest().pruefen(KEY);
    EXPECT_TRUE(p.ok) << f.felder;
    EXPECT_EQ(p.bot_name, f.name) << f.felder;
    EXPECT_EQ(p.text, "Der Schlüssel funktioniert. Dein Bot heißt " + f.name + ".");
  }
}

TEST_F(DiscordRestTest, AKeyThatFailsOfflineNeverReachesDiscord) {
  const std::pair<std::optional<std::string>, std::string> faelle[] = {
      {std::nullopt, "leer"}, {"  ", "leer"}, {std::string(64, 'e'), "public_key"},
      {std::string(32, 's'), "client_secret"}, {"123456789012345678", "format"}};
  for (const auto& [ein, code] : faelle) {
    const Pruefung p = rest().pruefen(ein ? std::optional<std::string_view>(*ein) : std::nullopt);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.code, code);
    EXPECT_FALSE(p.text.empty());
    EXPECT_TRUE(p.bot_id.empty() && p.app_id.empty() && p.bot_name.empty() && p.avatar_url.empty());
  }
  EXPECT_TRUE(discord->anfragen().empty());
}

TEST_F(DiscordRestTest, DiscordsAnswersToTheKeyCheckMapToCodes) {
  const std::string konto =
      "Das ist kein Bot-Schlüssel, sondern der eines normalen Kontos. Nimm den Wert von der Seite „Bot“ deiner "
      "Anwendung.";
  struct Fall {
    FakeDiscord::Antwort antwort;
    std::string code;
    std::string text;
  };
  const Fall faelle[] = {
      {{401, R"({"message":"401: Unauthorized"})"}, "ungueltig", ""},
      {{403, ""}, "ungueltig", ""},
      {{429, R"({"retry_after":1.5})"}, "netz", ""},
      {{500, ""}, "netz", ""},
      {{302, ""}, "netz", ""},
      {{200, ""}, "netz", ""},
      {{200, "kein json"}, "netz", ""},
      {{200, R"([{"id":"1"}])"}, "netz", ""},
      {{200, R"({"id":"","bot":true})"}, "netz", ""},
      {{200, R"({"id":0,"bot":true})"}, "netz", ""},
      {{200, R"({"id":"5","username":"mensch"})"}, "format", konto},
      {{200, R"({"id":"5","bot":false})"}, "format", konto},
      {{200, R"({"id":"5","bot":"true"})"}, "format", konto},
      {{200, R"({"id":"5","bot":1})"}, "format", konto},
  };
  for (const auto& f : faelle) {
    discord->setze("/users/@me", f.antwort);
    const Pruefung p = rest().pruefen(KEY);
    EXPECT_FALSE(p.ok) << f.antwort.status << " " << f.antwort.body;
    EXPECT_EQ(p.code, f.code) << f.antwort.status << " " << f.antwort.body;
    EXPECT_EQ(p.text, f.text.empty() ? std::string(p.text) : f.text);
    EXPECT_TRUE(p.bot_id.empty() && p.app_id.empty());
    EXPECT_EQ(p.text.find(KEY), std::string::npos);
  }
}

TEST_F(DiscordRestTest, AFailedApplicationLookupLeavesTheBotIdAsApplicationId) {
  const FakeDiscord::Antwort faelle[] = {{401, ""}, {200, R"({"name":"ohne id"})"}, {200, "[]"}, {0, "", true}};
  for (const auto& f : faelle) {
    discord->bot("77", "B");
    discord->setze("/oauth2/applications/@me", f);
    // A short limit: the hanging case lapses in the time the test allows.
    const Pruefung p = rest(f.haengen ? 0.3 : ZEIT).pruefen(KEY);
    EXPECT_TRUE(p.ok) << f.status;
    EXPECT_EQ(p.app_id, "77") << f.status;
  }
}

TEST_F(DiscordRestTest, NoAnswerAtAllIsNetz) {
  discord->setze("/users/@me", {0, "", true});
  EXPECT_EQ(rest(0.3).pruefen(KEY).code, "netz");
  Adressen zu = discord->adressen();
  zu.api = "https://127.0.0.1:1/api/v10";
  EXPECT_EQ(DiscordRest(zu).pruefen(KEY).code, "netz");
  try {
    DiscordRest(zu).server(KEY);
    ADD_FAILURE() << "no error";
  } catch (const DiscordBotFehler& e) {
    EXPECT_EQ(e.code(), "netz");
    EXPECT_EQ(std::string(e.what()).find("127.0.0.1"), std::string::npos);
  }
}

TEST_F(DiscordRestTest, TheKeyNeverCrossesThePlainNetworkNorForgesAHeader) {
  discord->bot();
  Adressen klar = discord->adressen();
  klar.api = "http://127.0.0.1:1/api/v10";
  EXPECT_EQ(DiscordRest(klar).pruefen(KEY).code, "netz");
  // Stored keys are not format-checked before the server list; a line break
  // in one would otherwise add a header of its own.
  EXPECT_THROW(rest().server("abc\r\nX-Eigen: 1"), DiscordBotFehler);
  EXPECT_TRUE(discord->anfragen().empty());
}

TEST_F(DiscordRestTest, ABodyOverItsCapIsNoJson) {
  std::string gross = R"({"id":"5","bot":true,"username":")" + std::string(HOECHSTENS_ERFOLG, 'x') + R"("})";
  discord->setze("/users/@me", {200, gross});
  EXPECT_EQ(rest().pruefen(KEY).code, "netz");
  gross = R"({"id":"5","bot":true,"username":"b"})" + std::string(HOECHSTENS_ERFOLG - 40, ' ');
  discord->setze("/users/@me", {200, gross});
  EXPECT_TRUE(rest().pruefen(KEY).ok);
}

TEST_F(DiscordRestTest, AvatarAddresses) {
  const DiscordRest r = rest();
  EXPECT_EQ(r.avatar_url("55", "a_anim"), "https://cdn.test/avatars/55/a_anim.png?size=128");
  const std::pair<std::string, std::string> standard[] = {
      {std::to_string(7ULL << 22), "1"},
      {std::to_string((11ULL << 22) + 4194303), "5"},
      {"0", "0"},
      {"keine zahl", "0"},
      {"", "0"},
      // 2^128, longer than any machine word: (2^128 >> 22) % 6 is 4.
      {"340282366920938463463374607431768211456", "4"}};
  for (const auto& [id, index] : standard) {
    EXPECT_EQ(r.avatar_url(id, std::nullopt), "https://cdn.test/embed/avatars/" + index + ".png") << id;
    EXPECT_EQ(r.avatar_url(id, ""), "https://cdn.test/embed/avatars/" + index + ".png") << id;
  }
}

TEST_F(DiscordRestTest, TheServerListKeepsDiscordsOrderAndSkipsWhatIsNoServer) {
  discord->setze("/users/@me/guilds",
                 {200, R"([{"id":"1","name":"Eins","icon":"ic1"},"kaputt",{"name":"ohne id"},{"id":"","name":"x"},
                          {"id":2,"name":null,"icon":null},{"id":"3","name":"Drei","icon":""}])"});
  const auto liste = rest().server("Bot " + KEY);
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0].id, "1");
  EXPECT_EQ(liste[0].name, "Eins");
  EXPECT_EQ(liste[0].icon_url, "https://cdn.test/icons/1/ic1.png?size=64");
  EXPECT_EQ(liste[1].id, "2");
  EXPECT_EQ(liste[1].name, "");
  EXPECT_EQ(liste[1].icon_url, "");
  EXPECT_EQ(liste[2].icon_url, "");
  const auto anfragen = discord->anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].pfad, "/users/@me/guilds?limit=200");
  EXPECT_EQ(anfragen[0].authorization, "Bot " + KEY);
}

TEST_F(DiscordRestTest, TheServerListsFailuresAreCodedErrorsWithoutTheKey) {
  const std::pair<FakeDiscord::Antwort, std::string> faelle[] = {
      {{401, ""}, "ungueltig"}, {{403, "{}"}, "ungueltig"}, {{429, ""}, "netz"},
      {{502, ""}, "netz"},      {{200, "{}"}, "netz"},      {{200, ""}, "netz"}};
  for (const auto& [antwort, code] : faelle) {
    discord->setze("/users/@me/guilds", antwort);
    try {
      rest().server(KEY);
      ADD_FAILURE() << antwort.status;
    } catch (const DiscordBotFehler& e) {
      EXPECT_EQ(e.code(), code) << antwort.status;
      EXPECT_EQ(e.text(), token_form::text(code));
    }
  }
}

TEST_F(DiscordRestTest, TheInvitationAsksForTheBotScopeAndVoicePermissionsOnly) {
  EXPECT_EQ(rest().einladungslink("987"), "https://web.test/oauth2/authorize?client_id=987&scope=bot&permissions=36701184");
  EXPECT_EQ(BERECHTIGUNGEN, (1LL << 10) + (1LL << 20) + (1LL << 21) + (1LL << 25));
}

}  // namespace
}  // namespace quorvel::discord_bot::discord_rest
