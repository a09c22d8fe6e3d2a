#include "dictation/engines/parakeet/dateien.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "data_folders.h"
#include "dictation/engines/parakeet/konstanten.h"

namespace quorvel::parakeet {
namespace {
namespace fs = std::filesystem;

class ParakeetDateienTest : public testing::DataFolderTest {
 protected:
  fs::path vollstaendig() {
    auto ordner = work() / "modell";
    fs::create_directories(ordner);
    for (auto name : MODELL_DATEIEN) {
      std::ofstream(ordner / name) << "x";
    }
    return ordner;
  }
};

TEST_F(ParakeetDateienTest, AnUnusableFolderLacksAllFiveInTableOrder) {
  std::vector<std::string> alle(MODELL_DATEIEN.begin(), MODELL_DATEIEN.end());
  std::ofstream(work() / "datei") << "x";
  for (const std::optional<std::string>& dir :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>((work() / "nirgends").string()), std::optional<std::string>((work() / "datei").string())}) {
    EXPECT_EQ(fehlende_dateien(dir), alle);
    EXPECT_FALSE(modell_vollstaendig(dir));
  }
}

TEST_F(ParakeetDateienTest, EmptyOrMissingFilesAreNamedAlone) {
  auto ordner = vollstaendig();
  EXPECT_TRUE(fehlende_dateien(ordner.string()).empty());
  EXPECT_TRUE(modell_vollstaendig(ordner.string()));

  std::ofstream(ordner / "vocab.txt", std::ios::trunc).flush();
  EXPECT_EQ(fehlende_dateien(ordner.string()), std::vector<std::string>{"vocab.txt"});

  fs::remove(ordner / "nemo128.onnx");
  fs::remove(ordner / "config.json");
  fs::create_directory(ordner / "config.json");  // a folder in a file's place
  EXPECT_EQ(fehlende_dateien(ordner.string()), (std::vector<std::string>{"nemo128.onnx", "vocab.txt", "config.json"}));
}

TEST_F(ParakeetDateienTest, HookingInPutsTheFolderInFrontOnceAndRegistersItsLibraries) {
  auto mit_capi = work() / "laufzeit";
  fs::create_directories(mit_capi / "onnxruntime" / "capi");
  auto ohne_capi = work() / "ohne";
  fs::create_directories(ohne_capi);
  platform::RecordedDllSearch lader;

  laufzeit_einhaengen(ohne_capi.string(), lader);
  EXPECT_TRUE(lader.trace().empty());
  laufzeit_einhaengen(mit_capi.string(), lader);
  laufzeit_einhaengen(mit_capi.string(), lader);
  laufzeit_einhaengen((work() / "fehlt").string(), lader);
  laufzeit_einhaengen(std::nullopt, lader);

  auto orte = laufzeit_orte();
  ASSERT_GE(orte.size(), 2u);
  EXPECT_EQ(orte[0], fs::absolute(mit_capi));
  EXPECT_EQ(std::count(orte.begin(), orte.end(), fs::absolute(mit_capi)), 1);
  EXPECT_EQ(orte[1], fs::absolute(ohne_capi));
  ASSERT_EQ(lader.trace().size(), 2u);
  EXPECT_NE(lader.trace()[0].find((mit_capi / "onnxruntime" / "capi").string()), std::string::npos);
}

TEST_F(ParakeetDateienTest, TheRuntimeLoadsHereWithoutAFolder) {
  EXPECT_TRUE(laufzeit_da());
  EXPECT_TRUE(laufzeit_da((work() / "fehlt").string()));
}

}  // namespace
}  // namespace quorvel::parakeet
