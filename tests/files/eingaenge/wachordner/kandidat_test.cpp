#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "hilfe.h"

using namespace wachordner_test;

namespace {

class WachordnerKandidat : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner = work() / "Eingang";
    fs::create_directories(ordner);
  }
  fs::path ordner;
};

}  // namespace

TEST_F(WachordnerKandidat, OnlyRegularMediaFilesDirectlyInTheFolderAreListedInOrderOfArrival) {
  const std::int64_t spaeter = jetzt_echt_ns() + std::int64_t{3600} * 1000000000;
  schreibe(ordner / "b.MP3", 5, spaeter + 7);
  schreibe(ordner / "a.mp3", 3, spaeter + 1);
  schreibe(ordner / "A.mp3", 4, spaeter + 1);
  schreibe(ordner / "a.mp3.txt", 3);
  schreibe(ordner / "bericht.pdf", 3);
  fs::create_directories(ordner / "unter.mp4");
  fs::create_directories(ordner / "tief");
  schreibe(ordner / "tief" / "c.mp3", 3);
  schreibe(work() / "draussen.wav", 3);
  fs::create_symlink(work() / "draussen.wav", ordner / "verweis.wav");

  const auto k = wo::scanne(ordner);
  ASSERT_EQ(k.size(), 3u);
  // Equal arrival goes by path.
  EXPECT_EQ(k[0].pfad, (ordner / "A.mp3").string());
  EXPECT_EQ(k[1].pfad, (ordner / "a.mp3").string());
  EXPECT_EQ(k[2].pfad, (ordner / "b.MP3").string());
  EXPECT_EQ(k[2].angekommen_ns, spaeter + 7);
  EXPECT_EQ(k[1].fingerabdruck(), "3:" + std::to_string(spaeter + 1));
  // Two files here, so two keys.
  EXPECT_NE(k[0].schluessel(), k[1].schluessel());

  EXPECT_THROW(wo::scanne(work() / "fehlt"), fs::filesystem_error);
}

TEST_F(WachordnerKandidat, TheMediaSignatureChangesWithMediaOnlyAndMarksAMissingFolder) {
  schreibe(ordner / "a.mp3", 3, 1000);
  const auto vorher = wo::medien_signatur(ordner);
  ASSERT_EQ(vorher.size(), 1u);
  schreibe(ordner / "a.mp3.txt", 30);
  EXPECT_EQ(wo::medien_signatur(ordner), vorher);
  schreibe(ordner / "a.mp3", 4, 1000);
  EXPECT_NE(wo::medien_signatur(ordner), vorher);
  EXPECT_EQ(wo::medien_signatur(work() / "fehlt"), (wo::MedienSignatur{{"<fehlt>", -1, -1}}));
}

TEST_F(WachordnerKandidat, AFileOpenForWritingIsNotFree) {
  const auto a = ordner / "a.mp3";
  schreibe(a, 3);
  EXPECT_TRUE(wo::ist_frei(a));
  const int schreiber = ::open(a.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(schreiber, 0);
  EXPECT_FALSE(wo::ist_frei(a));
  const int leser = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  ::close(schreiber);
  EXPECT_TRUE(wo::ist_frei(a));
  ::close(leser);
  EXPECT_FALSE(wo::ist_frei(ordner / "fehlt.mp3"));
}
