#include <gtest/gtest.h>

#include "chat_fake.h"
#include "data_folders.h"
#include "log_fang.h"
#include "phone/ablage/ablage.h"
#include "phone/chat/wege.h"
#include "phone/chat/zugang.h"
#include "phone/dienst/dienst.h"
#include "platform/data_protection.h"

namespace quorvel::handy::dienst {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using testing::ChatFake;

const std::string KEY = "123456:AAH-geheim_bot";
const std::string BOT = "POST /bot" + KEY;

json ok(const json& result) { return {{"ok", true}, {"result", result}}; }

class ChatSteuerung : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    logging::get("quorvel.handy").add_handler(fang);
    fake = std::make_unique<ChatFake>(work() / "fake");
    auto e = std::make_shared<chat::Endpunkte>();
    e->telegram.api = fake->basis();
    e->telegram.warten = 0;
    e->telegram.ca_datei = fake->ca();
    e->discord.api = fake->basis() + "/api/v10";
    e->discord.ca_datei = fake->ca();
    o.pc_name = "Büro";
    o.chat_endpunkte = e;
    o.bei_aenderung = [this] { ++meldungen; };
    o.erkenne = [](std::span<const float>) { return std::optional<std::string>("Milch und Brot"); };
    o.dekodiere = [](const fs::path&, double) { return std::vector<float>(16000, 0.1f); };
    fake->setze(BOT + "/getMe", {200, ok({{"username", "notiz_bot"}}).dump()});
    fake->setze(BOT + "/sendMessage", {200, ok(json::object()).dump()});
  }
  void TearDown() override {
    dienst.reset();
    fake.reset();
    platform::dpapi::set_knob(platform::dpapi::Knob::Works);
    logging::get("quorvel.handy").remove_handler(fang);
    DataFolderTest::TearDown();
  }
  void bauen() { dienst = std::make_unique<HandyDienst>(work(), o); }
  bool gelogged(const std::string& zeile) {
    const auto z = fang->zeilen();
    return std::find(z.begin(), z.end(), zeile) != z.end();
  }

  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
  std::unique_ptr<ChatFake> fake;
  DienstOptionen o;
  std::unique_ptr<HandyDienst> dienst;
  std::atomic<int> meldungen{0};
};

TEST_F(ChatSteuerung, AChatNoteIsPairedStoredTranscribedAndAnswered) {
  // Telegram as it behaves: the start with the code, then a voice message,
  // each update only until it is marked read.
  fake->handler(BOT + "/getUpdates", [this](const ChatFake::Anfrage& a) {
    const std::int64_t ab = json::parse(a.body).value("offset", std::int64_t{0});
    const std::string code = chat::ChatZugang(work(), "telegram").get("code", "").get<std::string>();
    json liste = json::array();
    if (ab <= 1) {
      liste.push_back({{"update_id", 1},
                       {"message", {{"message_id", 1}, {"chat", {{"id", 42}, {"type", "private"}}}, {"text", "/start " + code}}}});
    }
    if (ab <= 2) {
      liste.push_back({{"update_id", 2},
                       {"message", {{"message_id", 2}, {"date", 1700000000}, {"chat", {{"id", 42}}},
                                    {"voice", {{"file_id", "f1"}, {"duration", 1}}}}}});
    }
    return ChatFake::Antwort{200, ok(liste).dump()};
  });
  fake->setze(BOT + "/getFile", {200, ok({{"file_path", "voice/f1.oga"}}).dump()});
  fake->setze("GET /file/bot" + KEY + "/voice/f1.oga", {200, "OggS-ton"});
  bauen();
  EXPECT_FALSE(dienst->chat_eingerichtet());
  EXPECT_FALSE(dienst->chat_starten());
  EXPECT_EQ(dienst->chat_einrichten("telegram", KEY), (ordered_json{{"ok", true}}));
  EXPECT_TRUE(dienst->chat_eingerichtet());
  ASSERT_TRUE(fake->warte_auf(BOT + "/sendMessage", [](const ChatFake::Anfrage& a) {
    return json::parse(a.body).value("text", "") == "Milch und Brot";
  }));
  const auto n = dienst->ablage().finde("telegram-42-2");
  ASSERT_TRUE(n);
  EXPECT_EQ((*n)["status"], "fertig");
  EXPECT_EQ(dienst->chat_zustand("telegram")["schritt"], "verbunden");
  dienst->stop();
  EXPECT_FALSE(dienst->chat_zustand("telegram").empty());
  for (const auto& z : fang->zeilen()) EXPECT_EQ(z.find("AAH"), std::string::npos) << z;
}

TEST_F(ChatSteuerung, ACancelKeepsAGoodCheckFromStoringAnything) {
  bauen();
  fake->handler(BOT + "/getMe", [this](const ChatFake::Anfrage&) {
    dienst->chat_abbrechen();
    return ChatFake::Antwort{200, ok({{"username", "notiz_bot"}}).dump()};
  });
  EXPECT_EQ(dienst->chat_einrichten("telegram", KEY), (ordered_json{{"fehler", "handy.chat.err.abgebrochen"}}));
  EXPECT_FALSE(dienst->chat_eingerichtet());
  EXPECT_EQ(meldungen, 1);
  // A cancel the caller made before the check began is not lost either.
  auto frueh = std::make_shared<std::atomic<bool>>(true);
  fake->setze(BOT + "/getMe", {200, ok({{"username", "notiz_bot"}}).dump()});
  EXPECT_EQ(dienst->chat_einrichten("telegram", KEY, frueh), (ordered_json{{"fehler", "handy.chat.err.abgebrochen"}}));
  EXPECT_FALSE(fs::exists(work() / "handy" / "chat-telegram.bin"));
  dienst->chat_abbrechen();
}

TEST_F(ChatSteuerung, AFailureToStoreTheKeyIsTheServicesOwnError) {
  bauen();
  platform::dpapi::set_knob(platform::dpapi::Knob::NoDpapi);
  EXPECT_EQ(dienst->chat_einrichten("telegram", KEY), (ordered_json{{"fehler", "handy.chat.err.dienst"}}));
  EXPECT_TRUE(gelogged("Handy-Dienst: Chat einrichten"));
  EXPECT_FALSE(fs::exists(work() / "handy" / "chat-telegram.bin"));
  EXPECT_FALSE(dienst->chat_starten());
  EXPECT_THROW(dienst->chat_anstossen("signal"), std::out_of_range);
}

}  // namespace
}  // namespace quorvel::handy::dienst
