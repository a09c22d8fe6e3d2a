#include "phone/chat/telegram.h"

#include <gtest/gtest.h>

#include <set>

#include "chat_fake.h"
#include "data_folders.h"
#include "log_fang.h"
#include "phone/ablage/ablage.h"
#include "phone/chat/zugang.h"
#include "test_files.h"

namespace quorvel::handy::chat::telegram {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;
using testing::ChatFake;

const std::string KEY = "123456:AAH-geheim_bot";
const std::string BOT = "/bot" + KEY;

template <class F>
std::string fehlertext(F&& f) {
  try {
    f();
  } catch (const SchluesselUngueltig& e) {
    return std::string("schluessel|") + e.what();
  } catch (const TelegramFehler& e) {
    return std::string("telegram|") + e.what();
  }
  return "<keiner>";
}

json ok(const json& result) { return {{"ok", true}, {"result", result}}; }

json update(std::int64_t id, const json& message) { return {{"update_id", id}, {"message", message}}; }

json privat(std::int64_t chat_id, std::int64_t message_id, const std::string& text) {
  return {{"message_id", message_id},
          {"date", 1700000000},
          {"chat", {{"id", chat_id}, {"type", "private"}}},
          {"from", {{"first_name", "Anna"}}},
          {"text", text}};
}

class Telegram : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    logging::get("quorvel.handy").add_handler(fang);
    fake = std::make_unique<ChatFake>(work() / "fake");
    e.api = fake->basis() + "/";
    e.link = "https://t.test/";
    e.warten = 0;
    e.ca_datei = fake->ca();
    zugang = std::make_shared<ChatZugang>(work(), "telegram");
    zugang->speichere(KEY, {{"code", "Abc123Def456"}, {"warte_ab", 1.0}});
    ablage = std::make_shared<ablage::Ablage>(work());
    q = std::make_unique<TelegramQuelle>(zugang, ablage, Rueckrufe{{}, [this] { ++meldungen; }, [] { return 2.0; }},
                                         e);
  }
  void TearDown() override {
    q.reset();
    fake.reset();
    logging::get("quorvel.handy").remove_handler(fang);
    DataFolderTest::TearDown();
  }
  // Answers as Telegram does: only the updates from the asked offset on.
  void updates(const json& liste) {
    fake->handler("POST " + BOT + "/getUpdates", [liste](const ChatFake::Anfrage& a) {
      const std::int64_t ab = json::parse(a.body).value("offset", std::int64_t{0});
      json aus = json::array();
      for (const json& u : liste) {
        if (u["update_id"].get<std::int64_t>() >= ab) aus.push_back(u);
      }
      return ChatFake::Antwort{200, ok(aus).dump()};
    });
  }
  void koppeln() {
    zugang->setze({{"gekoppelt", true}, {"chat_id", 42}, {"code", ""}});
    fake->setze("POST " + BOT + "/sendMessage", {200, ok(json::object()).dump()});
  }
  bool gelogged(const std::string& zeile) {
    const auto z = fang->zeilen();
    return std::find(z.begin(), z.end(), zeile) != z.end();
  }

  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
  std::unique_ptr<ChatFake> fake;
  Endpunkt e;
  std::shared_ptr<ChatZugang> zugang;
  std::shared_ptr<ablage::Ablage> ablage;
  std::unique_ptr<TelegramQuelle> q;
  std::atomic<int> meldungen{0};
};

TEST_F(Telegram, CallFailuresNameMethodAndStatusButNeverTheKey) {
  const struct {
    int status;
    std::string body;
    const char* methode;
    const char* text;
  } faelle[] = {
      {401, "kein json", "getMe", "schluessel|Telegram getMe: 401"},
      {404, R"({"ok":false})", "getUpdates", "schluessel|Telegram getUpdates: 404"},
      {200, R"({"ok":false,"error_code":400,"description":"Bad Request"})", "getFile", "telegram|Telegram getFile: 200 400"},
      {502, "<html>", "getUpdates", "telegram|Telegram getUpdates: 502, keine Antwort"},
      {200, "\xff{}", "getMe", "telegram|Telegram getMe: 200, keine Antwort"},
      {429, R"({"ok":false,"error_code":429,"parameters":{"retry_after":30}})", "sendMessage",
       "telegram|Telegram sendMessage: 429 429"},
      {500, R"({"ok":false})", "getMe", "telegram|Telegram getMe: 500 "},
      {200, R"({"ok":"true","result":1})", "getMe", "telegram|Telegram getMe: 200 "},
  };
  for (const auto& f : faelle) {
    fake->setze("POST " + BOT + "/" + f.methode, {f.status, f.body});
    const std::string text = fehlertext([&] { ruf(e, KEY, f.methode); });
    EXPECT_EQ(text, f.text);
    EXPECT_EQ(text.find("AAH"), std::string::npos);
  }
  fake->setze("POST " + BOT + "/getMe", {200, ok({{"username", "x"}}).dump()});
  EXPECT_EQ(ruf(e, KEY, "getMe"), (json{{"username", "x"}}));
  Endpunkt weg = e;
  weg.api = "https://127.0.0.1:1";
  EXPECT_EQ(fehlertext([&] { ruf(weg, KEY, "getMe"); }), "telegram|getMe: Netz: verbindung");
}

