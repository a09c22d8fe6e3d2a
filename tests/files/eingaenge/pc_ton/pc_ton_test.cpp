#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>

#include "core/file_ops.h"
#include "data_folders.h"
#include "files/eingaenge/pc_ton/pc_ton.h"

namespace pt = quorvel::eingaenge::pc_ton;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<float> ton(double s, float amp = 0.1f) {
  std::vector<float> v(static_cast<std::size_t>(s * pt::RATE));
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = amp * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  return v;
}
std::vector<float> stille(double s) { return std::vector<float>(static_cast<std::size_t>(s * pt::RATE), 0.0f); }
std::vector<float> und(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string lies(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A source the test plays into on its own thread, block by block.
struct Quellen {
  std::mutex m;
  pt::Block block;
  int gemacht = 0, gestoppt = 0;
  int scheitern = 0;  // the next n starts fail

  pt::TonquelleFabrik fabrik() {
    return [this](pt::Block b) -> std::unique_ptr<pt::Tonquelle> {
      struct Q : pt::Tonquelle {
        Quellen& q;
        pt::Block b;
        Q(Quellen& q_, pt::Block b_) : q(q_), b(std::move(b_)) {}
        void start() override {
          std::lock_guard l(q.m);
          if (q.scheitern > 0) {
            --q.scheitern;
            throw std::runtime_error("Ausgang noch nicht bereit");
          }
          q.block = b;
        }
        void stop() override {
          std::lock_guard l(q.m);
          ++q.gestoppt;
          q.block = nullptr;
        }
      };
      std::lock_guard l(m);
      ++gemacht;
      return std::make_unique<Q>(*this, std::move(b));
    };
  }
  // Plays `t` in 100 ms blocks; false once the capture has been stopped.
  void spielen(const std::vector<float>& t) {
    for (std::size_t i = 0; i < t.size(); i += 1600) {
      pt::Block b;
      {
        std::lock_guard l(m);
        b = block;
      }
      if (!b) return;
      b(t.data() + i, std::min<std::size_t>(1600, t.size() - i));
    }
  }
};

class PcTon : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    opt.tonquelle = quellen.fabrik();
    opt.zwischen_ordner = work() / "roh";
    opt.freier_platz = [](const fs::path&) { return std::int64_t{1} << 40; };
    opt.takt_s = 0.005;
    opt.bei_satz = [this](const pt::Satz&, const std::string&) {
      std::lock_guard l(m);
      ++saetze;
      cv.notify_all();
    };
    opt.bei_zustand = [this](const std::string& z, const std::optional<std::string>& c) {
      std::lock_guard l(m);
      zustaende.push_back(z + (c ? ":" + *c : ""));
      cv.notify_all();
    };
  }
  void TearDown() override {
    quorvel::file_ops::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  // A recogniser that names the sections in order, each by its length.
  pt::Erkenne zaehler() {
    return [this](const std::vector<float>& s) -> pt::Ergebnis {
      std::lock_guard l(m);
      laengen.push_back(s.size());
      return "Satz " + std::to_string(laengen.size());
    };
  }
  bool warte_auf_saetze(int n) {
    std::unique_lock l(m);
    return cv.wait_for(l, 60s, [&] { return saetze >= n; });
  }
  std::vector<std::string> zustaende_() {
    std::lock_guard l(m);
    return zustaende;
  }
  bool fertig(pt::PcTonMitschrift& p) { return p.warte(60.0); }
  std::vector<fs::path> rohdateien() {
    std::vector<fs::path> v;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work() / "roh", ec)) v.push_back(e.path());
    return v;
  }

  Quellen quellen;
  pt::Optionen opt;
  std::mutex m;
  std::condition_variable cv;
  int saetze = 0;
  std::vector<std::size_t> laengen;
  std::vector<std::string> zustaende;
};

}  // namespace

TEST(PcTonText, TimesAndRecognitionResultsBecomeCleanText) {
  const std::vector<std::pair<double, std::string>> zeiten = {
      {0, "00:00:00"},     {59.99, "00:00:59"}, {65.9, "00:01:05"}, {3599, "00:59:59"},
      {3600, "01:00:00"}, {360000, "100:00:00"}, {-5, "00:00:00"}, {std::nan(""), "00:00:00"}};
  for (const auto& [s, t] : zeiten) EXPECT_EQ(pt::zeit_text(s), t) << s;

  EXPECT_EQ(pt::text_aus(std::monostate{}), "");
  EXPECT_EQ(pt::text_aus(std::string(" \t\n ")), "");
  EXPECT_EQ(pt::text_aus(std::vector<pt::Stueck>{}), "");
  EXPECT_EQ(pt::text_aus(std::string("  Guten\n\tMorgen  \u3000 Welt\u00a0! ")), "Guten Morgen Welt !");
  EXPECT_EQ(pt::text_aus(std::vector<pt::Stueck>{{"eins", ""}, {"", "zwei"}, {"drei", "x"}}), "eins zwei drei");
  EXPECT_EQ(pt::text_aus(std::string("Größe — ok")), "Größe — ok");
}

