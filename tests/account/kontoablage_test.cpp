#include "account/kontoablage.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/file_ops.h"
#include "core/logging.h"
#include "core/paths.h"
#include "data_folders.h"
#include "log_fang.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

class Entfernen : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::nutzerordner_vergessen();
    ziel = kontoablage::ordner() / "geraet.bin";
    spiegel = paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "geraet.bin";
    logging::get("konto").add_handler(fang);
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    logging::get("konto").remove_handler(fang);
    paths::nutzerordner_vergessen();
    DataFolderTest::TearDown();
  }
  // Deleting `welche` fails; with `auch_leeren` emptying it fails too.
  void sperren(const fs::path& welche, bool auch_leeren) {
    file_ops::set_fault_injector([welche, auch_leeren](file_ops::Op op, const fs::path& p) {
      const bool trifft = p == welche && (op == file_ops::Op::Remove || (auch_leeren && op == file_ops::Op::Write));
      return trifft ? std::make_error_code(std::errc::operation_not_permitted) : std::error_code();
    });
  }
  fs::path ziel, spiegel;
  std::shared_ptr<LogFang> fang = std::make_shared<LogFang>();
};

TEST_F(Entfernen, BothCopiesGoAndAMissingOneCountsAsGone) {
  kontoablage::schreibe_atomar(ziel, "blob");
  ASSERT_TRUE(fs::exists(spiegel));
  EXPECT_TRUE(kontoablage::entfernen(ziel));
  EXPECT_FALSE(fs::exists(ziel));
  EXPECT_FALSE(fs::exists(spiegel));
  EXPECT_TRUE(kontoablage::entfernen(ziel));
}

TEST_F(Entfernen, ACopyThatStaysIsEmptiedOrReported) {
  kontoablage::schreibe_atomar(ziel, "blob");
  sperren(spiegel, false);
  EXPECT_TRUE(kontoablage::entfernen(ziel));
  EXPECT_EQ(fs::file_size(spiegel), 0u) << "an empty file is never taken over as a session";
  EXPECT_FALSE(kontoablage::uebernehmen(ziel).size());

  kontoablage::schreibe_atomar(ziel, "blob");
  sperren(ziel, true);
  EXPECT_FALSE(kontoablage::entfernen(ziel));
  EXPECT_FALSE(fs::exists(spiegel)) << "the mirror goes first";
  EXPECT_EQ(fang->zeilen().back(), "geraet.bin: ließ sich beim Abmelden weder löschen noch leeren");
}

}  // namespace
}  // namespace quorvel::testing
