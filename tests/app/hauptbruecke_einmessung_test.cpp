#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "mikro_bruecke_fixture.h"
#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_live.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

constexpr long long RAUM_ENDE = 160000, SATZ_ENDE = 320000, PAUSE_ENDE = 352000;

// A speaker in a quiet room at 16 kHz: 10 s room at 0.01, 10 s sentence at
// 0.16, 2 s pause, then 4 s check with one voiced part at 0.1. A gate, when
// set, holds the first read at or beyond `halt_ab` samples.
class Sprecher : public einmessung::LeseStrom {
 public:
  struct Lage {
    std::atomic<bool> zu{false};
    std::atomic<long long> gelesen{0};
    std::atomic<bool> offen{true};
    long long halt_ab = -1;
  };
  explicit Sprecher(std::shared_ptr<Lage> lage) : lage_(std::move(lage)) {}
  ~Sprecher() override { lage_->zu.store(true); }
  void start() override {}
  std::vector<float> read(int frames) override {
    if (lage_->halt_ab >= 0 && n_ >= lage_->halt_ab) {
      while (!lage_->offen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<float> d(static_cast<std::size_t>(frames));
    for (float& s : d) s = pegel(n_++);
    lage_->gelesen.store(n_);
    return d;
  }
  void stop() override {}
  void close() override { lage_->zu.store(true); }

  static float pegel(long long n) {
    if (n < RAUM_ENDE) return 0.01f;
    if (n < SATZ_ENDE) return 0.16f;
    if (n < PAUSE_ENDE) return 0.0f;
    const long long fenster = (n - PAUSE_ENDE) / 512;
    return fenster >= 20 && fenster < 40 ? 0.1f : 0.01f;
  }

 private:
  std::shared_ptr<Lage> lage_;
  long long n_ = 0;
};

struct Takt {
  QString phase;
  double fortschritt, spitze, linie;
};

class Kalibrierung : public testing_mikro::MikroBrueckeTest {
 protected:
  void SetUp() override {
    MikroBrueckeTest::SetUp();
    b->set_einmess_strom([this](const einmessung::StromAnfrage& a) -> std::unique_ptr<einmessung::LeseStrom> {
      std::lock_guard lock(m_);
      EXPECT_EQ(a.samplerate, 16000);
      if (!oeffnet_) return nullptr;
      lagen_.push_back(std::make_shared<Sprecher::Lage>());
      lagen_.back()->halt_ab = halt_ab_;
      lagen_.back()->offen.store(halt_ab_ < 0);
      return std::make_unique<Sprecher>(lagen_.back());
    });
    QObject::connect(b.get(), &fenster::Hauptbruecke::einmessTakt, b.get(),
                     [this](const QString& p, double f, double s, double l) { takte_.push_back({p, f, s, l}); });
  }
  QVariantMap lage() { return b->einmessungLage().toMap(); }
  bool zu_ende() {
    return QTest::qWaitFor([&] { return !b->einmessung_laeuft(); }, 60000);
  }
  std::shared_ptr<Sprecher::Lage> strom(std::size_t i) {
    std::lock_guard lock(m_);
    return i < lagen_.size() ? lagen_[i] : nullptr;
  }
  Json gespeichert(const char* schluessel = "headset") {
    return b->_cfg(einmessung::K_EINMESSUNG, Json::object()).value(schluessel, Json());
  }
  // A finished measurement as the worker would hand it over.
  static einmessung::Ergebnis gemessen() {
    einmessung::Einmessung lauf;
    std::vector<float> block(1024);
    for (long long n = 0; !lauf.fertig(); n += 1024) {
      for (long long i = 0; i < 1024; ++i) block[static_cast<std::size_t>(i)] = Sprecher::pegel(n + i);
      lauf.block(block);
    }
    return lauf.auswerten();
  }

  std::mutex m_;
  bool oeffnet_ = true;
  long long halt_ab_ = -1;
  std::vector<std::shared_ptr<Sprecher::Lage>> lagen_;
  std::vector<Takt> takte_;
};

TEST_F(Kalibrierung, AFullRunReportsEachPhaseAndStoresItsLineForTheMicrophone) {
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::einmessungChanged);
  const QVariantMap vorher = lage();
  EXPECT_EQ(vorher.keys().size(), 13);
  EXPECT_EQ(vorher["phase"].toString(), "bereit");
  EXPECT_EQ(vorher["geraet"].toString(), "Headset") << "the stored choice: the default input";
  EXPECT_FALSE(vorher["gemessen"].toBool());

  b->einmessungStarten();
  ASSERT_EQ(geaendert.count(), 1);
  const QVariantMap start = geaendert.takeFirst().at(0).toMap();
  EXPECT_EQ(start["phase"].toString(), "raum");
  EXPECT_TRUE(start["laeuft"].toBool());
  b->einmessungStarten();  // one run at a time
  EXPECT_EQ(geaendert.count(), 0);
  ASSERT_TRUE(zu_ende());

  ASSERT_EQ(geaendert.count(), 1);
  const QVariantMap p = geaendert.takeFirst().at(0).toMap();
  EXPECT_EQ(p["phase"].toString(), "fertig");
  EXPECT_FALSE(p["laeuft"].toBool());
  EXPECT_DOUBLE_EQ(p["fortschritt"].toDouble(), 1.0);
  EXPECT_NEAR(p["linie"].toDouble(), 0.04, 1e-6) << "the geometric middle of room and voice";
  EXPECT_TRUE(p["linieDa"].toBool());
  EXPECT_EQ(p["urteil"].toString(), "sitzt");
  EXPECT_EQ(p["grund"].toString(), "");
  EXPECT_EQ(p["stufe"].toInt(), 0);
  EXPECT_TRUE(p["gemessen"].toBool());
  EXPECT_NEAR(gespeichert().value("schwelle", 0.0), 0.04, 1e-6);

  // One tick per block; the line shows from its own phase on, and the card
  // never hears "fertig" from a tick.
  ASSERT_EQ(takte_.size(), 407u) << "26 s in blocks of 1024";
  QString vorige;
  for (const Takt& t : takte_) {
    EXPECT_NE(t.phase, "fertig");
    if (t.phase == "raum" || t.phase == "sprech") EXPECT_EQ(t.linie, 0.0) << t.phase.toStdString();
    else EXPECT_NEAR(t.linie, 0.04, 1e-6) << t.phase.toStdString();
    EXPECT_GE(t.fortschritt, 0.0);
    EXPECT_LE(t.fortschritt, 1.0);
    vorige = t.phase;
  }
  EXPECT_EQ(takte_.front().phase, "raum");
  EXPECT_NEAR(takte_.front().spitze, 0.01, 1e-6);
  EXPECT_EQ(vorige, "probe");
  EXPECT_TRUE(strom(0)->zu.load());
}

TEST_F(Kalibrierung, ThePhaseBarFillsWithItsOwnPhase) {
  einmessung::Einmessung lauf;
  EXPECT_DOUBLE_EQ(fenster::Hauptbruecke::_einmess_fortschritt(lauf), 0.0);
  lauf.block(std::vector<float>(80000, 0.01f));  // 5 s into the room
  EXPECT_DOUBLE_EQ(fenster::Hauptbruecke::_einmess_fortschritt(lauf), 0.5);
  lauf.block(std::vector<float>(80000, 0.01f));
  EXPECT_EQ(lauf.phase(), "sprech");
  lauf.block(std::vector<float>(1024, 0.16f));
  EXPECT_NEAR(fenster::Hauptbruecke::_einmess_fortschritt(lauf), 0.0064, 1e-9) << "the first block of the sentence";
  lauf.block(std::vector<float>(256000, 0.0f));
  EXPECT_EQ(lauf.phase(), "fertig");
  EXPECT_DOUBLE_EQ(fenster::Hauptbruecke::_einmess_fortschritt(lauf), 1.0);
}

TEST_F(Kalibrierung, WithoutADeviceNameTheResultIsSilentAtOnceAndNothingIsStored) {
  b->_set_prefs(Json{{einmessung::K_EINMESSUNG, Json{{"webcam", Json{{"schwelle", 0.05}}}}}});
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::einmessungChanged);
  b->einmessungGeraet("9");  // unplugged
  ASSERT_EQ(geaendert.count(), 1);
  EXPECT_FALSE(geaendert.takeFirst().at(0).toMap()["gemessen"].toBool()) << "no name, whatever else is stored";
  const long long lauf = b->_einmess_zustand().lauf;
  b->einmessungStarten();
  ASSERT_EQ(geaendert.count(), 1);
  const QVariantMap p = geaendert.takeFirst().at(0).toMap();
  EXPECT_EQ(p["phase"].toString(), "fertig");
  EXPECT_DOUBLE_EQ(p["fortschritt"].toDouble(), 1.0);
  EXPECT_EQ(p["grund"].toString(), "stumm");
  EXPECT_FALSE(p["linieDa"].toBool());
  EXPECT_FALSE(b->einmessung_laeuft());
  EXPECT_EQ(b->_einmess_zustand().lauf, lauf) << "no run was started";
  EXPECT_EQ(strom(0), nullptr);
  EXPECT_EQ(b->_cfg(einmessung::K_EINMESSUNG).size(), 1u);
}

