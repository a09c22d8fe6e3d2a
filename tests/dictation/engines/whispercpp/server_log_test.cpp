#include "dictation/engines/whispercpp/server_log.h"

#include "../engine_fixture.h"
#include "core/atomic_file.h"

namespace quorvel::whispercpp {
namespace {

using ServerLogTest = testing::EngineTest;

TEST_F(ServerLogTest, TrimmingGoesToTheLogServiceOnlyWithoutAWriter) {
  std::vector<std::tuple<std::filesystem::path, std::int64_t, std::int64_t, bool>> aufrufe;
  engines::set_log_begrenzen([&](const std::filesystem::path& p, std::int64_t max, std::int64_t behalten, bool ohne) {
    aufrufe.emplace_back(p, max, behalten, ohne);
    return std::int64_t{2097152};
  });
  EXPECT_EQ(server_log_begrenzen(server_log_pfad()), 2097152);
  ASSERT_EQ(aufrufe.size(), 1u);
  EXPECT_EQ(aufrufe[0], std::make_tuple(app() / "whispercpp.log", LOG_MAX_BYTES, LOG_BEHALTEN_BYTES, true));
  engines::set_log_begrenzen([](auto&&...) -> std::int64_t { throw std::runtime_error("x"); });
  EXPECT_EQ(server_log_begrenzen(server_log_pfad()), -1);
}

TEST_F(ServerLogTest, TheEndWindowNeverReachesBeforeTheStartOffset) {
  auto pfad = work() / "log.txt";
  std::string inhalt(20000, 'a');
  atomic_file::replace(pfad, inhalt);
  EXPECT_EQ(protokoll_ende(pfad).size(), 8192u);
  EXPECT_EQ(protokoll_ende(pfad, 8192, 15000).size(), 5000u);
  EXPECT_EQ(protokoll_ende(pfad, 8192, 20000), "");
  EXPECT_EQ(protokoll_ende(work() / "fehlt.txt"), "");
  atomic_file::replace(pfad, "xx\xc3\xa4yz");  // "ä" cut in half by the window
  EXPECT_EQ(protokoll_ende(pfad, 3), "\xEF\xBF\xBDyz");
}

TEST_F(ServerLogTest, StartFailureSentences) {
  engines::set_sprache([] { return std::string("de"); });
  EXPECT_NE(startfehler_text(0xC0000135).find("Visual C++"), std::string::npos);
  EXPECT_NE(startfehler_text(-1073741511).find("Visual C++"), std::string::npos);
  EXPECT_EQ(startfehler_text(1).find("Visual C++"), std::string::npos);
  EXPECT_TRUE(startfehler_text(std::nullopt).starts_with("Die Spracherkennung konnte nicht starten."));
  engines::set_sprache([] { return std::string("en"); });
  EXPECT_TRUE(startfehler_text(0xC0000142).starts_with("Speech recognition is missing a Windows system file"));
  EXPECT_TRUE(startfehler_text(1).starts_with("Speech recognition could not start."));
  engines::set_sprache([]() -> std::string { throw std::runtime_error("no ui"); });
  EXPECT_TRUE(startfehler_text(1).starts_with("Die Spracherkennung"));
}

}  // namespace
}  // namespace quorvel::whispercpp
