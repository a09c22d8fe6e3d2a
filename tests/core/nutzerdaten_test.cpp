#include "core/nutzerdaten.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unordered_set>

#include "data_folders.h"

namespace quorvel::nutzerdaten {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::DataFolderTest;

class NutzerdatenTest : public DataFolderTest {
 protected:
  void file(const fs::path& relative) {
    fs::create_directories((work() / relative).parent_path());
    std::ofstream(work() / relative) << "x";
  }
};

TEST(NutzerdatenListTest, FivePlacesAndWhereTheyGo) {
  ASSERT_EQ(LOKAL.size(), 5u);
  std::vector<std::string_view> names, backup, move, reasons_left_out_of_move;
  for (const auto& o : LOKAL) {
    names.push_back(o.ordner);
    if (!o.sicherung.empty()) backup.push_back(o.ordner);
    if (!o.sicherung.empty() && o.umzug) {
      move.push_back(o.ordner);
    } else {
      EXPECT_FALSE(o.grund.empty()) << o.ordner;
    }
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"ki-keys", "ki-consent", "ki-quellen", "vorlagen",
                                                  "ziziru-chats"}));
  EXPECT_EQ(backup, (std::vector<std::string_view>{"vorlagen", "ziziru-chats"}));
  EXPECT_EQ(move, std::vector<std::string_view>{"vorlagen"});
  EXPECT_EQ(LOKAL[0].grund, "KI-Schlüssel sind an diesen PC gebunden");
  EXPECT_EQ(LOKAL[3].grund, "");
}

TEST(NutzerdatenListTest, LookupIsExact) {
  ASSERT_NE(ort("vorlagen"), nullptr);
  EXPECT_EQ(*ort("vorlagen"), LOKAL[3]);
  EXPECT_EQ(ort("Vorlagen"), nullptr);
  EXPECT_EQ(ort(""), nullptr);
  EXPECT_EQ(ort(" vorlagen"), nullptr);
  std::unordered_set<LokalerOrt, LokalerOrtHash> set(LOKAL.begin(), LOKAL.end());
  EXPECT_EQ(set.size(), 5u);
  EXPECT_EQ(set.count(*ort("ki-keys")), 1u);
  EXPECT_FALSE(LOKAL[0] == LOKAL[1]);
}

TEST(NutzerdatenListTest, WhichFilesCount) {
  const LokalerOrt& keys = *ort("ki-keys");
  for (const char* yes : {"openai.key", "OPENAI.KEY"}) EXPECT_TRUE(datei_zaehlt(keys, yes)) << yes;
  for (const char* no : {"openai.key.part", "openai.key.tmp", ".openai.key", "a.tmp.key", "openai.txt", ""}) {
    EXPECT_FALSE(datei_zaehlt(keys, no)) << no;
  }
  const LokalerOrt& vorlagen = *ort("vorlagen");
  EXPECT_TRUE(datei_zaehlt(vorlagen, "liste.json"));
  for (const char* no : {"liste.json.tmp5", "muster.tmpl", "entwurf.part", "ENTWURF.PART"}) {
    EXPECT_FALSE(datei_zaehlt(vorlagen, no)) << no;
  }
}

TEST_F(NutzerdatenTest, MissingPlaceGivesNothing) {
  EXPECT_TRUE(dateien(work(), *ort("vorlagen")).empty());
}

TEST_F(NutzerdatenTest, NonRecursivePlaceReadsOnlyItsOwnFolder) {
  file("ki-keys/a.key");
  file("ki-keys/alt/b.key");
  file("ki-keys/c.txt");
  EXPECT_EQ(dateien(work(), *ort("ki-keys")), std::vector<std::string>{"a.key"});
}

TEST_F(NutzerdatenTest, RecursivePlaceListsSortedWithSlashes) {
  file("vorlagen/b/x.json");
  file("vorlagen/A.json");
  file("vorlagen/.alt/y.json");
  file("vorlagen/b/x.json.part");
  EXPECT_EQ(dateien(work().string(), *ort("vorlagen")),
            (std::vector<std::string>{".alt/y.json", "A.json", "b/x.json"}));
}

TEST_F(NutzerdatenTest, LinksAreNeitherEnteredNorListed) {
  file("fremd/geheim.json");
  file("vorlagen/echt.json");
  fs::create_directory_symlink(work() / "fremd", work() / "vorlagen" / "link");
  fs::create_symlink(work() / "fremd" / "geheim.json", work() / "vorlagen" / "datei.json");
  EXPECT_EQ(dateien(work(), *ort("vorlagen")), std::vector<std::string>{"echt.json"});

  fs::create_directories(work() / "zweit");
  fs::create_directory_symlink(work() / "vorlagen", work() / "zweit" / "vorlagen");
  EXPECT_TRUE(dateien(work() / "zweit", *ort("vorlagen")).empty());
}

}  // namespace
}  // namespace quorvel::nutzerdaten
