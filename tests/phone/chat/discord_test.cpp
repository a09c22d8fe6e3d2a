#include "phone/chat/discord.h"

#include <gtest/gtest.h>

#include <chrono>

#include "chat_fake.h"
#include "core/branding.h"
#include "data_folders.h"
#include "log_fang.h"
#include "phone/ablage/ablage.h"
#include "phone/chat/zugang.h"
#include "test_files.h"

namespace quorvel::handy::chat::discord {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;
using testing::ChatFake;

const std::string KEY = "MTIzNDU2Nzg5MDEyMzQ1Njc4OQ.GhIjKl.geheimerTeil0123456789";
const std::string V = "/api/v10";
const std::string BESITZER = "555";

template <class F>
std::string fehlertext(F&& f) {
  try {
    f();
  } catch (const SchluesselUngueltig& e) {
    return std::string("schluessel|") + e.what();
  } catch (const KanalFehlt& e) {
    return std::string("kanal|") + e.what();
  } catch (const DiscordFehler& e) {
    return std::string("discord|") + e.what();
  }
  return "<keiner>";
}

json nachricht(const std::string& id, const std::string& inhalt, const std::string& autor = BESITZER, int typ = 0) {
  return {{"id", id},
          {"type", typ},
          {"content", inhalt},
          {"author", {{"id", autor}}},
          {"timestamp", "2024-05-01T10:00:00.250000+00:00"},
          {"attachments", json::array()},
          {"embeds", json::array()}};
}

class Discord : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    logging::get("quorvel.handy").add_handler(fang);
    fake = std::make_unique<ChatFake>(work() / "fake");
    e.api = fake->basis() + V + "/";
    e.autorisierung = "https://auth.test/oauth2/authorize";
    e.ca_datei = fake->ca();
    zugang = std::make_shared<ChatZugang>(work(), "discord");
    zugang->speichere(KEY, {{"warte_ab", 1.0}});
    ablage = std::make_shared<ablage::Ablage>(work());
    neu_bauen();
  }
  void TearDown() override {
    q.reset();
    fake.reset();
    logging::get("quorvel.handy").remove_handler(fang);
    DataFolderTest::TearDown();
  }
  void neu_bauen() {
    q.reset();
    q = std::make_unique<DiscordQuelle>(zugang, ablage, Rueckrufe{{}, [this] { ++meldungen; }, [] { return 77.0; }},
                                        e, [this](double s) { pausen.push_back(s); });
  }
  void gekoppelt() {
    zugang->setze({{"gekoppelt", true}, {"kanal", "900"}, {"besitzer", BESITZER}, {"zuletzt", "100"}});
  }
  void nachrichten(const json& liste) { fake->setze("GET " + V + "/channels/900/messages", {200, liste.dump()}); }
  bool gelogged(const std::string& zeile) {
    const auto z = fang->zeilen();
    return std::find(z.begin(), z.end(), zeile) != z.end();
  }
  Ruf ruf_mit_pausen() {
    return {.schlafe = [this](double s) { pausen.push_back(s); }};
  }

  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
  std::unique_ptr<ChatFake> fake;
  Endpunkt e;
  std::shared_ptr<ChatZugang> zugang;
  std::shared_ptr<ablage::Ablage> ablage;
  std::unique_ptr<DiscordQuelle> q;
  std::atomic<int> meldungen{0};
  std::vector<double> pausen;
};

TEST_F(Discord, RateLimitsAreWaitedOutWithinBoundsAtMostThreeTimes) {
  const struct {
    std::string body;
    double pause;
  } faelle[] = {{R"({"retry_after": 0.05})", 0.2}, {R"({"retry_after": 60})", 10.0}, {"kein json", 1.0},
                {R"({"retry_after": "2.5"})", 2.5}, {R"({"retry_after": "bald"})", 1.0}, {"{}", 1.0},
                {"[1]", 1.0}};
  for (const auto& f : faelle) {
    pausen.clear();
    fake->setze("GET " + V + "/x", std::vector<ChatFake::Antwort>{{429, f.body}, {200, R"({"a":1})"}});
    EXPECT_EQ(ruf(e, KEY, "GET", "/x", std::nullopt, ruf_mit_pausen()), (json{{"a", 1}})) << f.body;
    EXPECT_EQ(pausen, std::vector<double>{f.pause}) << f.body;
  }
  pausen.clear();
  fake->setze("GET " + V + "/y", {429, R"({"retry_after": 0.3})"});
  EXPECT_EQ(fehlertext([&] { ruf(e, KEY, "GET", "/y", std::nullopt, ruf_mit_pausen()); }), "discord|Discord GET: 429");
  EXPECT_EQ(pausen.size(), 2u);
  EXPECT_EQ(fake->anfragen("GET " + V + "/y").size(), 3u);
}

