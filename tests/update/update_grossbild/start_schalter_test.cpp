#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/file_ops.h"
#include "grossbild_fixture.h"
#include "test_files.h"
#include "update/update_grossbild/update_grossbild.h"

namespace quorvel::update_grossbild {
namespace {

namespace fs = std::filesystem;
using testhilfe::GrossbildTest;
using S = std::vector<std::string>;

const std::string JOB = "0123456789abcdef0123456789abcdef";
const std::string ANDERER = "fedcba9876543210fedcba9876543210";

std::string utf16(std::string_view ascii) {
  std::string aus;
  for (char c : ascii) aus += std::string{c, '\0'};
  return aus;
}

void datei(const fs::path& pfad) { testing::write_file(pfad, "x"); }

class StartArgumente : public GrossbildTest {
 protected:
  fs::path ordner() { return work() / "update-display" / JOB; }
  // A request that writes both files, as the interface side does.
  Anfrage schreibend(bool mit_bild = true) {
    return [this, mit_bild](const fs::path& o) -> std::optional<fs::path> {
      ++anfragen;
      datei(o / "uebergabe.txt");
      if (mit_bild) datei(o / "uebergabe.bmp");
      return o / "uebergabe.txt";
    };
  }
  int anfragen = 0;
  const std::string starter = "MZ\x90" + utf16("--update-display") + "\x01" + utf16("--update-bild") + "\x02";
};

TEST_F(StartArgumente, TheStarterKnowsTheSwitchOnlyInItsWideForm) {
  struct Fall {
    std::string bytes;
    bool kennt;
  };
  const std::string wort = utf16("--update-bild");
  for (const Fall& f : {Fall{"MZ" + wort, true}, Fall{"M" + wort, true}, Fall{"xyz" + wort + "tail", true},
                        Fall{"MZ--update-bild", false}, Fall{"MZ" + wort.substr(0, 25), false},
                        Fall{utf16("--update-display"), false}, Fall{"", false}}) {
    EXPECT_EQ(starter_kennt_schalter(f.bytes), f.kennt) << f.bytes.size();
  }
}

TEST_F(StartArgumente, AStarterWithoutTheSwitchGetsTheSmallWindowWithoutARequest) {
  EXPECT_EQ(start_argumente(schreibend(), ordner(), "MZ--update-bild", work()), S{});
  EXPECT_EQ(anfragen, 0);
  EXPECT_EQ(zeilen(), S{"der vorhandene Starter kennt den Schalter nicht, kleines Fenster"});
  EXPECT_EQ(start_argumente(nullptr, ordner(), starter, work()), S{});
  EXPECT_EQ(zeilen().size(), 1u);
}

TEST_F(StartArgumente, TheFullPictureNamesItsFileAndTheFontsWhenAllAreThere) {
  const fs::path schriften = work() / "assets" / "fonts";
  datei(schriften / "Geist-Regular.ttf");
  datei(schriften / "Geist-Medium.ttf");
  const std::string txt = (ordner() / "uebergabe.txt").string();
  // Two of the three fonts: the starter looks for them itself.
  EXPECT_EQ(start_argumente(schreibend(), ordner(), starter, work()), (S{"--update-bild", txt}));
  datei(schriften / "Geist-Bold.ttf");
  EXPECT_EQ(start_argumente(schreibend(), ordner(), starter, work()),
            (S{"--update-bild", txt, "--update-schrift", schriften.string()}));
  EXPECT_EQ(schriftordner(work()), schriften);
  EXPECT_EQ(zeilen(), S{});
}

TEST_F(StartArgumente, WhatTheRequestLeftOutGivesTheSmallWindow) {
  EXPECT_EQ(start_argumente(schreibend(false), ordner(), starter, work()), S{});
  EXPECT_EQ(zeilen(), S{"Übergabedatei oder Bild fehlt, kleines Fenster"});

  // The request logged its own reason already.
  EXPECT_EQ(start_argumente([](const fs::path&) { return std::nullopt; }, ordner(), starter, work()), S{});
  EXPECT_EQ(zeilen().size(), 1u);

  auto bricht = [](const fs::path&) -> std::optional<fs::path> { throw std::out_of_range("x"); };
  EXPECT_EQ(start_argumente(bricht, ordner(), starter, work()), S{});
  EXPECT_EQ(zeilen().back(), "Fehler std::out_of_range beim Vorbereiten, kleines Fenster");
}

TEST_F(StartArgumente, EarlierPicturesGoBeforeTheRequestAndTheOwnFolderStays) {
  const fs::path wurzel = ordner().parent_path();
  datei(wurzel / ANDERER / "uebergabe.bmp");
  datei(ordner() / "uebergabe.bmp");
  bool anderes_weg = false;
  Anfrage pruefend = [&](const fs::path& o) -> std::optional<fs::path> {
    anderes_weg = !fs::exists(wurzel / ANDERER / "uebergabe.bmp");
    EXPECT_TRUE(fs::exists(o / "uebergabe.bmp"));
    return std::nullopt;
  };
  start_argumente(pruefend, ordner(), starter, work());
  EXPECT_TRUE(anderes_weg);
}

TEST_F(StartArgumente, OnlyThePicturesOfOtherJobFoldersAreDeleted) {
  const fs::path wurzel = work() / "update-display";
  const std::string gross = "0123456789ABCDEF0123456789ABCDEF";
  for (const std::string& name : {JOB, ANDERER, gross, JOB.substr(1), JOB + "0"}) {
    datei(wurzel / name / "uebergabe.bmp");
    datei(wurzel / name / "uebergabe.txt");
    datei(wurzel / name / "state.bin");
  }
  datei(wurzel / ANDERER / "uebergabe.bmp.neu");
  // A file with a job's name is no job folder.
  datei(wurzel / "00000000000000000000000000000000");

  EXPECT_EQ(alte_bilder_entfernen(wurzel, JOB), 2);
  EXPECT_FALSE(fs::exists(wurzel / ANDERER / "uebergabe.bmp"));
  EXPECT_FALSE(fs::exists(wurzel / ANDERER / "uebergabe.bmp.neu"));
  EXPECT_TRUE(fs::exists(wurzel / ANDERER / "uebergabe.txt"));
  EXPECT_TRUE(fs::exists(wurzel / ANDERER / "state.bin"));
  for (const std::string& name : {JOB, gross, JOB.substr(1), JOB + "0"}) {
    EXPECT_TRUE(fs::exists(wurzel / name / "uebergabe.bmp")) << name;
  }
  // Without an exception the return side clears every job folder.
  EXPECT_EQ(alte_bilder_entfernen(wurzel), 1);
  EXPECT_EQ(alte_bilder_entfernen(wurzel / "fehlt"), 0);
}

TEST_F(StartArgumente, APictureThatCannotGoIsSkipped) {
  const fs::path wurzel = work() / "update-display";
  datei(wurzel / JOB / "uebergabe.bmp");
  datei(wurzel / JOB / "uebergabe.bmp.neu");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path& ziel) {
    return op == file_ops::Op::Remove && ziel.filename() == "uebergabe.bmp"
               ? std::make_error_code(std::errc::device_or_resource_busy)
               : std::error_code();
  });
  EXPECT_EQ(alte_bilder_entfernen(wurzel), 1);
  file_ops::set_fault_injector({});
  EXPECT_TRUE(fs::exists(wurzel / JOB / "uebergabe.bmp"));
}

// What the native display gets for its start: this module's switches,
// deadline and log line.
TEST_F(StartArgumente, TheDisplaysStartTakesTheSwitchesDeadlineAndLogOfThePicture) {
  const update::AnzeigeStart ohne = anzeige_start(nullptr);
  EXPECT_FALSE(ohne.grossbild) << "no picture object: the small window only";
  const update::AnzeigeStart s = anzeige_start(schreibend());
  EXPECT_EQ(s.frist_s, FRIST_S);
  ASSERT_TRUE(s.grossbild);
  const S liste = s.grossbild(ordner(), starter);
  ASSERT_GE(liste.size(), 2u);
  EXPECT_EQ((S{liste[0], liste[1]}), (S{"--update-bild", (ordner() / "uebergabe.txt").string()}));
  EXPECT_EQ(anfragen, 1);
  s.protokoll("eine Zeile");
  EXPECT_EQ(zeilen(), S{"eine Zeile"});
}

}  // namespace
}  // namespace quorvel::update_grossbild
