#include "sessions/sitzung/sitzung.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <set>
#include <thread>

#include "data_folders.h"
#include "platform/clock.h"
#include "platform/disk_space.h"
#include "sessions/roh_lager.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/ordner_sperre.h"
#include "test_files.h"

namespace quorvel::sitzung {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t S = 10'000'000;

// A source that delivers what the test hands it.
struct Falsch : Quelle {
  std::function<void(std::span<const float>)> auf_ton;
  std::int64_t anfang = 0;
  void start() override {}
  void stop() override {}
  std::optional<bool> laeuft() const override { return true; }
  std::string geraet_name() const override { return "Testgerät"; }
};

class SitzungTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::set_statvfs(nullptr); }

  fs::path basis = testing::fresh_directory("sitzung");
  fs::path ordner = basis / "00112233445566778899aabbccddeeff";
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::atomic<std::int64_t> ticks{7 * S};

  std::mutex m;
  std::condition_variable cv;
  std::map<std::string, std::vector<Falsch*>> quellen;
  std::vector<std::pair<std::string, std::string>> ereignisse;
  std::vector<bool> wach;
  std::map<std::string, bool> scheitert;

  QuellenFabrik fabrik(const std::string& spur) {
    return [this, spur](std::function<void(std::span<const float>)> auf_ton, std::int64_t anfang) {
      if (scheitert[spur]) throw std::runtime_error("kein Gerät");
      auto q = std::make_unique<Falsch>();
      q->auf_ton = std::move(auf_ton);
      q->anfang = anfang;
      std::lock_guard l(m);
      quellen[spur].push_back(q.get());
      return q;
    };
  }
  SitzungOptionen optionen(std::string quelle = "beides") {
    SitzungOptionen o;
    o.quelle = std::move(quelle);
    o.mikro_fabrik = fabrik(SPUR_MIKRO);
    o.desktop_fabrik = fabrik(SPUR_DESKTOP);
    o.jetzt = [this] { return ticks.load(); };
    o.uhr = uhr;
    o.auf_ereignis = [this](const std::string& n, const std::map<std::string, std::string>& d) {
      std::lock_guard l(m);
      ereignisse.emplace_back(n, d.count("grund") ? d.at("grund") : "");
      cv.notify_all();
    };
    o.wach = [this](bool an) {
      std::lock_guard l(m);
      wach.push_back(an);
      cv.notify_all();
      return true;
    };
    return o;
  }
  void liefere(const std::string& spur, std::size_t werte, float wert = 0.25f) {
    Falsch* q;
    {
      std::lock_guard l(m);
      q = quellen.at(spur).back();
    }
    q->auf_ton(std::vector<float>(werte, wert));
  }
  // Moves the session's clock on until `fertig` holds; the backup thread
  // sees whole beats go by, however slowly this machine runs it.
  template <class F>
  void bis(F fertig) {
    const auto ende = std::chrono::steady_clock::now() + 120s;
    while (!fertig()) {
      ASSERT_LT(std::chrono::steady_clock::now(), ende);
      uhr->advance(5ms);
      std::this_thread::sleep_for(100us);
    }
  }
  std::uintmax_t groesse(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
  }
  bool hat_ereignis(const std::string& name) {
    std::lock_guard l(m);
    for (const auto& e : ereignisse)
      if (e.first == name) return true;
    return false;
  }
};

TEST_F(SitzungTest, ConstructionChecksTheSourceAndCreatesNothing) {
  try {
    Sitzung s(ordner, "konto", optionen("x"));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "unbekannte Quelle 'x'");
  }
  auto o = optionen("pc");
  o.qualitaet = "mittel";
  o.bildschirm = "";
  Sitzung s(ordner, "konto", o);
  const auto a = s.stop();
  EXPECT_EQ(a["zustand"], "bereit");
  EXPECT_EQ(a["spuren"], nlohmann::ordered_json::array());
  EXPECT_EQ(a["begonnen"], "");
  EXPECT_EQ(a["abtastpunkte"], 0);
  EXPECT_EQ(a["qualitaet_gewaehlt"], "");
  EXPECT_EQ(a["ziel_ordner"], "");
  EXPECT_EQ(a["bild_gewaehlt"], "");
  EXPECT_EQ(a.size(), 28U);  // 27 keys and the owner hash
  EXPECT_FALSE(fs::exists(ordner));
}

