#include "models/model_manager/koordination.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "data_folders.h"
#include "models/asr_integrity.h"
#include "models/downloader/fehler.h"

namespace quorvel::model_manager {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What one waiter's callback received, and on which thread.
struct Bericht {
  std::int64_t done;
  std::int64_t total;
  bool eigener_faden;
  bool operator==(const Bericht&) const = default;
};

class Waiter {
 public:
  // `abbruch_bei`: the own-thread call at which the callback raises
  // Abgebrochen (0: never).
  explicit Waiter(int abbruch_bei = 0) : abbruch_bei_(abbruch_bei) {}

  downloader::Progress callback() {
    downloader::Progress p;
    p.report = [this](std::int64_t done, std::int64_t total) {
      bool eigen = std::this_thread::get_id() == faden_;
      int eigene_nummer = 0;
      {
        std::lock_guard lock(mutex_);
        berichte_.push_back({done, total, eigen});
        for (const Bericht& b : berichte_) eigene_nummer += b.eigener_faden;
      }
      if (!eigen) throw std::runtime_error("fremder Beobachter");
      if (eigene_nummer == abbruch_bei_) throw Abgebrochen();
      if (eigene_nummer == halt_bei_ && tor_) {
        angemeldet_.set_value();
        tor_->wait();
      }
    };
    return p;
  }
  // The own-thread call number `bei` then blocks until `tor` is ready.
  std::future<void> halten_bis(std::shared_future<void> tor, int bei) {
    tor_ = std::move(tor);
    halt_bei_ = bei;
    return angemeldet_.get_future();
  }
  // Waits on its own thread for `dest` and runs `koerper` as its writer.
  void starten(const std::string& dest, bool mit_callback = true, std::function<void()> koerper = {}) {
    faden_thread_ = std::thread([this, dest, mit_callback, koerper] {
      faden_ = std::this_thread::get_id();
      try {
        _thread_download scope(dest, mit_callback ? callback() : downloader::Progress{});
        if (koerper) koerper();
      } catch (...) {
        fehler_ = std::current_exception();
      }
    });
  }
  void warten() {
    if (faden_thread_.joinable()) faden_thread_.join();
  }
  ~Waiter() { warten(); }

  std::vector<Bericht> berichte() {
    std::lock_guard lock(mutex_);
    return berichte_;
  }
  std::exception_ptr fehler() const { return fehler_; }

 private:
  int abbruch_bei_;
  int halt_bei_ = 0;
  std::mutex mutex_;
  std::vector<Bericht> berichte_;
  std::optional<std::shared_future<void>> tor_;
  std::promise<void> angemeldet_;
  std::thread faden_thread_;
  std::thread::id faden_;
  std::exception_ptr fehler_;
};

class KoordinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uhr_ = std::make_shared<platform::VirtualClock>();
    _set_uhr(uhr_);
    // The tables live as long as the process: every test has targets of its own.
    dest_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/ggml-model.bin";
  }
  void TearDown() override { _set_uhr(nullptr); }
  double sekunden() const { return uhr_->seconds(); }
  static std::string grund_von(const std::exception_ptr& e) { return e ? downloader::grund_von(e) : "kein Fehler"; }

  std::shared_ptr<platform::VirtualClock> uhr_;
  std::string dest_;
};

TEST_F(KoordinationTest, AFreeTargetIsTakenAtOnceAndReportsReachTheOwnCallerWithItsHooks) {
  std::vector<std::string> gesehen;
  downloader::Progress eigen;
  eigen.report = [&](std::int64_t d, std::int64_t t) { gesehen.push_back(std::to_string(d) + "/" + std::to_string(t)); };
  eigen.phase = [&](const std::string& name) { gesehen.push_back(name); };
  {
    _thread_download scope(dest_, eigen);
    EXPECT_TRUE(gesehen.empty());
    downloader::Progress melden = _fanout(dest_, eigen);
    asr_integrity::phase(melden, "download");
    melden.report(3, 8);
    EXPECT_FALSE(_lock_for(dest_).try_lock());
  }
  EXPECT_EQ(gesehen, (std::vector<std::string>{"download", "3/8"}));
  EXPECT_EQ(sekunden(), 0.0);
  ASSERT_TRUE(_lock_for(dest_).try_lock());
  _lock_for(dest_).unlock();
}

// The writer's last report lies `alter` seconds back when the waiter comes
// (none: it has not reported); the waiter fails at its first tick with more
// than 180 s of silence, so exactly 180.0 s still waits.
struct Stillstand {
  const char* name;
  std::optional<double> alter;
  bool mit_callback;
  double scheitert_bei;
  std::size_t berichte;
};

class StillstandTest : public KoordinationTest, public ::testing::WithParamInterface<Stillstand> {};

