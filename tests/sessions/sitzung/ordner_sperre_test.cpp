#include "sessions/sitzung/ordner_sperre.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "data_folders.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/raeumen.h"
#include "test_files.h"

namespace quorvel::sitzung {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

class SitzungSperre : public ::testing::Test {
 protected:
  fs::path basis = testing::fresh_directory("sperre");
  fs::path ordner = basis / "0123456789abcdef0123456789abcdef";
  fs::path datei = testing::fresh_directory("sperre-ablage") / "Sitzung.m4a";

  void SetUp() override {
    testing::write_file(ordner / "mikro" / "ton.f32", "x");
    testing::write_file(datei, "ftyp");
    schreibe_angaben(ordner, {{"zustand", "aufgenommen"}, {"datei", datei.string()}});
  }
};

// A recording holds its folder: every other writer is turned away and the
// folder stays exactly as the recording has it.
TEST_F(SitzungSperre, AHeldFolderRefusesEveryOtherWriter) {
  std::optional<OrdnerSperre> aufnahme;
  aufnahme.emplace(ordner);
  EXPECT_TRUE(belegt(ordner));
  const std::string vorher = testing::read_file(ordner / META);

  EXPECT_THROW(schreibe_angaben(ordner, {{"zustand", "fremd"}}), OrdnerBelegt);
  EXPECT_EQ(testing::read_file(ordner / META), vorher);
  raeume(ordner);
  EXPECT_TRUE(fs::exists(ordner / "mikro" / "ton.f32"));
  vergiss(basis, ordner);
  EXPECT_TRUE(fs::exists(ordner / META));

  // the holder itself writes
  schreibe_angaben(*aufnahme, {{"zustand", "laeuft"}});
  EXPECT_EQ(lies_angaben(ordner).value("zustand", ""), "laeuft");

  aufnahme.reset();
  EXPECT_FALSE(belegt(ordner));
  schreibe_angaben(ordner, {{"zustand", "aufgenommen"}, {"datei", datei.string()}});
  raeume(ordner);
  EXPECT_FALSE(fs::exists(ordner / "mikro"));
  vergiss(basis, ordner);
  EXPECT_FALSE(fs::exists(ordner));
}

TEST_F(SitzungSperre, AWriterWaitsForAShortHolder) {
  std::optional<OrdnerSperre> kurz;
  kurz.emplace(ordner);
  std::promise<void> wartet;
  auto zweiter = std::async(std::launch::async, [&] {
    wartet.set_value();
    OrdnerSperre s(ordner, 600.0);
    schreibe_angaben(s, {{"zustand", "zweiter"}});
  });
  wartet.get_future().wait();
  kurz.reset();
  zweiter.get();
  EXPECT_EQ(lies_angaben(ordner).value("zustand", ""), "zweiter");
}

TEST_F(SitzungSperre, AFolderForgottenMeanwhileIsNoFolderToLock) {
  fs::remove_all(ordner);
  EXPECT_THROW(OrdnerSperre{ordner}, std::system_error);
  EXPECT_FALSE(belegt(ordner));
  EXPECT_FALSE(fs::exists(ordner));
}

}  // namespace
}  // namespace quorvel::sitzung
