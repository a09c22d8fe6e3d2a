#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "data_folders.h"
#include "files/eingaenge/formate.h"

namespace fm = quorvel::eingaenge::formate;
namespace fs = std::filesystem;
using quorvel::platform::PathRules;

TEST(Formate, ExtensionListsFollowTheConvertersTable) {
  const auto alle = fm::alle_endungen();
  const auto medien = fm::medien_endungen();
  EXPECT_TRUE(std::is_sorted(alle.begin(), alle.end()));
  EXPECT_EQ(std::adjacent_find(alle.begin(), alle.end()), alle.end());
  auto hat = [](const std::vector<std::string>& l, const char* e) { return std::count(l.begin(), l.end(), e); };
  EXPECT_EQ(hat(alle, ".ogg"), 1);
  EXPECT_EQ(hat(medien, ".ogg"), 1);
  EXPECT_EQ(hat(alle, ".pdf"), 1);
  EXPECT_EQ(hat(medien, ".pdf"), 0);
  EXPECT_EQ(hat(alle, ".zip"), 0);
  // No HEIF reader here: HEIC is offered nowhere.
  EXPECT_FALSE(fm::heic_lesbar());
  EXPECT_EQ(fm::gesperrte_formate(), std::set<std::string>{"heic"});
  EXPECT_EQ(hat(alle, ".heic") + hat(alle, ".heif"), 0);
  for (const auto& e : medien) EXPECT_EQ(hat(alle, e.c_str()), 1) << e;
}