TEST_F(Telegram, AKeyOfTheWrongFormNeverReachesTheNetwork) {
  const std::string hundert = "1:" + std::string(98, 'x');
  for (const std::string& k : {std::string("ohne-doppelpunkt"), hundert + "y", std::string("123:ab c"),
                              std::string("123:ab/../../x"), std::string("123:ab?x=1"), std::string("  \n")}) {
    EXPECT_EQ(fehlertext([&] { pruefe_schluessel(k, e); }),
              "schluessel|Telegram: Schluessel hat nicht die richtige Form")
        << k;
  }
  EXPECT_TRUE(fake->anfragen().empty());
  fake->setze("POST /bot" + hundert + "/getMe", {200, ok({{"username", "notiz_bot"}}).dump()});
  EXPECT_EQ(pruefe_schluessel(" \t" + hundert + "\n ", e), (json{{"name", "@notiz_bot"}, {"benutzer", "notiz_bot"}}));
  ASSERT_EQ(fake->anfragen().size(), 1u);
  EXPECT_EQ(fake->anfragen()[0].kopf.find("Content-Type")->second, "application/json");
  EXPECT_EQ(fake->anfragen()[0].body, "{}");
  fake->setze("POST /bot" + hundert + "/getMe", {200, ok({{"first_name", "x"}}).dump()});
  EXPECT_EQ(fehlertext([&] { pruefe_schluessel(hundert, e); }), "telegram|Telegram: Bot ohne Namen");
}

TEST_F(Telegram, StartCodesAndLinks) {
  std::set<std::string> codes;
  for (int i = 0; i < 50; ++i) {
    const std::string c = neuer_code();
    ASSERT_EQ(c.size(), 12u);
    EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](unsigned char z) { return std::isalnum(z); })) << c;
    codes.insert(c);
  }
  EXPECT_EQ(codes.size(), 50u);
  EXPECT_EQ(link("notiz_bot", "Ab12", e), "https://t.test/notiz_bot?start=Ab12");
  EXPECT_EQ(link("a b&c", "x?y", e), "https://t.test/a%20b%26c?start=x%3Fy");
}

TEST_F(Telegram, OnlyThePrivateStartWithTheCodePairsAndLaterUpdatesComeAgain) {
  updates(json::array({
      update(10, {{"message_id", 1}, {"chat", {{"id", -5}, {"type", "group"}}}, {"text", "/start Abc123Def456"}}),
      update(11, privat(42, 2, "/start anderer")),
      update(12, privat(42, 3, "/start  Abc123Def456")),
      update(13, privat(42, 4, "  /start Abc123Def456 \n")),
      update(14, privat(42, 5, "danach")),
  }));
  fake->setze("POST " + BOT + "/sendMessage", {200, ok(json::object()).dump()});
  EXPECT_EQ(q->einmal(), 1);
  EXPECT_TRUE(zugang->gekoppelt());
  EXPECT_EQ(zugang->get("chat_id"), 42);
  EXPECT_EQ(zugang->get("code"), "");
  EXPECT_EQ(zugang->get("person"), "Anna");
  EXPECT_EQ(meldungen, 2);
  const auto hol = fake->anfragen("POST " + BOT + "/getUpdates");
  ASSERT_GE(hol.size(), 1u);
  // A fresh path asks from the start and for messages alone.
  EXPECT_EQ(json::parse(hol[0].body), (json{{"timeout", 0}, {"allowed_updates", {"message"}}}));
  const auto gesendet = fake->anfragen("POST " + BOT + "/sendMessage");
  ASSERT_EQ(gesendet.size(), 1u);
  EXPECT_EQ(json::parse(gesendet[0].body), (json{{"chat_id", 42}, {"text", WILLKOMMEN}}));
  // The same pass went on to take over the message behind the start.
  ASSERT_EQ(hol.size(), 2u);
  EXPECT_EQ(json::parse(hol[1].body)["offset"], 14);
  EXPECT_EQ((*ablage->finde("telegram-42-5"))["text"], "danach");
  EXPECT_EQ(zugang->get("offset"), 15);
}

