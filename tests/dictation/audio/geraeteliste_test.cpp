#include "dictation/audio/geraeteliste.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sim_fixture.h"

namespace quorvel::audio {
namespace {

// Holds the reader thread inside the enumeration until the test lets go.
class Schranke {
 public:
  void zu() {
    std::lock_guard l(m_);
    offen_ = false;
  }
  void auf() {
    { std::lock_guard l(m_); offen_ = true; }
    cv_.notify_all();
  }
  void warten() {
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return offen_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool offen_ = true;
};

class GeraetelisteTest : public ::testing::Test {
 protected:
  GeraetelisteTest() {
    geraete_zwischenspeicher_leeren();
    setze_geraete_uhr([this] { return uhr.load(); });
    setze_geraete_leser([this] {
      ++lesungen;
      schranke.warten();
      std::lock_guard l(m);
      if (fehler) throw std::runtime_error("Treiber weg");
      return liste;
    });
    geraete_hoerer_an(this, [this] { ++hoerer_rufe; });
  }
  ~GeraetelisteTest() override {
    schranke.auf();
    geraete_leser_abwarten();
    geraete_hoerer_ab(this);
    geraete_zwischenspeicher_leeren();
    setze_geraete_leser({});
    setze_geraete_uhr({});
  }
  void setze_liste(std::vector<Eingabegeraet> l, bool f = false) {
    std::lock_guard lock(m);
    liste = std::move(l);
    fehler = f;
  }
  // Lets one read run to its end.
  void lesen_fertig() {
    schranke.auf();
    geraete_leser_abwarten();
  }

