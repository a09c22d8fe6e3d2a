#include "discord/bot/komponenten.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "discord/bot/pfade.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::discord_bot::komponenten {
namespace {

namespace fs = std::filesystem;

TEST(Komponenten, MegabyteAufwaerts) {
  for (auto [bytes, erwartet] : {std::pair<std::int64_t, std::int64_t>{0, 0}, {1, 1}, {1048576, 1}, {1048577, 2},
                                 {PAKET_BYTES, 39}, {LLM_BYTES, 2382}}) {
    EXPECT_EQ(mb(bytes), erwartet) << bytes;
  }
}

class PaketQuelle : public testing::DataFolderTest {
 protected:
  fs::path baum() const { return work() / "discord-bot" / "paket"; }
  void archiv(const std::string& version, std::optional<std::string> sha, int alter_s) {
    const auto pfad = baum() / ("quorvel-discord-bot-" + version + ".zip");
    testing::write_file(pfad, "PK");
    fs::last_write_time(pfad, fs::file_time_type::clock::now() - std::chrono::seconds(alter_s));
    if (sha) testing::write_file(pfad.string() + ".sha256", *sha);
  }
};

TEST_F(PaketQuelle, UeberschreibungGewinnt) {
  archiv("0.1.0", std::string(64, 'a'), 10);
  for (const char* leer : {"  ", "\"\""}) {
    testing::ScopedEnv env(std::string(pfade::ENV_PAKET), leer);
    EXPECT_EQ(paket_quelle(baum(), true)->art, "quellbaum") << leer;
  }
  fs::create_directories(work() / "mit blank");
  testing::ScopedEnv env(std::string(pfade::ENV_PAKET), "  \"" + (work() / "mit blank").string() + "\"  ");
  auto q = paket_quelle(baum(), true);
  EXPECT_EQ(q->art, "ordner");
  EXPECT_EQ(q->ziel, (work() / "mit blank").string());
  EXPECT_EQ(q->sha, std::nullopt);
  testing::ScopedEnv fehlt(std::string(pfade::ENV_PAKET), (work() / "fehlt.zip").string());
  EXPECT_EQ(paket_quelle(baum(), true)->art, "zip");
}

TEST_F(PaketQuelle, NeuestesArchivMitPruefsumme) {
  archiv("0.1.0", std::string(64, 'A') + "  quorvel-discord-bot-0.1.0.zip\n", 20);
  archiv("0.2.0", std::nullopt, 5);
  auto q = paket_quelle(baum(), true);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->art, "quellbaum");
  EXPECT_EQ(q->ziel, (baum() / "quorvel-discord-bot-0.1.0.zip").string());
  EXPECT_EQ(q->sha, std::string(64, 'a'));
  // The packaged program never looks at a source tree.
  EXPECT_EQ(paket_quelle(baum(), false)->art, "url");
  EXPECT_EQ(paket_quelle(work() / "fehlt", true)->art, "url");
  EXPECT_TRUE(paket_quelle(work() / "fehlt", false)->ziel.ends_with("/discord-bot/quorvel-discord-bot-0.3.0.zip"));
}

TEST_F(PaketQuelle, Pruefsummendatei) {
  const auto pfad = work() / "x.sha256";
  for (auto [inhalt, erwartet] : std::initializer_list<std::pair<std::string, std::optional<std::string>>>{
           {std::string(63, 'a'), std::nullopt},
           {std::string(65, 'a'), std::nullopt},
           {"", std::nullopt},
           {std::string(64, 'F'), std::string(64, 'f')},
           {"\n " + std::string(64, 'b') + "  name.zip", std::string(64, 'b')}}) {
    testing::write_file(pfad, inhalt);
    EXPECT_EQ(sha_datei(pfad), erwartet) << inhalt;
  }
  EXPECT_EQ(sha_datei(work() / "fehlt.sha256"), std::nullopt);
}

}  // namespace
}  // namespace quorvel::discord_bot::komponenten