TEST(PcTonText, PausesCutOnlyWhenEveryFrameIsQuietAndAForcedCutTakesTheQuietestFrame) {
  // 23 frames make the default pause; 22 do not.
  const auto rede = ton(34 * 480 / 16000.0);
  EXPECT_EQ(pt::pause_ende(und(rede, stille(23 * 480 / 16000.0)), pt::PAUSE_S), 57u * 480);
  EXPECT_FALSE(pt::pause_ende(und(rede, stille(22 * 480 / 16000.0)), pt::PAUSE_S));
  // The unfinished frame at the end is not looked at.
  EXPECT_EQ(pt::pause_ende(und(und(rede, stille(23 * 480 / 16000.0)), ton(0.01)), pt::PAUSE_S), 57u * 480);
  EXPECT_FALSE(pt::pause_ende(stille(0.02), pt::PAUSE_S));
  auto knapp = und(ton(1.0), std::vector<float>(23 * 480, static_cast<float>(pt::STILLE_ABS)));
  EXPECT_FALSE(pt::pause_ende(knapp, pt::PAUSE_S));

  auto lang = ton(20.0, 0.2f);
  // Two equally quiet frames in the last 3 s: the earlier wins.
  const std::size_t lo = lang.size() - 48000;
  for (std::size_t f : {lo + 10 * 480, lo + 40 * 480}) std::fill_n(lang.begin() + static_cast<long>(f), 480, 0.01f);
  EXPECT_EQ(pt::erzwungener_schnitt(lang), lo + 10 * 480 + 240);
  EXPECT_EQ(pt::erzwungener_schnitt(std::vector<float>(700, 0.1f)), 700u);
}

TEST_F(PcTon, FreeNamesCountUpPastEveryTakenOne) {
  const auto o = work();
  std::ofstream(o / "a.txt") << "";
  std::ofstream(o / "a (2).txt") << "";
  EXPECT_EQ(pt::freier_name(o, "a", ".txt"), o / "a (3).txt");
  fs::remove(o / "a (2).txt");
  std::ofstream(o / "a (3).txt") << "";
  EXPECT_EQ(pt::freier_name(o, "a", ".txt"), o / "a (2).txt");
}

TEST_F(PcTon, AStartIsRefusedWhileADictationRunsOrWithoutARecogniser) {
  opt.belegt = [] { return true; };
  pt::PcTonMitschrift ohne({}, opt);
  try {
    ohne.start();
    FAIL();
  } catch (const pt::MitschriftFehler& e) {
    EXPECT_EQ(e.code, "belegt");
  }
  opt.belegt = nullptr;
  pt::PcTonMitschrift ohne2({}, opt);
  EXPECT_THROW(ohne2.start(), pt::MitschriftFehler);
  EXPECT_EQ(ohne2.fehler(), "nicht_bereit");
  EXPECT_EQ(quellen.gemacht, 0);
  EXPECT_TRUE(rohdateien().empty());
  EXPECT_EQ(zustaende_(), (std::vector<std::string>{"fehler:belegt", "fehler:nicht_bereit"}));
}

TEST_F(PcTon, TheSourceGetsASecondChanceAndTwoFailuresLeaveNoRawFile) {
  quellen.scheitern = 1;
  {
    pt::PcTonMitschrift p(zaehler(), opt);
    p.start();
    EXPECT_EQ(p.zustand(), "laeuft");
    EXPECT_EQ(quellen.gemacht, 2);
    EXPECT_EQ(quellen.gestoppt, 1);
    p.start();  // running: nothing happens
    EXPECT_EQ(quellen.gemacht, 2);
    p.abbrechen();
    EXPECT_EQ(p.zustand(), "bereit");
    EXPECT_FALSE(p.wav_pfad());
  }
  quellen.scheitern = 2;
  pt::PcTonMitschrift p(zaehler(), opt);
  try {
    p.start();
    FAIL();
  } catch (const pt::MitschriftFehler& e) {
    EXPECT_EQ(e.code, "kein_ton");
  }
  EXPECT_FALSE(p.wav_pfad());
  EXPECT_TRUE(rohdateien().empty());
}

