#include "files/tonwerk/untertitel_maler.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::tonwerk::untertitel {
namespace {

const std::string ZWEIZEILER = "Guten Abend und herzlich willkommen zu unserer kleinen Sendung über Untertitel";

std::shared_ptr<const RgbBild> bild(int w, int h, std::uint8_t wert) {
  auto b = std::make_shared<RgbBild>();
  b->breite = w;
  b->hoehe = h;
  b->daten.assign(static_cast<std::size_t>(w) * h * 3, wert);
  return b;
}

std::array<std::uint8_t, 3> pixel(const RgbBild& b, int x, int y) {
  const auto* p = &b.daten[(static_cast<std::size_t>(y) * b.breite + x) * 3];
  return {p[0], p[1], p[2]};
}

TEST(UntertitelMasse, ByFrameAndStyle) {
  struct Fall {
    const char* name;
    int w, h;
    Stil stil;
    bool hoch;
    int groesse;
    double max_breite;
    int unten;
  };
  Stil quer;
  quer.format = "16:9";
  Stil mitte;
  mitte.position = "mitte";
  Stil hoch;
  hoch.format = "9:16";
  Stil gross;
  gross.groesse = 1.8;
  const std::vector<Fall> faelle = {
      {"1920x1080", 1920, 1080, {}, false, 56, 1536.0, 81},
      {"1080x1920 auto", 1080, 1920, {}, true, 71, 1080 * 0.76, 461},
      {"1080x1920 as 16:9", 1080, 1920, quer, false, 100, 864.0, 144},
      {"100x100: at least 10, a tie to even", 100, 100, {}, false, 10, 80.0, 8},
      {"square is landscape", 500, 500, {}, false, 26, 400.0, 38},
      {"9:16 on a wide frame", 1920, 1080, hoch, true, 127, 1920 * 0.76, 259},
      {"centred", 1920, 1080, mitte, false, 56, 1536.0, -1},
      {"scaled", 1920, 1080, gross, false, 101, 1536.0, 81},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const UntertitelMaler m({}, f.w, f.h, f.stil);
    EXPECT_EQ(m.hochformat(), f.hoch);
    const auto masse = m._masse();
    EXPECT_EQ(masse.groesse, f.groesse);
    EXPECT_DOUBLE_EQ(masse.max_breite, f.max_breite);
    EXPECT_EQ(masse.unten, f.unten);
  }
}

TEST(UntertitelSchrift, TheShippedFaceThenTheSystemsBoldFaces) {
  const auto inter = _schriftdatei("Inter-Bold.ttf");
  ASSERT_TRUE(inter) << "tools/setup-deps.sh puts it into assets/fonts";
  EXPECT_EQ(_schrift("Inter-Bold.ttf", 30).datei(), *inter);
  EXPECT_FALSE(_schriftdatei("gibt-es-nicht.ttf"));
  const Schrift ersatz = _schrift("gibt-es-nicht.ttf", 30);
  EXPECT_EQ(ersatz.datei().filename(), "DejaVuSans-Bold.ttf");
  EXPECT_EQ(ersatz.groesse(), 30);
  EXPECT_GT(ersatz.breite("Hallo Welt"), ersatz.breite("Hallo"));
  EXPECT_EQ(ersatz.breite(""), 0.0);
}

TEST(Umbrechen, EveryWordOnceAndLinesEvenedOut) {
  const Schrift s = _schrift("Inter-Bold.ttf", 56);
  EXPECT_TRUE(umbrechen("", s, 1490).empty());
  EXPECT_TRUE(umbrechen(" \n\t ", s, 1490).empty());
  EXPECT_EQ(umbrechen("  Kurz \n und  gut ", s, 1490), (std::vector<std::string>{"Kurz und gut"}));
  const auto gierig = umbrechen(ZWEIZEILER, s, 1490);
  ASSERT_EQ(gierig.size(), 2u);
  std::string zusammen = gierig[0] + " " + gierig[1];
  EXPECT_EQ(zusammen, ZWEIZEILER);
  // Evened: the two lines differ by less than the plain greedy fill would leave.
  const double a = s.breite(gierig[0]), b = s.breite(gierig[1]);
  EXPECT_LT(std::abs(a - b), 0.5 * std::max(a, b));
  EXPECT_EQ(umbrechen("Donaudampfschifffahrtsgesellschaft", s, 10.0).size(), 1u) << "a word is never split";
}

TEST(UntertitelKarten, GeometryAt1920x1080) {
  const UntertitelMaler m({{1.0, 3.0, ZWEIZEILER}, {0.0, 1.0, "Eins"}}, 1920, 1080);
  ASSERT_EQ(m.anzahl(), 2u);
  const auto& k = m.karten();
  EXPECT_EQ(k[0].start, 0.0) << "sorted by start";
  EXPECT_EQ(k[1].hoehe, 162) << "two lines of 71 and a margin of 20";
  EXPECT_EQ(k[1].y, 837);
  EXPECT_EQ(k[0].hoehe, 91);
  EXPECT_EQ(k[0].y, 1080 - 81 - 91);
  for (const Karte& c : k) {
    EXPECT_EQ(c.x, (1920 - c.breite) / 2);
    EXPECT_EQ(c.bild.size(), static_cast<std::size_t>(c.breite) * c.hoehe * 4);
    EXPECT_EQ(c.bild[3], 0) << "the corner outside the rounding stays clear";
    EXPECT_EQ(c.bild[(static_cast<std::size_t>(c.hoehe / 2) * c.breite + 1) * 4 + 3], 184);
  }
  const auto r = m.rechtecke();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1], std::make_tuple(k[1].x, 837, k[1].x + k[1].breite, 999));
  Stil mitte;
  mitte.position = "mitte";
  const UntertitelMaler zentriert({{0.0, 1.0, "Eins"}}, 1920, 1080, mitte);
  EXPECT_EQ(zentriert.karten()[0].y, (1080 - 91) / 2);
}

