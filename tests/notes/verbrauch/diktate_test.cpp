#include "notes/verbrauch/diktate.h"

#include <gtest/gtest.h>

#include "berlin_zeit.h"
#include "core/atomic_file.h"
#include "data_folders.h"
#include "probe_bau.h"
#include "test_files.h"

#include <filesystem>
#include <string>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

namespace fs = std::filesystem;
using testbau::probe;
using testing::read_file;
using testing::write_file;

DiktatWerte satz(double beginn, std::int64_t dauer_s = 3) {
  return DiktatWerte{beginn, dauer_s, 1048576.0, std::nullopt, 12.5, std::nullopt, 2.0 * GB};
}

std::string satz_text(double beginn, const std::string& extra = "") {
  return "{\"beginn_unix\": " + std::to_string(beginn) +
         ", \"dauer_s\": 3, \"spitze_ram\": 1.0, \"spitze_reserviert\": null, \"spitze_cpu\": 2.0, "
         "\"spitze_gpu\": null, \"spitze_vram\": null" +
         extra + "}";
}

std::string ersetzt(std::string text, const std::string& alt, const std::string& neu) {
  return text.replace(text.find(alt), alt.size(), neu);
}

std::string liste_text(int n, int ohne_schluessel = -1) {
  std::string t = "[";
  for (int i = 0; i < n; ++i) {
    std::string s = satz_text(1000.0 + i);
    if (i == ohne_schluessel) s.replace(s.find(", \"spitze_vram\": null"), 21, "");
    t += (i ? ", " : "") + s;
  }
  return t + "]";
}

TEST(VerbrauchDiktate, DurationTexts) {
  const struct {
    std::int64_t s;
    const char* text;
  } faelle[] = {{0, "0 s"},           {42, "42 s"},          {59, "59 s"},           {60, "1:00 min"},
                {125, "2:05 min"},    {3599, "59:59 min"},   {3600, "1:00:00 h"},    {3725, "1:02:05 h"},
                {90061, "25:01:01 h"}, {-5, "0 s"}};
  for (const auto& f : faelle) EXPECT_EQ(dauer(f.s), f.text) << f.s;
}

TEST(VerbrauchDiktate, FinishingTakesThePeaksOfTheTotalAndRoundsTheDurationEven) {
  DiktatLauf lauf{1762175109.0, 100.0};
  EXPECT_FALSE(diktat_abschliessen(lauf, 105.0)) << "no sample joined: no record";
  Probe a = probe(1, 101, Werte{300.0, 900.0, 7.0, std::nullopt, std::nullopt});
  a.teile[APP].ram = 5000.0;  // parts never count, only the total
  lauf.aufnehmen(a);
  lauf.aufnehmen(probe(2, 102, Werte{200.0, 950.0, 9.0, std::nullopt, 64.0}));
  const auto w = diktat_abschliessen(lauf, 102.5);
  ASSERT_TRUE(w);
  EXPECT_EQ(*w, (DiktatWerte{1762175109.0, 2, 300.0, 950.0, 9.0, std::nullopt, 64.0}));
  EXPECT_EQ(diktat_abschliessen(lauf, 103.5)->dauer_s, 4);
}

TEST(VerbrauchDiktate, TheFiftyFirstPushesTheOldestOut) {
  std::vector<DiktatWerte> liste;
  for (int i = 0; i < 51; ++i) diktat_einreihen(liste, satz(i));
  ASSERT_EQ(liste.size(), DIKTATE_MAX);
  EXPECT_EQ(liste.front().beginn_unix, 50.0);
  EXPECT_EQ(liste.back().beginn_unix, 1.0);
}

TEST(VerbrauchDiktate, FileTextIsOneLineInTheFixedOrder) {
  DiktatWerte voll{1762175109.25, 65, 1048576.0, 2.5, 3.0, 40.0, 0.0};
  EXPECT_EQ(diktate_json({voll, satz(7.0)}),
            "[{\"beginn_unix\": 1762175109.25, \"dauer_s\": 65, \"spitze_ram\": 1048576.0, \"spitze_reserviert\": 2.5, "
            "\"spitze_cpu\": 3.0, \"spitze_gpu\": 40.0, \"spitze_vram\": 0.0}, {\"beginn_unix\": 7.0, \"dauer_s\": 3, "
            "\"spitze_ram\": 1048576.0, \"spitze_reserviert\": null, \"spitze_cpu\": 12.5, \"spitze_gpu\": null, "
            "\"spitze_vram\": 2147483648.0}]");
  EXPECT_EQ(diktate_json({}), "[]");
}

class DiktateDatei : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path daten() const { return work() / "Sprachnotizen"; }
  fs::path datei() const { return daten() / DIKTATE_DATEI; }
  fs::path kaputt(int n) const { return daten() / (std::string(DIKTATE_DATEI) + ".kaputt-" + std::to_string(n)); }
};

TEST_F(DiktateDatei, SavedRecordsLoadBack) {
  const std::vector<DiktatWerte> liste{satz(3.0), DiktatWerte{2.0, 7, 1.0, 2.0, 3.0, 4.0, 5.0}};
  ASSERT_FALSE(diktate_speichern(daten(), liste));
  EXPECT_EQ(diktate_laden(daten()), liste);
  EXPECT_FALSE(fs::exists(daten() / (std::string(DIKTATE_DATEI) + ".tmp")));
}