TEST_F(PcTon, AFolderThatCannotBeMadeIsADiskFailure) {
  std::ofstream(work() / "roh") << "eine Datei im Weg";
  pt::PcTonMitschrift p(zaehler(), opt);
  try {
    p.start();
    FAIL();
  } catch (const pt::MitschriftFehler& e) {
    EXPECT_EQ(e.code, "platte_voll");
  }
  EXPECT_EQ(quellen.gemacht, 0);
  EXPECT_EQ(p.zustand(), "fehler");
}

TEST_F(PcTon, SpeechIsCutAtPausesSilenceIsDroppedAndTimesCountFromTheStart) {
  pt::PcTonMitschrift p(zaehler(), opt);
  p.start();
  EXPECT_EQ(p.dauer_s(), 0.0);
  // 3 s of silence (dropped), 2 s of speech and a pause, 25 s without any pause.
  quellen.spielen(und(und(stille(3.0), und(ton(2.0), stille(0.8))), ton(25.0)));
  p.stop();
  EXPECT_EQ(p.zustand(), "stoppt");
  ASSERT_TRUE(fertig(p));
  EXPECT_EQ(p.zustand(), "fertig");
  EXPECT_EQ(p.dauer_s(), 30.8);
  const auto s = p.saetze();
  ASSERT_EQ(s.size(), 3u);
  // Silence is cut in pieces of at least 1.5 s; the speech starts after them.
  EXPECT_EQ(s[0].start, 3.0);
  EXPECT_NEAR(s[1].start, 5.7, 0.1);
  EXPECT_GT(s[2].start, s[1].start + 16.0);
  EXPECT_LE(laengen[1], std::size_t{20 * 16000 + 1600});
  EXPECT_EQ(p.text(), "Satz 1 Satz 2 Satz 3");
  EXPECT_EQ(p.text_mit_zeiten().substr(0, 20), "[00:00:03] Satz 1\n[0");
  EXPECT_NEAR(p.rueckstand_s(), 0.0, 1e-9);
  EXPECT_EQ(zustaende_(), (std::vector<std::string>{"startet", "laeuft", "stoppt", "fertig"}));
}

TEST_F(PcTon, DictationGoesFirstAndStopWaitsForEveryQueuedSection) {
  std::atomic<bool> darf{false};
  opt.darf_weiter = [&] { return darf.load(); };
  pt::PcTonMitschrift p(zaehler(), opt);
  p.start();
  for (int i = 0; i < 3; ++i) quellen.spielen(und(ton(2.0), stille(0.8)));
  EXPECT_GT(p.rueckstand_s(), 7.5);
  p.stop();
  EXPECT_FALSE(p.warte(0.1));
  EXPECT_EQ(p.zustand(), "stoppt");
  darf = true;
  ASSERT_TRUE(fertig(p));
  EXPECT_EQ(p.text(), "Satz 1 Satz 2 Satz 3");
  EXPECT_EQ(p.zustand(), "fertig");
}

TEST_F(PcTon, ABacklogBeyondItsLimitTurnsTheOldestSectionsIntoGapsNeverTheNewest) {
  std::atomic<bool> darf{false};
  opt.darf_weiter = [&] { return darf.load(); };
  opt.rueckstand_max_s = 5.0;
  pt::PcTonMitschrift p(zaehler(), opt);
  p.start();
  // Five sections of some 2.8 s each against a limit of 5 s: whether the
  // waiting worker holds the first or not, at least two become gaps.
  for (int i = 0; i < 5; ++i) quellen.spielen(und(ton(2.0), stille(0.8)));
  darf = true;
  p.stop();
  ASSERT_TRUE(fertig(p));
  int luecken = 0;
  for (const auto& s : p.saetze()) luecken += s.luecke ? 1 : 0;
  EXPECT_GE(luecken, 2);
  EXPECT_EQ(p.saetze().back().text, "Satz " + std::to_string(laengen.size()));
  EXPECT_NE(p.text().find("[\u2026]"), std::string::npos);
}

