#include <limits>

#include "rettung_fixture.h"

namespace quorvel::rettung::testing {
namespace {

constexpr double TAG = 86400;

TEST_F(RettungTest, EachOwnerKeepsItsNewestTwentyRecordings) {
  std::vector<fs::path> a;
  for (int i = 0; i < 25; ++i) a.push_back(gesichert(jetzt() - 100 + i, "account:a"));
  EXPECT_EQ(alle("account:a").size(), 20u) << "every save ran the limits";
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(fs::exists(a[static_cast<std::size_t>(i)])) << i;
  for (int i = 0; i < 15; ++i) gesichert(jetzt() - 50 + i, "account:b");
  EXPECT_EQ(aufraeumen(), 0);
  EXPECT_EQ(alle("account:b").size(), 15u);
  EXPECT_EQ(aufraeumen(15), 5);
  EXPECT_EQ(alle("account:a").size(), 15u);
  EXPECT_EQ(aufraeumen(0), 30);
  EXPECT_TRUE(_alle_ungefiltert().empty());
}

TEST_F(RettungTest, BytesCountForWavsOnceTheOwnersNewestIsKept) {
  // Sizes in bytes of audio: 600, 500, 300 (newest first) against 1000.
  const fs::path neu = gesichert(jetzt(), "local", 300.0 / 32000);
  const fs::path mitte = gesichert(jetzt() - 1, "local", 250.0 / 32000);
  const fs::path alt = gesichert(jetzt() - 2, "local", 150.0 / 32000);
  const auto groesse = [](const fs::path& p) { return static_cast<std::int64_t>(fs::file_size(p)); };
  const std::int64_t grenze = groesse(neu) + groesse(alt) + 10;
  EXPECT_EQ(aufraeumen(std::nullopt, grenze), 1);
  EXPECT_TRUE(fs::exists(neu));
  EXPECT_FALSE(fs::exists(mitte));
  EXPECT_TRUE(fs::exists(alt));
  EXPECT_EQ(aufraeumen(std::nullopt, 1), 1) << "the newest stays however large; every older WAV goes";
  EXPECT_TRUE(fs::exists(neu));
}

TEST_F(RettungTest, AgeTakesOwnedAndOwnerlessRecordingsAlikeAndTheCutOffItselfStays) {
  SichernAngaben a{};
  a.zeit = jetzt() - 31 * TAG;
  a.owner_key = "account:a";
  EXPECT_EQ(sichere(ton(1600), a), std::nullopt) << "its own save's limit pass took it, though it is the only one";
  EXPECT_TRUE(namen().empty());
  const fs::path grenzfall = gesichert(jetzt() - 30 * TAG, "account:a");
  EXPECT_TRUE(fs::exists(grenzfall));
  // Saved without owner and without a limit pass, as a crash would leave them.
  const auto niemands = [&](const char* name, double tage) {
    const fs::path p = store() / name;
    quorvel::testing::write_file(p, wav_datei(1, 16, 16000, 160));
    neben_setzen(p, {{"t", jetzt() - tage * TAG}, {"owner_key", ""}});
    return p;
  };
  const fs::path niemands_alt = niemands("a.wav", 40);
  const fs::path niemands_neu = niemands("b.wav", 20);
  EXPECT_EQ(aufraeumen(0), 2) << "the owned one by count, the old ownerless one by age";
  EXPECT_FALSE(fs::exists(niemands_alt));
  EXPECT_TRUE(fs::exists(niemands_neu)) << "count and size leave ownerless entries alone";
}

TEST_F(RettungTest, ThePassSweepsPartialFilesOrphanedArchivesAndLoneSideFilesOfTheTopLevelOnly) {
  const fs::path behalten = gesichert(jetzt(), "local");
  quorvel::testing::write_file(store() / "alt.teil", "x");
  quorvel::testing::write_file(store() / "A.json.1.2.teil", "x");
  quorvel::testing::write_file(laufend() / "lauf.teil", "x");
  quorvel::testing::write_file(store() / "einsam.json", "{}");
  for (const auto& [name, tage] : {std::pair{"alt.qva", 31.0}, std::pair{"jung.qva", 29.0}}) {
    quorvel::testing::write_file(store() / name / "erkennung" / "audio.bin", "x");
    aelter_machen(store() / name, tage);
  }
  quorvel::testing::write_file(store() / "jung.json", "{}");
  EXPECT_EQ(aufraeumen(), 0);
  EXPECT_EQ(namen(), (std::vector<std::string>{behalten.stem().string() + ".json", behalten.filename().string(),
                                                "_laufend", "jung.json", "jung.qva"}));
  EXPECT_TRUE(fs::exists(laufend() / "lauf.teil"));
}

TEST_F(RettungTest, AnAgeLimitThatGivesNoCutOffEndsThePassAfterThePartialFiles) {
  const fs::path alt = store() / "2025-01-01_00-00-00_0m01s.wav";
  quorvel::testing::write_file(alt, wav_datei(1, 16, 16000, 16000));
  quorvel::testing::write_file(store() / "x.teil", "x");
  EXPECT_EQ(aufraeumen(std::nullopt, std::nullopt, std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_TRUE(fs::exists(alt));
  EXPECT_FALSE(fs::exists(store() / "x.teil"));
}

}  // namespace
}  // namespace quorvel::rettung::testing