TEST_F(Kalibrierung, ACancelOrADeviceChangeMidRunEndsItWithinOneBlockAndLeavesNothing) {
  struct Fall {
    const char* name;
    bool geraet_wechsel;
  };
  for (const Fall f : {Fall{"cancel", false}, Fall{"device change", true}}) {
    SCOPED_TRACE(f.name);
    b->einmessungGeraet(f.geraet_wechsel ? "" : QString());
    halt_ab_ = RAUM_ENDE + 4096;  // during the sentence
    const std::size_t nummer = lagen_.size();
    b->einmessungStarten();
    ASSERT_TRUE(QTest::qWaitFor([&] { return strom(nummer) && strom(nummer)->gelesen.load() >= RAUM_ENDE + 4096; },
                                60000));
    // The same value again: the payload once more, the run goes on.
    QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::einmessungChanged);
    b->einmessungGeraet("");
    EXPECT_EQ(geaendert.count(), 1);
    EXPECT_TRUE(b->einmessung_laeuft());
    if (f.geraet_wechsel) b->einmessungGeraet(QString::number(webcam));
    else b->einmessungAbbrechen();
    const QVariantMap p = b->einmessungLage().toMap();
    EXPECT_EQ(p["phase"].toString(), "bereit");
    EXPECT_DOUBLE_EQ(p["fortschritt"].toDouble(), 0.0);
    EXPECT_FALSE(p["laeuft"].toBool());
    EXPECT_FALSE(p["linieDa"].toBool());
    const long long gelesen = strom(nummer)->gelesen.load();
    strom(nummer)->offen.store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strom(nummer)->zu.load(); }, 60000)) << "the microphone is closed";
    EXPECT_LE(strom(nummer)->gelesen.load(), gelesen + 1024) << "at most one more block";
    QTest::qWait(50);
    EXPECT_EQ(b->einmessungLage().toMap()["phase"].toString(), "bereit") << "the old run never lands";
    EXPECT_TRUE(gespeichert().is_null());
    EXPECT_TRUE(gespeichert("webcam").is_null());
    halt_ab_ = -1;
    b->einmessungGeraet("");
  }
}

