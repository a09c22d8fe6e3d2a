#include "dictation/engines/whispercpp/protokoll.h"

#include "../engine_fixture.h"

namespace quorvel::whispercpp {
namespace {

using ProtokollTest = testing::EngineTest;

TEST_F(ProtokollTest, OneLinePerCallWithItsBracket) {
  protokoll("whispercpp: eins");
  protokoll("whispercpp: zwei", "A-201");
  EXPECT_EQ(app_log(), "[----] whispercpp: eins\n[A-201] whispercpp: zwei\n");
}

TEST_F(ProtokollTest, AnUnusableAppDataFolderWritesNothingAndDoesNotThrow) {
  engines::set_appdata_dir([]() -> std::filesystem::path { throw std::runtime_error("kein Ordner"); });
  EXPECT_NO_THROW(protokoll("x"));
  engines::set_appdata_dir([d = work() / "fehlt" / "tief"] { return d; });
  EXPECT_NO_THROW(protokoll("x"));
  EXPECT_FALSE(std::filesystem::exists(work() / "fehlt"));
}

}  // namespace
}  // namespace quorvel::whispercpp
