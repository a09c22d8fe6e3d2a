#include "phone/chat/zugang.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "log_fang.h"
#include "phone/handy/schluessel.h"
#include "platform/data_protection.h"
#include "test_files.h"

namespace quorvel::handy::chat {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using platform::dpapi::Knob;

const std::string KEY = "123456:AAH-geheimer_bot_schluessel";

class Chatzugang : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    logging::get("quorvel.handy").add_handler(fang);
  }
  void TearDown() override {
    logging::get("quorvel.handy").remove_handler(fang);
    platform::dpapi::set_knob(Knob::Works);
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path datei(const char* endung) const { return work() / "handy" / (std::string("chat-telegram") + endung); }
  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
};

TEST_F(Chatzugang, AnUnusableStateFileGivesAnEmptyStateAndIsReplacedWhole) {
  for (const std::string inhalt : {"[1, 2]", "{kaputt", "{\"name\": \"\xff\"}", "\"text\""}) {
    SCOPED_TRACE(inhalt);
    testing::write_file(datei(".json"), inhalt);
    ChatZugang z(work(), "telegram");
    EXPECT_TRUE(z.get("name").is_null());
    EXPECT_EQ(testing::read_file(datei(".json")), inhalt);
    EXPECT_TRUE(z.setze({{"fehler", "netz"}}));
    EXPECT_EQ(testing::read_file(datei(".json")), "{\n \"fehler\": \"netz\"\n}");
  }
}

TEST_F(Chatzugang, WritesOnlyRealChangesWithKeysInPlace) {
  ChatZugang z(work(), "discord");
  EXPECT_TRUE(z.setze({{"server_name", "Küche"}, {"zuletzt", "0"}}));
  EXPECT_FALSE(z.setze({{"zuletzt", "0"}}));
  // Any further write would fail loudly now.
  atomic_file::set_fault_injector(
      [](atomic_file::Step, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); });
  EXPECT_FALSE(z.setze({{"server_name", "Küche"}}));
  EXPECT_THROW(z.setze({{"fehler", nullptr}}), std::system_error);
  EXPECT_FALSE(z.get("fehler", "weg").is_null());
  atomic_file::set_fault_injector({});
  EXPECT_TRUE(z.setze({{"fehler", nullptr}}));
  EXPECT_TRUE(z.get("fehler", "weg").is_null());
  EXPECT_TRUE(z.setze({{"server_name", "Büro"}}));
  EXPECT_EQ(testing::read_file(work() / "handy" / "chat-discord.json"),
            "{\n \"server_name\": \"Büro\",\n \"zuletzt\": \"0\",\n \"fehler\": null\n}");
  EXPECT_EQ(ChatZugang(work(), "discord").get("server_name"), "Büro");
}

TEST_F(Chatzugang, TheKeyIsStoredProtectedAndNeverShown) {
  ChatZugang z(work(), "telegram");
  z.setze({{"gekoppelt", true}, {"offset", 7}});
  z.speichere(KEY, {{"warte_ab", 1.5}});
  EXPECT_EQ(z.version(), 1u);
  EXPECT_EQ(z.get("offset"), nullptr);
  EXPECT_EQ(testing::read_file(datei(".json")), "{\n \"warte_ab\": 1.5\n}");
  const std::string blob = testing::read_file(datei(".bin"));
  EXPECT_EQ(blob.find(KEY), std::string::npos);
  EXPECT_EQ(schluessel::entschuetzen(blob), KEY);
  EXPECT_TRUE(z.eingerichtet());
  z.setze({{"gekoppelt", true}});
  EXPECT_EQ(text(z), "ChatZugang(weg='telegram', gekoppelt=True)");

  // Once read the key stays known; a fresh object reads the file.
  fs::remove(datei(".bin"));
  EXPECT_EQ(z.token(), KEY);
  EXPECT_EQ(ChatZugang(work(), "telegram").token(), std::nullopt);
  for (const auto& zeile : fang->zeilen()) EXPECT_EQ(zeile.find(KEY), std::string::npos) << zeile;
}

TEST_F(Chatzugang, WithoutDataProtectionNothingIsWritten) {
  ChatZugang z(work(), "telegram");
  platform::dpapi::set_knob(Knob::NoDpapi);
  try {
    z.speichere(KEY, {{"warte_ab", 1.0}});
    FAIL() << "stored without protection";
  } catch (const schluessel::SchluesselFehler& e) {
    EXPECT_EQ(std::string(e.what()).find(KEY), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(work() / "handy"));
  EXPECT_EQ(z.version(), 0u);

  platform::dpapi::set_knob(Knob::Works);
  z.speichere(KEY, {{"warte_ab", 1.0}});
  platform::dpapi::set_knob(Knob::AnotherUser);
  ChatZugang fremd(work(), "telegram");
  EXPECT_EQ(fremd.token(), std::nullopt);
  EXPECT_TRUE(fremd.eingerichtet());
  EXPECT_EQ(fang->zeilen().back(), "Chat telegram: Schluessel nicht lesbar");
}

TEST_F(Chatzugang, APassOfAnOldKeyWritesNothingIntoTheNewState) {
  ChatZugang z(work(), "discord");
  z.speichere(KEY, {{"warte_ab", 1.0}});
  const auto pass = z.version();
  EXPECT_TRUE(z.setze_wenn(pass, {{"zuletzt", "5"}}));
  z.speichere("neuer-schluessel", {{"warte_ab", 2.0}});
  EXPECT_FALSE(z.setze_wenn(pass, {{"abgelaufen", true}}));
  EXPECT_TRUE(z.get("abgelaufen").is_null());
  z.trenne();
  EXPECT_EQ(z.version(), pass + 2);
  EXPECT_FALSE(z.eingerichtet());
  EXPECT_FALSE(fs::exists(work() / "handy" / "chat-discord.json"));
  const auto zeilen = fang->zeilen().size();
  z.trenne();
  EXPECT_EQ(fang->zeilen().size(), zeilen);
}

}  // namespace
}  // namespace quorvel::handy::chat