TEST_F(SitzungTest, RecordsToDiskHoldsTheFolderAndFinishes) {
  auto o = optionen();
  o.ziel_ordner = basis / "ablage";
  Sitzung s(ordner, "konto", o);
  s.start();
  EXPECT_EQ(s.zustand(), Zustand::laeuft);
  EXPECT_EQ(lies_angaben(ordner)["zustand"], "laeuft");
  EXPECT_EQ((fs::status(ordner).permissions() & fs::perms::all), fs::perms::owner_all);
  EXPECT_THROW(s.start(), std::runtime_error);

  // a live folder is refused to every other writer
  EXPECT_TRUE(belegt(ordner));
  vergiss(basis, ordner);
  EXPECT_TRUE(fs::exists(ordner / META));

  liefere(SPUR_MIKRO, 96000);
  liefere(SPUR_DESKTOP, 96000 * 2);
  bis([&] { return groesse(ordner / SPUR_MIKRO / roh_lager::DATEI) == 96000 * 4; });
  bis([&] { return groesse(ordner / SPUR_DESKTOP / roh_lager::DATEI) == 96000 * 8; });
  liefere(SPUR_MIKRO, 4800);  // pending, not yet on disk: the stop writes it
  liefere(SPUR_DESKTOP, 4800 * 2);

  const auto a = s.stop();
  EXPECT_EQ(s.zustand(), Zustand::aufgenommen);
  EXPECT_EQ(a["zustand"], "aufgenommen");
  EXPECT_EQ(a["abtastpunkte"], 100800);
  EXPECT_EQ(a["dauer_s"], 2.1);
  EXPECT_EQ(a["erkennung_rahmen"], 33600);
  EXPECT_EQ(a["geraete"], (nlohmann::ordered_json{{"desktop", "Testgerät"}, {"mikro", "Testgerät"}}));
  EXPECT_EQ(a["ziel_ordner"], (basis / "ablage").string());
  EXPECT_EQ(groesse(ordner / SPUR_MIKRO / roh_lager::DATEI), 100800U * 4);
  EXPECT_EQ(groesse(ordner / SPUR_DESKTOP / roh_lager::DATEI), 100800U * 8);
  EXPECT_TRUE(fs::exists(ordner / ERKENNUNG_DATEI));
  const auto kopf = lies_angaben(ordner);
  EXPECT_EQ(kopf["zustand"], "aufgenommen");
  EXPECT_EQ(kopf["abtastpunkte"], 100800);
  EXPECT_FALSE(belegt(ordner));
  EXPECT_EQ(s.stop()["zustand"], "aufgenommen");  // a second stop only answers
  std::lock_guard l(m);
  EXPECT_EQ(wach, (std::vector<bool>{true, false}));
}

TEST_F(SitzungTest, PauseEvensTheTracksAndResumeContinuesWhereTheyStand) {
  Sitzung s(ordner, "konto", optionen());
  s.pause();  // not running: nothing
  s.start();
  liefere(SPUR_MIKRO, 96000);
  liefere(SPUR_DESKTOP, 95000 * 2);
  s.weiter();  // not paused: nothing
  s.pause();
  s.pause();
  EXPECT_EQ(s.zustand(), Zustand::pause);
  EXPECT_EQ(s.dauer_s(), 2.0);
  auto kopf = lies_angaben(ordner);
  EXPECT_EQ(kopf["zustand"], "pause");
  EXPECT_EQ(kopf["abtastpunkte"], 96000);
  EXPECT_EQ(kopf["dauer_s"], 2.0);
  EXPECT_EQ(kopf["pausen"], nlohmann::ordered_json::array({96000}));
  EXPECT_EQ(s.markiere(), std::optional<double>(2.0));  // a mark in a pause lies at the pause

  ticks = 20 * S;
  s.weiter();
  EXPECT_EQ(s.zustand(), Zustand::laeuft);
  {
    std::lock_guard l(m);
    EXPECT_EQ(quellen[SPUR_MIKRO].back()->anfang, 20 * S);
  }
  ticks = 20 * S + 15 * S / 10;
  EXPECT_DOUBLE_EQ(s.dauer_s(), 3.5);
  ticks = 19 * S;  // a clock before the run's start counts as nothing
  EXPECT_DOUBLE_EQ(s.dauer_s(), 2.0);
  const auto a = s.stop();
  EXPECT_EQ(a["pausen"], nlohmann::ordered_json::array({96000}));
  EXPECT_EQ(a["marken"], nlohmann::ordered_json::array({2.0}));
  EXPECT_EQ(a["abtastpunkte"], 96000);
}