TEST(UntertitelKarten, TooManyLinesStepTheSizeDownToTheLastTried) {
  std::string lang;
  for (int i = 0; i < 60; ++i) lang += "Wort" + std::to_string(i) + " ";
  const UntertitelMaler m({{0.0, 1.0, lang}}, 1920, 1080);
  ASSERT_EQ(m.anzahl(), 1u);
  // 56, 50, 45, 40, 36, 32, 28: at 28 (margin 11, line height 35) the text
  // still needs more than three lines and keeps them all.
  const auto zeilen = umbrechen(lang, _schrift("Inter-Bold.ttf", 28), 1536.0 - 22);
  ASSERT_GT(zeilen.size(), 3u);
  EXPECT_EQ(m.karten()[0].hoehe, 35 * static_cast<int>(zeilen.size()) + 9);
}

TEST(UntertitelKarten, NoCardForNoWordsOrABoxWiderThanTheFrame) {
  const UntertitelMaler m({{0.0, 1.0, "   "}, {0.0, 1.0, "Donaudampfschifffahrtsgesellschaft"}}, 100, 100);
  EXPECT_EQ(m.anzahl(), 0u);
  EXPECT_TRUE(m.rechtecke().empty());
  const auto b = bild(100, 100, 7);
  EXPECT_EQ(m.male(b, 0.5), b);
}

TEST(UntertitelMalen, ActiveFromStartUntilBeforeTheEnd) {
  const UntertitelMaler m({{1.0, 2.0, "A"}, {1.5, 4.0, "B"}, {10.0, 11.0, "C"}}, 640, 360);
  const auto texte = [&](double t) {
    std::string s;
    for (const Karte* k : m.aktive(t)) s += std::to_string(static_cast<int>(k->start * 10)) + ",";
    return s;
  };
  EXPECT_EQ(texte(0.99), "");
  EXPECT_EQ(texte(1.0), "10,");
  EXPECT_EQ(texte(1.5), "10,15,");
  EXPECT_EQ(texte(2.0), "15,");
  EXPECT_EQ(texte(4.0), "");
  EXPECT_EQ(texte(10.5), "100,");
}

TEST(UntertitelMalen, BlendsInSinglePrecisionAndLeavesTheFrameAlone) {
  const UntertitelMaler m({{0.0, 2.0, "Hallo"}, {1.0, 2.0, "Hallo"}}, 1920, 1080);
  ASSERT_EQ(m.anzahl(), 2u);
  const Karte& k = m.karten()[0];
  const int bx = k.x + 2, by = k.y + k.hoehe / 2;  // inside the box, left of the text
  for (const auto& [grund, einmal, zweimal] :
       std::vector<std::tuple<std::uint8_t, std::array<std::uint8_t, 3>, std::array<std::uint8_t, 3>>>{
           {255, {79, 81, 85}, {30, 32, 38}}, {0, {8, 10, 14}, {10, 12, 18}}}) {
    const auto vorher = bild(1920, 1080, grund);
    const auto davor = vorher->daten;
    const auto a = m.male(vorher, 0.5);
    ASSERT_NE(a, vorher);
    EXPECT_EQ(vorher->daten, davor) << "the frame given is never written";
    EXPECT_EQ(pixel(*a, bx, by), einmal);
    EXPECT_EQ(pixel(*a, k.x - 1, by), (std::array<std::uint8_t, 3>{grund, grund, grund})) << "outside the card";
    EXPECT_EQ(pixel(*a, k.x, k.y), (std::array<std::uint8_t, 3>{grund, grund, grund})) << "the clear corner";
    EXPECT_EQ(pixel(*m.male(vorher, 1.5), bx, by), zweimal) << "the later card over the earlier";
  }
  // An opaque text pixel is the text colour whatever lies below.
  std::optional<std::pair<int, int>> voll;
  for (int y = 0; y < k.hoehe && !voll; ++y)
    for (int x = 0; x < k.breite && !voll; ++x)
      if (k.bild[(static_cast<std::size_t>(y) * k.breite + x) * 4 + 3] == 255) voll = {x, y};
  ASSERT_TRUE(voll);
  EXPECT_EQ(pixel(*m.male(bild(1920, 1080, 0), 0.5), k.x + voll->first, k.y + voll->second),
            (std::array<std::uint8_t, 3>{255, 255, 255}));
  const auto ohne = bild(1920, 1080, 9);
  EXPECT_EQ(m.male(ohne, 5.0), ohne) << "no active card: the same frame";
}

TEST(UntertitelMalen, ASmallerFrameFailsTheBoundsCheck) {
  const UntertitelMaler m({{0.0, 1.0, "Hallo"}}, 1920, 1080);
  std::vector<std::uint8_t> klein(640 * 360 * 3, 0);
  EXPECT_THROW(m.male_in(klein.data(), 640, 360, 640 * 3, 0.5), std::invalid_argument);
  EXPECT_EQ(klein, std::vector<std::uint8_t>(640 * 360 * 3, 0));
  EXPECT_NO_THROW(m.male_in(klein.data(), 640, 360, 640 * 3, 3.0)) << "nothing active, nothing to fit";
}

}  // namespace
}  // namespace quorvel::tonwerk::untertitel