TEST(Formate, TemporaryAndSupportedNames) {
  struct Fall {
    const char* name;
    bool temporaer, unterstuetzt, medium;
  };
  const Fall faelle[] = {
      {"C:\\Downloads\\film.MP4.crdownload", true, false, false},
      {"~$Bericht.docx", true, false, false},
      {".~lock.Tabelle.ods#", true, false, false},
      {"/clips/._clip.mov", true, false, false},
      {"x.mp3.part", true, false, false},
      {"lied.mp3", false, true, true},
      {"X.MP3", false, true, true},
      {".mp3", false, false, false},
      {"..mp3", false, false, false},
      {"D:brief.pdf", false, true, false},
      {"archiv.tar.gz", false, false, false},
      {"punkt.", false, false, false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(fm::ist_temporaer(f.name), f.temporaer) << f.name;
    EXPECT_EQ(fm::ist_unterstuetzt(f.name), f.unterstuetzt) << f.name;
    EXPECT_EQ(fm::ist_medium(f.name), f.medium) << f.name;
  }
}

TEST(Formate, EntriesToPathsUnderBothPathRules) {
  struct Fall {
    fm::Eintrag eintrag;
    std::optional<std::string> windows, posix;
  };
  const Fall faelle[] = {
      {fm::als_text("file:///C:/Musik/Lied%20eins.mp3"), "C:\\Musik\\Lied eins.mp3", "/C:/Musik/Lied eins.mp3"},
      {fm::als_text("file://localhost/C:/x.mp3"), "C:\\x.mp3", "/C:/x.mp3"},
      {fm::als_text("FILE:///C:/X.MP3"), "C:\\X.MP3", "/C:/X.MP3"},
      {fm::als_text("file:///home/a%20b.wav?x=1#y"), "\\home\\a b.wav", "/home/a b.wav"},
      {fm::als_text("file://server/freigabe/a%20b.mp4"), "\\\\server\\freigabe\\a b.mp4", std::nullopt},
      {fm::als_text("file:///kaputt%FF.mp3"), "\\kaputt\xEF\xBF\xBD.mp3", "/kaputt\xEF\xBF\xBD.mp3"},
      {fm::als_text("https://example.org/a.mp3"), std::nullopt, std::nullopt},
      {fm::als_text("  "), std::nullopt, std::nullopt},
      {fm::Eintrag{}, std::nullopt, std::nullopt},
      {fm::als_text("  C:/a/./b/../x.wav  "), "C:\\a\\x.wav", "C:/a/x.wav"},
      {fm::als_text("/m//a/../../../b.wav"), "\\b.wav", "/b.wav"},
      {fm::als_text("rel/../../c.wav"), "..\\c.wav", "../c.wav"},
      {fm::Eintrag{std::nullopt, std::string("")}, std::nullopt, std::nullopt},
      {fm::Eintrag{std::nullopt, std::string("C:/so/wie/es/kam.mp3")}, "C:/so/wie/es/kam.mp3", "C:/so/wie/es/kam.mp3"},
  };
  for (const auto& f : faelle) {
    const std::string wie = f.eintrag.text.value_or(f.eintrag.lokale_datei.value_or("(none)"));
    EXPECT_EQ(fm::pfad_aus(f.eintrag, PathRules::Windows), f.windows) << wie;
    EXPECT_EQ(fm::pfad_aus(f.eintrag, PathRules::Posix), f.posix) << wie;
  }
}

TEST(Formate, SortingABatchWithoutTheDisk) {
  fm::SortierOptionen opt;
  opt.pruefe_platte = false;
  opt.regeln = PathRules::Windows;
  const auto [gut, schlecht] = fm::sortiere(
      {fm::als_text("C:\\A\\x.mp3"), fm::als_text("c:/a/X.MP3"), fm::als_text("http://a/b.mp3"), fm::als_text("C:\\b.exe"),
       fm::als_text("C:\\b.exe")},
      opt);
  EXPECT_EQ(gut, std::vector<std::string>{"C:\\A\\x.mp3"});
  EXPECT_EQ(schlecht, (std::vector<fm::Abgelehnt>{{"http://a/b.mp3", "fehlt"}, {"C:\\b.exe", "unbekannt"}}));
  // Here "a" and "A" are two files.
  opt.regeln = PathRules::Posix;
  EXPECT_EQ(fm::sortiere({fm::als_text("/m/a.mp3"), fm::als_text("/m/A.mp3")}, opt).first,
            (std::vector<std::string>{"/m/a.mp3", "/m/A.mp3"}));
}

class FormateAufDerPlatte : public quorvel::testing::DataFolderTest {};

TEST_F(FormateAufDerPlatte, SortingABatchAsksTheDiskInItsOrder) {
  fs::create_directories(work() / "ordner.mp3");
  std::ofstream(work() / "ton.mp3") << "x";
  std::ofstream(work() / "leer.mp3");
  std::ofstream(work() / "leer.xyz");
  std::ofstream(work() / "brief.pdf") << "x";
  const std::string w = work().string();
  std::vector<fm::Eintrag> e;
  for (const char* n : {"ton.mp3", "ordner.mp3", "fehlt.xyz", "leer.xyz", "leer.mp3", "brief.pdf", "ton.mp3", "leer.mp3"}) {
    e.push_back(fm::als_text(w + "/" + n));
  }
  const auto [gut, schlecht] = fm::sortiere(e);
  EXPECT_EQ(gut, (std::vector<std::string>{w + "/ton.mp3", w + "/brief.pdf"}));
  EXPECT_EQ(schlecht, (std::vector<fm::Abgelehnt>{{w + "/ordner.mp3", "ordner"},
                                                  {w + "/fehlt.xyz", "fehlt"},
                                                  {w + "/leer.xyz", "unbekannt"},
                                                  {w + "/leer.mp3", "leer"}}));
  fm::SortierOptionen nur;
  nur.nur_medien = true;
  EXPECT_EQ(fm::sortiere({fm::als_text(w + "/brief.pdf")}, nur).second,
            (std::vector<fm::Abgelehnt>{{w + "/brief.pdf", "unbekannt"}}));
  fm::SortierOptionen relativ;
  relativ.ordner = w;
  EXPECT_EQ(fm::sortiere({fm::als_text("ton.mp3")}, relativ).first, std::vector<std::string>{w + "/ton.mp3"});
}