TEST_F(Telegram, ACodeRenewedDuringTheLongPollMakesTheOldLinkUseless) {
  fake->handler("POST " + BOT + "/getUpdates", [this](const ChatFake::Anfrage&) {
    // The user asked to wait once more while the poll was open.
    zugang->setze({{"code", "NeuerCode123"}});
    return ChatFake::Antwort{200, ok(json::array({update(20, privat(42, 1, "/start Abc123Def456"))})).dump()};
  });
  EXPECT_EQ(q->einmal(), 0);
  EXPECT_FALSE(zugang->gekoppelt());
  EXPECT_EQ(zugang->get("offset"), 21);
}

TEST_F(Telegram, AnEmptyCodeNeverPairsAndAFailedWelcomeKeepsThePairing) {
  zugang->setze({{"code", ""}});
  updates(json::array({update(3, privat(42, 1, "/start ")), update(4, privat(42, 2, "/start"))}));
  q->einmal();
  EXPECT_FALSE(zugang->gekoppelt());
  EXPECT_EQ(zugang->get("offset"), 5);

  zugang->setze({{"code", "Abc123Def456"}});
  updates(json::array({update(5, privat(42, 1, "/start Abc123Def456"))}));
  fake->setze("POST " + BOT + "/sendMessage", {500, R"({"ok":false,"error_code":500})"});
  q->einmal();
  EXPECT_TRUE(zugang->gekoppelt());
  EXPECT_TRUE(gelogged("Chat telegram: Willkommen nicht gesendet (Telegram sendMessage: 500 500)"));
}

TEST_F(Telegram, MessagesBecomeNotesByKind) {
  koppeln();
  const json nachrichten = json::array({
      update(1, privat(42, 7, "")),  // no text, no file: skipped
      update(2, {{"message_id", 8},
                 {"date", 1700000001},
                 {"chat", {{"id", 42}}},
                 {"caption", "geht verloren"},
                 {"voice", {{"file_id", "v1"}, {"duration", 3}, {"file_size", 100}}}}),
      update(3, {{"message_id", 9}, {"chat", {{"id", 42}}}, {"video_note", {{"file_id", "v2"}}}}),
      update(4, {{"message_id", 10}, {"chat", {{"id", 42}}}, {"video", {{"file_id", "v3"}}}}),
      update(5, {{"message_id", 11},
                 {"chat", {{"id", 42}}},
                 {"document", {{"file_id", "v4"}, {"mime_type", "audio/mpeg"}, {"file_name", "memo.mp3"}}}}),
      update(6, {{"message_id", 12}, {"chat", {{"id", 42}}}, {"document", {{"file_id", "p"}, {"mime_type", "application/pdf"}}}}),
      update(7, {{"message_id", 13},
                 {"chat", {{"id", 42}}},
                 {"caption", "Bildtext"},
                 {"document", {{"file_id", "p2"}, {"mime_type", "application/pdf"}}}}),
      update(8, privat(42, 14, "/start wieder")),
      update(9, privat(99, 15, "fremder Chat")),
      update(10, privat(42, 16, "Einkauf")),
  });
  updates(nachrichten);
  fake->handler("POST " + BOT + "/getFile", [](const ChatFake::Anfrage& a) {
    return ChatFake::Antwort{200, ok({{"file_path", "voice/" + json::parse(a.body)["file_id"].get<std::string>()}}).dump()};
  });
  for (const char* id : {"v1", "v2", "v3", "v4"}) {
    fake->setze(std::string("GET /file") + BOT + "/voice/" + id, {200, std::string("ton-") + id});
  }
  EXPECT_EQ(q->einmal(), 6);
  const struct {
    const char* id;
    const char* mime;
    const char* status;
    const char* text;
  } erwartet[] = {
      {"telegram-42-8", "audio/ogg", "wartet_auf_abschrift", ""},
      {"telegram-42-9", "video/mp4", "wartet_auf_abschrift", ""},
      {"telegram-42-10", "audio/ogg", "wartet_auf_abschrift", ""},
      {"telegram-42-11", "audio/mpeg", "wartet_auf_abschrift", ""},
      {"telegram-42-13", "text/plain", "fertig", "Bildtext"},
      {"telegram-42-16", "text/plain", "fertig", "Einkauf"},
  };
  for (const auto& w : erwartet) {
    const auto n = ablage->finde(w.id);
    ASSERT_TRUE(n) << w.id;
    EXPECT_EQ((*n)["mime"], w.mime) << w.id;
    EXPECT_EQ((*n)["status"], w.status) << w.id;
    EXPECT_EQ((*n)["text"], w.text) << w.id;
  }
  EXPECT_EQ((*ablage->finde("telegram-42-8"))["dauer_ms"], 3000);
  EXPECT_EQ((*ablage->finde("telegram-42-8"))["erstellt"], 1700000001000);
  EXPECT_EQ(testing::read_file(ablage->ton() / "telegram-42-11.mp3"), "ton-v4");
  for (const char* ohne : {"telegram-42-7", "telegram-42-12", "telegram-42-14", "telegram-42-15"}) {
    EXPECT_FALSE(ablage->finde(ohne)) << ohne;
  }
  EXPECT_EQ(zugang->get("offset"), 11);
  EXPECT_EQ(zugang->get("antworten").size(), 4u);
  EXPECT_EQ(zugang->get("antworten")["telegram-42-8"], (ordered_json{{"chat_id", 42}, {"message_id", 8}, {"update_id", 2}}));
}

