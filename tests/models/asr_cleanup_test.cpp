#include "models/asr_cleanup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data_folders.h"

namespace quorvel::asr_cleanup {
namespace {

namespace fs = std::filesystem;

constexpr const char* AUSSERHALB = "Modellpfad liegt außerhalb der eigenen Modellablage.";
constexpr const char* VERKNUEPFT = "Verknüpfte Modellablage wird nicht bereinigt.";
constexpr const char* TYP = "Unerwarteter Typ einer Modelldatei.";

class SafeDeletionTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    root_ = work() / "data" / "models";
    fs::create_directories(root_ / "multilingual");
  }
  fs::path datei(const std::string& rel, std::size_t groesse = 7) {
    fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(groesse, 'x');
    return p;
  }
  // The sentence of the refusal, or "" when there was none.
  static std::string verweigert(const std::function<void()>& f) {
    try {
      f();
    } catch (const UnsafePath& e) {
      return e.what();
    }
    return "";
  }
  fs::path root_;
};

TEST_F(SafeDeletionTest, OnlyPathsStrictlyInsideTheRootAreTouched) {
  fs::create_directories(work() / "data" / "models2");
  const std::pair<fs::path, const char*> faelle[] = {
      {root_, AUSSERHALB},
      {root_ / "", AUSSERHALB},
      {root_ / "multilingual" / ".." / "..", AUSSERHALB},
      {work() / "data" / "models2" / "a.bin", AUSSERHALB},  // a sibling sharing the name's start
      {work() / "a.bin", AUSSERHALB},
      {root_ / "multilingual" / "a.bin", ""},
      {root_ / "fehlt" / "tiefer" / "a.bin", ""},  // missing folders are skipped
  };
  for (const auto& [pfad, satz] : faelle) {
    EXPECT_EQ(verweigert([&] { _validate(pfad, root_); }), satz) << pfad;
  }
  EXPECT_EQ(verweigert([&] { _validate(root_ / "a.bin", work() / "data" / "Models"); }), AUSSERHALB)
      << "no case folding on this platform";
  EXPECT_THROW(_validate(root_ / "a.bin", root_ / "a.bin"), UnsafePath);
  EXPECT_TRUE((std::is_base_of_v<std::system_error, UnsafePath>));
}

TEST_F(SafeDeletionTest, ARemovedFileReportsItsSizeAndAMissingOneNothing) {
  fs::path p = datei("multilingual/ggml-large-v3.bin", 1234);
  EXPECT_EQ(_remove(p, root_), 1234);
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(_remove(p, root_), std::nullopt);
  EXPECT_EQ(verweigert([&] { _remove(root_ / "multilingual", root_); }), TYP) << "a folder is never deleted";
  EXPECT_TRUE(fs::is_directory(root_ / "multilingual"));
}

TEST_F(SafeDeletionTest, ALinkAnywhereOnTheWayRefusesBeforeAnythingIsOpened) {
  // The model folder reached through a linked parent, as a redirected user
  // folder would be.
  fs::create_directories(work() / "echt" / "models");
  fs::create_symlink(work() / "echt", work() / "verlinkt");
  const fs::path ueber_link = work() / "verlinkt" / "models";
  std::ofstream(ueber_link / "a.bin") << "x";
  EXPECT_EQ(verweigert([&] { _remove(ueber_link / "a.bin", ueber_link); }), VERKNUEPFT);
  EXPECT_TRUE(fs::exists(work() / "echt" / "models" / "a.bin"));

  // A linked folder inside the root.
  fs::path ziel = datei("echt/b.bin");
  fs::create_directory_symlink(root_ / "echt", root_ / "schein");
  EXPECT_EQ(verweigert([&] { _remove(root_ / "schein" / "b.bin", root_); }), VERKNUEPFT);
  EXPECT_TRUE(fs::exists(ziel));
}

TEST_F(SafeDeletionTest, ASnapshotLinkGoesAsALinkOnlyWhenAllowed) {
  fs::path blob = datei("hub/blobs/abc", 50);
  fs::path eintrag = root_ / "hub" / "snapshots" / "rev" / "model.bin";
  fs::create_directories(eintrag.parent_path());
  fs::create_symlink(blob, eintrag);
  EXPECT_EQ(verweigert([&] { _remove(eintrag, root_); }), VERKNUEPFT);
  EXPECT_EQ(_remove(eintrag, root_, true), 0);
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(eintrag)));
  EXPECT_EQ(fs::file_size(blob), 50u) << "the blob is untouched";
  // The allowance is for the path itself, never for its folders.
  fs::create_directory_symlink(root_ / "hub" / "blobs", root_ / "hub" / "umweg");
  EXPECT_EQ(verweigert([&] { _remove(root_ / "hub" / "umweg" / "abc", root_, true); }), VERKNUEPFT);
}

TEST_F(SafeDeletionTest, AFileHeldOpenStaysUntilItIsClosed) {
  fs::path p = datei("multilingual/ggml-large-v3-turbo.bin", 99);
  {
    std::ifstream offen(p, std::ios::binary);
    ASSERT_TRUE(offen.is_open());
    try {
      _remove(p, root_);
      ADD_FAILURE() << "removed while open";
    } catch (const UnsafePath&) {
      ADD_FAILURE() << "a held file is no refusal but pending";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::device_or_resource_busy);
    }
    EXPECT_TRUE(fs::exists(p));
  }
  EXPECT_EQ(_remove(p, root_), 99);
}

}  // namespace
}  // namespace quorvel::asr_cleanup