TEST_F(Discord, StatusesAndAnswersOfACall) {
  const struct {
    const char* methode;
    int status;
    const char* body;
    const char* text;  // null: the call returns null
  } faelle[] = {
      {"GET", 204, "", nullptr},
      {"GET", 200, "", nullptr},
      {"GET", 200, "<html>", "discord|Discord GET: keine Antwort"},
      {"POST", 403, R"({"code":50013})", "discord|Discord POST: 403"},
      {"GET", 401, "{}", "schluessel|Discord: 401"},
      {"POST", 404, "{}", "kanal|Discord: 404"},
      {"GET", 500, "{}", "discord|Discord GET: 500"},
  };
  for (const auto& f : faelle) {
    fake->setze(std::string(f.methode) + " " + V + "/z", {f.status, f.body});
    const std::optional<json> felder = std::string(f.methode) == "POST" ? std::optional<json>(json::object()) : std::nullopt;
    if (f.text) {
      EXPECT_EQ(fehlertext([&] { ruf(e, KEY, f.methode, "/z", felder); }), f.text);
    } else {
      EXPECT_TRUE(ruf(e, KEY, f.methode, "/z", felder).is_null());
    }
  }
  const auto a = fake->anfragen();
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a[0].kopf.find("Authorization")->second, "Bot " + KEY);
  EXPECT_EQ(a[0].kopf.find("User-Agent")->second, "QuorvelBot (" + std::string(branding::WEBSITE) + ", 1)");
  EXPECT_EQ(a[0].kopf.count("Content-Type"), 0u);
  EXPECT_EQ(fake->anfragen("POST " + V + "/z")[0].kopf.find("Content-Type")->second, "application/json");
  Endpunkt weg = e;
  weg.api = "https://127.0.0.1:1/api/v10";
  EXPECT_EQ(fehlertext([&] { ruf(weg, KEY, "GET", "/z"); }), "discord|Discord GET: Netz: verbindung");
}

TEST_F(Discord, KeyCheck) {
  for (const std::string& k : {std::string(29, 'a'), std::string(201, 'a'), std::string(15, 'a') + " " + std::string(15, 'a'),
                               std::string(15, 'a') + "\r\nX-Evil: 1" + std::string(15, 'a')}) {
    EXPECT_EQ(fehlertext([&] { pruefe_schluessel(k, e); }), "schluessel|Discord: Schluessel hat nicht die richtige Form");
  }
  EXPECT_TRUE(fake->anfragen().empty());
  const std::string dreissig(30, 'k');
  fake->setze("GET " + V + "/users/@me", {200, R"({"id":"42","bot":true})"});
  EXPECT_EQ(pruefe_schluessel(" \t" + dreissig + "\n ", e), (json{{"name", "Bot"}, {"bot_id", "42"}}));
  EXPECT_EQ(fake->anfragen()[0].kopf.find("Authorization")->second, "Bot " + dreissig);
  fake->setze("GET " + V + "/users/@me", {200, R"({"id":"42","bot":false,"username":"anna"})"});
  EXPECT_EQ(fehlertext([&] { pruefe_schluessel(dreissig, e); }), "schluessel|Discord: das ist kein Bot-Schluessel");
  fake->setze("GET " + V + "/users/@me", {200, R"({"bot":true,"username":"x"})"});
  EXPECT_EQ(fehlertext([&] { pruefe_schluessel(dreissig, e); }), "schluessel|Discord: das ist kein Bot-Schluessel");
  fake->setze("GET " + V + "/users/@me", {200, R"({"id":"7","bot":true,"username":"Notizbot"})"});
  EXPECT_EQ(pruefe_schluessel(dreissig, e), (json{{"name", "Notizbot"}, {"bot_id", "7"}}));
}

TEST_F(Discord, InvitationAndTimeStamps) {
  EXPECT_EQ(einladung("123", e), "https://auth.test/oauth2/authorize?client_id=123&scope=bot&permissions=68624");
  EXPECT_EQ(ms("2024-05-01T10:00:00.250000Z"), ms("2024-05-01T10:00:00.250000+00:00"));
  EXPECT_EQ(ms("2024-05-01T10:00:00.250000+00:00"), 1714557600250);
  EXPECT_EQ(ms("2024-05-01T12:00:00+02:00"), 1714557600000);
  using namespace std::chrono;
  for (const char* kaputt : {"", "gestern", "2024-13-01T10:00:00Z", "2024-05-01T10:00:00"}) {
    const auto vorher = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto wert = ms(kaputt);
    const auto nachher = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(wert, vorher) << kaputt;
    EXPECT_LE(wert, nachher) << kaputt;
  }
}

