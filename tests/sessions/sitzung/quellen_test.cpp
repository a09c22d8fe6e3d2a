#include "sessions/sitzung/quellen.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sessions/sitzung/spur.h"

namespace quorvel::sitzung {
namespace {

constexpr std::int64_t S = 10'000'000;

// A source on the test's clock: it delivers what the test hands it.
struct Falsch : Quelle {
  std::function<void(std::span<const float>)> auf_ton;
  std::int64_t anfang = 0;
  std::optional<bool> lebt = true;
  bool stop_wirft = false;
  // Kept outside the source: a stopped source is freed with its entry.
  std::shared_ptr<bool> gestoppt = std::make_shared<bool>(false);
  std::string name;
  void start() override {}
  void stop() override {
    *gestoppt = true;
    if (stop_wirft) throw std::runtime_error("haengt");
  }
  std::optional<bool> laeuft() const override { return lebt; }
  std::string geraet_name() const override { return name; }
};

struct Quellenprobe : ::testing::Test {
  std::int64_t uhr = 5 * S;
  double mono = 100.0;
  std::vector<std::pair<std::string, std::string>> ereignisse;
  std::map<std::string, std::vector<Falsch*>> gemacht;  // only while the source lives
  std::map<std::string, std::vector<std::shared_ptr<bool>>> gestoppt;
  std::map<std::string, std::function<void()>> scheitert;  // raises at making
  Spur mikro{SPUR_MIKRO, [](std::span<const float>) {}};
  Spur desktop{SPUR_DESKTOP, [](std::span<const float>) {}, 2};

