#include "files/eingaenge/zwischenablage_dateien.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/file_ops.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::eingaenge::zwischenablage_dateien {
namespace {

namespace fs = std::filesystem;

// A clipboard content as the tests set it; records which format was asked.
struct FakeMime : Mime {
  std::vector<formate::Eintrag> url_liste;
  std::vector<std::string> format_liste;
  std::string bytes;
  bool wirft_formate = false, wirft_daten = false;
  mutable std::vector<std::string> gefragt;

  bool hasUrls() const override { return !url_liste.empty(); }
  std::vector<formate::Eintrag> urls() const override { return url_liste; }
  std::vector<std::string> formats() const override {
    if (wirft_formate) throw std::runtime_error("weg");
    return format_liste;
  }
  std::string data(const std::string& f) const override {
    gefragt.push_back(f);
    if (wirft_daten) throw std::runtime_error("weg");
    return bytes;
  }
};

formate::Eintrag datei_url(const fs::path& p) { return {std::nullopt, p.string()}; }
formate::Eintrag web_url() { return {"https://example.org/a.mp3", std::string()}; }

std::string wav(std::size_t n, const char* art = "WAVE") {
  std::string b(n, '\0');
  b.replace(0, 4, "RIFF");
  if (n >= 12) b.replace(8, 4, art);
  return b;
}

void alter_setzen(const fs::path& p, double mtime) {
  struct timespec t[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}

class Zwischenablage : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    ablage = work() / "eingang";
  }
  void TearDown() override {
    file_ops::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path datei(const std::string& name, const std::string& inhalt = "ID3 Ton") {
    testing::write_file(work() / name, inhalt);
    return work() / name;
  }
  fs::path ablage;
};

TEST_F(Zwischenablage, WhatIsReadFromTheClipboard) {
  const auto mp3 = datei("a.mp3"), fremd = datei("b.xyzzy");
  fs::create_directories(work() / "ordner");
  struct Fall {
    const char* name;
    std::vector<formate::Eintrag> urls;
    std::vector<std::string> formate;
    std::string bytes;
    bool hat;
    std::size_t pfade;
    std::vector<std::string> gruende;
    const char* hinweis;
  };
  const Fall faelle[] = {
      {"nichts", {}, {"text/plain"}, "", false, 0, {}, "eingang_zwischenablage_leer"},
      {"zwei_dateien_eine_fremd", {datei_url(mp3), datei_url(fremd)}, {}, "", true, 1, {"unbekannt"}, ""},
      {"ordner", {datei_url(work() / "ordner")}, {}, "", true, 0, {"ordner"}, "eingang_zwischenablage_nichts_passt"},
      {"zweimal_dieselbe", {datei_url(mp3), datei_url(mp3)}, {}, "", true, 1, {}, ""},
      {"weblink", {web_url()}, {}, "", false, 0, {"fehlt"}, "eingang_zwischenablage_nichts_passt"},
      {"weblink_und_ton", {web_url()}, {"audio/wav"}, wav(100), true, 0, {"fehlt"},
       "eingang_zwischenablage_nichts_passt"},
      {"ton_43", {}, {"audio/wav"}, wav(43), true, 0, {}, "eingang_zwischenablage_nichts_passt"},
      {"ton_44", {}, {"audio/wav"}, wav(44), true, 1, {}, ""},
      {"riff_ohne_wave", {}, {"audio/wav"}, wav(100, "AVI "), true, 0, {}, "eingang_zwischenablage_nichts_passt"},
      {"ton_an_der_grenze", {}, {"audio/x-wav"}, wav(1000), true, 1, {}, ""},
      {"ton_ueber_der_grenze", {}, {"audio/x-wav"}, wav(1001), true, 0, {}, "eingang_zwischenablage_nichts_passt"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    FakeMime m;
    m.url_liste = f.urls;
    m.format_liste = f.formate;
    m.bytes = f.bytes;
    EXPECT_EQ(hat_dateien(m), f.hat);
    const Fund fund = lies(m, {.ordner = ablage, .max_ton_bytes = 1000});
    EXPECT_EQ(fund.pfade.size(), f.pfade);
    EXPECT_EQ(fund.ok(), f.pfade > 0);
    std::vector<std::string> gruende;
    for (const auto& a : fund.abgelehnt) gruende.push_back(a.grund);
    EXPECT_EQ(gruende, f.gruende);
    EXPECT_EQ(fund.hinweis_key, f.hinweis);
  }
  EXPECT_EQ(MAX_TON_BYTES, std::size_t{1} << 29);
}

TEST_F(Zwischenablage, PastedAudioIsWrittenByteForByteAndMarkedTemporary) {
  FakeMime m;
  m.format_liste = {"audio/wav"};
  m.bytes = wav(4096);
  const Fund f = lies(m, {.ordner = ablage});
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.temporaer, f.pfade);
  EXPECT_EQ(fs::path(f.pfade[0]).parent_path(), ablage);
  EXPECT_EQ(testing::read_file(f.pfade[0]), m.bytes);
  EXPECT_TRUE(ist_eigen(fs::path(f.pfade[0]).filename().string()));
  EXPECT_EQ(fs::status(ablage).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Zwischenablage, TheTableNotTheClipboardOrderPicksTheAudioFormat) {
  FakeMime m;
  m.format_liste = {"audio/x-wav", "AUDIO/WAV"};
  m.bytes = wav(44);
  lies(m, {.ordner = ablage});
  EXPECT_EQ(m.gefragt, std::vector<std::string>{"audio/wav"});
}

TEST_F(Zwischenablage, ARaisingClipboardReadsAsEmptyOrUnusable) {
  FakeMime formate_weg;
  formate_weg.wirft_formate = true;
  EXPECT_FALSE(hat_dateien(formate_weg));
  EXPECT_EQ(lies(formate_weg, {.ordner = ablage}).hinweis_key, "eingang_zwischenablage_leer");
  FakeMime daten_weg;
  daten_weg.format_liste = {"audio/wav"};
  daten_weg.wirft_daten = true;
  EXPECT_EQ(lies(daten_weg, {.ordner = ablage}).hinweis_key, "eingang_zwischenablage_nichts_passt");
}

TEST_F(Zwischenablage, AFileInPlaceOfTheFolderOrAFailedWriteLeavesNothing) {
  FakeMime m;
  m.format_liste = {"audio/wav"};
  m.bytes = wav(44);
  testing::write_file(ablage, "ich bin eine Datei");
  EXPECT_EQ(lies(m, {.ordner = ablage}).hinweis_key, "eingang_zwischenablage_nichts_passt");
  EXPECT_EQ(testing::read_file(ablage), "ich bin eine Datei");

  const fs::path anderer = work() / "anders";
  int schreibversuche = 0;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) -> std::error_code {
    // The first look lets the file be created; the bytes then fail.
    if (op == file_ops::Op::Write && ++schreibversuche == 2) return std::make_error_code(std::errc::no_space_on_device);
    return {};
  });
  const Fund f = lies(m, {.ordner = anderer});
  file_ops::set_fault_injector(nullptr);
  EXPECT_FALSE(f.ok());
  EXPECT_EQ(f.hinweis_key, "eingang_zwischenablage_nichts_passt");
  EXPECT_TRUE(fs::is_empty(anderer));
}

