#include "notes/verbrauch/verlauf_datei.h"

#include <gtest/gtest.h>

#include "core/file_ops.h"
#include "data_folders.h"
#include "probe_bau.h"
#include "test_files.h"

#include <filesystem>
#include <string>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr const char* GUELTIG = "{\"version\":1,\"minuten\":[[60,1,[1.0,1.0,1.0,1.0,1.0],[1.0,1.0,1.0,1.0,1.0],0,"
                                "[0.0,0.0,0.0,0.0,0.0]]],\"stunden\":[]}";

class VerlaufDatei : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path daten() const { return work() / "Sprachnotizen"; }
  fs::path datei() const { return daten() / VERLAUF_DATEI; }
  fs::path kaputt(int n) const { return daten() / (std::string(VERLAUF_DATEI) + ".kaputt-" + std::to_string(n)); }
};

TEST_F(VerlaufDatei, AMissingFileStartsEmptyAndCreatesNothing) {
  Verlauf v;
  EXPECT_EQ(verlauf_laden(daten(), v), VerlaufGeladen::Fehlt);
  EXPECT_TRUE(v.minuten().empty());
  EXPECT_FALSE(fs::exists(daten()));
}

TEST_F(VerlaufDatei, WritesThroughTheTemporaryNeighbourIntoMissingFolders) {
  Verlauf v;
  v.probe(testbau::mit_wert(61.0, 0.0, CPU, 2.0));
  ASSERT_FALSE(verlauf_schreiben(daten(), v.als_json()));
  EXPECT_EQ(read_file(datei()), v.als_json());
  EXPECT_FALSE(fs::exists(daten() / (std::string(VERLAUF_DATEI) + ".tmp")));
  Verlauf zurueck;
  EXPECT_EQ(verlauf_laden(daten(), zurueck), VerlaufGeladen::Geladen);
  EXPECT_EQ(zurueck.minuten().at(60).n, 1);
}

TEST_F(VerlaufDatei, AFileOfExactlyTheLimitIsRead) {
  std::string text = GUELTIG;
  text.resize(VERLAUF_MAX_BYTES, ' ');
  write_file(datei(), text);
  Verlauf v;
  EXPECT_EQ(verlauf_laden(daten(), v), VerlaufGeladen::Geladen);
  EXPECT_EQ(v.minuten().count(60), 1u);
}

TEST_F(VerlaufDatei, OneByteMoreIsSetAsideUnread) {
  write_file(datei(), "");
  fs::resize_file(datei(), VERLAUF_MAX_BYTES + 1);  // sparse: costs no disk
  Verlauf v;
  EXPECT_EQ(verlauf_laden(daten(), v), VerlaufGeladen::Beiseite);
  EXPECT_FALSE(fs::exists(datei()));
  EXPECT_EQ(fs::file_size(kaputt(1)), VERLAUF_MAX_BYTES + 1);
}

TEST_F(VerlaufDatei, DamagedFilesMoveAsideUnchanged) {
  const struct {
    const char* name;
    std::string inhalt;
  } faelle[] = {
      {"kein UTF-8", "{\"version\":1,\"minuten\":\"\xFF\"}"},
      {"BOM", std::string("\xEF\xBB\xBF") + GUELTIG},
      {"kein JSON", "verbrauch"},
      {"leer", ""},
      {"Liste", "[]"},
      {"Version 2", "{\"version\":2}"},
      {"Stunden wahr", "{\"version\":1,\"stunden\":true}"},
  };
  for (const auto& f : faelle) {
    fs::remove_all(daten());
    write_file(datei(), f.inhalt);
    Verlauf v;
    EXPECT_EQ(verlauf_laden(daten(), v), VerlaufGeladen::Beiseite) << f.name;
    EXPECT_FALSE(fs::exists(datei())) << f.name;
    EXPECT_EQ(read_file(kaputt(1)), f.inhalt) << f.name;
  }
}

TEST_F(VerlaufDatei, TakesTheFirstFreeSetAsideName) {
  write_file(kaputt(1), "eins");
  write_file(kaputt(2), "zwei");
  write_file(datei(), "kaputt");
  Verlauf v;
  EXPECT_EQ(verlauf_laden(daten(), v), VerlaufGeladen::Beiseite);
  EXPECT_EQ(read_file(kaputt(1)), "eins");
  EXPECT_EQ(read_file(kaputt(2)), "zwei");
  EXPECT_EQ(read_file(kaputt(3)), "kaputt");
}

TEST_F(VerlaufDatei, WithEverySetAsideNameTakenTheFileStays) {
  for (int n = 1; n <= 999; ++n) write_file(kaputt(n), "alt");
  write_file(datei(), "kaputt");
  Verlauf v;
  EXPECT_EQ(verlauf_laden(daten(), v), VerlaufGeladen::Beiseite);
  EXPECT_EQ(read_file(datei()), "kaputt");
  EXPECT_FALSE(fs::exists(kaputt(1000)));
}

TEST_F(VerlaufDatei, RefusedAccessLeavesTheFileAlone) {
  write_file(datei(), GUELTIG);
  file_ops::set_fault_injector([this](file_ops::Op op, const fs::path& ziel) {
    return op == file_ops::Op::Read && ziel == datei() ? std::make_error_code(std::errc::permission_denied)
                                                       : std::error_code();
  });
  Verlauf v;
  EXPECT_EQ(verlauf_laden(daten(), v), VerlaufGeladen::Verweigert);
  file_ops::set_fault_injector(nullptr);
  EXPECT_EQ(read_file(datei()), GUELTIG);
  EXPECT_FALSE(fs::exists(kaputt(1)));
}

TEST_F(VerlaufDatei, AnotherReadFaultSetsTheFileAside) {
  write_file(datei(), GUELTIG);
  file_ops::set_fault_injector([this](file_ops::Op op, const fs::path& ziel) {
    return op == file_ops::Op::Read && ziel == datei() ? std::make_error_code(std::errc::io_error) : std::error_code();
  });
  Verlauf v;
  EXPECT_EQ(verlauf_laden(daten(), v), VerlaufGeladen::Beiseite);
  file_ops::set_fault_injector(nullptr);
  EXPECT_EQ(read_file(kaputt(1)), GUELTIG);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
