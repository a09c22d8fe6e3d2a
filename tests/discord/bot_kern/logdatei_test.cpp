#include "discord/bot_kern/logdatei.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::discord_bot::logdatei {
namespace {

TEST(Schwaerzer, MaskiertDieGeheimnisseDesLaufs) {
  Schwaerzer s({"abcde", "geheim", "geheim", "", "geheimnis123"});
  s.hinzufuegen("");
  EXPECT_EQ(s("abcde geheim"), "abcde ***");
  // The longer secret holds the shorter one: one mask, not "***nis123".
  EXPECT_EQ(s("x geheimnis123 y"), "x *** y");
  EXPECT_EQ(s("geheim+geheim GEHEIM"), "***+*** GEHEIM");
  // Then the key shapes.
  EXPECT_EQ(s("t=" + std::string(40, 'a')), "t=[entfernt]");
}

class LogdateiTest : public testing::DataFolderTest {
 protected:
  std::filesystem::path pfad() const { return work() / "logs" / "kind.log"; }
  std::filesystem::path sicherung() const { return work() / "logs" / "kind.log.1"; }
};

TEST_F(LogdateiTest, EineZeileJeEintragMitCrLf) {
  Logdatei log(pfad(), std::make_shared<Schwaerzer>(std::vector<std::string>{"tokentoken"}));
  log.schreiben("eins\r\n");
  log.schreiben("zwei\n\n\r\n");
  log.schreiben("\r\n");
  log.schreiben("mit tokentoken und ü");
  EXPECT_EQ(testing::read_file(pfad()), "eins\r\nzwei\r\n\r\nmit *** und ü\r\n");
  EXPECT_FALSE(std::filesystem::exists(sicherung()));
}

TEST_F(LogdateiTest, WirdAnDerGrenzeZurSicherung) {
  Logdatei log(pfad(), nullptr, 30);
  testing::write_file(pfad(), std::string(20, 'x'));
  log.schreiben("123456789");  // 9 + line feed: exactly at the cap
  EXPECT_FALSE(std::filesystem::exists(sicherung()));
  // "ä" is one character though two bytes: the cap counts characters.
  testing::write_file(pfad(), std::string(20, 'x'));
  log.schreiben("ä23456789");
  EXPECT_FALSE(std::filesystem::exists(sicherung()));
  testing::write_file(pfad(), std::string(20, 'x'));
  log.schreiben("1234567890");  // 11 characters: the file moves first
  EXPECT_EQ(testing::read_file(sicherung()), std::string(20, 'x'));
  EXPECT_EQ(testing::read_file(pfad()), "1234567890\r\n");
}

TEST_F(LogdateiTest, UeberlangerEintragStehtAllein) {
  Logdatei log(pfad(), nullptr, 5);
  testing::write_file(pfad(), "");
  log.schreiben("langer eintrag");
  EXPECT_EQ(testing::read_file(sicherung()), "");
  EXPECT_EQ(testing::read_file(pfad()), "langer eintrag\r\n");
  log.schreiben("noch einer");
  // One backup only: the previous one is replaced.
  EXPECT_EQ(testing::read_file(sicherung()), "langer eintrag\r\n");
  EXPECT_EQ(testing::read_file(pfad()), "noch einer\r\n");
}

}  // namespace
}  // namespace quorvel::discord_bot::logdatei