TEST_P(StillstandTest, AWaiterGivesUpOnlyAfterMoreThan180SecondsOfSilence) {
  const Stillstand& fall = GetParam();
  _thread_download writer(dest_, {});
  if (fall.alter) {
    _fanout(dest_, {}).report(5, 10);
    uhr_->advance(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(*fall.alter)));
  }
  double ankunft = sekunden();
  Waiter waiter;
  waiter.starten(dest_, fall.mit_callback);
  waiter.warten();
  ASSERT_TRUE(waiter.fehler());
  try {
    std::rethrow_exception(waiter.fehler());
  } catch (const downloader::DownloadError& e) {
    EXPECT_STREQ(e.what(), "Ein früherer Ladevorgang blockiert noch.");
    EXPECT_EQ(e.grund, downloader::GRUND_BLOCKIERT);
  }
  EXPECT_EQ(sekunden() - ankunft, fall.scheitert_bei);
  std::vector<Bericht> berichte = waiter.berichte();
  EXPECT_EQ(berichte.size(), fall.berichte);
  Bericht erwartet = fall.alter ? Bericht{5, 10, true} : Bericht{0, 1, true};
  for (const Bericht& b : berichte) EXPECT_EQ(b, erwartet);
  EXPECT_FALSE(_lock_for(dest_).try_lock());  // the writer still holds its target
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, StillstandTest,
    ::testing::Values(Stillstand{"NochKeinBericht", std::nullopt, true, 181.0, 181},
                      Stillstand{"OhneCallback", std::nullopt, false, 181.0, 0},
                      Stillstand{"BerichtEineHalbeSekundeAlt", 0.5, true, 180.0, 181},
                      Stillstand{"BerichtZehnMinutenAlt", 600.0, true, 1.0, 2}),
    [](const ::testing::TestParamInfo<Stillstand>& info) { return std::string(info.param.name); });

TEST_F(KoordinationTest, AWaiterThatCancelsAtItsThirdTickLeavesTheWriterAlone) {
  std::vector<std::string> eigen_gesehen;
  downloader::Progress eigen;
  eigen.report = [&](std::int64_t d, std::int64_t t) { eigen_gesehen.push_back(std::to_string(d) + "/" + std::to_string(t)); };
  _thread_download writer(dest_, eigen);
  Waiter waiter(3);
  waiter.starten(dest_);
  waiter.warten();
  EXPECT_EQ(sekunden(), 3.0);
  try {
    std::rethrow_exception(waiter.fehler());
  } catch (const Abgebrochen&) {
  } catch (...) {
    ADD_FAILURE() << "not the waiter's own cancel";
  }
  _fanout(dest_, eigen).report(7, 10);  // the writer goes on; the waiter is gone
  EXPECT_EQ(waiter.berichte().size(), 3u);
  EXPECT_EQ(eigen_gesehen, std::vector<std::string>{"7/10"});
  EXPECT_FALSE(_lock_for(dest_).try_lock());
}

TEST_F(KoordinationTest, AWaiterSeesTheWritersReportsAndTakesOverWithinATickWhenTheWriterFails) {
  std::promise<void> oeffnen;
  std::shared_future<void> tor = oeffnen.get_future().share();
  std::vector<std::string> eigen_gesehen;
  downloader::Progress eigen;
  eigen.report = [&](std::int64_t d, std::int64_t t) { eigen_gesehen.push_back(std::to_string(d) + "/" + std::to_string(t)); };
  std::optional<double> uebernommen;
  Waiter waiter;
  std::future<void> angemeldet = waiter.halten_bis(tor, 2);
  try {
    _thread_download writer(dest_, eigen);
    _fanout(dest_, eigen).report(2, 10);
    waiter.starten(dest_, true, [&] { uebernommen = sekunden(); });
    angemeldet.wait();  // the waiter had the last report at once and is held at its first tick
    // Its callback raises on this thread: the writer's report goes on.
    _fanout(dest_, eigen).report(6, 10);
    throw std::runtime_error("Download gescheitert");
  } catch (const std::runtime_error&) {
  }
  oeffnen.set_value();
  waiter.warten();
  EXPECT_FALSE(waiter.fehler());
  EXPECT_EQ(uebernommen, 1.0);
  EXPECT_EQ(eigen_gesehen, (std::vector<std::string>{"2/10", "6/10"}));
  EXPECT_EQ(waiter.berichte(),
            (std::vector<Bericht>{{2, 10, true}, {2, 10, true}, {6, 10, false}}));
}

TEST_F(KoordinationTest, TheNextWritersWaitersSeeNothingOfThePreviousWriter) {
  {
    _thread_download erster(dest_, {});
    _fanout(dest_, {}).report(9, 10);
  }
  _thread_download zweiter(dest_, {});
  Waiter waiter(1);
  waiter.starten(dest_);
  waiter.warten();
  EXPECT_EQ(waiter.berichte(), (std::vector<Bericht>{{0, 1, true}}));
}

class ZweiSchreibweisenTest : public quorvel::testing::DataFolderTest {};

TEST_F(ZweiSchreibweisenTest, TwoSpellingsOfOnePathAreTwoThreadLocksButOneLockFile) {
  std::string gerade = (work() / "x.bin").string();
  std::string umweg = (work() / "." / "x.bin").string();
  auto uhr = std::make_shared<platform::VirtualClock>();
  _thread_download eins(gerade, {});
  asr_integrity::process_lock datei_eins(gerade);
  _thread_download zwei(umweg, {});  // another key: no wait
  asr_integrity::LockOptionen sofort{0.0, 0.001, uhr};
  EXPECT_THROW(asr_integrity::process_lock(umweg, {}, sofort), downloader::DownloadError);
}

}  // namespace
}  // namespace quorvel::model_manager