TEST_F(Telegram, ASkippedUpdateBehindACollectedOneStaysUnreadForNow) {
  koppeln();
  updates(json::array({update(1, privat(99, 1, "fremd")), update(2, privat(42, 2, "eins")),
                       update(3, privat(99, 3, "fremd"))}));
  q->einmal();
  EXPECT_EQ(zugang->get("offset"), 3);
  updates(json::array({update(3, privat(99, 3, "fremd"))}));
  q->einmal();
  EXPECT_EQ(zugang->get("offset"), 4);
}

TEST_F(Telegram, DownloadFailuresAreNoKeyProblem) {
  koppeln();
  const json voice = json::array({update(1, {{"message_id", 1}, {"chat", {{"id", 42}}}, {"voice", {{"file_id", "f"}}}})});
  Nachricht n;
  n.ton_ref = "f";
  const struct {
    json datei;
    int status;
    const char* text;
  } faelle[] = {
      {json::object(), 200, "telegram|Telegram: Datei ohne Pfad"},
      {{{"file_path", "voice/f.oga"}}, 404, "telegram|Telegram Datei: 404"},
      {{{"file_path", "voice/../../bot9:x/f"}}, 200, "telegram|Telegram: Dateipfad ungueltig"},
  };
  for (const auto& f : faelle) {
    fake->setze("POST " + BOT + "/getFile", {200, ok(f.datei).dump()});
    fake->setze("GET /file" + BOT + "/voice/f.oga", {f.status, "x"});
    updates(voice);
    EXPECT_THROW(q->einmal(), TelegramFehler);
    EXPECT_FALSE(ablage->finde("telegram-42-1"));
    EXPECT_TRUE(zugang->get("offset").is_null());
    EXPECT_TRUE(zugang->get("abgelaufen").is_null());
  }
  const auto zeilen = fang->zeilen();
  for (const auto& z : zeilen) EXPECT_EQ(z.find("AAH"), std::string::npos) << z;
}

TEST_F(Telegram, RepliesQuoteTheMessageAndOwedRepliesShortenThePoll) {
  koppeln();
  updates(json::array({update(1, {{"message_id", 5}, {"chat", {{"id", 42}}}, {"voice", {{"file_id", "f"}}}})}));
  fake->setze("POST " + BOT + "/getFile", {200, ok({{"file_path", "a.ogg"}}).dump()});
  fake->setze("GET /file" + BOT + "/a.ogg", {200, "OggS"});
  q->einmal();
  updates(json::array());
  ASSERT_TRUE(ablage->aktualisiere("telegram-42-5", {{"status", "fertig"}, {"text", "Hallo"}}));
  q->einmal();
  const auto hol = fake->anfragen("POST " + BOT + "/getUpdates");
  EXPECT_EQ(json::parse(hol.back().body)["timeout"], 2);
  const auto gesendet = fake->anfragen("POST " + BOT + "/sendMessage");
  ASSERT_EQ(gesendet.size(), 1u);
  EXPECT_EQ(json::parse(gesendet[0].body),
            (json{{"chat_id", 42},
                  {"text", "Hallo"},
                  {"reply_parameters", {{"message_id", 5}, {"allow_sending_without_reply", true}}}}));
  EXPECT_TRUE(zugang->get("antworten").empty());
}

}  // namespace
}  // namespace quorvel::handy::chat::telegram
