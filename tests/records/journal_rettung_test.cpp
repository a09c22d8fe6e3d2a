// The journal on the real rescue store: what the start wires together.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "data_folders.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"

namespace quorvel::diktat_journal {
namespace {

namespace fs = std::filesystem;

class JournalRettungTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

TEST_F(JournalRettungTest, ASafekeptDictationIsPromotedIntoTheRealStoreForItsOwner) {
  Journal j;
  j.setze_rettung(echte_rettung());
  j.aktivieren();
  std::string k = j.beginnen({.dauer_s = 0.1});
  j.sichern(k, std::make_shared<const std::vector<float>>(1600, 0.25f));
  auto laufend = j.wav(k, 30.0);
  ASSERT_TRUE(laufend);
  EXPECT_EQ(laufend->parent_path(), rettung::laufend_ordner());

  auto ziel = j.befoerdern(k, {.grund = "D-401"});
  ASSERT_TRUE(ziel);
  EXPECT_EQ(ziel->parent_path(), rettung::ordner());
  struct stat st {};
  ASSERT_EQ(::stat(ziel->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto liste = rettung::liste();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].pfad, *ziel);
  EXPECT_EQ(liste[0].grund, "D-401");
  EXPECT_EQ(liste[0].owner_key, "local");
  j.abschliessen();
}

}  // namespace
}  // namespace quorvel::diktat_journal