  std::atomic<double> uhr{100.0};
  std::atomic<int> lesungen{0};
  std::atomic<int> hoerer_rufe{0};
  Schranke schranke;
  std::mutex m;
  std::vector<Eingabegeraet> liste{{1, "Mic", 48000, "MME", "Mic"}};
  bool fehler = false;
};

TEST_F(GeraetelisteTest, OneReaderAtATime) {
  schranke.zu();
  EXPECT_TRUE(geraete_auffrischen());
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(geraete_auffrischen());
  EXPECT_FALSE(geraete_auffrischen(true)) << "a forced refresh is not queued";
  lesen_fertig();
  EXPECT_TRUE(geraete_bereit());
  EXPECT_FALSE(geraete_auffrischen()) << "fresh";
  EXPECT_TRUE(geraete_auffrischen(true));
  lesen_fertig();
  EXPECT_EQ(lesungen.load(), 2);
}

TEST_F(GeraetelisteTest, FreshForThreeSeconds) {
  geraete_auffrischen();
  lesen_fertig();
  uhr = 102.9;
  EXPECT_EQ(geraete_zwischenspeicher(), liste);
  EXPECT_EQ(lesungen.load(), 1);
  uhr = 103.0;
  schranke.zu();
  EXPECT_EQ(geraete_zwischenspeicher(), liste) << "the stored list comes at once";
  lesen_fertig();
  EXPECT_EQ(lesungen.load(), 2);
}

TEST_F(GeraetelisteTest, FirstReadWaitsBrieflyThenTheListenerTells) {
  schranke.zu();
  const auto vorher = std::chrono::steady_clock::now();
  EXPECT_TRUE(geraete_zwischenspeicher().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - vorher, std::chrono::seconds(2));
  EXPECT_FALSE(geraete_bereit());
  lesen_fertig();
  EXPECT_EQ(hoerer_rufe.load(), 1);
  EXPECT_EQ(geraete_zwischenspeicher(), liste);
}

TEST_F(GeraetelisteTest, FailedReads) {
  const auto gut = liste;
  setze_liste({}, true);
  EXPECT_TRUE(geraete_zwischenspeicher().empty());
  geraete_leser_abwarten();
  EXPECT_TRUE(geraete_bereit());
  EXPECT_EQ(hoerer_rufe.load(), 0);
  // zeit 0: the next read tries again at once.
  setze_liste(gut);
  EXPECT_TRUE(geraete_auffrischen());
  lesen_fertig();
  const auto gespeichert = geraete_zwischenspeicher();
  EXPECT_EQ(gespeichert.size(), 1u);
  // A later failure keeps the list and its age.
  setze_liste({}, true);
  EXPECT_TRUE(geraete_auffrischen(true));
  lesen_fertig();
  EXPECT_EQ(geraete_zwischenspeicher(), gespeichert);
  EXPECT_FALSE(geraete_auffrischen()) << "the failure left the time of the good read";
}

TEST_F(GeraetelisteTest, ListenersOnlyForChanges) {
  geraete_auffrischen();
  lesen_fertig();
  ASSERT_EQ(hoerer_rufe.load(), 1);
  geraete_auffrischen(true);
  lesen_fertig();
  EXPECT_EQ(hoerer_rufe.load(), 1) << "an equal list tells nobody";
  auto anders = liste;
  anders[0].default_sr = 44100;
  setze_liste(anders);
  geraete_auffrischen(true);
  lesen_fertig();
  EXPECT_EQ(hoerer_rufe.load(), 2);
}

TEST_F(GeraetelisteTest, ThrowingListenerDoesNotStopTheOthers) {
  int zweite = 0;
  geraete_hoerer_an(&zweite, [] { throw std::runtime_error("kaputt"); });
  int dritte_id = 0;
  std::atomic<int> dritte{0};
  geraete_hoerer_an(&dritte_id, [&dritte] { ++dritte; });
  geraete_hoerer_an(&dritte_id, [&dritte] { dritte += 100; });
  geraete_auffrischen();
  lesen_fertig();
  EXPECT_EQ(dritte.load(), 1);
  geraete_hoerer_ab(&zweite);
  geraete_hoerer_ab(&dritte_id);
}

TEST_F(GeraetelisteTest, ResetDiscardsARunningRead) {
  schranke.zu();
  geraete_auffrischen();
  geraete_zwischenspeicher_leeren();
  EXPECT_TRUE(geraete_auffrischen()) << "a new read may start at once";
  lesen_fertig();
  EXPECT_EQ(lesungen.load(), 2);
  EXPECT_EQ(hoerer_rufe.load(), 1) << "only the second read stored its list";
}

TEST_F(GeraetelisteTest, CopiesAreIndependent) {
  geraete_auffrischen();
  lesen_fertig();
  auto a = geraete_zwischenspeicher();
  a[0].name = "geaendert";
  EXPECT_EQ(geraete_zwischenspeicher()[0].name, "Mic");
}

TEST_F(GeraetelisteTest, WithoutAudioLibraryTheEmptyListIsStoredAndTold) {
  setze_geraete_leser({});
  setze_audio_system(nullptr, "keine Bibliothek");
  geraete_auffrischen();
  geraete_leser_abwarten();
  EXPECT_TRUE(geraete_bereit());
  EXPECT_TRUE(geraete_zwischenspeicher().empty());
  EXPECT_EQ(hoerer_rufe.load(), 1) << "none differs from the empty list";
}

// What the start's check asks: the read under way is waited for and its list
// taken, a fresh list is taken as it is, and only without either does the
// caller enumerate itself; none of it starts a reader or stores a list.
TEST_F(GeraetelisteTest, TheListNowWaitsForTheReadUnderWayAndReadsNoSecondTime) {
  schranke.zu();
  ASSERT_TRUE(geraete_auffrischen());
  std::atomic<bool> fertig{false};
  std::vector<Eingabegeraet> bekommen;
  std::thread frager([&] {
    bekommen = geraete_jetzt();
    fertig = true;
  });
  // No time bound decides here: the reader stays inside its read until let
  // go, so an answer before that could only be one that did not wait.
  while (lesungen.load() == 0) std::this_thread::yield();
  EXPECT_FALSE(fertig.load()) << "answered before the read under way ended";
  schranke.auf();
  frager.join();
  geraete_leser_abwarten();
  EXPECT_EQ(bekommen, liste);
  EXPECT_EQ(lesungen.load(), 1) << "the read under way was the only one";

  uhr = 102.9;
  EXPECT_EQ(geraete_jetzt(), liste);
  EXPECT_EQ(lesungen.load(), 1) << "a fresh list is taken as it is";

  uhr = 103.0;
  const auto vorher = liste;
  auto anders = liste;
  anders[0].name = "USB-Headset";
  setze_liste(anders);
  EXPECT_EQ(geraete_jetzt(), anders) << "an old list: read on the caller's thread";
  EXPECT_EQ(lesungen.load(), 2);
  EXPECT_EQ(hoerer_rufe.load(), 1) << "the caller's read was not stored";
  EXPECT_TRUE(geraete_auffrischen()) << "the stored list is still the old one";
  lesen_fertig();
  EXPECT_EQ(hoerer_rufe.load(), 2);
  EXPECT_NE(vorher, anders);
}

TEST_F(GeraetelisteTest, TheListNowAfterAFailedReadAsksTheDevicesItself) {
  setze_liste({}, true);
  ASSERT_TRUE(geraete_auffrischen());
  lesen_fertig();
  ASSERT_TRUE(geraete_bereit());
  EXPECT_THROW(geraete_jetzt(), std::runtime_error) << "the failure reaches the caller, as a direct listing's";
  const auto gut = std::vector<Eingabegeraet>{{2, "Headset", 16000, "ALSA", "Headset"}};
  setze_liste(gut);
  EXPECT_EQ(geraete_jetzt(), gut) << "the failed read's empty list says nothing about the devices";
  EXPECT_EQ(lesungen.load(), 3);
  EXPECT_EQ(hoerer_rufe.load(), 0);
}

TEST_F(GeraetelisteTest, TheListNowEndsItsWaitWhenTheStateIsReset) {
  schranke.zu();
  ASSERT_TRUE(geraete_auffrischen());
  while (lesungen.load() == 0) std::this_thread::yield();
  std::vector<Eingabegeraet> bekommen;
  std::thread frager([&] { bekommen = geraete_jetzt(); });
  // The reset discards the read under way; the caller reads for itself, in
  // the test's reader, which is held too until let go.
  geraete_zwischenspeicher_leeren();
  while (lesungen.load() < 2) std::this_thread::yield();
  schranke.auf();
  frager.join();
  EXPECT_EQ(bekommen, liste);
}

TEST_F(GeraetelisteTest, HotPluggedDevicesAppearWithoutARestart) {
  setze_geraete_leser({});
  testing::SimAudio sim;
  const int api = sim.sys->host_api_hinzu("MME");
  sim.geraet(api, "Eingebaut");
  geraete_auffrischen(true);
  geraete_leser_abwarten();
  EXPECT_EQ(sim.sys->neu_gelesen(), 1) << "the library looks for devices afresh";
  sim.geraet(api, "USB-Headset");
  geraete_auffrischen(true);
  geraete_leser_abwarten();
  ASSERT_EQ(geraete_zwischenspeicher().size(), 2u);
  EXPECT_EQ(geraete_zwischenspeicher()[1].name, "USB-Headset");
  EXPECT_EQ(hoerer_rufe.load(), 2);
}

}  // namespace
}  // namespace quorvel::audio
