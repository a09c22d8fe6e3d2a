#include "notes/verbrauch/verbrauch.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <semaphore>

#include "core/file_ops.h"
#include "data_folders.h"
#include "fake_quelle.h"
#include "hand_uhr.h"
#include "notes/verbrauch/verlauf_datei.h"
#include "platform/process.h"
#include "test_files.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

namespace fs = std::filesystem;
using testing::bis;
using testing::FakeQuelle;
using testing::HandUhr;

std::vector<double> sekunden(const Verbrauch& v) {
  return v.mit_verlauf([](const Verlauf& l) {
    std::vector<double> s;
    for (const auto& p : l.eintraege()) s.push_back(p.sek);
    return s;
  });
}

bool faden_mit_namen_da() {
  for (const auto& e : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(e.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "sprachnotizen-v") return true;
  }
  return false;
}

class VerbrauchDienst : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quelle->prozesse[platform::current_process_id()] = {1.0, 100.0, 50.0, 1};
  }
  void TearDown() override {
    file_ops::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path daten() const { return work() / "Sprachnotizen"; }
  fs::path datei() const { return daten() / VERLAUF_DATEI; }

  std::unique_ptr<Verbrauch> bauen(double speichern_alle_s = 1e9) {
    VerbrauchOptionen o;
    o.quelle_bauen = [this]() -> std::shared_ptr<Quelle> {
      ++gebaut;
      if (bauen_scheitert) throw std::runtime_error("keine Quelle");
      return quelle;
    };
    o.uhr = uhr;
    o.speichern_alle_s = speichern_alle_s;
    return std::make_unique<Verbrauch>(daten(), o);
  }
  // Waits until the sampling thread sits in its `n`-th pause.
  void in_pause(Verbrauch&, int n) { ASSERT_TRUE(bis([&] { return uhr->begonnen() >= n; })); }

  std::shared_ptr<FakeQuelle> quelle = std::make_shared<FakeQuelle>();
  std::shared_ptr<HandUhr> uhr = std::make_shared<HandUhr>();
  std::atomic<int> gebaut{0};
  std::atomic<bool> bauen_scheitert{false};
};

TEST_F(VerbrauchDienst, ANewServiceHasNoThreadAndCreatesNothing) {
  auto v = bauen();
  EXPECT_FALSE(v->laeuft());
  EXPECT_FALSE(v->letzte());
  v->schliessen();
  v->schliessen();
  EXPECT_EQ(gebaut, 0);
  EXPECT_EQ(quelle->geschlossen, 0) << "no sampler, no source to close";
  EXPECT_FALSE(fs::exists(daten()));
}

TEST_F(VerbrauchDienst, ListeningSamplesEveryTenSecondsAndTheVisiblePageEverySecond) {
  auto v = bauen();
  v->aktiv(true);
  in_pause(*v, 1);
  EXPECT_TRUE(v->laeuft());
  EXPECT_TRUE(faden_mit_namen_da());
  EXPECT_EQ(sekunden(*v), (std::vector<double>{0.0})) << "a new thread samples at once";
  EXPECT_EQ(uhr->pause_s(), 10.0);
  uhr->pause_beenden();
  in_pause(*v, 2);
  EXPECT_EQ(sekunden(*v), (std::vector<double>{0.0, 10.0}));

  v->sichtbar(true);
  in_pause(*v, 3);
  EXPECT_EQ(sekunden(*v), (std::vector<double>{0.0, 10.0, 10.0})) << "the report wakes the thread";
  EXPECT_EQ(uhr->pause_s(), 1.0);
  v->sichtbar(true);
  in_pause(*v, 4);
  EXPECT_EQ(sekunden(*v).size(), 4u) << "a repeated report samples again";
  uhr->pause_beenden();
  in_pause(*v, 5);
  EXPECT_EQ(sekunden(*v).back(), 11.0);

  v->sichtbar(false);
  in_pause(*v, 6);
  EXPECT_EQ(uhr->pause_s(), 10.0);
  EXPECT_EQ(gebaut, 1);
  EXPECT_EQ(v->letzte()->teile[APP].ram, 100.0);
}

