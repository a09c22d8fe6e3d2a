#include "core/protokoll.h"

#include "core/logdatei.h"
#include "core/logging.h"
#include "core/unraisable.h"
#include "data_folders.h"
#include "log_test_files.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::protokoll {
namespace {

using testing::read_file;
namespace fs = std::filesystem;

class Fremd : public logging::Handler {
 protected:
  void emit(const logging::Record&) override {}
};

int eigene() {
  int n = 0;
  for (const auto& h : logging::root().handlers()) n += h->marker("_quorvel_protokoll");
  return n;
}

class Protokoll : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    auto t = testing::fixed_time();
    logdatei::set_clocks(nullptr, [t] { return t; });
    logging::root().set_level(logging::Level::NotSet);
  }
  void TearDown() override {
    abbauen();
    logging::root().set_level(logging::Level::NotSet);
    logdatei::set_clocks(nullptr, nullptr);
    DataFolderTest::TearDown();
  }
  fs::path log() const { return appdata() / "quorvel.log"; }
  fs::path crash() const { return appdata() / "crash.log"; }
};

TEST_F(Protokoll, SettingUpTwiceLeavesOneHandlerAndOneHook) {
  auto fremd = std::make_shared<Fremd>();
  logging::root().add_handler(fremd);
  EXPECT_TRUE(einrichten(appdata()));
  EXPECT_TRUE(einrichten(appdata()));
  EXPECT_EQ(eigene(), 1);
  EXPECT_NE(unraisable::hook(), &unraisable::default_hook);
  EXPECT_TRUE(logdatei::wache_laeuft());
  abbauen();
  EXPECT_EQ(eigene(), 0);
  EXPECT_EQ(unraisable::hook(), &unraisable::default_hook);
  EXPECT_FALSE(logdatei::wache_laeuft());
  abbauen();
  EXPECT_EQ(unraisable::hook(), &unraisable::default_hook);
  auto rest = logging::root().handlers();
  EXPECT_NE(std::find(rest.begin(), rest.end(), fremd), rest.end());
  logging::root().remove_handler(fremd);
}

TEST_F(Protokoll, TheRootThresholdBecomesWarningUnlessMorePermissive) {
  struct Fall {
    logging::Level vorher, nachher;
  };
  for (const Fall& f : {Fall{logging::Level::Error, logging::Level::Warning},
                        Fall{logging::Level::NotSet, logging::Level::Warning},
                        Fall{logging::Level::Debug, logging::Level::Debug}}) {
    logging::root().set_level(f.vorher);
    ASSERT_TRUE(einrichten(appdata()));
    EXPECT_EQ(logging::root().level(), f.nachher);
    abbauen();
  }
}

TEST_F(Protokoll, WarningsOfEveryChannelReachTheLogRedacted) {
  ASSERT_TRUE(einrichten(appdata()));
  logging::get("netz.abruf").info("nicht im Protokoll");
  logging::get("netz.abruf").warning("Zeitlimit");
  logging::get("netz.abruf").warning("Zeitlimit");
  logging::get("diktat").log(logging::Level::Error, "fehlgeschlagen", "RuntimeError: text='hallo welt'");
  EXPECT_EQ(read_file(log()),
            "[kanal] netz.abruf: Zeitlimit\n"
            "[kanal] diktat: fehlgeschlagen\nRuntimeError: text=[geschwaerzt: 10 Zeichen, 2 Woerter]\n");
}

TEST_F(Protokoll, ExceptionsThatCannotPropagateGoToTheCrashLog) {
  ASSERT_TRUE(einrichten(appdata()));
  unraisable::hook()({"", "<Aufnahme>", "std::runtime_error", "prompt='geheim wort'", ""});
  unraisable::guard("Fenster::~Fenster", [] { throw std::logic_error("kaputt"); });
  std::string text = read_file(crash());
  EXPECT_EQ(text.substr(0, text.find("\n\n2026", 1) + 1),
            "\n2026-10-01 14:03:59  unraisable: Exception ignored\n"
            "  Objekt:   <Aufnahme>\n"
            "  Ausnahme: std::runtime_error: prompt=[geschwaerzt: 11 Zeichen, 2 Woerter]\n");
  EXPECT_NE(text.find("\n\n2026-10-01 14:03:59  unraisable: Exception ignored\n"
                      "  Objekt:   Fenster::~Fenster\n  Ausnahme: std::logic_error: kaputt\n  File \""),
            std::string::npos);
  EXPECT_NE(text.find("protokoll_test.cpp\", line "), std::string::npos);
}

TEST_F(Protokoll, AFileInThePlaceOfTheFolderSetsUpNothing) {
  fs::create_directories(work());
  testing::write_file(work() / "datei", "x");
  EXPECT_FALSE(einrichten(work() / "datei"));
  EXPECT_EQ(eigene(), 0);
  EXPECT_EQ(unraisable::hook(), &unraisable::default_hook);
}

}  // namespace
}  // namespace quorvel::protokoll
