#include "phone/chat/wege.h"

#include <gtest/gtest.h>

#include <future>

#include "chat_fake.h"
#include "data_folders.h"
#include "log_fang.h"
#include "phone/ablage/ablage.h"
#include "phone/chat/zugang.h"
#include "test_files.h"

namespace quorvel::handy::chat {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using testing::ChatFake;
using namespace std::chrono_literals;

const std::string TG_KEY = "123456:AAH-geheim_bot";
const std::string DC_KEY = "MTIzNDU2Nzg5MDEyMzQ1Njc4OQ.GhIjKl.geheimerTeil0123456789";

class Wege : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    logging::get("quorvel.handy").add_handler(fang);
    fake = std::make_unique<ChatFake>(work() / "fake");
    e.telegram.api = fake->basis();
    e.telegram.link = "https://t.test";
    e.telegram.ca_datei = fake->ca();
    e.discord.api = fake->basis() + "/api/v10";
    e.discord.autorisierung = "https://auth.test/oauth2/authorize";
    e.discord.ca_datei = fake->ca();
    // Running paths wait in a long poll until they are stopped.
    fake->setze("POST /bot" + TG_KEY + "/getUpdates", {200, R"({"ok":true,"result":[]})", true});
    fake->setze("GET /api/v10/oauth2/applications/@me", {200, "{}", true});
    ablage = std::make_shared<ablage::Ablage>(work());
    wege = std::make_unique<ChatWege>(work(), ablage, [](const ordered_json&) {}, [this] { ++meldungen; }, e,
                                      [this] { return uhr.load(); });
  }
  void TearDown() override {
    wege.reset();
    fake.reset();
    logging::get("quorvel.handy").remove_handler(fang);
    DataFolderTest::TearDown();
  }
  void telegram_bot() {
    fake->setze("POST /bot" + TG_KEY + "/getMe", {200, R"({"ok":true,"result":{"username":"notiz_bot"}})"});
  }
  fs::path datei(const std::string& name) const { return work() / "handy" / name; }
  // A path state as a pass or an earlier run left it.
  void zustand_setzen(const std::string& weg, const ordered_json& felder) {
    wege.reset();
    ChatZugang z(work(), weg);
    z.speichere(weg == "telegram" ? TG_KEY : DC_KEY, felder);
    wege = std::make_unique<ChatWege>(work(), ablage, [](const ordered_json&) {}, [] {}, e,
                                      [this] { return uhr.load(); });
  }

  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
  std::unique_ptr<ChatFake> fake;
  Endpunkte e;
  std::shared_ptr<ablage::Ablage> ablage;
  std::unique_ptr<ChatWege> wege;
  std::atomic<int> meldungen{0};
  std::atomic<double> uhr{2'000'000.0};
};

TEST_F(Wege, SetUpRefusalsStoreNothingAndAskNoMoreThanNeeded) {
  EXPECT_EQ(wege->einrichten("signal", TG_KEY), (ordered_json{{"fehler", "handy.chat.err.weg"}}));
  EXPECT_EQ(wege->einrichten("telegram", std::nullopt), (ordered_json{{"fehler", "handy.chat.err.schluessel"}}));
  EXPECT_EQ(wege->einrichten("discord", "   "), (ordered_json{{"fehler", "handy.chat.err.schluessel"}}));
  EXPECT_TRUE(fake->anfragen().empty());

  fake->setze("POST /bot" + TG_KEY + "/getMe", {401, "{}"});
  EXPECT_EQ(wege->einrichten("telegram", TG_KEY), (ordered_json{{"fehler", "handy.chat.err.schluessel"}}));
  fake->setze("GET /api/v10/users/@me", {502, "{}"});
  EXPECT_EQ(wege->einrichten("discord", DC_KEY), (ordered_json{{"fehler", "handy.chat.err.netz"}}));
  const auto zeilen = fang->zeilen();
  EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(), "Chat discord: Pruefung gescheitert: Discord GET: 502"), 1);
  for (const auto& z : zeilen) EXPECT_EQ(z.find("geheim"), std::string::npos) << z;
  for (const char* n : {"chat-telegram.bin", "chat-telegram.json", "chat-discord.bin", "chat-discord.json"}) {
    EXPECT_FALSE(fs::exists(datei(n))) << n;
  }
  EXPECT_FALSE(wege->irgendeiner());
  wege->starten();
  EXPECT_FALSE(wege->quelle("telegram").laeuft());
  EXPECT_THROW(wege->quelle("signal"), std::out_of_range);
  EXPECT_THROW(wege->zustand("signal"), std::out_of_range);
}