TEST_F(VerbrauchDienst, NoNeedEndsTheThreadWhichSavesAndALaterReportKeepsTheSampler) {
  auto v = bauen();
  v->aktiv(true);
  in_pause(*v, 1);
  v->aktiv(false);
  ASSERT_TRUE(bis([&] { return !v->laeuft(); }));
  ASSERT_TRUE(bis([&] { return fs::exists(datei()); })) << "saved on its way out";
  EXPECT_EQ(uhr->begonnen(), 1) << "no further pause";
  Verlauf gelesen;
  EXPECT_EQ(verlauf_laden(daten(), gelesen), VerlaufGeladen::Geladen);
  EXPECT_EQ(gelesen.als_json(), v->mit_verlauf([](const Verlauf& l) { return l.als_json(); }));
  EXPECT_FALSE(fs::exists(daten() / (std::string(VERLAUF_DATEI) + ".tmp")));

  v->sichtbar(true);
  in_pause(*v, 2);
  EXPECT_EQ(sekunden(*v).size(), 2u);
  EXPECT_EQ(gebaut, 1);
}

TEST_F(VerbrauchDienst, ClosingDuringAPauseEndsAtOnceSavesAndClosesTheSource) {
  auto v = bauen();
  v->aktiv(true);
  in_pause(*v, 1);
  v->schliessen();
  EXPECT_FALSE(v->laeuft());
  EXPECT_EQ(quelle->geschlossen, 1);
  EXPECT_EQ(quelle->schliesser(), std::this_thread::get_id()) << "closed before schliessen returns";
  EXPECT_TRUE(fs::exists(datei()));
  v->aktiv(true);
  v->sichtbar(true);
  EXPECT_FALSE(v->laeuft()) << "closing is final";
  EXPECT_EQ(sekunden(*v).size(), 1u);
  v->schliessen();
  EXPECT_EQ(quelle->geschlossen, 1);
}

TEST_F(VerbrauchDienst, AFailingSampleKeepsTheCadenceAndTriesAgain) {
  bauen_scheitert = true;
  auto v = bauen();
  v->aktiv(true);
  for (int n = 1; n <= 3; ++n) {
    in_pause(*v, n);
    EXPECT_EQ(uhr->pause_s(), 10.0);
    if (n < 3) uhr->pause_beenden();
  }
  EXPECT_TRUE(sekunden(*v).empty());
  EXPECT_EQ(gebaut, 3);
  bauen_scheitert = false;
  uhr->pause_beenden();
  in_pause(*v, 4);
  EXPECT_EQ(sekunden(*v).size(), 1u);
}

TEST_F(VerbrauchDienst, PeriodicSaveComesWithTheFirstSampleThreeHundredSecondsAfterConstruction) {
  uhr->vor(100.0);
  auto v = bauen(300.0);
  uhr->vor(150.0);  // time before the thread starts counts
  v->aktiv(true);
  for (int n = 1;; ++n) {
    in_pause(*v, n);
    const double t = 250.0 + 10.0 * (n - 1);
    EXPECT_EQ(fs::exists(datei()), t >= 400.0) << t;
    if (t >= 400.0) break;
    uhr->pause_beenden();
  }
}

TEST_F(VerbrauchDienst, AnUnreadableHistoryIsNeverOverwritten) {
  fs::create_directories(daten());
  quorvel::testing::write_file(datei(), "alt");
  file_ops::set_fault_injector([this](file_ops::Op op, const fs::path& ziel) {
    return op == file_ops::Op::Read && ziel == datei() ? std::make_error_code(std::errc::permission_denied)
                                                       : std::error_code();
  });
  auto v = bauen(0.0);
  file_ops::set_fault_injector(nullptr);
  v->aktiv(true);
  in_pause(*v, 1);
  v->schliessen();
  EXPECT_EQ(sekunden(*v).size(), 1u);
  EXPECT_EQ(quorvel::testing::read_file(datei()), "alt");
}

// A source whose sample hangs until the test lets it go, like a request to
// an Ollama that does not answer.
struct HaengendeQuelle : FakeQuelle {
  std::binary_semaphore drin{0}, weiter{0};
  std::optional<std::int64_t> ram_gesamt() override {
    drin.release();
    weiter.acquire();
    return ram;
  }
};

TEST_F(VerbrauchDienst, ClosingDoesNotWaitForAHungSampleAndTheThreadClosesTheSourceAfterIt) {
  auto haengt = std::make_shared<HaengendeQuelle>();
  haengt->prozesse = quelle->prozesse;
  VerbrauchOptionen o;
  o.quelle = haengt;
  o.uhr = uhr;
  auto v = std::make_unique<Verbrauch>(daten(), o);
  v->aktiv(true);
  haengt->drin.acquire();
  v->schliessen();
  EXPECT_EQ(haengt->geschlossen, 0) << "still in use by the sample";
  haengt->weiter.release();
  ASSERT_TRUE(bis([&] { return haengt->geschlossen == 1; }));
  v.reset();
  EXPECT_EQ(haengt->geschlossen, 1);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