TEST_F(SitzungTest, MarksKeepTheirDistanceAndTheirLimit) {
  Sitzung s(ordner, "konto", optionen());
  EXPECT_EQ(s.markiere(), std::nullopt);
  s.start();
  struct Fall {
    double sekunde;
    std::optional<double> marke;
  } faelle[] = {{2.5, 2.5}, {3.3, std::nullopt}, {3.5, 3.5}, {3.44, std::nullopt}, {2.0, std::nullopt}, {4.54, 4.5}};
  for (const auto& f : faelle) {
    ticks = 7 * S + static_cast<std::int64_t>(f.sekunde * S);
    EXPECT_EQ(s.markiere(), f.marke) << f.sekunde;
  }
  for (int i = 0; static_cast<int>(s.marken().size()) < MARKEN_MAX; ++i) {
    ticks = ticks + 2 * S;
    ASSERT_TRUE(s.markiere());
  }
  ticks = ticks + 2 * S;
  EXPECT_EQ(s.markiere(), std::nullopt);
  EXPECT_EQ(s.marken().size(), static_cast<std::size_t>(MARKEN_MAX));
  s.stop();
}

TEST_F(SitzungTest, AStartThatFailsLeavesNoFolder) {
  scheitert[SPUR_DESKTOP] = true;
  Sitzung s(ordner, "konto", optionen());
  try {
    s.start();
    FAIL();
  } catch (const QuelleFehler& e) {
    EXPECT_EQ(e.spur, SPUR_DESKTOP);
  }
  EXPECT_EQ(s.zustand(), Zustand::fehler);
  EXPECT_FALSE(s.fehler());
  EXPECT_FALSE(fs::exists(ordner));
  EXPECT_THROW(s.start(), std::runtime_error);

  Sitzung ohne_konto(basis / "ffeeddccbbaa99887766554433221100", "  ", optionen());
  EXPECT_THROW(ohne_konto.start(), audio::SpeicherFehler);
  EXPECT_FALSE(fs::exists(basis / "ffeeddccbbaa99887766554433221100"));

  // a folder that is already there is nobody's to remove
  testing::write_file(ordner / "fremd.txt", "x");
  Sitzung da(ordner, "konto", optionen());
  EXPECT_THROW(da.start(), std::system_error);
  EXPECT_EQ(da.zustand(), Zustand::bereit);
  EXPECT_EQ(testing::read_file(ordner / "fremd.txt"), "x");
}

TEST_F(SitzungTest, AFullDiskEndsTheSessionVisiblyInThatPass) {
  Sitzung s(ordner, "konto", [&] {
    auto o = optionen();
    auto melde = o.auf_ereignis;
    o.auf_ereignis = [melde](const std::string& n, const std::map<std::string, std::string>& d) {
      melde(n, d);
      throw std::runtime_error("Empfänger kaputt");  // does not disturb the session
    };
    return o;
  }());
  s.start();
  platform::set_statvfs([](const char*, struct statvfs* out) {
    *out = {};
    out->f_bsize = out->f_frsize = 4096;
    out->f_bavail = out->f_bfree = 10;
    return 0;
  });
  liefere(SPUR_MIKRO, 96000);
  bis([&] { return hat_ereignis("fehler"); });
  EXPECT_EQ(s.zustand(), Zustand::fehler);
  EXPECT_EQ(s.fehler_text(), "Datenträger fast voll");
  {
    std::lock_guard l(m);
    EXPECT_EQ(ereignisse, (std::vector<std::pair<std::string, std::string>>{{"fehler", "Datenträger fast voll"}}));
  }
  EXPECT_EQ(lies_angaben(ordner)["zustand"], "fehler");
  EXPECT_FALSE(fs::exists(ordner / ERKENNUNG_DATEI));
  EXPECT_EQ(s.stop()["zustand"], "fehler");
}