TEST_F(PcTon, LowDiskSpaceEndsTheRunSavablyAndAFailedQueryChangesNothing) {
  struct Fall {
    std::function<std::int64_t(const fs::path&)> platz;
    std::optional<std::string> code;
  };
  const std::vector<Fall> faelle = {
      {[](const fs::path&) { return pt::PLATZ_MIN_BYTES - 1; }, "platte_voll"},
      {[](const fs::path&) { return pt::PLATZ_MIN_BYTES; }, std::nullopt},
      {[](const fs::path&) -> std::int64_t { throw std::system_error(std::make_error_code(std::errc::io_error)); },
       std::nullopt},
  };
  for (const auto& f : faelle) {
    opt.freier_platz = f.platz;
    opt.bei_zustand = nullptr;
    pt::PcTonMitschrift p(zaehler(), opt);
    p.start();
    quellen.spielen(und(ton(2.0), stille(0.8)));
    if (!f.code) p.stop();
    ASSERT_TRUE(fertig(p));
    EXPECT_EQ(p.zustand(), "fertig");
    EXPECT_EQ(p.fehler(), f.code);
    EXPECT_FALSE(p.speichern(work() / "ablage").wav.empty());
  }
}

TEST_F(PcTon, TheLengthLimitEndsTheRunWithoutACode) {
  opt.max_dauer_s = 1.0;
  pt::PcTonMitschrift p(zaehler(), opt);
  p.start();
  quellen.spielen(ton(2.0));
  ASSERT_TRUE(fertig(p));
  EXPECT_EQ(p.fehler(), std::nullopt);
  EXPECT_GE(p.dauer_s(), 1.0);
}

TEST_F(PcTon, ARecognitionErrorIsNotedOnceAndTheRunGoesOn) {
  int n = 0;
  pt::PcTonMitschrift p(
      [&](const std::vector<float>&) -> pt::Ergebnis {
        if (++n <= 2) throw std::runtime_error("Motor weg");
        return std::string("geht wieder");
      },
      opt);
  p.start();
  for (int i = 0; i < 3; ++i) quellen.spielen(und(ton(2.0), stille(0.8)));
  p.stop();
  ASSERT_TRUE(fertig(p));
  EXPECT_EQ(p.fehler(), "erkennung");
  EXPECT_EQ(p.text(), "geht wieder");
  EXPECT_EQ(zustaende_().back(), "fertig:erkennung");
}

TEST_F(PcTon, ARawWriteFailureEndsTheRunWithTheDiskCode) {
  pt::PcTonMitschrift p(zaehler(), opt);
  p.start();
  quorvel::file_ops::set_fault_injector([](quorvel::file_ops::Op op, const fs::path&) {
    return op == quorvel::file_ops::Op::Write ? std::make_error_code(std::errc::no_space_on_device)
                                              : std::error_code();
  });
  quellen.spielen(ton(1.5));
  ASSERT_TRUE(fertig(p));
  EXPECT_EQ(p.fehler(), "platte_voll");
  EXPECT_EQ(p.zustand(), "fertig");
}

TEST_F(PcTon, SavingMovesTheRecordingAndWritesTheTranscriptOnceUnderFreeNames) {
  pt::PcTonMitschrift p(zaehler(), opt);
  EXPECT_THROW(p.speichern(work()), pt::MitschriftFehler);
  p.start();
  auto t = und(ton(2.0), stille(0.8));
  t[100] = std::numeric_limits<float>::quiet_NaN();
  t[101] = 2.0f;
  quellen.spielen(t);
  EXPECT_THROW(p.speichern(work()), pt::MitschriftFehler);
  p.stop();
  ASSERT_TRUE(fertig(p));
  const auto ablage = work() / "ablage";
  fs::create_directories(ablage);
  // 2027-01-01 00:00:05 in the test's time zone, whatever it is.
  std::tm tm{};
  tm.tm_year = 127;
  tm.tm_mday = 1;
  tm.tm_sec = 5;
  tm.tm_isdst = -1;
  const double jetzt = static_cast<double>(std::mktime(&tm));
  std::ofstream(ablage / "pc-ton-2027-01-01-000005.wav") << "alt";
  const auto g = p.speichern(ablage, [&] { return jetzt; });
  EXPECT_EQ(g.wav, (ablage / "pc-ton-2027-01-01-000005 (2).wav").string());
  EXPECT_EQ(g.txt, (ablage / "pc-ton-2027-01-01-000005.txt").string());
  EXPECT_EQ(lies(ablage / "pc-ton-2027-01-01-000005.wav"), "alt");
  EXPECT_EQ(lies(g.txt), "[00:00:00] Satz 1\r\n");
  const std::string wav = lies(g.wav);
  ASSERT_EQ(wav.size(), 44u + 2 * t.size());
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  const auto probe = [&](std::size_t i) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(wav[44 + 2 * i]) |
                                     (static_cast<unsigned char>(wav[45 + 2 * i]) << 8));
  };
  EXPECT_EQ(probe(100), 0);       // no number: silence
  EXPECT_EQ(probe(101), 32767);   // clipped
  EXPECT_EQ(probe(1), static_cast<std::int16_t>(static_cast<double>(t[1]) * 32767.0));
  EXPECT_FALSE(p.wav_pfad());
  EXPECT_EQ(p.speichern(work() / "woanders"), g);
  EXPECT_FALSE(fs::exists(work() / "woanders"));
  p.verwerfen();
  EXPECT_TRUE(fs::exists(g.wav));
  EXPECT_THROW(p.speichern(ablage), pt::MitschriftFehler);
}

