#include "files/abschrift/namen.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "scoped_env.h"
#include "test_files.h"

#include <ctime>

namespace quorvel::abschrift::namen {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;

LokaleZeit um(int j, unsigned m, unsigned t, int h = 0, int mi = 0, int s = 0) {
  return LokaleZeit(chr::local_days(chr::year(j) / m / t)) + chr::hours(h) + chr::minutes(mi) + chr::seconds(s);
}

class DateiNamen : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  void TearDown() override {
    DataFolderTest::TearDown();
    ::tzset();
  }
  // A file whose modification time is the local time given, plus a half second.
  fs::path datei(const std::string& name, LokaleZeit lokal) {
    const fs::path p = work() / name;
    testing::write_file(p, "x");
    const auto sys = chr::system_clock::from_time_t(als_time_t(lokal)) + chr::milliseconds(500);
    fs::last_write_time(p, chr::file_clock::from_sys(sys));
    return p;
  }
  testing::EnvRestore tz_{{"TZ"}};
};

TEST_F(DateiNamen, AWhatsAppShortNameTakesTheFileTimeOnlyOnItsOwnDay) {
  const auto genau = zeitstempel(datei("PTT-20260101-WA0003.opus", um(2026, 1, 1, 14, 3, 25)));
  EXPECT_EQ(genau.zeit, um(2026, 1, 1, 14, 3, 25) + chr::milliseconds(500));
  EXPECT_TRUE(genau.genau);
  EXPECT_EQ(genau.nummer, 3);
  EXPECT_EQ(genau.quelle, "whatsapp");

  const auto tag = zeitstempel(datei("AUD-20260101-WA0003.opus", um(2026, 1, 2, 9)));
  EXPECT_EQ(tag.zeit, um(2026, 1, 1));
  EXPECT_FALSE(tag.genau);
  EXPECT_EQ(tag.nummer, 3);
}

struct NamensFall {
  const char* name;
  std::optional<LokaleZeit> zeit;  // none: the file time
  const char* quelle;
  long long nummer;
};

TEST_F(DateiNamen, EachNamingSchemeGivesItsTimeAndImpossibleDatesFallThrough) {
  const LokaleZeit dateizeit = um(2024, 5, 6, 7, 8, 9);
  const std::vector<NamensFall> faelle = {
      {"ptt-20260101-wa0007.opus", um(2026, 1, 1), "whatsapp", 7},
      {"IMG-20260101-WA0001.jpg", um(2026, 1, 1), "whatsapp", 1},
      {"My PTT-20260101-WA0003.opus", std::nullopt, "dateizeit", 0},
      {"PTT-20261301-WA0003.opus", std::nullopt, "dateizeit", 0},
      {"WhatsApp Audio 2026-01-01 um 9.05.00.opus", um(2026, 1, 1, 9, 5, 0), "whatsapp", 0},
      {"WhatsApp Ptt 2026-01-01 at 14:03:22.opus", um(2026, 1, 1, 14, 3, 22), "whatsapp", 0},
      {"audio_1@24-12-2025_08-15-00.ogg", um(2025, 12, 24, 8, 15, 0), "telegram", 0},
      {"2026-01-01 14.03.22.m4a", um(2026, 1, 1, 14, 3, 22), "name", 0},
      {"2026-01-01_14-03-22.wav", um(2026, 1, 1, 14, 3, 22), "name", 0},
      {"20260101-140322.m4a", um(2026, 1, 1, 14, 3, 22), "name", 0},
      {"Recording_20260101_140322.m4a", um(2026, 1, 1, 14, 3, 22), "name", 0},
      {"2026-01-01 14.03.22", std::nullopt, "dateizeit", 0},
      {"19991231_235959.m4a", std::nullopt, "dateizeit", 0},
      {"x120260101_140322.m4a", std::nullopt, "dateizeit", 0},
      {"2026-04-31 10.00.00.m4a", std::nullopt, "dateizeit", 0},
      {"2026-01-01 24.00.00.m4a", std::nullopt, "dateizeit", 0},
  };
  for (const auto& f : faelle) {
    const Dateizeit z = zeitstempel(datei(f.name, dateizeit));
    EXPECT_EQ(z.quelle, f.quelle) << f.name;
    EXPECT_EQ(z.nummer, f.nummer) << f.name;
    EXPECT_EQ(z.zeit, f.zeit.value_or(dateizeit + chr::milliseconds(500))) << f.name;
  }
}

TEST_F(DateiNamen, AMissingFileGetsTheEpochInLocalTime) {
  const Dateizeit z = zeitstempel(work() / "fehlt.ogg");
  EXPECT_EQ(z.zeit, um(1970, 1, 1, 1));  // midnight UTC in Berlin
  EXPECT_EQ(z.quelle, "dateizeit");
}

std::vector<std::string> namen_von(const std::vector<Dateizeit>& z) {
  std::vector<std::string> n;
  for (const auto& d : z) n.push_back(d.pfad.filename().string());
  return n;
}

TEST_F(DateiNamen, OneDaysShortNamesGoByTheirCounterAndMixedSourcesByTime) {
  const fs::path fuenf = datei("PTT-20260101-WA0005.opus", um(2026, 1, 1, 10));
  const fs::path drei = datei("PTT-20260101-WA0003.opus", um(2026, 1, 1, 12));
  const fs::path vier = datei("PTT-20260101-WA0004.opus", um(2026, 1, 1, 11));
  EXPECT_EQ(namen_von(sortiere({fuenf, drei, vier})),
            (std::vector<std::string>{"PTT-20260101-WA0003.opus", "PTT-20260101-WA0004.opus", "PTT-20260101-WA0005.opus"}));
  const fs::path telegram = datei("audio_2@01-01-2026_10-30-00.ogg", um(2026, 1, 1, 23));
  EXPECT_EQ(namen_von(sortiere({fuenf, drei, vier, telegram})),
            (std::vector<std::string>{"PTT-20260101-WA0005.opus", "audio_2@01-01-2026_10-30-00.ogg",
                                      "PTT-20260101-WA0004.opus", "PTT-20260101-WA0003.opus"}));
}

TEST_F(DateiNamen, EqualTimesGoByLowerCaseNameAndTheSortIsStable) {
  const fs::path b = datei("b.ogg", um(2026, 3, 1, 8));
  const fs::path a = datei("A.ogg", um(2026, 3, 1, 8));
  EXPECT_EQ(namen_von(sortiere({b, a})), (std::vector<std::string>{"A.ogg", "b.ogg"}));
  const auto zwei = sortiere({a.string(), a.string() + ""});
  EXPECT_EQ(zwei[0], zwei[1]);
  EXPECT_TRUE(sortiere({}).empty());
  EXPECT_EQ(namen_von(sortiere({b, work() / "fehlt.ogg"})).front(), "fehlt.ogg");
}

}  // namespace
}  // namespace quorvel::abschrift::namen
