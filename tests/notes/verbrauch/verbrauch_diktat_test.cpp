#include "notes/verbrauch/verbrauch.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "fake_quelle.h"
#include "hand_uhr.h"
#include "platform/process.h"
#include "test_files.h"

#include <filesystem>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

namespace fs = std::filesystem;
using testing::bis;
using testing::FakeQuelle;
using testing::HandUhr;

// The service with a source the test sets and a clock that moves only when
// told; a report of a dictation starts its sampling thread.
class VerbrauchDiktat : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quelle->prozesse[platform::current_process_id()] = {1.0, 300.0 * MIB, 500.0 * MIB, 1};
  }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path daten() const { return work() / "Sprachnotizen"; }
  fs::path datei() const { return daten() / DIKTATE_DATEI; }

  std::unique_ptr<Verbrauch> bauen() {
    VerbrauchOptionen o;
    o.quelle_bauen = [this]() -> std::shared_ptr<Quelle> {
      if (ohne_quelle) throw std::runtime_error("keine Quelle");
      return quelle;
    };
    o.uhr = uhr;
    o.speichern_alle_s = 1e9;
    return std::make_unique<Verbrauch>(daten(), o);
  }
  // The thread has taken its first sample and sits in its first pause.
  void erste_probe() { ASSERT_TRUE(bis([&] { return uhr->begonnen() >= 1; })); }

  std::shared_ptr<FakeQuelle> quelle = std::make_shared<FakeQuelle>();
  std::shared_ptr<HandUhr> uhr = std::make_shared<HandUhr>();
  bool ohne_quelle = false;
};

TEST_F(VerbrauchDiktat, AnEndedDictationIsRecordedKeptAndListed) {
  auto v = bauen();
  v->diktat(true);
  erste_probe();
  uhr->vor(2.5);
  v->diktat(false);
  const auto [zeilen, anzahl] = v->diktate();
  ASSERT_EQ(anzahl, 1u);
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0].dauer, "2 s") << "2.5 s rounds to the even neighbour";
  EXPECT_EQ(zeilen[0].ram, "0,29 GB");
  EXPECT_EQ(zeilen[0].wann.substr(0, 6), "Heute ");
  const auto gespeichert = v->diktate_liste();
  EXPECT_EQ(gespeichert[0].beginn_unix, 1.7e9);
  EXPECT_EQ(gespeichert[0].spitze_ram, 300.0 * MIB);
  v->schliessen();

  auto wieder = bauen();
  EXPECT_EQ(wieder->diktate_liste(), gespeichert);
}

TEST_F(VerbrauchDiktat, ReportsThatChangeNothingAreIgnored) {
  auto v = bauen();
  v->diktat(false);
  EXPECT_FALSE(v->laeuft()) << "an end without a start starts no sampling";
  v->diktat(true);
  erste_probe();
  uhr->vor(4.0);
  v->diktat(true);  // a second start keeps the first one's time and samples
  v->diktat(false);
  v->diktat(false);
  const auto liste = v->diktate_liste();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].beginn_unix, 1.7e9);
  EXPECT_EQ(liste[0].dauer_s, 4);
}

TEST_F(VerbrauchDiktat, ADictationWithoutASampleLeavesNoRecordAndNoFile) {
  ohne_quelle = true;
  auto v = bauen();
  v->diktat(true);
  erste_probe();
  v->diktat(false);
  EXPECT_TRUE(v->diktate_liste().empty());
  EXPECT_FALSE(fs::exists(datei()));
}

TEST_F(VerbrauchDiktat, AFailedWriteKeepsTheRecordForTheNextWrite) {
  auto v = bauen();
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  v->diktat(true);
  erste_probe();
  v->diktat(false);
  EXPECT_FALSE(fs::exists(datei()));
  EXPECT_EQ(v->diktate().second, 1u);

  atomic_file::set_fault_injector(nullptr);
  v->diktat(true);
  ASSERT_TRUE(bis([&] { return uhr->begonnen() >= 2; }));
  uhr->vor(1.0);
  v->diktat(false);
  v->schliessen();
  EXPECT_EQ(bauen()->diktate_liste().size(), 2u);
}

TEST_F(VerbrauchDiktat, DisplayDataComeFromTheNewestSamples) {
  auto v = bauen();
  EXPECT_EQ(v->oben()[0].tipp, "Verbrauch wird gemessen");
  EXPECT_TRUE(v->graph(RAM, MINUTE).leer);
  v->diktat(true);
  erste_probe();
  EXPECT_EQ(v->oben()[0].zahl, 300.0);
  EXPECT_EQ(v->kacheln()[RESERVIERT].zahl, 500.0);
  EXPECT_EQ(v->teile(RAM)[APP].anteil, 1.0);
  const Graph tag = v->graph(RAM, TAG);
  EXPECT_FALSE(tag.leer) << "the day ends at the service's wall clock, where the sample lies";
  EXPECT_EQ(tag.zeit_rechts, "jetzt");
  EXPECT_EQ(v->graph(RAM, MINUTE).punkte.size(), 60u);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
