#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "fixture.h"

namespace quorvel::datensicherung {
namespace {

class Ablage : public testing::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    schreiben(daten() / "config.json", R"({"a": 1})");
  }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    Fixture::TearDown();
  }
  std::vector<std::string> namen(const fs::path& ordner, std::string_view art) {
    std::vector<std::string> out;
    for (const auto& p : eigene(ordner, art)) out.push_back(p.filename().string());
    return out;
  }
  std::vector<std::string> alles(const fs::path& ordner) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(ordner)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Ablage, TimeKeysOrderByTheStampAtTheEnd) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"vor-wiederherstellen-20260301-090000.qvs", "20260301-090000-000000"},
      {"vor-wiederherstellen-20260301-090000-10.qvs", "20260301-090000-000010"},
      {"vor-update-1.0.9-zu-1.0.10-20260301-090000-2.qvs", "20260301-090000-000002"},
      {"regelmaessig-2026-03-01.qvs", "2026-03-01-000000"},
      {"regelmaessig-2026-03-01-3.qvu", "2026-03-01-000003"},
      {"vor-update-eigen.qvs", "vor-update-eigen"},
  };
  for (const auto& [name, schluessel] : faelle) EXPECT_EQ(zeit_schluessel(name), schluessel) << name;
}

TEST_F(Ablage, BackupsInOneSecondTakeCountersAndOnlyTheNewestStay) {
  const fs::path ordner = daten() / ORDNER_INTERN;
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(sicherung_anlegen("vor-wiederherstellen", {.appdata = daten()}));
  // 9 and 10 in the same second: 10 sorts after 9.
  EXPECT_EQ(namen(ordner, "vor-wiederherstellen"),
            (std::vector<std::string>{"vor-wiederherstellen-20260301-090000-9.qvs",
                                      "vor-wiederherstellen-20260301-090000-10.qvs",
                                      "vor-wiederherstellen-20260301-090000-11.qvs"}));

  // The versions in pre-update names never decide the order.
  for (const char* v : {"1.0.9-zu-1.0.10", "1.0.10-zu-1.0.11", "1.0.11-zu-1.0.12", "1.0.12-zu-1.0.13"}) {
    weiter(60);
    ASSERT_TRUE(sicherung_anlegen("vor-update", {.appdata = daten(), .name = std::string("vor-update-") + v + "-" +
                                                                              stempel() + ENDUNG}));
  }
  const auto liste = sicherungen_listen("vor-update", {}, daten());
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste.front().filename(), "vor-update-1.0.12-zu-1.0.13-20260301-090400.qvs");
  EXPECT_EQ(liste.back().filename(), "vor-update-1.0.10-zu-1.0.11-20260301-090200.qvs");

  // Periodic backups keep seven; other kinds and foreign files stay.
  const fs::path doku = work() / "Doku" / "tief";
  schreiben(doku / "vor-update-x.txt", "fremd");
  fs::create_directories(doku / "regelmaessig-ordner.qvs");
  schreiben(doku / "regelmaessig-2026-01-01.qvu", "umzug");
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(sicherung_anlegen("regelmaessig", {.ordner = doku, .name = "regelmaessig-2026-03-01.qvs"}));
  }
  const auto periodisch = namen(doku, "regelmaessig");
  ASSERT_EQ(periodisch.size(), 7u);
  EXPECT_EQ(periodisch.front(), "regelmaessig-2026-03-01-2.qvs");
  EXPECT_TRUE(fs::exists(doku / "vor-update-x.txt"));
  EXPECT_TRUE(fs::is_directory(doku / "regelmaessig-ordner.qvs"));
}

TEST_F(Ablage, TheJustWrittenPackageIsNeverRemoved) {
  const fs::path ordner = daten() / ORDNER_INTERN;
  for (int i = 0; i < 3; ++i) {
    weiter(1);
    ASSERT_TRUE(sicherung_anlegen("vor-update", {.appdata = daten()}));
  }
  const auto neu = sicherung_anlegen("vor-update", {.appdata = daten(), .name = "vor-update-eigen-2000-01-01.qvs"});
  ASSERT_TRUE(neu);
  EXPECT_TRUE(fs::exists(*neu));
  EXPECT_EQ(eigene(ordner, "vor-update").size(), 4u);
}

TEST_F(Ablage, AFailedWriteLeavesNoFileAndRemovesNothing) {
  const fs::path ordner = daten() / ORDNER_INTERN;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sicherung_anlegen("vor-update", {.appdata = daten()}));
  const auto vorher = alles(ordner);
  for (auto schritt : {atomic_file::Step::Create, atomic_file::Step::Write, atomic_file::Step::Flush,
                       atomic_file::Step::Rename}) {
    atomic_file::set_fault_injector([schritt](atomic_file::Step s, const fs::path&) {
      return s == schritt ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
    });
    try {
      sicherung_anlegen("vor-update", {.appdata = daten()});
      ADD_FAILURE() << "no failure";
    } catch (const NichtMoeglich& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("Die Sicherung konnte nicht geschrieben werden (")) << e.what();
    }
    EXPECT_EQ(alles(ordner), vorher);
  }
  atomic_file::set_fault_injector(nullptr);
  // Nothing to back up: no file, nothing removed.
  EXPECT_FALSE(sicherung_anlegen("vor-update", {.appdata = work() / "leer"}));
  EXPECT_FALSE(fs::exists(work() / "leer" / ORDNER_INTERN));
}

TEST_F(Ablage, AnotherWriterTakingTheNameMeanwhileIsNeverOverwritten) {
  const fs::path ordner = daten() / ORDNER_INTERN;
  const fs::path belegt = ordner / "vor-update-20260301-090000.qvs";
  bool einmal = true;
  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path& ziel) {
    if (s == atomic_file::Step::Rename && einmal && ziel == belegt) {
      einmal = false;
      schreiben(belegt, "fremd");
    }
    return std::error_code();
  });
  const auto pfad = sicherung_anlegen("vor-update", {.appdata = daten()});
  ASSERT_TRUE(pfad);
  EXPECT_EQ(pfad->filename(), "vor-update-20260301-090000-2.qvs");
  EXPECT_EQ(lesen_datei(belegt), "fremd");
}

}  // namespace
}  // namespace quorvel::datensicherung