TEST_F(Wege, ACancelDuringTheCheckStoresNothingEvenWhenTheAnswerIsGood) {
  auto abbruch = std::make_shared<std::atomic<bool>>(false);
  fake->handler("POST /bot" + TG_KEY + "/getMe", [&](const ChatFake::Anfrage&) {
    abbruch->store(true);
    return ChatFake::Antwort{200, R"({"ok":true,"result":{"username":"notiz_bot"}})"};
  });
  EXPECT_EQ(wege->einrichten("telegram", TG_KEY, abbruch), (ordered_json{{"fehler", "handy.chat.err.abgebrochen"}}));
  EXPECT_FALSE(fs::exists(datei("chat-telegram.bin")));
  EXPECT_FALSE(wege->quelle("telegram").laeuft());
}

TEST_F(Wege, ACancelEndsACheckThatHangs) {
  fake->setze("GET /api/v10/users/@me", {200, R"({"id":"1","bot":true})", true});
  auto abbruch = std::make_shared<std::atomic<bool>>(false);
  auto ergebnis = std::async(std::launch::async, [&] { return wege->einrichten("discord", DC_KEY, abbruch); });
  ASSERT_TRUE(fake->warte_auf(1));
  abbruch->store(true);
  // The server never answers; only the cancel can end the wait.
  EXPECT_EQ(ergebnis.get(), (ordered_json{{"fehler", "handy.chat.err.abgebrochen"}}));
  EXPECT_FALSE(fs::exists(datei("chat-discord.bin")));
}

TEST_F(Wege, ANewKeyStartsAFreshPairing) {
  zustand_setzen("telegram", {{"gekoppelt", true}, {"chat_id", 42}, {"offset", 9}, {"antworten", {{"a", 1}}},
                              {"benutzer", "alt_bot"}});
  EXPECT_EQ(wege->zustand("telegram")["schritt"], "verbunden");
  telegram_bot();
  EXPECT_EQ(wege->einrichten("telegram", "  " + TG_KEY + "\n"), (ordered_json{{"ok", true}}));
  ChatZugang z(work(), "telegram");
  EXPECT_EQ(z.token(), TG_KEY);
  EXPECT_FALSE(z.gekoppelt());
  EXPECT_TRUE(z.get("offset").is_null());
  EXPECT_TRUE(z.get("antworten").is_null());
  EXPECT_EQ(z.get("warte_ab"), 2'000'000.0);
  const std::string code = z.get("code").get<std::string>();
  EXPECT_EQ(code.size(), 12u);
  const ordered_json s = wege->zustand("telegram");
  EXPECT_EQ(s, (ordered_json{{"weg", "telegram"},
                             {"schritt", "koppeln"},
                             {"name", "@notiz_bot"},
                             {"ort", ""},
                             {"link", "https://t.test/notiz_bot?start=" + code},
                             {"netz", false},
                             {"zeit", false}}));
  EXPECT_TRUE(wege->quelle("telegram").laeuft());
  EXPECT_TRUE(wege->irgendeiner());
  // The old file's key file is replaced, not kept beside.
  EXPECT_EQ(testing::read_file(datei("chat-telegram.json")).find("alt_bot"), std::string::npos);
}