TEST_F(DiktateDatei, AMissingOrEmptyFileHoldsNoRecordsAndStays) {
  EXPECT_TRUE(diktate_laden(daten()).empty());
  EXPECT_FALSE(fs::exists(daten()));
  for (const char* leer : {"{}", "\"\""}) {
    write_file(datei(), leer);
    EXPECT_TRUE(diktate_laden(daten()).empty()) << leer;
    EXPECT_EQ(read_file(datei()), leer);
    EXPECT_FALSE(fs::exists(kaputt(1))) << leer;
  }
}

TEST_F(DiktateDatei, KeepsTheFirstFiftyOfALongerFile) {
  write_file(datei(), liste_text(60));
  const auto liste = diktate_laden(daten());
  ASSERT_EQ(liste.size(), DIKTATE_MAX);
  EXPECT_EQ(liste.front().beginn_unix, 1000.0);
  EXPECT_EQ(liste.back().beginn_unix, 1049.0);
}

TEST_F(DiktateDatei, OneBadRecordSetsTheWholeFileAside) {
  const struct {
    const char* name;
    std::string inhalt;
  } faelle[] = {
      {"55. ohne Schlüssel", liste_text(60, 54)},
      {"acht Schlüssel", "[" + satz_text(1.0, ", \"x\": 1") + "]"},
      {"Text statt Zahl", "[" + ersetzt(satz_text(1.0), "\"spitze_cpu\": 2.0", "\"spitze_cpu\": \"2\"") + "]"},
      {"null beim RAM", "[" + ersetzt(satz_text(1.0), "\"spitze_ram\": 1.0", "\"spitze_ram\": null") + "]"},
      {"wahr als Dauer", "[" + ersetzt(satz_text(1.0), "\"dauer_s\": 3", "\"dauer_s\": true") + "]"},
      {"Text als Spitze", "[" + ersetzt(satz_text(1.0), "\"spitze_gpu\": null", "\"spitze_gpu\": \"x\"") + "]"},
      {"kein Objekt", "[1]"},
      {"Zahl", "5"},
      {"Objekt", "{\"a\": 1}"},
      {"kein JSON", "[{"},
      {"leere Datei", ""},
      {"kein UTF-8", "[\"\xFF\"]"},
      {"BOM", "\xEF\xBB\xBF[]"},
  };
  for (const auto& f : faelle) {
    fs::remove_all(daten());
    write_file(datei(), f.inhalt);
    EXPECT_TRUE(diktate_laden(daten()).empty()) << f.name;
    EXPECT_FALSE(fs::exists(datei())) << f.name;
    EXPECT_EQ(read_file(kaputt(1)), f.inhalt) << f.name;
  }
}

TEST_F(DiktateDatei, AFailedWriteKeepsTheOldFile) {
  ASSERT_FALSE(diktate_speichern(daten(), {satz(1.0)}));
  const std::string vorher = read_file(datei());
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  EXPECT_TRUE(diktate_speichern(daten(), {satz(2.0), satz(1.0)}));
  atomic_file::set_fault_injector(nullptr);
  EXPECT_EQ(read_file(datei()), vorher);
}

class DiktatZeilen : public testbau::BerlinZeit {};

TEST_F(DiktatZeilen, RowsCarryReadyTextsAndASentence) {
  const double jetzt = testbau::MONTAG_14_05_09 + 3600.0;
  const std::vector<DiktatWerte> liste{
      DiktatWerte{testbau::MONTAG_14_05_09, 125, 1234567890.0, std::nullopt, 3.14159, std::nullopt, std::nullopt},
      DiktatWerte{testbau::MONTAG_14_05_09 - 86400.0, 3725, 0.0, 536870912.0, 0.0, 42.5, 300.0 * MIB},
  };
  const auto zeilen = diktat_zeilen(liste, jetzt, 5);
  ASSERT_EQ(zeilen.size(), 2u);
  EXPECT_EQ(zeilen[0].wann, "Heute 14:05");
  EXPECT_EQ(zeilen[0].dauer, "2:05 min");
  EXPECT_EQ(zeilen[0].ram, "1,15 GB");
  EXPECT_EQ(zeilen[0].reserviert, "-");
  EXPECT_EQ(zeilen[0].cpu, "3,1 %");
  EXPECT_EQ(zeilen[0].gpu, "-");
  EXPECT_EQ(zeilen[0].beschreibung,
            "Diktat Heute 14:05, Dauer 2:05 min, höchstens 1,15 GB Arbeitsspeicher genutzt, - reserviert, 3,1 % "
            "Prozessor, Grafik -, Grafikspeicher -");
  EXPECT_EQ(zeilen[1].beschreibung,
            "Diktat Gestern 14:05, Dauer 1:02:05 h, höchstens 0,00 GB Arbeitsspeicher genutzt, 0,50 GB reserviert, 0 % "
            "Prozessor, Grafik 42 %, Grafikspeicher 0,29 GB");

  std::vector<DiktatWerte> zwoelf(12, liste[0]);
  EXPECT_EQ(diktat_zeilen(zwoelf, jetzt, 5).size(), 5u);
  EXPECT_EQ(diktat_zeilen(zwoelf, jetzt, zwoelf.size()).size(), 12u);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
