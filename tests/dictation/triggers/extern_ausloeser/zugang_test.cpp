#include "dictation/triggers/extern_ausloeser/zugang.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::extern_ausloeser {
namespace {

class Zugang : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  void schreiben(const std::string& inhalt) { testing::write_file(zugang_pfad(appdata()), inhalt); }
};

TEST_F(Zugang, TokensAreFreshHex) {
  std::set<std::string> gesehen;
  for (int i = 0; i < 20; ++i) {
    std::string t = neues_token();
    EXPECT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    gesehen.insert(t);
  }
  EXPECT_EQ(gesehen.size(), 20u);
}

TEST_F(Zugang, TheFileIsWrittenPrivateAndReadBack) {
  auto ordner = appdata() / "neu" / "Quorvel";
  ASSERT_TRUE(schreibe_zugang(ordner, 49517, std::string(32, 'c')));
  EXPECT_EQ(testing::read_file(ordner / DATEI),
            "{\"port\": 49517, \"token\": \"" + std::string(32, 'c') + "\"}");
  EXPECT_EQ(lese_zugang(ordner), std::pair(49517, std::string(32, 'c')));
  ASSERT_TRUE(schreibe_zugang(ordner, 50001, "d"));
  EXPECT_EQ(lese_zugang(ordner), std::pair(50001, std::string("d")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner), {}), 1);
}

// The mode is the user's alone from the moment the partial file exists, not
// only once it is renamed.
TEST_F(Zugang, NobodyElseCanReadItForAMoment) {
  schreiben("{\"port\": 1, \"token\": \"x\"}");
  std::filesystem::permissions(zugang_pfad(appdata()), std::filesystem::perms(0644));
  std::set<unsigned> modi;
  atomic_file::set_fault_injector([&](atomic_file::Step step, const std::filesystem::path&) {
    if (step == atomic_file::Step::Write) {
      for (const auto& e : std::filesystem::directory_iterator(appdata())) {
        struct stat info {};
        if (e.path() != zugang_pfad(appdata()) && ::stat(e.path().c_str(), &info) == 0) modi.insert(info.st_mode & 0777);
      }
    }
    return std::error_code();
  });
  ASSERT_TRUE(schreibe_zugang(appdata(), 2, "y"));
  EXPECT_EQ(modi, std::set<unsigned>{0600});
  struct stat info {};
  ASSERT_EQ(::stat(zugang_pfad(appdata()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Zugang, AFailedWriteIsFalse) {
  atomic_file::set_fault_injector([](atomic_file::Step step, const std::filesystem::path&) {
    return step == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  EXPECT_FALSE(schreibe_zugang(appdata(), 49517, "t"));
  EXPECT_EQ(lese_zugang(appdata()), std::nullopt);
  atomic_file::set_fault_injector(nullptr);
  schreiben("");
  EXPECT_FALSE(schreibe_zugang(zugang_pfad(appdata()), 49517, "t"));  // a file where the folder should be
}

TEST_F(Zugang, OnlyAUsableFileIsRead) {
  using Paar = std::optional<std::pair<int, std::string>>;
  struct Fall {
    std::string inhalt;
    Paar erwartet;
  };
  const std::vector<Fall> faelle{
      {R"({"port": 49517, "token": "abc"})", Paar({49517, "abc"})},
      {R"({"port": "49517", "token": "abc"})", Paar({49517, "abc"})},
      {R"({"token": "abc", "port": 65535, "mehr": 1})", Paar({65535, "abc"})},
      {R"({"port": 1, "token": "abc"})", Paar({1, "abc"})},
      {R"({"port": 0, "token": "abc"})", std::nullopt},
      {R"({"port": 65536, "token": "abc"})", std::nullopt},
      {R"({"port": -1, "token": "abc"})", std::nullopt},
      {R"({"port": "port", "token": "abc"})", std::nullopt},
      {R"({"port": "4x", "token": "abc"})", std::nullopt},
      {R"({"port": "99999999999999999999", "token": "abc"})", std::nullopt},
      {R"({"port": 49517.5, "token": "abc"})", std::nullopt},
      {R"({"port": true, "token": "abc"})", std::nullopt},
      {R"({"port": 49517, "token": ""})", std::nullopt},
      {R"({"port": 49517})", std::nullopt},
      {R"({"port": 49517, "token": null})", std::nullopt},
      {R"([49517, "abc"])", std::nullopt},
      {R"({"port": 49517, "token": "abc")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.inhalt);
    schreiben(f.inhalt);
    EXPECT_EQ(lese_zugang(appdata()), f.erwartet);
  }
  std::filesystem::remove(zugang_pfad(appdata()));
  EXPECT_EQ(lese_zugang(appdata()), std::nullopt);
}

}  // namespace
}  // namespace quorvel::extern_ausloeser