TEST_F(Zwischenablage, TheNameShowsTheGivenClockWhileTheCleanUpUsesTheRealOne) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  fs::create_directories(ablage);
  const auto alt = ablage / "zwischenablage-20200101-000000-abcdef.wav";
  testing::write_file(alt, "alt");
  alter_setzen(alt, static_cast<double>(std::time(nullptr)) - 2 * ALTER_S);
  FakeMime m;
  m.format_liste = {"audio/wav"};
  m.bytes = wav(44);
  // 2026-01-01 12:00:00 UTC; by this clock the old file would be young.
  const Fund f = lies(m, {.ordner = ablage, .jetzt = [] { return 1767268800.5; }});
  ASSERT_TRUE(f.ok());
  const std::string name = fs::path(f.pfade[0]).filename().string();
  EXPECT_EQ(name.substr(0, 31), "zwischenablage-20260101-120000-");
  EXPECT_FALSE(fs::exists(alt));
}

TEST_F(Zwischenablage, TheCleanUpTakesOnlyOwnOldRegularFiles) {
  fs::create_directories(ablage);
  const double T = 1767268800;
  struct Eintrag {
    const char* name;
    double alter;
    bool weg;
  };
  const Eintrag eintraege[] = {
      {"zwischenablage-20260101-120000-abcdef.wav", 86401, true},
      {"zwischenablage-20260101-120001-abcdef.wav", 86400, false},
      {"pc-ton-lauf-0123abcd.wav", 90000, true},
      {"zwischenablage-20260101-120000-ABCDEF.wav", 90000, false},
      {"Zwischenablage-20260101-120000-abcdef.wav", 90000, false},
      {"pc-ton-lauf-0123abc.wav", 90000, false},
      {"notiz.wav", 90000, false},
  };
  for (const auto& e : eintraege) {
    testing::write_file(ablage / e.name, "x");
    alter_setzen(ablage / e.name, T - e.alter);
  }
  const auto ordner = ablage / "zwischenablage-20260101-120002-abcdef.wav";
  fs::create_directories(ordner);
  alter_setzen(ordner, T - 90000);
  const auto ziel = datei("ziel.wav", "fremd");
  const auto link = ablage / "pc-ton-lauf-aaaabbbb.wav";
  fs::create_symlink(ziel, link);
  alter_setzen(link, T - 90000);

  EXPECT_EQ(aufraeumen(ablage, ALTER_S, T), 2);
  for (const auto& e : eintraege) {
    SCOPED_TRACE(e.name);
    EXPECT_NE(fs::exists(ablage / e.name), e.weg);
  }
  EXPECT_TRUE(fs::is_directory(ordner));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testing::read_file(ziel), "fremd");
  EXPECT_EQ(aufraeumen(work() / "fehlt", ALTER_S, T), 0);
}

// The inputs report these keys to the page, which shows their text: each
// language needs its own, not the key.
TEST(Meldungen, EveryKeyTheInputsReportHasATextInEveryCatalogue) {
  const char* keys[] = {"eingang_zwischenablage_leer", "eingang_zwischenablage_nichts_passt",
                        "eingang_rechtsklick_ziel_fehlt", "eingang_rechtsklick_teilweise",
                        "eingang_rechtsklick_fehler"};
  std::size_t kataloge = 0;
  for (const auto& e : fs::directory_iterator(fs::path(QUORVEL_LOCALE_DIR))) {
    if (e.path().extension() != ".json") continue;
    ++kataloge;
    std::ifstream in(e.path());
    const nlohmann::json cat = nlohmann::json::parse(in);
    for (const char* key : keys) {
      ASSERT_TRUE(cat.contains(key) && cat[key].is_string()) << e.path().stem() << " " << key;
      const std::string text = cat[key].get<std::string>();
      EXPECT_FALSE(text.empty() || text == key) << e.path().stem() << " " << key;
    }
  }
  EXPECT_EQ(kataloge, 20U);
}

}  // namespace
}  // namespace quorvel::eingaenge::zwischenablage_dateien
