#include "sessions/audio/sitzung_mikrofon/mikrofon_ton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "dictation/audio/eingabegeraet.h"
#include "log_fang.h"

namespace quorvel::sitzung_mikrofon {
namespace {

constexpr std::int64_t S = 10'000'000;  // clock ticks per second

// The session clock and the device in one: time moves only when the worker
// sleeps, and every step may deliver callbacks, all on the worker thread.
struct Welt {
  std::int64_t t = 0;
  std::function<void(Welt&)> bei_schritt;
  Rueckruf rueckruf;  // of the open, started stream
  double rate = 48000;
  std::optional<double> strom_zeit_ab;  // stream clock = t / S + this
  std::function<Geoeffnet()> vor_oeffnen;  // may raise
  int oeffnungen = 0;
  MikrofonTon* mikro = nullptr;
  std::mutex ton_lock;
  std::vector<float> ton;
  std::vector<std::size_t> blockgroessen;

  struct FalscherStrom : Strom {
    Welt& w;
    double r;
    Rueckruf cb;
    explicit FalscherStrom(Welt& welt, double rate, Rueckruf c) : w(welt), r(rate), cb(std::move(c)) {}
    void start() override { w.rueckruf = cb; }
    void stop() override { w.rueckruf = nullptr; }
    void close() override { w.rueckruf = nullptr; }
    double samplerate() const override { return r; }
    std::optional<double> time() const override {
      if (!w.strom_zeit_ab) return std::nullopt;
      return static_cast<double>(w.t) / S + *w.strom_zeit_ab;
    }
  };

