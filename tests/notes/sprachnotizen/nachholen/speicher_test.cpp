#include "notes/sprachnotizen/nachholen/nachholen.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/local_time.h"
#include "data_folders.h"
#include "notes/sprachnotizen/ablage.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace quorvel::sprachnotizen::nachholen {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class Speicher : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner_ = work() / "unverarbeitet";
    // A fixed instant in a zone with an offset, so names are predictable.
    alte_zone_ = std::getenv("TZ") ? std::getenv("TZ") : "";
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    local_time::set_clock([] { return std::chrono::system_clock::from_time_t(1'794'960'000); });
  }
  void TearDown() override {
    local_time::set_clock(nullptr);
    atomic_file::set_fault_injector(nullptr);
    file_ops::set_fault_injector(nullptr);
    ::setenv("TZ", alte_zone_.c_str(), 1);
    ::tzset();
    DataFolderTest::TearDown();
  }
  fs::path ordner_;
  std::string alte_zone_;
};

constexpr const char* ZEIT = "2026-11-13T06:20:00+01:00";
constexpr const char* NAME = "2026-11-13T06-20-00p01-00-1.wav";

TEST(Sicherungsname, FormsAndReadsBack) {
  EXPECT_EQ(sicherungsname(ZEIT, 1), NAME);
  EXPECT_EQ(sicherungsname("2026-11-13T06:20:00-05:30", 21), "2026-11-13T06-20-00m05-30-21.wav");
  EXPECT_EQ(sicherungsname("2026-11-13T06:20:00+00:00", 2), "2026-11-13T06-20-00p00-00-2.wav");
  for (const char* zeit : {ZEIT, "1999-01-02T03:04:05-11:45", "2026-13-40T99:99:99+00:00"}) {
    for (long long spur : {1LL, 11LL, 123456789LL}) {
      EXPECT_EQ(zeit_aus_namen(sicherungsname(zeit, spur)), zeit) << zeit << " " << spur;
    }
  }
}

TEST(ZeitAusNamen, Table) {
  const std::string s = NAME;
  struct Fall {
    std::string name;
    std::optional<std::string> zeit;
  };
  const std::vector<Fall> faelle = {
      {s + ".inarbeit", ZEIT},
      {s + ".laufend", ZEIT},
      {s + ".fertig", ZEIT},
      {"2026-11-13T06-20-00p01-00", ZEIT},
      {"2026-11-13T06-20-00m01-00", "2026-11-13T06:20:00-01:00"},
      {"nicht-gespeichert-2026-11-13T06-20-00p01-00.txt", std::nullopt},
      {"2026-11-13T06-20-00p01-0", std::nullopt},
      {"2026-11-13T06-20-00x01-00-1.wav", std::nullopt},
      {"2026-11-13T06-2\xd9\xa1-00p01-00-1.wav", std::nullopt},  // Arabic-Indic one
      {"2026-11-13T06:20:00+01:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(zeit_aus_namen(f.name), f.zeit) << f.name;
}

TEST(StammVon, Table) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {NAME, "2026-11-13T06-20-00p01-00"},
      {"2026-11-13T06-20-00p01-00-11.wav", "2026-11-13T06-20-00p01-00"},
      {"aufnahme.wav", "aufnahme"},
      {"foo-bar.WAV", "foo-bar"},
      {"-12.wav", "-12"},
      {"foo-.wav", "foo-"},
      {"foo-1x.wav", "foo-1x"},
      {"foo-7", "foo"},
      {"", ""},
  };
  for (const auto& [name, stamm] : faelle) EXPECT_EQ(stamm_von(name), stamm) << name;
}

TEST_F(Speicher, FreierNameCountsEveryTakenForm) {
  fs::create_directories(ordner_);
  EXPECT_EQ(freier_name(ordner_, ZEIT), NAME);
  write_file(ordner_ / (std::string(NAME) + ".laufend"), "x");
  EXPECT_EQ(freier_name(ordner_, ZEIT), "2026-11-13T06-20-00p01-00-11.wav");
  write_file(ordner_ / "2026-11-13T06-20-00p01-00-11.wav.inarbeit", "x");
  write_file(ordner_ / "2026-11-13T06-20-00p01-00-21.wav", "x");
  EXPECT_EQ(freier_name(ordner_, ZEIT), "2026-11-13T06-20-00p01-00-31.wav");
}

TEST_F(Speicher, WavHeaderAndSamplesAreTheBacklogLayout) {
  const std::string kopf = wav::wav_kopf(0);
  const std::string erwartet("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3E\0\0\0\x7D\0\0\x02\0\x10\0data\0\0\0\0",
                             44);
  EXPECT_EQ(kopf, erwartet);
  const std::string sekunde = wav::wav_kopf(32000);
  EXPECT_EQ(sekunde.substr(4, 4), std::string("\x24\x7D\0\0", 4));
  EXPECT_EQ(sekunde.substr(40, 4), std::string("\0\x7D\0\0", 4));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> ein = {1.0f, -1.0f, 2.5f, nan, -inf, inf};
  std::string pcm;
  wav::pcm_anfuegen(pcm, ein);
  const std::vector<int> aus = {32767, -32767, 32767, 0, -32767, 32767};
  ASSERT_EQ(pcm.size(), aus.size() * 2);
  for (std::size_t i = 0; i < aus.size(); ++i) {
    const auto wert = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[2 * i]) |
                                                static_cast<unsigned char>(pcm[2 * i + 1]) << 8);
    EXPECT_EQ(wert, aus[i]) << i;
  }
}

