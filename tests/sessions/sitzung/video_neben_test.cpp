#include "sessions/sitzung/video_neben.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::sitzung {
namespace {
namespace fs = std::filesystem;

std::string box(std::uint32_t groesse, const char* art, std::size_t inhalt = 0) {
  std::string b;
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<char>((groesse >> (8 * i)) & 0xFF));
  b += art;
  return b + std::string(inhalt, '\0');
}

std::string gross(std::uint64_t groesse, const char* art) {
  std::string b = box(1, art);
  for (int i = 7; i >= 0; --i) b.push_back(static_cast<char>((groesse >> (8 * i)) & 0xFF));
  return b + std::string(groesse - 16, '\0');
}

TEST(Mp4Befund, TheBoxWalkTable) {
  const std::string ftyp = box(16, "ftyp", 8);
  std::string viele = ftyp;
  for (int i = 0; i < 63; ++i) viele += box(8, "free");
  struct Fall {
    const char* name;
    std::string bytes;
    std::string befund;
  } faelle[] = {
      {"leer", "", ""},
      {"kurz", "abc", ""},
      {"kein mp4", box(16, "RIFF", 8), ""},
      {"mit index", ftyp + box(8, "moov"), ""},
      {"fragmentiert", ftyp + box(8, "moof"), ""},
      {"mdat bis zum ende", ftyp + box(0, "mdat", 100), "ohne Index (abgerissen)"},
      {"grosse groesse bis moov", ftyp + gross(40, "mdat") + box(8, "moov"), ""},
      {"groesse 1 ohne grosse", ftyp + box(1, "mdat"), "ohne Index (abgerissen)"},
      {"zu kleine box", ftyp + box(5, "mdat", 10), "ohne Index (abgerissen)"},
      {"moov hinter 64 boxen", viele + box(8, "moov"), "ohne Index (abgerissen)"},
      {"abgeschnitten", ftyp + box(1000, "mdat", 10), "ohne Index (abgerissen)"},
  };
  const fs::path o = testing::fresh_directory("mp4");
  for (const auto& f : faelle) {
    testing::write_file(o / "x.mp4", f.bytes);
    EXPECT_EQ(mp4_befund(o / "x.mp4"), f.befund) << f.name;
  }
  EXPECT_EQ(mp4_befund(o / "fehlt.mp4"), "Bilddatei nicht lesbar");
}

TEST(LegeVideo, NamesBesideTheUserFileAllOrNothing) {
  const fs::path o = testing::fresh_directory("neben");
  const fs::path neben = o / "Meeting.wav";
  testing::write_file(o / "Meeting.mp4", "alt");
  std::vector<fs::path> geschrieben;
  const Vereine schreibt = [&](const fs::path&, const fs::path&, const fs::path& ziel) {
    geschrieben.push_back(ziel);
    testing::write_file(ziel, "neu");
  };
  EXPECT_EQ(lege_video("b", "t", neben, schreibt), o / "Meeting (2).mp4");
  EXPECT_EQ(geschrieben.back(), o / "Meeting (2).teil.mp4");
  EXPECT_EQ(lege_video("b", "t", neben, schreibt, true), o / "Meeting.mp4");
  EXPECT_EQ(testing::read_file(o / "Meeting.mp4"), "neu");

  fs::remove(o / "Meeting.mp4");
  fs::remove(o / "Meeting (2).mp4");
  const Vereine wirft = [](const fs::path&, const fs::path&, const fs::path& ziel) {
    testing::write_file(ziel, "halb");
    throw std::runtime_error("kaputt");
  };
  EXPECT_THROW(lege_video("b", "t", neben, wirft), std::runtime_error);
  EXPECT_FALSE(fs::exists(o / "Meeting.teil.mp4"));
  EXPECT_FALSE(fs::exists(o / "Meeting.mp4"));
}

}  // namespace
}  // namespace quorvel::sitzung