TEST_F(Kalibrierung, AStreamThatDoesNotOpenIsTooShortAndNotStored) {
  oeffnet_ = false;
  b->einmessungStarten();
  ASSERT_TRUE(zu_ende());
  const QVariantMap p = lage();
  EXPECT_EQ(p["phase"].toString(), "fertig");
  EXPECT_EQ(p["grund"].toString(), "zu_kurz");
  EXPECT_EQ(p["urteil"].toString(), "");
  EXPECT_TRUE(gespeichert().is_null());
}

TEST_F(Kalibrierung, TheLineMovesANotchAtATimeUpToItsStopAndBack) {
  const einmessung::Ergebnis erg = gemessen();
  ASSERT_TRUE(erg.ok);
  b->_einmess_fertig(b->_einmess_zustand().lauf, erg);
  const double mitte = *erg.schwelle;
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::einmessungChanged);
  int schritte = 0;
  while (lage()["kannStrenger"].toBool() && schritte < 10) {
    b->einmessungJustieren(1);
    ++schritte;
  }
  ASSERT_GE(schritte, 1);
  ASSERT_LE(schritte, einmessung::RASTEN_JE_RICHTUNG);
  const QVariantMap oben = lage();
  EXPECT_EQ(oben["stufe"].toInt(), schritte);
  EXPECT_GT(oben["linie"].toDouble(), mitte);
  EXPECT_NEAR(gespeichert().value("schwelle", 0.0), oben["linie"].toDouble(), 1e-9) << "stored at once";
  // At the stop the same line comes back, is stored again and re-sent.
  geaendert.clear();
  b->einmessungJustieren(1);
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(lage()["linie"].toDouble(), oben["linie"].toDouble());
  b->einmessungJustieren(-1);
  EXPECT_EQ(lage()["stufe"].toInt(), schritte - 1);
  b->einmessungZurueck();
  EXPECT_EQ(lage()["stufe"].toInt(), 0);
  EXPECT_NEAR(lage()["linie"].toDouble(), mitte, 1e-9);
  EXPECT_NEAR(gespeichert().value("schwelle", 0.0), mitte, 1e-9);
  geaendert.clear();
  b->einmessungPruefen();
  EXPECT_EQ(geaendert.count(), 1);

  // Without a result nothing moves or is stored, but the card hears back.
  b->einmessungAbbrechen();
  const Json vorher = gespeichert();
  geaendert.clear();
  b->einmessungJustieren(1);
  b->einmessungZurueck();
  EXPECT_EQ(geaendert.count(), 2);
  EXPECT_EQ(gespeichert(), vorher);
}

TEST_F(Kalibrierung, AResultWithoutAUsableLineShowsItsReasonAndAStaleOneIsDropped) {
  einmessung::Ergebnis null_linie;
  null_linie.ok = true;
  null_linie.schwelle = 0.0;
  null_linie.grund = "";
  auto& z = b->_einmess_zustand();
  b->_einmess_fertig(z.lauf + 1, null_linie);  // not this run's
  EXPECT_EQ(lage()["phase"].toString(), "bereit");
  b->_einmess_fertig(z.lauf, null_linie);
  QVariantMap p = lage();
  EXPECT_EQ(p["linie"].toDouble(), 0.0);
  EXPECT_EQ(p["urteil"].toString(), "");
  EXPECT_EQ(p["grund"].toString(), "zu_kurz");
  EXPECT_FALSE(p["kannStrenger"].toBool());
  EXPECT_TRUE(gespeichert().is_null());
  einmessung::Ergebnis unruhig;
  unruhig.grund = "raum_unruhig";
  b->_einmess_fertig(z.lauf, unruhig);
  EXPECT_EQ(lage()["grund"].toString(), "raum_unruhig");
}

}  // namespace
}  // namespace quorvel::start