  QuellenFabrik fabrik(const std::string& spur) {
    return [this, spur](std::function<void(std::span<const float>)> auf_ton, std::int64_t anfang) {
      if (scheitert[spur]) scheitert[spur]();
      auto q = std::make_unique<Falsch>();
      q->auf_ton = std::move(auf_ton);
      q->anfang = anfang;
      q->name = spur + "-" + std::to_string(gemacht[spur].size());
      gemacht[spur].push_back(q.get());
      gestoppt[spur].push_back(q->gestoppt);
      return q;
    };
  }
  Quellen quellen(std::vector<Spur*> spuren = {}) {
    if (spuren.empty()) spuren = {&mikro, &desktop};
    QuellenUmgebung u;
    u.fabriken = {{SPUR_MIKRO, fabrik(SPUR_MIKRO)}, {SPUR_DESKTOP, fabrik(SPUR_DESKTOP)}};
    u.jetzt = [this] { return uhr; };
    u.monoton_s = [this] { return mono; };
    u.melde = [this](const std::string& n, const std::string& g) { ereignisse.emplace_back(n, g); };
    return Quellen(std::move(spuren), std::move(u));
  }
  // One backup beat later.
  void takt(Quellen& q) {
    uhr += S / 4;
    mono += 0.25;
    q.wachen(true);
  }
};

TEST_F(Quellenprobe, StopPadsTheShorterTrackAndTheNextRunCountsFromThere) {
  auto q = quellen();
  q.starten();
  EXPECT_EQ(gemacht[SPUR_MIKRO][0]->anfang, 5 * S);
  EXPECT_EQ(gemacht[SPUR_DESKTOP][0]->anfang, 5 * S);  // one instant for both
  gemacht[SPUR_MIKRO][0]->auf_ton(std::vector<float>(96000, 0.1f));
  gemacht[SPUR_DESKTOP][0]->auf_ton(std::vector<float>(95000 * 2, 0.1f));
  gemacht[SPUR_MIKRO][0]->stop_wirft = true;
  q.stoppen();
  EXPECT_TRUE(*gestoppt[SPUR_DESKTOP][0]);  // stopped after the one that raised
  EXPECT_EQ(mikro.gesamt(), 96000);
  EXPECT_EQ(desktop.gesamt(), 96000);
  EXPECT_EQ(q.vorher(), 96000);
  EXPECT_FALSE(q.hat_quelle(SPUR_MIKRO));
}

TEST_F(Quellenprobe, AStartFailureNamesTheTrackAndStopsTheOthers) {
  auto q = quellen();
  scheitert[SPUR_DESKTOP] = [] { throw std::runtime_error("kein Ausgang"); };
  try {
    q.starten();
    FAIL() << "started";
  } catch (const QuelleFehler& e) {
    EXPECT_EQ(e.spur, SPUR_DESKTOP);
    EXPECT_STREQ(e.what(), "desktop: kein Ausgang");
    EXPECT_THROW(std::rethrow_exception(e.ursache), std::runtime_error);
  }
  EXPECT_TRUE(*gestoppt[SPUR_MIKRO][0]);
  EXPECT_EQ(mikro.gesamt(), 0);  // nothing recorded before: nothing padded
  EXPECT_EQ(q.vorher(), 0);
}

TEST_F(Quellenprobe, ADeadSourceIsRestartedOnTheFourthPassWhereItsTrackEnds) {
  auto q = quellen({&mikro});
  q.starten();
  gemacht[SPUR_MIKRO][0]->auf_ton(std::vector<float>(48000, 0.1f));  // one second
  gemacht[SPUR_MIKRO][0]->lebt = false;
  for (int i = 0; i < 3; ++i) takt(q);
  EXPECT_EQ(gemacht[SPUR_MIKRO].size(), 1u);
  gemacht[SPUR_MIKRO][0]->lebt = std::nullopt;  // a pass that cannot tell starts the count afresh
  takt(q);
  gemacht[SPUR_MIKRO][0]->lebt = false;
  for (int i = 0; i < 3; ++i) takt(q);
  EXPECT_EQ(gemacht[SPUR_MIKRO].size(), 1u);
  takt(q);
  ASSERT_EQ(gemacht[SPUR_MIKRO].size(), 2u);
  EXPECT_TRUE(*gestoppt[SPUR_MIKRO][0]);
  EXPECT_EQ(gemacht[SPUR_MIKRO][1]->anfang, 6 * S);  // the end of the track
  EXPECT_EQ(q.quellen_neu().at(SPUR_MIKRO), 1);
  EXPECT_EQ(q.geraete().at(SPUR_MIKRO), "mikro-1");
  EXPECT_EQ(ereignisse, (std::vector<std::pair<std::string, std::string>>{{"quelle", "mikro neu gestartet"}}));
}

TEST_F(Quellenprobe, AFailedRestartFillsSilenceAndTriesAgainAfterTenSeconds) {
  auto q = quellen({&mikro});
  q.starten();
  gemacht[SPUR_MIKRO][0]->lebt = false;
  scheitert[SPUR_MIKRO] = [] { throw std::runtime_error("weg"); };
  for (int i = 0; i < 4; ++i) takt(q);
  const double versuch = mono;
  EXPECT_EQ(mikro.gesamt(), (uhr - 5 * S) * RATE / S);  // as long as the clock says
  int versuche = 0;
  scheitert[SPUR_MIKRO] = [&] {
    ++versuche;
    throw std::runtime_error("weg");
  };
  while (mono < versuch + QUELLE_NEU_S - 0.25) {
    takt(q);
    EXPECT_EQ(mikro.gesamt(), (uhr - 5 * S) * RATE / S);
  }
  EXPECT_EQ(versuche, 0);
  takt(q);
  EXPECT_EQ(versuche, 1);
  scheitert[SPUR_MIKRO] = nullptr;
  for (int i = 0; i < 40; ++i) takt(q);
  EXPECT_EQ(gemacht[SPUR_MIKRO].size(), 2u);
  EXPECT_EQ(q.quellen_neu().at(SPUR_MIKRO), 1);
  q.wachen(false);  // not recording: nothing happens
}

}  // namespace
}  // namespace quorvel::sitzung