TEST_F(Wege, StepsLinksAndWaitShownToTheInterface) {
  const struct {
    const char* weg;
    ordered_json felder;
    double jetzt;
    const char* schritt;
    std::string link;
    bool netz, zeit;
  } faelle[] = {
      {"telegram", {{"benutzer", "b"}, {"code", "C1"}, {"warte_ab", 1000.0}}, 1600.0, "koppeln",
       "https://t.test/b?start=C1", false, false},
      {"telegram", {{"benutzer", "b"}, {"code", "C1"}, {"warte_ab", 1000.0}}, 1601.0, "koppeln",
       "https://t.test/b?start=C1", false, true},
      {"telegram", {{"benutzer", "b"}, {"gekoppelt", true}, {"fehler", "netz"}}, 1.0, "verbunden", "https://t.test/b",
       true, false},
      {"telegram", {{"gekoppelt", false}, {"intent_ab", 0}}, 1e9, "koppeln", "", false, false},
      {"telegram", {{"benutzer", "b"}, {"abgelaufen", true}, {"warte_ab", 1.0}}, 1e9, "abgelaufen", "https://t.test/b",
       false, false},
      {"discord", {{"bot_id", "7"}, {"warte_ab", 1.0}}, 2.0, "koppeln",
       "https://auth.test/oauth2/authorize?client_id=7&scope=bot&permissions=68624", false, false},
      {"discord", {{"bot_id", "7"}, {"gekoppelt", true}, {"server_name", "Küche"}, {"fehler", "anders"}}, 2.0,
       "verbunden", "", false, false},
      {"discord", {{"bot_id", "7"}, {"gekoppelt", true}, {"intent_fehlt", true}, {"intent_ab", 10.0}}, 700.0,
       "intent", "", false, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.felder.dump());
    zustand_setzen(f.weg, f.felder);
    uhr = f.jetzt;
    const ordered_json s = wege->zustand(f.weg);
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s["schritt"], f.schritt);
    EXPECT_EQ(s["link"], f.link);
    EXPECT_EQ(s["netz"], f.netz);
    EXPECT_EQ(s["zeit"], f.zeit);
  }
  EXPECT_EQ(wege->zustand("discord")["ort"], "");
  wege->trennen("discord");
  EXPECT_EQ(wege->zustand("discord"), (ordered_json{{"weg", "discord"}, {"schritt", "aus"}}));
  EXPECT_FALSE(fs::exists(datei("chat-discord.bin")));
}

TEST_F(Wege, WaitingOnceMoreRenewsOnlyWhatItMust) {
  wege->nochmal("signal");
  wege->nochmal("telegram");
  EXPECT_FALSE(fs::exists(datei("chat-telegram.json")));

  zustand_setzen("telegram", {{"gekoppelt", true}, {"code", "ALT"}, {"abgelaufen", true}});
  uhr = 5000.0;
  wege->nochmal("telegram");
  ChatZugang paired(work(), "telegram");
  EXPECT_EQ(paired.get("code"), "ALT");
  EXPECT_EQ(paired.get("abgelaufen"), true);
  EXPECT_EQ(paired.get("warte_ab"), 5000.0);
  EXPECT_EQ(paired.get("intent_ab"), 0);

  zustand_setzen("telegram", {{"code", "ALT"}, {"warte_ab", 1.0}});
  wege->nochmal("telegram");
  const ordered_json code = ChatZugang(work(), "telegram").get("code");
  EXPECT_NE(code, "ALT");
  EXPECT_EQ(code.get<std::string>().size(), 12u);
  EXPECT_TRUE(wege->quelle("telegram").laeuft());

  zustand_setzen("discord", {{"gekoppelt", true}, {"intent_fehlt", true}, {"intent_ab", 1.0}});
  uhr = 6000.0;
  wege->nochmal("discord");
  EXPECT_EQ(ChatZugang(work(), "discord").get("intent_ab"), 6000.0);
}

}  // namespace
}  // namespace quorvel::handy::chat