TEST_F(SitzungTest, AFailedFinalWriteEndsInFehlerWithWhatWasWrittenBefore) {
  Sitzung s(ordner, "konto", optionen("mikro"));
  s.start();
  liefere(SPUR_MIKRO, 96000);
  bis([&] { return groesse(ordner / SPUR_MIKRO / roh_lager::DATEI) == 96000 * 4; });
  liefere(SPUR_MIKRO, 1000);
  platform::set_statvfs([](const char*, struct statvfs* out) {
    *out = {};
    out->f_bsize = out->f_frsize = 4096;
    return 0;
  });
  const auto a = s.stop();
  EXPECT_EQ(a["zustand"], "fehler");
  EXPECT_EQ(s.fehler_text(), "Datenträger fast voll");
  EXPECT_EQ(lies_angaben(ordner)["zustand"], "fehler");
  EXPECT_EQ(groesse(ordner / SPUR_MIKRO / roh_lager::DATEI), 96000U * 4);
  EXPECT_FALSE(fs::exists(ordner / ERKENNUNG_DATEI));
  EXPECT_EQ(unterbrochene(basis), std::vector<fs::path>{ordner});  // rescued later
}

TEST_F(SitzungTest, TheLengthLimitFinishesTheRecording) {
  auto o = optionen("mikro");
  o.grenze_s = 0.5;
  Sitzung s(ordner, "konto", o);
  s.start();
  liefere(SPUR_MIKRO, 23999);
  liefere(SPUR_MIKRO, 1);
  bis([&] { return hat_ereignis("grenze"); });
  EXPECT_EQ(s.zustand(), Zustand::aufgenommen);
  const auto a = s.stop();
  EXPECT_EQ(a["abtastpunkte"], 24000);
  EXPECT_EQ(a["spuren"], nlohmann::ordered_json::array({"mikro"}));
  EXPECT_EQ(groesse(ordner / SPUR_MIKRO / roh_lager::DATEI), 24000U * 4);
  std::lock_guard l(m);
  EXPECT_EQ(ereignisse.size(), 1U);
}

TEST_F(SitzungTest, TheHeaderIsRefreshedWhileRecordingAndPausing) {
  Sitzung s(ordner, "konto", optionen());
  s.start();
  EXPECT_EQ(lies_angaben(ordner)["stand_s"], 0.0);
  ticks = 7 * S + 31 * S;
  bis([&] { return lies_angaben(ordner)["stand_s"] == 31.0; });
  EXPECT_EQ(lies_angaben(ordner)["abtastpunkte"], 0);  // the first run counts only at its end
  s.pause();
  fs::remove(ordner / META);
  bis([&] { return fs::exists(ordner / META); });
  EXPECT_EQ(lies_angaben(ordner)["zustand"], "pause");
  s.weiter();
  // released in the pause, asked again after it
  bis([&] {
    std::lock_guard l(m);
    return wach.size() >= 3;
  });
  {
    std::lock_guard l(m);
    EXPECT_EQ(wach, (std::vector<bool>{true, false, true}));
  }
  s.stop();
}

// A screen recording that writes its piece and tells the test what it was
// asked to do.
struct FalschesBild : BildAufnahmeLauf {
  std::function<void(std::string)> protokoll;
  fs::path stueck;
  Meldung melde;
  void start() override {
    testing::write_file(stueck, "mp4");
    protokoll("start");
  }
  void pause(std::optional<std::int64_t>) override { protokoll("pause"); }
  void weiter(std::optional<std::int64_t>, std::optional<std::int64_t> z) override {
    protokoll("weiter " + std::to_string(z.value_or(-1)));
  }
  nlohmann::ordered_json stop() override { return {{"bilder", 5}, {"zustand", "beendet"}}; }
};

