#include "sessions/screen/bild_kind/segmente.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "test_files.h"

namespace quorvel::bild_kind {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::write_file;

class SegmenteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string muster = (fs::temp_directory_path() / "quorvel-segmente-XXXXXX").string();
    ASSERT_NE(mkdtemp(muster.data()), nullptr);
    ordner = muster;
    basis = ordner / "bild.mp4";
  }
  void TearDown() override { fs::remove_all(ordner); }
  fs::path ordner, basis;
};

TEST_F(SegmenteTest, PiecePathsFollowTheBaseName) {
  EXPECT_EQ(segment_pfad(basis, 0), basis);
  EXPECT_EQ(segment_pfad(basis, 1), basis);
  EXPECT_EQ(segment_pfad(basis, -3), basis);
  EXPECT_EQ(segment_pfad(basis, 2), ordner / "bild-2.mp4");
  EXPECT_EQ(segment_pfad(basis, 12), ordner / "bild-12.mp4");
}

TEST_F(SegmenteTest, NothingThereGivesNothingAndTheBasePathAlone) {
  EXPECT_TRUE(segmente(basis).empty());
  EXPECT_TRUE(segmente(ordner / "fehlt" / "bild.mp4").empty());
  EXPECT_EQ(alle_dateien(ordner / "fehlt" / "bild.mp4"), std::vector<fs::path>{ordner / "fehlt" / "bild.mp4"});
}

TEST_F(SegmenteTest, PiecesComeInNumericOrderWithTheirStarts) {
  write_file(basis, "");  // an empty base file is no piece
  write_file(ordner / "bild-2.mp4", "x");
  write_file(ordner / "bild-2.ab", "900");
  write_file(ordner / "bild-9.mp4", "x");
  write_file(ordner / "bild-9.ab", " 12\n");
  write_file(ordner / "bild-10.mp4", "x");
  write_file(ordner / "bild-10.ab", "12.5");
  write_file(ordner / "bild-11.mp4", "x");
  write_file(ordner / "bild-11.ab", " \n");
  write_file(ordner / "bild-12.mp4", "x");  // no side file
  write_file(ordner / "bild-13.mp4", "");   // empty: never written
  for (const char* fremd : {"bild-1.mp4", "bild-x.mp4", "bild-2-alt.mp4", "bild-.mp4"}) write_file(ordner / fremd, "x");
  write_file(ordner / "bild.ab", "77");
  const std::vector<Segment> erwartet{{ordner / "bild-2.mp4", 900}, {ordner / "bild-9.mp4", 12},
                                      {ordner / "bild-10.mp4", 0},  {ordner / "bild-11.mp4", 0},
                                      {ordner / "bild-12.mp4", 0}};
  EXPECT_EQ(segmente(basis), erwartet);
  write_file(basis, "x");
  EXPECT_EQ(segmente(basis).front(), (Segment{basis, 0}));  // bild.ab is never read
}

TEST_F(SegmenteTest, EverythingOfTheRecordingIsListedForDeletion) {
  write_file(ordner / "bild-2.mp4", "");
  write_file(ordner / "bild-x.mp4", "x");
  write_file(ordner / "bild-3.ab", "5");  // its piece is gone
  write_file(ordner / "bild-kind.log", "log");
  write_file(ordner / "anderes.mp4", "x");
  const auto alle = alle_dateien(basis);
  ASSERT_EQ(alle.size(), 5u);
  EXPECT_EQ(alle.front(), basis);
  EXPECT_EQ(alle.back(), ordner / "bild-kind.log");
  std::vector<fs::path> mitte(alle.begin() + 1, alle.end() - 1);
  std::sort(mitte.begin(), mitte.begin() + 2);
  EXPECT_EQ(mitte, (std::vector<fs::path>{ordner / "bild-2.mp4", ordner / "bild-x.mp4", ordner / "bild-3.ab"}));
}

}  // namespace
}  // namespace quorvel::bild_kind