  Optionen optionen(int ziel = 16000) {
    Optionen o;
    o.anfang = 0;
    o.ziel_rate = ziel;
    o.jetzt = [this] { return t; };
    o.schlaf = [this](double s) {
      t += static_cast<std::int64_t>(std::llround(s * S));
      if (bei_schritt) bei_schritt(*this);
    };
    o.oeffner = [this](Rueckruf cb) {
      ++oeffnungen;
      Geoeffnet g;
      if (vor_oeffnen) g = vor_oeffnen();
      g.strom = std::make_unique<FalscherStrom>(*this, rate, std::move(cb));
      return g;
    };
    return o;
  }
  AufTon auf_ton() {
    return [this](std::span<const float> b) {
      std::lock_guard l(ton_lock);
      ton.insert(ton.end(), b.begin(), b.end());
      blockgroessen.push_back(b.size());
    };
  }
  // A block of `dauer_s` of constant `wert` ending now.
  void liefere(double dauer_s, float wert = 0.5f, double adc = 0.0) {
    if (!rueckruf) return;
    std::vector<float> x(static_cast<std::size_t>(std::llround(dauer_s * rate)), wert);
    rueckruf(x, 1, adc, 0);
  }
  std::mutex halt_lock;
  std::condition_variable halt_cv;
  bool angehalten = false;
  void halte_an(MikrofonTon& m) {
    m.stop();  // on the worker: only asks it to end
    std::lock_guard l(halt_lock);
    angehalten = true;
    halt_cv.notify_all();
  }
  void stop_bei(std::int64_t ende) {
    if (t >= ende && mikro) halte_an(*mikro);
  }
};

// Waits for the worker's own stop request, then for its end.
void bis_zum_ende(Welt& w, MikrofonTon& m) {
  {
    std::unique_lock l(w.halt_lock);
    w.halt_cv.wait(l, [&] { return w.angehalten; });
  }
  while (m.laeuft()) m.stop();
}

std::int64_t soll(std::int64_t t, int ziel) { return t * ziel / S; }

TEST(MikrofonTon, AnUnpluggedMicrophoneLeavesSilenceAndTheSameDeviceIsTakenBack) {
  Welt w;
  w.vor_oeffnen = [&w] {
    // Another microphone answers under the index while ours is away.
    if (w.t > 1 * S && w.t < 5 * S) throw audio::FalschesGeraet(std::string("Headset"), std::string("Webcam"));
    return Geoeffnet{nullptr, "Headset"};
  };
  w.bei_schritt = [](Welt& w) {
    if (w.t <= 1 * S || w.t >= 5 * S) w.liefere(0.02);
    w.stop_bei(7 * S);
  };
  MikrofonTon m(w.auf_ton(), w.optionen());
  w.mikro = &m;
  m.start();
  EXPECT_EQ(m.geraet_name(), "Headset");
  bis_zum_ende(w, m);

  EXPECT_EQ(m.zahlen().neu_geoeffnet, 1);
  // silent from 1 s, given up after 75 empty ticks (2.5 s), then one
  // refused attempt per second until the device is back
  EXPECT_EQ(m.zahlen().fehlversuche, 3);
  EXPECT_EQ(w.oeffnungen, 5);
  EXPECT_EQ(static_cast<std::int64_t>(w.ton.size()), soll(w.t, 16000));
  EXPECT_EQ(m.zahlen().ausgabe, static_cast<std::int64_t>(w.ton.size()));
  EXPECT_NEAR(w.ton[16000 * 1 / 2], 0.5f, 0.01f);
  EXPECT_EQ(w.ton[16000 * 3], 0.0f);
  EXPECT_NEAR(w.ton[16000 * 6], 0.5f, 0.01f);
  EXPECT_FALSE(m.laeuft());
}

struct LueckenFall {
  const char* name;
  double spaeter_s;          // the second block's arrival after the first's
  std::optional<double> adc_versatz_s;  // capture time against its estimate
  std::int64_t luecken;
  std::int64_t stille;       // device-rate samples
};

TEST(MikrofonTon, GapsAreSizedByTheClockAboveAQuarterSecond) {
  const std::vector<LueckenFall> faelle = {
      {"0.2 s later: no silence", 0.22, std::nullopt, 0, 0},
      {"0.3 s later: 0.3 s of silence", 0.32, std::nullopt, 1, 4800},
      {"earlier than the end: appended unchanged", 0.0, std::nullopt, 0, 0},
      {"capture time 0.3 s after the estimate", 0.02, 0.3, 1, 4800},
      {"capture time 3 s away is ignored", 0.02, 3.0, 0, 0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Welt w;
    w.rate = 16000;
    w.strom_zeit_ab = 100.0;
    int schritt = 0;
    const auto zweiter = static_cast<int>(std::llround((0.02 + f.spaeter_s) / 0.02));
    w.bei_schritt = [&](Welt& w) {
      ++schritt;
      if (schritt == 1) w.liefere(0.02);
      if (schritt == 1 && f.spaeter_s == 0.0) w.liefere(0.02);  // same arrival: begins before the end
      if (schritt == zweiter && f.spaeter_s > 0.0) {
        double adc = 0.0;
        // half a tick more, so the truncation to whole ticks lands on the tick meant
        if (f.adc_versatz_s) adc = static_cast<double>(w.t) / S - 0.02 + 100.0 + *f.adc_versatz_s + 0.5 / S;
        w.liefere(0.02, 0.5f, adc);
      }
      w.stop_bei(S / 2);
    };
    MikrofonTon m(w.auf_ton(), w.optionen());
    w.mikro = &m;
    m.start();
    bis_zum_ende(w, m);
    EXPECT_EQ(m.zahlen().luecken, f.luecken);
    EXPECT_EQ(m.zahlen().stille, f.stille);
    EXPECT_EQ(m.zahlen().bloecke, 2);
  }
}

TEST(MikrofonTon, AFirstOpeningOnTheWrongDeviceIsRaisedAndNothingIsDelivered) {
  Welt w;
  w.vor_oeffnen = []() -> Geoeffnet { throw audio::FalschesGeraet(std::string("Headset"), std::string("Webcam")); };
  MikrofonTon m(w.auf_ton(), w.optionen());
  EXPECT_THROW(m.start(), audio::FalschesGeraet);
  EXPECT_FALSE(m.laeuft());
  EXPECT_TRUE(w.ton.empty());
  EXPECT_EQ(m.zahlen().fehlversuche, 1);
  EXPECT_THROW(m.start(), LaeuftSchon);
}

TEST(MikrofonTon, StartsOnceOnly) {
  Welt w;
  w.bei_schritt = [](Welt& w) { w.stop_bei(S / 10); };
  MikrofonTon m(w.auf_ton(), w.optionen());
  w.mikro = &m;
  m.start();
  EXPECT_THROW(m.start(), LaeuftSchon);
  bis_zum_ende(w, m);
  m.stop();  // a second stop is harmless
  EXPECT_THROW(m.start(), LaeuftSchon);
}

TEST(MikrofonTon, AnotherTargetRateConvertsAndTheTrackEndsAtTheStop) {
  Welt w;
  w.rate = 44100;
  w.bei_schritt = [](Welt& w) {
    w.liefere(0.02);
    w.stop_bei(2 * S);
  };
  MikrofonTon m(w.auf_ton(), w.optionen(48000));
  w.mikro = &m;
  m.start();
  EXPECT_EQ(m.rate(), 44100);
  bis_zum_ende(w, m);
  const auto n = static_cast<std::int64_t>(w.ton.size());
  EXPECT_GE(n, soll(w.t, 48000));
  EXPECT_LE(n, soll(w.t, 48000) + 48);  // a converter's rounding, never more
  EXPECT_NEAR(w.ton[48000], 0.5f, 0.01f);
}

TEST(MikrofonTon, AnOwnerThatThrowsStillGetsTheWholeTrackCountedAndMayStopFromInside) {
  Welt w;
  std::int64_t angeboten = 0;
  MikrofonTon* mp = nullptr;
  w.bei_schritt = [](Welt& w) { w.liefere(0.02); };
  MikrofonTon m(
      [&](std::span<const float> b) {
        angeboten += static_cast<std::int64_t>(b.size());
        if (w.t >= S) w.halte_an(*mp);  // returns at once on the worker
        throw std::runtime_error("voll");
      },
      w.optionen());
  mp = &m;
  m.start();
  bis_zum_ende(w, m);
  EXPECT_EQ(m.zahlen().ausgabe, angeboten);
  EXPECT_GE(angeboten, soll(S, 16000));
}

TEST(MikrofonTon, AFailedRunIsReopenedAfterASecondAndTheTrackStaysWhole) {
  Welt w;
  bool geworfen = false;
  w.bei_schritt = [&](Welt& w) {
    w.liefere(0.02);
    if (w.t == S && !std::exchange(geworfen, true)) {
      w.rueckruf = nullptr;  // the broken stream delivers nothing more
      throw std::runtime_error("Strom kaputt");
    }
    w.stop_bei(3 * S);
  };
  MikrofonTon m(w.auf_ton(), w.optionen());
  w.mikro = &m;
  m.start();
  bis_zum_ende(w, m);
  EXPECT_EQ(m.zahlen().fehlversuche, 1);
  EXPECT_EQ(m.zahlen().neu_geoeffnet, 1);
  EXPECT_EQ(w.oeffnungen, 2);
  EXPECT_EQ(m.fehler(), nullptr);  // cleared by the successful reopening
  EXPECT_EQ(static_cast<std::int64_t>(w.ton.size()), soll(w.t, 16000));
  // the second away is filled before the reopened stream's first block
  EXPECT_EQ(w.ton[16000 * 3 / 2], 0.0f);
  EXPECT_NEAR(w.ton[16000 * 5 / 2], 0.5f, 0.01f);
}

TEST(MikrofonTon, FailedRunsAreLoggedAtTheFirstThreeAndEveryThirtieth) {
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("sitzung_mikrofon").add_handler(fang);
  Welt w;
  int gesehen = 0;
  w.bei_schritt = [&](Welt& w) {
    // the first tick of every run breaks it; the waits after it do not
    if (w.mikro && w.mikro->zahlen().fehlversuche >= 31) w.halte_an(*w.mikro);
    if (w.oeffnungen != gesehen) {
      gesehen = w.oeffnungen;
      throw std::runtime_error("Strom kaputt");
    }
  };
  MikrofonTon m(w.auf_ton(), w.optionen());
  w.mikro = &m;
  m.start();
  bis_zum_ende(w, m);
  logging::get("sitzung_mikrofon").remove_handler(fang);
  std::vector<std::string> fehler;
  for (const auto& z : fang->zeilen()) {
    if (z.rfind("Mikrofon der Sitzung: Fehler", 0) == 0) fehler.push_back(z);
  }
  EXPECT_EQ(fehler, (std::vector<std::string>{"Mikrofon der Sitzung: Fehler, oeffne neu (1): Strom kaputt",
                                              "Mikrofon der Sitzung: Fehler, oeffne neu (2): Strom kaputt",
                                              "Mikrofon der Sitzung: Fehler, oeffne neu (3): Strom kaputt",
                                              "Mikrofon der Sitzung: Fehler, oeffne neu (30): Strom kaputt"}));
  EXPECT_EQ(static_cast<std::int64_t>(w.ton.size()), soll(w.t, 16000));  // the end still filled
}

TEST(MikrofonTon, AGapOfMoreThanTenSecondsComesApartInTenSecondPieces) {
  Welt w;
  w.rate = 16000;
  int schritt = 0;
  w.bei_schritt = [&](Welt& w) {
    ++schritt;
    if (schritt == 10) w.t += 12 * S;  // the clock jumps (the machine slept)
    w.liefere(0.02);
    w.stop_bei(14 * S);
  };
  MikrofonTon m(w.auf_ton(), w.optionen());
  w.mikro = &m;
  m.start();
  bis_zum_ende(w, m);
  EXPECT_EQ(m.zahlen().luecken, 1);
  EXPECT_EQ(m.zahlen().stille, 12 * 16000);
  std::size_t groesster = 0;
  for (auto n : w.blockgroessen) groesster = std::max(groesster, n);
  EXPECT_LE(groesster, 160000u + 320u);  // never the whole gap at once
  // the block after the gap sits at its true time
  EXPECT_EQ(w.ton[16000 * 6], 0.0f);
  EXPECT_NEAR(w.ton[static_cast<std::size_t>(16000 * 12.3)], 0.5f, 0.01f);
}

}  // namespace
}  // namespace quorvel::sitzung_mikrofon