TEST_F(SitzungTest, TheScreenVideoFollowsTheSessionAndSettlesAtItsEnd) {
  std::vector<std::string> bild;
  std::shared_ptr<FalschesBild> aufnahme;
  const auto notiere = [this, &bild](std::string z) {
    std::lock_guard l(m);
    bild.push_back(std::move(z));
    cv.notify_all();
  };
  const auto warte = [this, &bild](const std::string& z) {
    std::unique_lock l(m);
    return cv.wait_for(l, 60s, [&] { return std::find(bild.begin(), bild.end(), z) != bild.end(); });
  };
  auto o = optionen();
  o.bildschirm = 2;
  o.bild_fabrik = [&](const fs::path& stueck, const nlohmann::ordered_json& wahl, std::int64_t anfang, Meldung melde) {
    EXPECT_EQ(wahl, 2);
    EXPECT_EQ(anfang, 7 * S);
    auto f = std::make_shared<FalschesBild>();
    f->protokoll = notiere;
    f->stueck = stueck;
    f->melde = std::move(melde);
    std::lock_guard l(m);
    aufnahme = f;
    return f;
  };
  Sitzung s(ordner, "konto", o);
  s.start();
  EXPECT_EQ(lies_angaben(ordner)["bild_datei"], "bild.mp4");
  ASSERT_TRUE(warte("start"));
  liefere(SPUR_MIKRO, 96000);
  liefere(SPUR_DESKTOP, 95000 * 2);
  s.pause();
  ASSERT_TRUE(warte("pause"));
  s.weiter();
  ASSERT_TRUE(warte("weiter 20000000"));  // the video goes on exactly where the audio stands

  aufnahme->melde("unterbrochen", {{"grund", "Treiber"}});
  EXPECT_EQ(s.bild_stoerung(), "Treiber");
  aufnahme->melde("zurueck", {});
  EXPECT_EQ(s.bild_stoerung(), "");
  EXPECT_TRUE(hat_ereignis("bild_lage"));

  const auto a = s.stop();
  EXPECT_EQ(a["bild_datei"], "bild.mp4");
  EXPECT_EQ(a["bild_fehler"], "");
  EXPECT_EQ(a["bild_hinweis"], "neu gestartet nach: Treiber");
  EXPECT_EQ(a["bild_neustarts"], 1);
  EXPECT_EQ(a["bild_gewaehlt"], 2);
}

TEST_F(SitzungTest, AVideoThatNeverStartsLeavesTheAudioAlone) {
  auto o = optionen("mikro");
  o.bildschirm = "HDMI-1";
  o.bild_fabrik = [](const fs::path&, const nlohmann::ordered_json&, std::int64_t, Meldung) -> std::shared_ptr<BildAufnahmeLauf> {
    throw std::runtime_error("kein Bildschirm");
  };
  Sitzung s(ordner, "konto", o);
  s.start();
  liefere(SPUR_MIKRO, 4800);
  bis([&] { return hat_ereignis("bild"); });
  const auto a = s.stop();
  EXPECT_EQ(a["zustand"], "aufgenommen");
  EXPECT_EQ(a["abtastpunkte"], 4800);
  EXPECT_EQ(a["bild_datei"], "");
  EXPECT_EQ(a["bild_fehler"], "Laufzeitfehler: kein Bildschirm");
}

// The interface polls the display reads and the header on disk from its own
// thread while the session records, pauses, takes marks and stops: no read
// waits for the session, sees a torn header or a mark list that shrinks.
TEST_F(SitzungTest, DisplayReadsAndTheHeaderRunBesideTheRecording) {
  Sitzung s(ordner, "konto", optionen());
  std::atomic<bool> fertig{false};
  std::atomic<int> kopf_fehler{0};
  std::set<std::string> gesehen;
  std::size_t marken_vorher = 0;
  bool marken_schrumpfen = false;
  std::jthread leser([&] {
    while (!fertig.load()) {
      gesehen.insert(text(s.zustand()));
      (void)s.dauer_s();
      (void)s.pegel();
      (void)s.fehler_text();
      (void)s.bild_stoerung();
      const auto m = s.marken().size();
      marken_schrumpfen = marken_schrumpfen || m < marken_vorher;
      marken_vorher = m;
      (void)s.angaben();
      // Once written, the header is always there whole.
      if (fs::exists(ordner / META)) {
        try {
          (void)lies_angaben(ordner);
        } catch (const std::exception&) {
          ++kopf_fehler;
        }
      }
    }
  });
  s.start();
  for (int runde = 0; runde < 3; ++runde) {
    liefere(SPUR_MIKRO, 96000);
    liefere(SPUR_DESKTOP, 96000 * 2);
    bis([&] { return groesse(ordner / SPUR_MIKRO / roh_lager::DATEI) == (runde + 1) * 96000U * 4; });
    ticks = ticks + 2 * S;
    ASSERT_TRUE(s.markiere());
    s.pause();
    s.weiter();
  }
  const auto a = s.stop();
  fertig = true;
  leser.join();
  EXPECT_EQ(a["abtastpunkte"], 3 * 96000);
  EXPECT_EQ(a["marken"].size(), 3U);
  EXPECT_TRUE(gesehen.count("laeuft"));
  EXPECT_FALSE(marken_schrumpfen);
  EXPECT_EQ(kopf_fehler.load(), 0);
}

}  // namespace
}  // namespace quorvel::sitzung
