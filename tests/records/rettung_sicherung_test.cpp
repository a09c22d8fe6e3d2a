#include "records/rettung/sicherung.h"
#include "rettung_fixture.h"

namespace quorvel::rettung::testing {
namespace {

TEST_F(RettungTest, TheRestoreAtStartRescuesAnInterruptedBackupIntoTheRealStore) {
  const fs::path roh = laufend_ordner() / "aufnahme-1.raw";
  std::string bytes;
  for (int i = 0; i < 16000; ++i) {
    const float s = 0.5f;
    bytes.append(reinterpret_cast<const char*>(&s), sizeof s);
  }
  quorvel::testing::write_file(roh, bytes);
  quorvel::testing::write_file(laufend() / "aufnahme-1.json",
                               "{\"owner_key\": \"local\", \"sample_rate\": 16000, \"begonnen\": " +
                                   std::to_string(jetzt() - 60) + "}");
  const auto gerettet = aufnahme_sicherung::wiederherstellen(fuer_sicherung());
  ASSERT_EQ(gerettet.size(), 1u);
  EXPECT_EQ(gerettet[0].parent_path(), store());
  EXPECT_FALSE(fs::exists(roh));
  const auto e = _eintrag(gerettet[0]);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->grund, "D-701");
  EXPECT_TRUE(e->retry_unsafe);
  EXPECT_EQ(e->zeit, jetzt() - 60);
  EXPECT_EQ(e->dauer_s, 1.0);
}

}  // namespace
}  // namespace quorvel::rettung::testing
