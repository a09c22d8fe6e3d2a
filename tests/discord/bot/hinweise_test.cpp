#include "discord/bot/hinweise.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::discord_bot::hinweise {
namespace {

namespace fs = std::filesystem;

class HinweiseTest : public testing::DataFolderTest {
 protected:
  fs::path ordner() const { return work() / "lizenzen"; }
  fs::path app() const { return work() / "app_licenses"; }
};

TEST_F(HinweiseTest, HinweisdateiMitCrLfUndZehnBloecken) {
  ablegen(ordner(), work() / "gibt_es_nicht");
  const auto text = testing::read_file(ordner() / "HINWEISE.txt");
  EXPECT_TRUE(text.starts_with("Lizenzen der Bausteine des Quorvel-Discord-Bots\r\n" + std::string(47, '=') + "\r\n\r\n"));
  EXPECT_TRUE(text.ends_with("im Bot-Paket.\r\n"));
  EXPECT_EQ(testing::vorkommen(text, "\n"), testing::vorkommen(text, "\r\n"));
  // Ten blocks after the title and the introduction, one empty line apart.
  EXPECT_EQ(testing::vorkommen(text, "\r\n\r\n"), 2u + 9u);
  EXPECT_TRUE(vorhanden(ordner()));
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner()), fs::directory_iterator()), 1);
}

TEST_F(HinweiseTest, VolltexteByteGenauUndNieErsetzt) {
  testing::write_file(app() / "MIT.txt", "MIT\r\n\xff roh\n");
  testing::write_file(app() / "Apache-2.0.txt", "neu");
  fs::create_directories(app() / "GPL-3.0.txt");
  testing::write_file(ordner() / "Apache-2.0.txt", "alt");
  testing::write_file(ordner() / "HINWEISE.txt", "veraltet");
  ablegen(ordner(), app());
  EXPECT_EQ(testing::read_file(ordner() / "MIT.txt"), "MIT\r\n\xff roh\n");
  EXPECT_EQ(testing::read_file(ordner() / "Apache-2.0.txt"), "alt");
  EXPECT_FALSE(fs::exists(ordner() / "GPL-3.0.txt"));
  EXPECT_NE(testing::read_file(ordner() / "HINWEISE.txt"), "veraltet");
  // A folder of that name in the notice folder blocks the copy.
  testing::write_file(app() / "GPL-3.0.txt.tmp", "");
  fs::remove_all(app() / "GPL-3.0.txt");
  testing::write_file(app() / "GPL-3.0.txt", "gpl");
  fs::create_directories(ordner() / "GPL-3.0.txt");
  ablegen(ordner(), app());
  EXPECT_TRUE(fs::is_directory(ordner() / "GPL-3.0.txt"));
}

TEST_F(HinweiseTest, FehlerBleibenStill) {
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  EXPECT_NO_THROW(ablegen(ordner(), app()));
  atomic_file::set_fault_injector({});
  EXPECT_FALSE(vorhanden(ordner()));
  testing::write_file(work() / "datei", "x");
  EXPECT_NO_THROW(ablegen(work() / "datei" / "unter", app()));
  fs::create_directories(work() / "leer" / "HINWEISE.txt");
  EXPECT_FALSE(vorhanden(work() / "leer"));
}

}  // namespace
}  // namespace quorvel::discord_bot::hinweise