TEST_F(Discord, PairsInTheOwnersPrivateChatWhenDiscordAllowsIt) {
  fake->setze("GET " + V + "/oauth2/applications/@me",
              {200, R"({"owner":{"id":"1"},"team":{"owner_user_id":"555"}})"});
  fake->setze("POST " + V + "/users/@me/channels", {200, R"({"id":"900"})"});
  fake->setze("POST " + V + "/channels/900/messages", {200, R"({"id":"1000"})"});
  nachrichten(json::array());
  q->einmal();
  EXPECT_TRUE(zugang->gekoppelt());
  EXPECT_EQ(zugang->get("privat"), true);
  EXPECT_EQ(zugang->get("besitzer"), "555");
  EXPECT_EQ(zugang->get("kanal"), "900");
  EXPECT_EQ(zugang->get("zuletzt"), "1000");
  EXPECT_EQ(zugang->get("server_name"), "");
  EXPECT_EQ(json::parse(fake->anfragen("POST " + V + "/users/@me/channels")[0].body), (json{{"recipient_id", "555"}}));
  EXPECT_EQ(json::parse(fake->anfragen("POST " + V + "/channels/900/messages")[0].body),
            (json{{"content", WILLKOMMEN_PRIVAT}}));
}

TEST_F(Discord, WithoutThePrivateChatItPairsInTheFirstServersTextChannel) {
  fake->setze("GET " + V + "/oauth2/applications/@me", {200, R"({"owner":{"id":"555"}})"});
  fake->setze("POST " + V + "/users/@me/channels", {403, R"({"code":50007})"});
  fake->setze("GET " + V + "/users/@me/guilds", {200, "[]"});
  EXPECT_EQ(q->einmal(), 0);
  EXPECT_FALSE(zugang->gekoppelt());
  EXPECT_TRUE(zugang->get("server_id").is_null());
  EXPECT_TRUE(gelogged("Chat discord: Privatchat noch nicht moeglich (Discord POST: 403)"));

  fake->setze("GET " + V + "/users/@me/guilds", {200, R"([{"id":"77"},{"id":"78"}])"});
  fake->setze("GET " + V + "/guilds/77", {200, R"({"id":"77","name":"Küche","owner_id":"556"})"});
  fake->setze("GET " + V + "/guilds/77/channels", {200, R"([{"id":"1","type":2,"name":"quorvel-notizen"}])"});
  fake->setze("POST " + V + "/guilds/77/channels", {201, R"({"id":"901"})"});
  fake->setze("POST " + V + "/channels/901/messages", {200, "{}"});
  fake->setze("GET " + V + "/channels/901/messages", {200, "[]"});
  q->einmal();
  EXPECT_TRUE(zugang->gekoppelt());
  EXPECT_EQ(zugang->get("server_id"), "77");
  EXPECT_EQ(zugang->get("server_name"), "Küche");
  EXPECT_EQ(zugang->get("besitzer"), "556");
  EXPECT_TRUE(gelogged("Chat discord: Server-Besitzer ist nicht der Besitzer der Anwendung"));
  EXPECT_EQ(zugang->get("kanal"), "901");
  EXPECT_EQ(zugang->get("zuletzt"), "0");
  EXPECT_EQ(json::parse(fake->anfragen("POST " + V + "/guilds/77/channels")[0].body),
            (json{{"name", "quorvel-notizen"}, {"type", 0}, {"topic", "Sprachnachrichten für Quorvel"}}));
  EXPECT_EQ(json::parse(fake->anfragen("POST " + V + "/channels/901/messages")[0].body), (json{{"content", WILLKOMMEN}}));

  // Lost and paired again: the text channel of that name is reused.
  fake->setze("GET " + V + "/channels/901/messages", {404, "{}"});
  q->einmal();
  EXPECT_FALSE(zugang->gekoppelt());
  fake->setze("GET " + V + "/guilds/77/channels", {200, R"([{"id":"1","type":2,"name":"quorvel-notizen"},
                                                        {"id":"901","type":0,"name":"quorvel-notizen"}])"});
  fake->setze("GET " + V + "/channels/901/messages", {200, "[]"});
  q->einmal();
  EXPECT_TRUE(zugang->gekoppelt());
  EXPECT_EQ(fake->anfragen("POST " + V + "/guilds/77/channels").size(), 1u);
}

