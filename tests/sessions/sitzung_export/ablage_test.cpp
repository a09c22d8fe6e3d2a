#include "sessions/sitzung_export/ablage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "export_test_helfer.h"

namespace quorvel::sitzung_export {
namespace {

using testing::beginn;
using testing::lies;
using testing::Ordner;

TEST(ExportDateiname, Table) {
  struct Fall {
    std::string titel, endung, erwartet;
  };
  const std::string lang(200, 'a');
  const std::string mit_blank = std::string(79, 'b') + " c";
  for (const Fall& f : std::vector<Fall>{
           {"Wochenplanung", ".txt", "Wochenplanung 2026-10-10.txt"},
           {"Wochenplanung", "txt", "Wochenplanung 2026-10-10.txt"},
           {"Wochenplanung", " .txt ", "Wochenplanung 2026-10-10.txt"},
           {"Wochenplanung", "", "Wochenplanung 2026-10-10"},
           {"???", ".txt", "2026-10-10 09-30.txt"},
           {" ...", ".txt", "2026-10-10 09-30.txt"},
           {"Team\nMeeting", ".txt", "Team-Meeting 2026-10-10.txt"},
           {"a\x01" "b", ".txt", "ab 2026-10-10.txt"},
           {"a/b:c", ".txt", "a-b-c 2026-10-10.txt"},
           {"  ..con..  ", ".txt", "_con 2026-10-10.txt"},
           {"Con.txt", "", "_Con.txt 2026-10-10"},
           {"lpt9", ".txt", "_lpt9 2026-10-10.txt"},
           {"COM10", ".txt", "COM10 2026-10-10.txt"},
           {"LPT0", ".txt", "LPT0 2026-10-10.txt"},
           {lang, ".txt", std::string(80, 'a') + " 2026-10-10.txt"},
           // the 80th character is a blank: it goes with the cut
           {mit_blank, ".txt", std::string(79, 'b') + " 2026-10-10.txt"},
           {"Tschüß\u00a0 Welt", ".md", "Tschüß Welt 2026-10-10.md"},
       }) {
    SCOPED_TRACE(f.titel);
    EXPECT_EQ(dateiname(f.titel, beginn(), f.endung), f.erwartet);
  }
}

TEST(ExportStammname, Table) {
  EXPECT_EQ(stammname("Vortrag"), "Vortrag");
  EXPECT_EQ(stammname("??", "Ersatz"), "Ersatz");
  EXPECT_EQ(stammname("CON.final"), "_CON.final");
  // The "_" comes after the cut: a stem can reach 101 characters.
  EXPECT_EQ(stammname("con." + std::string(120, 'x')), "_con." + std::string(96, 'x'));
  EXPECT_EQ(stammname("Film -. "), "Film");
}

TEST(ExportBereinige, ValuesAndCharactersNoFormatHolds) {
  EXPECT_EQ(_bereinige(Json()), "");
  EXPECT_EQ(_bereinige(Json("")), "");
  EXPECT_EQ(_bereinige(Json(0)), "");
  EXPECT_EQ(_bereinige(Json(false)), "");
  EXPECT_EQ(_bereinige(Json(5)), "5");
  EXPECT_EQ(_bereinige(Json(2.5)), "2.5");
  EXPECT_EQ(_bereinige(Json(true)), "True");
  EXPECT_EQ(_bereinige(std::string("a\0b", 3)), "a\uFFFDb");
  // The two non-characters; ill-formed bytes were U+FFFD already.
  EXPECT_EQ(_bereinige("y\uFFFEz\uFFFF\xC3"), "y\uFFFDz\uFFFD\uFFFD");
  // Tab, line breaks and DEL stay.
  EXPECT_EQ(_bereinige("a\tb\nc\rd\x7f"), "a\tb\nc\rd\x7f");
}

TEST(ExportFreierPfad, CountsPastTakenNamesAndDanglingLinks) {
  Ordner o;
  EXPECT_EQ(_freier_pfad(o.pfad, "x", ".srt"), o.pfad / "x.srt");
  std::ofstream(o.pfad / "x.srt").put('1');
  EXPECT_EQ(_freier_pfad(o.pfad, "x", ".srt"), o.pfad / "x (2).srt");
  // A link to nothing takes its name too: the publish would refuse it.
  std::filesystem::create_symlink(o.pfad / "nirgends", o.pfad / "x (2).srt");
  EXPECT_EQ(_freier_pfad(o.pfad, "x", ".srt"), o.pfad / "x (3).srt");
}

TEST(ExportSchreibeAtomar, PublishesUnderAFreeNameAndNeverOverwrites) {
  Ordner o;
  const auto schreib = [](std::string inhalt) {
    return [inhalt](const std::filesystem::path& p) { schreibe_bytes(p, inhalt); };
  };
  const auto a = _schreibe_atomar(o.pfad / "neu" / "tiefer", "Wochenplanung", beginn(), ".txt", schreib("eins"));
  EXPECT_EQ(a, o.pfad / "neu" / "tiefer" / "Wochenplanung 2026-10-10.txt");
  const auto b = _schreibe_atomar(o.pfad / "neu" / "tiefer", "Wochenplanung", beginn(), ".txt", schreib("zwei"));
  EXPECT_EQ(b.filename(), "Wochenplanung 2026-10-10 (2).txt");
  EXPECT_EQ(lies(a), "eins");
  EXPECT_EQ(lies(b), "zwei");
  // A stem from the caller names the file instead of title and date.
  const auto c = _schreibe_atomar(o.pfad, "egal", beginn(), ".srt", schreib("x"), std::string("Film: Teil 1"));
  EXPECT_EQ(c.filename(), "Film- Teil 1.srt");
  // Only the finished files: no in-between file stays.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(o.pfad / "neu" / "tiefer"), {}), 2);
}

TEST(ExportSchreibeAtomar, AWriterThatRaisesLeavesNothing) {
  Ordner o;
  EXPECT_THROW(_schreibe_atomar(o.pfad, "Titel", beginn(), ".txt",
                                [](const std::filesystem::path& p) {
                                  schreibe_bytes(p, "halb");
                                  throw std::runtime_error("voll");
                                }),
               std::runtime_error);
  EXPECT_EQ(o.eintraege(), 0u);
}

TEST(ExportSchreibeAtomar, SavesAtTheSameTimeGetDistinctNames) {
  Ordner o;
  std::vector<std::filesystem::path> wege(8);
  {
    std::vector<std::jthread> t;
    for (std::size_t i = 0; i < wege.size(); ++i) {
      t.emplace_back([&, i] {
        wege[i] = _schreibe_atomar(o.pfad, "Gleich", beginn(), ".txt",
                                   [i](const std::filesystem::path& p) { schreibe_bytes(p, std::to_string(i)); });
      });
    }
  }
  std::set<std::filesystem::path> namen(wege.begin(), wege.end());
  EXPECT_EQ(namen.size(), wege.size());
  for (std::size_t i = 0; i < wege.size(); ++i) EXPECT_EQ(lies(wege[i]), std::to_string(i));
  EXPECT_EQ(o.eintraege(), wege.size());
}

class ExportStandardOrdner : public ::testing::Test {
 protected:
  Ordner home;
  std::string alt_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::string alt_xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  void SetUp() override {
    ::setenv("HOME", home.pfad.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.pfad / ".config").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("HOME", alt_home.c_str(), 1);
    if (alt_xdg.empty()) {
      ::unsetenv("XDG_CONFIG_HOME");
    } else {
      ::setenv("XDG_CONFIG_HOME", alt_xdg.c_str(), 1);
    }
  }
};

TEST_F(ExportStandardOrdner, DownloadsOfTheDesktopElseOfTheHomeElseTheHome) {
  EXPECT_EQ(standard_ordner(), home.pfad / "Quorvel");
  std::filesystem::create_directories(home.pfad / "Downloads");
  EXPECT_EQ(standard_ordner(), home.pfad / "Downloads" / "Quorvel");
  std::filesystem::create_directories(home.pfad / ".config");
  std::filesystem::create_directories(home.pfad / "Heruntergeladen");
  std::ofstream(home.pfad / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Heruntergeladen\"\n";
  EXPECT_EQ(standard_ordner(), home.pfad / "Heruntergeladen" / "Quorvel");
  EXPECT_TRUE(std::filesystem::is_directory(home.pfad / "Heruntergeladen" / "Quorvel"));
}

TEST_F(ExportStandardOrdner, AFolderThatCannotBeMadeGivesTheBase) {
  std::filesystem::create_directories(home.pfad / "Downloads");
  std::ofstream(home.pfad / "Downloads" / "Quorvel") << "a file in the way";
  EXPECT_EQ(standard_ordner(), home.pfad / "Downloads");
}

}  // namespace
}  // namespace quorvel::sitzung_export
