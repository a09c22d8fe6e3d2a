#include "audio/mikro_messung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "audio/mikro_mass.h"

namespace quorvel::mikro_messung {
namespace {

std::vector<float> block(std::size_t n, float spitze) {
  std::vector<float> b(n, 0.0f);
  if (n > 0) b[n / 2] = spitze;
  return b;
}

TEST(MikroMessung, EmptyZeroAndBrokenBlocks) {
  Messung m(48000);
  m.block(block(480, 0.2f));
  const double zeit = m.zeit;
  m.block({});
  EXPECT_EQ(m.zeit, zeit);
  EXPECT_FLOAT_EQ(static_cast<float>(m.pegel), 0.2f);
  m.block(block(480, 0.0f));
  EXPECT_DOUBLE_EQ(m.nullen_s, 0.01);
  EXPECT_DOUBLE_EQ(m.zeit, 0.02);
  EXPECT_EQ(m.pegel, 0.0);
  for (float kaputt : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    std::vector<float> b = block(480, 0.5f);
    b[3] = kaputt;
    m.block(b);
    EXPECT_EQ(m.pegel, 0.0);
  }
  EXPECT_DOUBLE_EQ(m.nullen_s, 0.03);
  m.block(block(480, 0.001f));
  EXPECT_EQ(m.nullen_s, 0.0);
}

TEST(MikroMessung, TheGainCountsForClippingAndEmptiesOldSpeech) {
  Messung m(10, 6);
  m.block(block(1, 0.5f));
  EXPECT_NEAR(m.pegel, 0.998, 1e-3);
  EXPECT_DOUBLE_EQ(m.laut_s(), 0.1);
  for (int i = 0; i < 29; ++i) m.block(block(1, 0.01f));
  EXPECT_DOUBLE_EQ(m.laut_s(), 0.1);  // its end lies 2.9 s back
  m.block(block(1, 0.01f));
  EXPECT_EQ(m.laut_s(), 0.0);

  struct Fall {
    double ein;
    int aus;
  };
  for (const Fall& f : {Fall{45, 30}, Fall{-3, 0}, Fall{2.9, 2}}) {
    Messung g;
    g.setze_lautstaerke(f.ein);
    EXPECT_EQ(g.lautstaerke_db, f.aus) << f.ein;
  }
  Messung r(10);
  for (int i = 0; i < 10; ++i) r.block(block(1, 0.1f), true);
  EXPECT_GT(r.stimme_pegel(), 0.0);
  r.setze_lautstaerke(0);
  EXPECT_GT(r.stimme_pegel(), 0.0);
  r.setze_lautstaerke(3);
  EXPECT_EQ(r.stimme_pegel(), 0.0);
  EXPECT_THROW(r.setze_lautstaerke(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
  EXPECT_EQ(r.lautstaerke_db, 3);
}

TEST(MikroMessung, TheHeldPeakStandsThenFalls) {
  Messung m(100);
  m.block(block(1, 0.5f));
  for (int i = 0; i < 120; ++i) m.block(block(1, 0.0f));
  EXPECT_FLOAT_EQ(static_cast<float>(m.spitze()), 0.5f);
  for (int i = 0; i < 50; ++i) m.block(block(1, 0.0f));
  EXPECT_NEAR(mikro_mass::db(m.spitze()), -18.02, 0.01);
  EXPECT_NEAR(m.spitze(), 0.1256, 1e-4);
  for (int i = 0; i < 300; ++i) m.block(block(1, 0.0f));
  EXPECT_EQ(m.spitze(), 0.0);
}

TEST(MikroMessung, SpeechNoiseAndTheTypicalPeak) {
  Messung erst(10);
  erst.block(block(1, 0.5f));
  EXPECT_FALSE(erst.stimme());  // never four times its own level
  Messung m(10);
  for (int i = 1; i <= 10; ++i) m.block(block(1, 0.1f * static_cast<float>(i)), true);
  EXPECT_NEAR(m.stimme_pegel(), 0.91, 1e-6);
  Messung zwei(10);
  zwei.block(block(1, 0.1f), true);
  zwei.block(block(1, 0.2f), true);
  EXPECT_EQ(zwei.stimme_pegel(), 0.0);
  Messung null(10);
  null.block(block(1, 0.0f), true);
  EXPECT_FALSE(null.stimme());
  Messung fl(10, 0, true);
  fl.block(block(1, 0.001f), false);
  fl.block(block(1, 0.2f), false);
  EXPECT_TRUE(fl.stimme());

  // 12 s of speech, then silence.
  Messung lang(10);
  for (int i = 0; i < 40; ++i) lang.block(block(1, 0.9f), true);
  for (int i = 0; i < 80; ++i) lang.block(block(1, 0.1f), true);
  EXPECT_NEAR(lang.stimme_pegel(), 0.1, 1e-7);  // only the newest 8 s
  lang.block(block(1, 0.0f));
  lang.block(block(1, 0.0f));
  lang.block(block(1, 0.0f));
  EXPECT_TRUE(lang.stimme());
  lang.block(block(1, 0.0f));
  EXPECT_FALSE(lang.stimme());
  for (int i = 0; i < 195; ++i) lang.block(block(1, 0.0f));  // 19.9 s after its end
  EXPECT_GT(lang.stimme_pegel(), 0.0);
  lang.block(block(1, 0.0f));
  lang.block(block(1, 0.0f));
  EXPECT_EQ(lang.stimme_pegel(), 0.0);

  Messung ger(10);
  ger.block(block(1, 0.001f));
  ger.block(block(1, 0.2f), false);
  EXPECT_TRUE(ger.geraeusch());
  ger.block(block(1, 0.2f), true);
  ger.block(block(1, 0.2f), false);
  EXPECT_FALSE(ger.geraeusch());  // speech ended within 0.3 s

  mikro_lage::Fakten basis;
  basis.geraete = 2;
  const mikro_lage::Fakten f = m.fakten(basis);
  EXPECT_TRUE(f.strom_offen);
  EXPECT_EQ(f.geraete, 2);
  EXPECT_TRUE(f.stimme);
  EXPECT_NEAR(f.stimme_pegel, 0.91, 1e-6);

  Messung rs(10, 7, true);
  rs.block(block(1, 0.3f));
  rs.zuruecksetzen();
  EXPECT_EQ(rs.zeit, 0.0);
  EXPECT_EQ(rs.rauschen(), 0.0);
  EXPECT_EQ(rs.lautstaerke_db, 7);
  EXPECT_TRUE(rs.fluestern);
}

}  // namespace
}  // namespace quorvel::mikro_messung