TEST_F(Discord, FetchKeepsTheOwnersMessagesOldestFirst) {
  gekoppelt();
  json ton = nachricht("105", "");
  ton["attachments"] = json::array({{{"content_type", "image/png"}, {"url", fake->basis() + "/cdn/b.png"}},
                                    {{"content_type", "audio/ogg"},
                                     {"url", fake->basis() + "/cdn/a.ogg"},
                                     {"filename", "voice-message.ogg"},
                                     {"duration_secs", 3.1415},
                                     {"size", 4}}});
  json sticker = nachricht("106", "");
  sticker["sticker_items"] = json::array({{{"id", "1"}}});
  nachrichten(json::array({nachricht("107", "danach vom Bot", "999"), sticker, ton,
                           nachricht("104", "Antwort", BESITZER, 19), nachricht("103", "Beitritt", BESITZER, 7),
                           nachricht("102", "fremd", "666"), nachricht("101", "", "999")}));
  e.cdn_frei = true;
  neu_bauen();
  fake->setze("GET /cdn/a.ogg", {200, "OggS"});
  EXPECT_EQ(q->einmal(), 2);
  EXPECT_EQ((*ablage->finde("discord-104"))["text"], "Antwort");
  const auto t = ablage->finde("discord-105");
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)["dauer_ms"], 3141);
  EXPECT_EQ((*t)["mime"], "audio/ogg");
  EXPECT_EQ((*t)["erstellt"], 1714557600250);
  EXPECT_EQ(testing::read_file(ablage->ton() / "discord-105.ogg"), "OggS");
  EXPECT_EQ(fake->anfragen("GET /cdn/a.ogg")[0].kopf.count("Authorization"), 0u);
  // The sticker is delivered with empty text, so nothing is stored for it;
  // the bot's message after it does not move the mark.
  EXPECT_FALSE(ablage->finde("discord-106"));
  EXPECT_EQ(zugang->get("zuletzt"), "106");
  EXPECT_EQ(fake->anfragen("GET " + V + "/channels/900/messages")[0].query.at("after"), "100");
  EXPECT_EQ(fake->anfragen("GET " + V + "/channels/900/messages")[0].query.at("limit"), "100");
}

TEST_F(Discord, WithheldContentIsPointedOutOnceAndHoldsTheFetch) {
  gekoppelt();
  fake->setze("POST " + V + "/channels/900/messages", {200, R"({"id":"1"})"});
  nachrichten(json::array({nachricht("101", "vorher"), nachricht("102", ""), nachricht("103", "spaeter")}));
  EXPECT_EQ(q->einmal(), 1);
  EXPECT_TRUE(ablage->finde("discord-101"));
  EXPECT_FALSE(ablage->finde("discord-103"));
  EXPECT_EQ(zugang->get("intent_fehlt"), true);
  EXPECT_EQ(zugang->get("intent_ab"), 77.0);
  EXPECT_EQ(zugang->get("zuletzt"), "101");
  auto hinweise = fake->anfragen("POST " + V + "/channels/900/messages");
  ASSERT_EQ(hinweise.size(), 1u);
  EXPECT_EQ(json::parse(hinweise[0].body),
            (json{{"content", INTENT_FEHLT},
                  {"message_reference", {{"message_id", "102"}, {"fail_if_not_exists", false}}},
                  {"allowed_mentions", {{"parse", json::array()}}}}));

  nachrichten(json::array({nachricht("102", ""), nachricht("103", "spaeter")}));
  EXPECT_EQ(q->einmal(), 0);
  EXPECT_EQ(fake->anfragen("POST " + V + "/channels/900/messages").size(), 1u);

  nachrichten(json::array({nachricht("104", "wieder da")}));
  EXPECT_EQ(q->einmal(), 1);
  EXPECT_EQ(zugang->get("intent_fehlt"), false);
}

TEST_F(Discord, AttachmentsFromForeignAddressesAreNeverFetched) {
  gekoppelt();
  for (const std::string& url : {fake->basis() + "/cdn/a.ogg", std::string("http://cdn.discordapp.com/a.ogg"),
                                std::string("https://evildiscordapp.com/a.ogg"),
                                std::string("https://cdn.discordapp.com@127.0.0.1/a.ogg")}) {
    json ton = nachricht("110", "");
    ton["attachments"] = json::array({{{"content_type", "audio/ogg"}, {"url", url}}});
    nachrichten(json::array({ton}));
    EXPECT_EQ(fehlertext([&] { q->einmal(); }), "discord|Discord: Anhang von fremder Adresse") << url;
    EXPECT_FALSE(ablage->finde("discord-110"));
    EXPECT_EQ(zugang->get("zuletzt"), "100");
  }
  EXPECT_TRUE(fake->anfragen("GET /cdn/a.ogg").empty());
}

TEST_F(Discord, ADownloadFailureNamesTheStatus) {
  gekoppelt();
  e.cdn_frei = true;
  neu_bauen();
  json ton = nachricht("110", "");
  ton["attachments"] = json::array({{{"content_type", "audio/ogg"}, {"url", fake->basis() + "/cdn/weg.ogg"}}});
  nachrichten(json::array({ton}));
  EXPECT_EQ(fehlertext([&] { q->einmal(); }), "discord|Discord Anhang: 404");
}

}  // namespace
}  // namespace quorvel::handy::chat::discord