TEST_F(Speicher, SichernSkipsTakenNumbersAndKeepsTrackOrder) {
  fs::create_directories(ordner_);
  write_file(ordner_ / NAME, "alt");
  const std::vector<Spur> spuren = {{"a", {0.25f}}, {"b", {0.5f, 0.5f}}};
  const auto pfade = sichern(ordner_, spuren, std::string(ZEIT));
  ASSERT_EQ(pfade.size(), 2u);
  EXPECT_EQ(pfade[0].filename(), "2026-11-13T06-20-00p01-00-11.wav");
  EXPECT_EQ(pfade[1].filename(), "2026-11-13T06-20-00p01-00-2.wav");
  EXPECT_EQ(read_file(ordner_ / NAME), "alt");
  EXPECT_EQ(read_file(pfade[1]), wav::wav_bytes(spuren[1].audio));
}

TEST_F(Speicher, SichernTakesTheRunningFilesNumberButNotAClaimedOne) {
  fs::create_directories(ordner_);
  write_file(ordner_ / (std::string(NAME) + ".laufend"), "l");
  EXPECT_EQ(sichern(ordner_, {{"a", {0.1f}}}, std::string(ZEIT)).at(0).filename(), NAME);
  fs::remove(ordner_ / NAME);
  write_file(ordner_ / (std::string(NAME) + ".inarbeit"), "i");
  EXPECT_EQ(sichern(ordner_, {{"a", {0.1f}}}, std::string(ZEIT)).at(0).filename(),
            "2026-11-13T06-20-00p01-00-11.wav");
}

TEST_F(Speicher, SichernWithoutTimeUsesNow) {
  const auto pfade = sichern(ordner_, {{"a", {0.1f}}});
  ASSERT_EQ(pfade.size(), 1u);
  EXPECT_EQ(ablage::jetzt_iso(), "2026-11-18T01:00:00+01:00");
  EXPECT_EQ(pfade[0].filename(), "2026-11-18T01-00-00p01-00-1.wav");
}

TEST_F(Speicher, SichernFailsOnlyWhenNothingWasWritten) {
  try {
    sichern(ordner_, {}, std::string(ZEIT));
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_STREQ(e.what(), "Aufnahme nicht gesichert: keine Spur");
  }
  EXPECT_TRUE(fs::is_directory(ordner_));
  EXPECT_TRUE(fs::is_empty(ordner_));

  // The second track hits a full disk: the first one is still a success.
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path& p) -> std::error_code {
    if (s == atomic_file::Step::Write && p.filename().string().find("-2.wav") != std::string::npos) {
      return std::make_error_code(std::errc::no_space_on_device);
    }
    return {};
  });
  const auto pfade = sichern(ordner_, {{"a", {0.1f}}, {"b", {0.2f}}}, std::string(ZEIT));
  ASSERT_EQ(pfade.size(), 1u);
  EXPECT_EQ(pfade[0].filename(), NAME);

  atomic_file::set_fault_injector([](atomic_file::Step, const fs::path&) {
    return std::make_error_code(std::errc::no_space_on_device);
  });
  try {
    sichern(ordner_, {{"a", {0.1f}}}, std::string(ZEIT));
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Aufnahme nicht gesichert: ", 0), 0u) << e.what();
  }
}

TEST_F(Speicher, TextSichernNeverOverwritesAndKeepsTheBytes) {
  const std::string text = "Zeile eins\r\nzweite Zeile: äöü\r\n";
  const fs::path erste = text_sichern(ordner_, text);
  const fs::path zweite = text_sichern(ordner_, "noch einer");
  EXPECT_EQ(erste.filename(), "nicht-gespeichert-2026-11-18T01-00-00p01-00.txt");
  EXPECT_EQ(zweite.filename(), "nicht-gespeichert-2026-11-18T01-00-00p01-00-2.txt");
  EXPECT_EQ(read_file(erste), text);
  EXPECT_EQ(read_file(zweite), "noch einer");
}

TEST_F(Speicher, TextSichernKeepsAMinusOffset) {
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  EXPECT_EQ(text_sichern(ordner_, "x").filename(), "nicht-gespeichert-2026-11-17T19-00-00-05-00.txt");
}

TEST_F(Speicher, AufraeumenDeletesOnlyOldRegularFiles) {
  EXPECT_EQ(aufraeumen(ordner_ / "fehlt", 10.0), 0);
  const fs::path alt = ordner_ / "alt.wav";
  const fs::path genau = ordner_ / "genau.wav";
  const fs::path neu = ordner_ / "neu.wav";
  const fs::path klemmt = ordner_ / "klemmt.wav";
  const fs::path unter = ordner_ / "unter";
  for (const auto& p : {alt, genau, neu, klemmt}) write_file(p, "x");
  fs::create_directories(unter);
  const auto jetzt = fs::file_time_type::clock::now();
  fs::last_write_time(alt, jetzt - std::chrono::hours(100));
  fs::last_write_time(klemmt, jetzt - std::chrono::hours(100));
  fs::last_write_time(unter, jetzt - std::chrono::hours(100));
  // Far enough ahead that the test's own run time cannot push it past the age.
  fs::last_write_time(genau, jetzt - std::chrono::seconds(3600) + std::chrono::seconds(30));
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) -> std::error_code {
    if (op == file_ops::Op::Remove && p == klemmt) return std::make_error_code(std::errc::permission_denied);
    return {};
  });
  EXPECT_EQ(aufraeumen(ordner_, 3600.0), 1);
  EXPECT_FALSE(fs::exists(alt));
  EXPECT_TRUE(fs::exists(genau));
  EXPECT_TRUE(fs::exists(neu));
  EXPECT_TRUE(fs::exists(klemmt));
  EXPECT_TRUE(fs::is_directory(unter));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::nachholen
