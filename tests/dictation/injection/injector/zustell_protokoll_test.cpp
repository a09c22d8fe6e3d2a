#include "dictation/injection/injector/zustell_protokoll.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/config_appdata.h"
#include "core/log_schwaerzen.h"
#include "core/schreibsperre.h"
#include "data_folders.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "platform/user_account.h"
#include "scoped_env.h"

namespace quorvel::injector {
namespace {

namespace fs = std::filesystem;

class ZustellProtokollTest : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    setze_melder({});
    setze_protokoll({});
    log_schwaerzen::vergessen();
    testing::DataFolderTest::TearDown();
  }
  fs::path log() { return config::appdata_dir() / "quorvel.log"; }
  std::string inhalt() {
    std::ifstream in(log(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(ZustellProtokollTest, AppendsWholePrefixedLinesFromManyThreads) {
  {
    std::ofstream(log(), std::ios::binary) << "[----] start: alt\n";
  }
  std::vector<std::thread> faeden;
  for (int f = 0; f < 4; ++f) {
    faeden.emplace_back([f] {
      for (int i = 0; i < 50; ++i) _protokoll("weg=block faden " + std::to_string(f));
    });
  }
  for (auto& t : faeden) t.join();
  std::istringstream zeilen(inhalt());
  std::string zeile;
  std::getline(zeilen, zeile);
  EXPECT_EQ(zeile, "[----] start: alt");
  int anzahl = 0;
  while (std::getline(zeilen, zeile)) {
    EXPECT_TRUE(zeile.rfind("[----] einfuegen: weg=block faden ", 0) == 0) << zeile;
    EXPECT_EQ(zeile.size(), std::string("[----] einfuegen: weg=block faden 0").size());
    ++anzahl;
  }
  EXPECT_EQ(anzahl, 200);
}

TEST_F(ZustellProtokollTest, TheLayersLinesLandThereUnlessACollectorIsSet) {
  protokoll_zeile("ziel laeuft mit hoeheren Rechten");
  EXPECT_EQ(inhalt(), "[----] einfuegen: ziel laeuft mit hoeheren Rechten\n");
}

TEST_F(ZustellProtokollTest, ARememberedDictationIsRedacted) {
  const std::string diktat = "das ist ein geheimer diktierter Satz";
  log_schwaerzen::merken(diktat);
  _protokoll("weg=tippen " + diktat);
  EXPECT_EQ(inhalt().find(diktat), std::string::npos);
  EXPECT_EQ(inhalt().rfind("[----] einfuegen: weg=tippen ", 0), 0u);
}

TEST_F(ZustellProtokollTest, AFileClosedOrRemovedByOtherCodeIsOpenedAgain) {
  _protokoll("eins");
  // Other code of the process closes every descriptor of the log.
  for (const auto& eintrag : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(eintrag.path(), ec) == log()) {
      ::close(std::stoi(eintrag.path().filename().string()));
    }
  }
  _protokoll("zwei");
  EXPECT_EQ(inhalt(), "[----] einfuegen: eins\n[----] einfuegen: zwei\n");
  fs::remove(log());
  _protokoll("drei");
  EXPECT_EQ(inhalt(), "[----] einfuegen: drei\n");
}

TEST_F(ZustellProtokollTest, AnUnopenableFileLosesTheLineQuietly) {
  fs::create_directories(log());
  EXPECT_NO_THROW(_protokoll("verloren"));
  EXPECT_TRUE(fs::is_directory(log()));
}

TEST_F(ZustellProtokollTest, TheWriteLockRefusesARealUsersLog) {
  ASSERT_TRUE(schreibsperre::ist_scharf());
  const auto home = platform::account_home();
  ASSERT_TRUE(home.has_value());
  testing::EnvRestore zurueck({"APPDATA"});
  ::setenv("APPDATA", (*home / ".config").c_str(), 1);
  EXPECT_THROW(_protokoll("nie"), schreibsperre::SperreVerletzt);
}

TEST_F(ZustellProtokollTest, LateSentencesGoToTheLogAndTheReceiver) {
  std::vector<std::string> zeilen;
  setze_protokoll([&](const std::string& z) { zeilen.push_back(z); });
  _melde_spaet("Satz eins");
  EXPECT_EQ(zeilen, std::vector<std::string>{"MELDUNG an den Nutzer: Satz eins"});

  std::vector<std::string> empfangen;
  setze_melder([&](const std::string& s) { empfangen.push_back(s); });
  _melde_spaet("Satz zwei");
  EXPECT_EQ(empfangen, std::vector<std::string>{"Satz zwei"});

  zeilen.clear();
  setze_melder([](const std::string&) { throw std::runtime_error("kein Signal"); });
  EXPECT_NO_THROW(_melde_spaet("Satz drei"));
  EXPECT_EQ(zeilen, (std::vector<std::string>{"MELDUNG an den Nutzer: Satz drei",
                                               "der Melder nahm den Satz nicht an (kein Signal)"}));
}

}  // namespace
}  // namespace quorvel::injector