TEST_F(PcTon, ACancelDuringTheFinishingNeverEndsFinishedAndDeletesTheRawFile) {
  std::atomic<bool> darf{false};
  opt.darf_weiter = [&] { return darf.load(); };
  pt::PcTonMitschrift p(zaehler(), opt);
  p.start();
  quellen.spielen(und(ton(2.0), stille(0.8)));
  const auto roh = p.wav_pfad();
  p.stop();
  p.abbrechen();
  EXPECT_EQ(p.zustand(), "bereit");
  EXPECT_FALSE(p.warte(0.2));
  EXPECT_EQ(p.zustand(), "bereit");
  ASSERT_TRUE(roh);
  EXPECT_FALSE(fs::exists(*roh));
  // The next run starts from nothing, under a new name.
  darf = true;
  p.start();
  EXPECT_EQ(p.dauer_s(), 0.0);
  EXPECT_TRUE(p.saetze().empty());
  EXPECT_NE(p.wav_pfad(), roh);
  p.stop();
  ASSERT_TRUE(fertig(p));
}

TEST_F(PcTon, SamplesThatAreNoNumberCountAsSilence) {
  std::atomic<bool> darf{false};
  opt.darf_weiter = [&] { return darf.load(); };
  std::vector<double> pegel;
  opt.bei_pegel = [&](double p) { pegel.push_back(p); };
  pt::PcTonMitschrift p(zaehler(), opt);
  p.start();
  auto t = ton(2.0);
  std::vector<float> kaputt(static_cast<std::size_t>(0.8 * pt::RATE), std::numeric_limits<float>::quiet_NaN());
  quellen.spielen(und(t, kaputt));
  // The broken stretch is a pause: the section is cut and waits already.
  EXPECT_GT(p.rueckstand_s(), 2.0);
  for (double x : pegel) EXPECT_TRUE(std::isfinite(x));
  darf = true;
  p.stop();
  ASSERT_TRUE(fertig(p));
  EXPECT_EQ(p.text(), "Satz 1");
}

TEST_F(PcTon, StartStopCancelAndRestartWhileSoundFlowsLeaveOneConsistentRun) {
  opt.bei_satz = nullptr;
  opt.bei_zustand = nullptr;
  std::atomic<bool> ende{false};
  pt::PcTonMitschrift p(zaehler(), opt);
  std::thread spieler([&] {
    const auto t = und(ton(1.6), stille(0.8));
    while (!ende.load()) {
      quellen.spielen(t);
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 30; ++i) {
    p.start();
    if (i % 3 == 0) {
      p.abbrechen();
      EXPECT_EQ(p.zustand(), "bereit");
    } else {
      p.stop();
      if (i % 3 == 2) p.abbrechen();
      if (i % 3 == 1) {
        ASSERT_TRUE(fertig(p));
        EXPECT_EQ(p.zustand(), "fertig");
      }
    }
  }
  ende = true;
  spieler.join();
  // Every raw file of a cancelled run is gone; the finished ones stay.
  EXPECT_EQ(rohdateien().size(), 10u);
}

TEST_F(PcTon, WithoutAFolderTheRawFileGoesIntoAPrivateFolderOfThisUser) {
  const char* vorher = std::getenv("TMPDIR");
  const std::string alt = vorher ? vorher : "";
  ::setenv("TMPDIR", (work() / "tmp").c_str(), 1);
  fs::create_directories(work() / "tmp");
  opt.zwischen_ordner.clear();
  {
    pt::PcTonMitschrift p(zaehler(), opt);
    p.start();
    const auto roh = p.wav_pfad();
    ASSERT_TRUE(roh);
    EXPECT_EQ(roh->parent_path(), work() / "tmp" / ("Quorvel-Eingang-" + std::to_string(::getuid())));
    EXPECT_EQ(fs::status(roh->parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(roh->filename().string().substr(0, 12), "pc-ton-lauf-");
    p.abbrechen();
  }
  if (vorher) {
    ::setenv("TMPDIR", alt.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}
