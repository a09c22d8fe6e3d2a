#include <gtest/gtest.h>

#include <chrono>

#include "beenden_fixture.h"

namespace quorvel::start {
namespace {

using namespace std::chrono_literals;

// A raw-audio backup whose writer ends `frist` after the quit began, or never.
class LangsameSicherung final : public audio::Sicherung {
 public:
  void block(const audio::BlockRef&) noexcept override {}
  void anhalten() override {}
  void abgeschlossen() override {}
  void journal_setzen(const std::string&) override {}
  bool fertig_abwarten(double sekunden, platform::Clock& uhr) override { return fertig.warten(sekunden, uhr); }
  audio::Ereignis fertig;
};

class QuitSchritte : public testing_beenden::QuitFixture {
 protected:
  void SetUp() override {
    QuitFixture::SetUp();
    b.boden_flush = [this] {
      schritte.push_back("boden");
      boden_bei = stoppuhr->now();
    };
  }
  platform::Micros boden_bei{-1};
};

// The wait for the backup writer is bounded: a writer that never finishes
// costs the quit exactly the bound, one that finishes earlier no more than
// it took.
TEST_F(QuitSchritte, TheBackupWriterIsWaitedForAtMostOneSecond) {
  struct Fall {
    const char* name;
    std::optional<std::chrono::milliseconds> fertig_nach;
    platform::Micros gekostet;
  };
  for (const Fall f : {Fall{"nie", std::nullopt, 1000ms}, Fall{"nach 300 ms", 300ms, 300ms}}) {
    SCOPED_TRACE(f.name);
    schritte.clear();
    starten();
    auto sicherung = new LangsameSicherung;
    audio::RecorderUmgebung umgebung;
    umgebung.sicherung = [sicherung](int) { return std::unique_ptr<audio::Sicherung>(sicherung); };
    auto rec = std::make_shared<audio::AudioRecorder>(std::nullopt, std::nullopt, umgebung);
    rec->sicherung_starten();
    rec->recording = true;
    c->set_recorder(rec);
    const platform::Micros start = stoppuhr->now();
    if (f.fertig_nach) stoppuhr->schedule_after(*f.fertig_nach, [sicherung] { sicherung->fertig.setzen(); });
    c->_quit();
    EXPECT_FALSE(rec->recording);
    EXPECT_EQ(boden_bei - start, f.gekostet);
    // Exactly the bound is not slow.
    EXPECT_EQ(zeilen("beenden: Schritt aufnahme"), 0u) << log();
    EXPECT_EQ(schritte, (std::vector<std::string>{"boden", "journal", "laufmarke"}));
    c.reset();
  }
}

// The display floor is written after the word ledger and before the
// shortcuts; a failing write ends nothing, and a slow one is named.
TEST_F(QuitSchritte, TheDisplayFloorIsWrittenInItsPlaceAndMayFail) {
  for (const bool scheitert : {false, true}) {
    SCOPED_TRACE(scheitert);
    schritte.clear();
    b.boden_flush = [this, scheitert] {
      schritte.push_back("boden");
      stoppuhr->advance(1500ms);
      if (scheitert) throw std::runtime_error("Platte voll");
    };
    starten();
    {
      std::lock_guard l(m);
      beim_stop = [this] { schritte.push_back("engine"); };
    }
    const auto vorher = zeilen("beenden: Schritt zahlen_boden dauerte 1.5 s\n");
    c->_quit();
    EXPECT_EQ(schritte, (std::vector<std::string>{"boden", "engine", "journal", "laufmarke"}));
    EXPECT_EQ(zeilen("beenden: Schritt zahlen_boden dauerte 1.5 s\n") - vorher, 1u) << log();
    EXPECT_EQ(zeilen("beenden: Schritt woerter_waage"), 0u);
    EXPECT_EQ(zeilen("beenden: Schritt hotkeys"), 0u);
    c.reset();
  }
}

}  // namespace
}  // namespace quorvel::start
