#include "dictation/guards/speech_guard/zeitmarken.h"

#include "../probe_fixture.h"
#include "../protokoll_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel::speech_guard {
namespace {

using testing::probe_mit_karte;
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::string karte(std::initializer_list<std::pair<int, char>> runs) {
  std::string out;
  for (auto [n, c] : runs) out.append(n, c);
  return out;
}

Segment seg(double start, double end, std::string text) { return {start, end, std::move(text)}; }

TEST(Zeitmarken, FiniteSecondsOnly) {
  EXPECT_TRUE(_ist_zahl(0.0));
  EXPECT_TRUE(_ist_zahl(2.4));
  EXPECT_FALSE(_ist_zahl(NaN));
  EXPECT_FALSE(_ist_zahl(INF));
  EXPECT_FALSE(_ist_zahl(-INF));
  EXPECT_FALSE(_ist_zahl(std::nullopt));
}

TEST(Zeitmarken, SoundInAWindow) {
  const std::optional<Tonprobe> p = probe_mit_karte("QQSSQQ", 0.30);
  EXPECT_DOUBLE_EQ(_karte_bis(p), 0.30);
  EXPECT_DOUBLE_EQ(_rand_des_urteils(p), 0.30);
  EXPECT_DOUBLE_EQ(_rand_der_gutschrift(p), 0.30);
  struct Case {
    double von, bis;
    std::optional<double> ton;
  };
  const Case cases[] = {{0.12, 0.22, 0.10}, {0.22, 0.12, 0.10}, {0.40, 1.00, 0.0},
                        {-0.20, 0.10, 0.20}, {0.10, 0.12, std::nullopt}, {1.9, 1.9, std::nullopt},
                        {NaN, 1.0, std::nullopt}};
  for (const Case& c : cases) {
    const auto ton = _stimmhaft_im_fenster(p, c.von, c.bis);
    ASSERT_EQ(ton.has_value(), c.ton.has_value()) << c.von;
    if (ton) {
      EXPECT_NEAR(*ton, *c.ton, 1e-12) << c.von;
    }
  }
  EXPECT_FALSE(_passt_ins_fenster(U"sechs.", 0.0));
}

TEST(Zeitmarken, EdgesOfJudgementAndCredit) {
  const std::optional<Tonprobe> cut_in_sound = probe_mit_karte("QQSSQS", 0.30);
  EXPECT_EQ(_rand_des_urteils(cut_in_sound), INF);
  EXPECT_EQ(_rand_der_gutschrift(cut_in_sound), INF);
  EXPECT_NEAR(*_stimmhaft_im_fenster(cut_in_sound, 0.40, 1.00), 0.60, 1e-12);
  std::optional<Tonprobe> open = probe_mit_karte("QQSSQQ", 0.32);
  open->abschnitt_offen = true;
  EXPECT_DOUBLE_EQ(_rand_der_gutschrift(open), 0.32);
  EXPECT_NEAR(*_stimmhaft_im_fenster(open, 0.28, 0.40), 0.02, 1e-12);
  std::optional<Tonprobe> no_map = probe_mit_karte("", 1.0);
  no_map->ton_bloecke.reset();
  EXPECT_EQ(_karte_bis(no_map), 0.0);
  EXPECT_EQ(_rand_des_urteils(no_map), INF);
  EXPECT_EQ(_rand_der_gutschrift(no_map), INF);
  EXPECT_FALSE(_stimmhaft_im_fenster(no_map, 0.0, 1.0));
  std::optional<Tonprobe> no_block = probe_mit_karte(karte({{52, 'Q'}}), 2.6);
  no_block->block_s = 0.0;
  EXPECT_DOUBLE_EQ(_karte_bis(no_block), 2.6);
  std::optional<Tonprobe> late = probe_mit_karte(karte({{47, 'Q'}, {1, 'S'}, {4, 'Q'}}), 2.6);
  EXPECT_NEAR(*_stimmhaft_im_fenster(late, 2.40, 2.60), 0.05, 1e-12);  // block 47 counts
  std::optional<Tonprobe> endless = probe_mit_karte("QQ", NaN);
  EXPECT_EQ(_aufnahme_bis(endless), INF);
  EXPECT_DOUBLE_EQ(_bis_zum_nachbarn(4.0, 2.6), 4.0);
  EXPECT_DOUBLE_EQ(_bis_zum_nachbarn(1.2, 1.9), 1.9);
  EXPECT_DOUBLE_EQ(_bis_zum_nachbarn(1.2, NaN), 1.2);
}

const Segmente drei{seg(0.0, 2.4, " Ich komme morgen."), seg(2.4, 3.1, " Vielen"), seg(3.1, 3.6, " Dank.")};

TEST(Zeitmarken, WindowOfAPhraseNeedsExactCover) {
  EXPECT_EQ(_zeitfenster(drei, U"Vielen Dank."), std::make_pair(2.4, 3.6));
  EXPECT_FALSE(_zeitfenster(Segmente{seg(0.0, 3.6, " Bitte schick mir die Unterlagen bis morgen. Vielen Dank.")},
                            U"Vielen Dank."));
  Segmente broken = drei;
  broken.back().start = NaN;
  EXPECT_FALSE(_zeitfenster(broken, U"Vielen Dank."));
  EXPECT_FALSE(_zeitfenster(std::nullopt, U"Vielen Dank."));
}

TEST(Zeitmarken, OwnSoundVerdict) {
  const std::optional<Tonprobe> silent_end = probe_mit_karte(karte({{46, 'S'}, {30, 'Q'}}), 3.8);
  EXPECT_EQ(_eigener_ton_befund(U"Vielen Dank.", silent_end, drei),
            std::make_pair(false, std::string("Zeitmarke 2.40-3.60 s: 0.00 s Ton, 12 Zeichen - erlaubt waeren 0")));
  const std::optional<Tonprobe> spoken = probe_mit_karte(karte({{46, 'S'}, {4, 'Q'}, {10, 'S'}, {16, 'Q'}}), 3.8);
  EXPECT_EQ(_eigener_ton_befund(U"Vielen Dank.", spoken, drei),
            std::make_pair(true, std::string("Zeitmarke 2.40-3.60 s: 0.50 s Ton, 12 Zeichen - erlaubt waeren 50")));

  EXPECT_EQ(_eigener_ton_befund(U"Vielen Dank.", std::nullopt),
            std::make_pair(true, std::string("ohne Messung wird nicht geurteilt")));
  Tonprobe run = probe_mit_karte("QQ", 3.0);
  EXPECT_EQ(_eigener_ton_befund(U"Vielen Dank.", run).second, "kein Schlusslauf gemessen");
  run.schluss_lauf_s = 0.6;
  run.schluss_pause_s = 0.4;
  EXPECT_EQ(_eigener_ton_befund(U"Vielen Dank.", run),
            std::make_pair(true, std::string("Schlusslauf 0.60 s, Pause davor 0.40 s - fuer 12 Zeichen waeren 3.00 s genug gewesen")));
  run.schluss_lauf_s = 3.5;
  EXPECT_FALSE(_hat_eigenen_ton(U"Vielen Dank.", run));
  run.schluss_lauf_s = 0.6;
  run.schluss_pause_s = -1.0;
  EXPECT_EQ(_eigener_ton_befund(U"Vielen Dank.", run),
            std::make_pair(false, std::string("kein eigener Sprechlauf am Ende (Schlusslauf 0.60 s, Pause davor -1.00 s)")));
  run.schluss_pause_s = 0.4;
  EXPECT_EQ(_eigener_ton_befund(U"  ", run), std::make_pair(false, std::string("die Floskel hat kein einziges Zeichen")));
  run.ende_unsichtbar = true;
  EXPECT_EQ(_eigener_ton_befund(U"Vielen Dank.", run),
            std::make_pair(true, std::string("das Ende ist fuer die Laufschwelle unsichtbar")));
}

class Unbelegt : public testing::ProtokollTest {};

TEST_F(Unbelegt, TrailingSentencesInSilenceFall) {
  const std::optional<Tonprobe> p = probe_mit_karte(karte({{45, 'S'}, {7, 'Q'}}), 2.6, 0.08);
  const Segmente segs{seg(0.0, 2.4, " Ich komme morgen um neun."), seg(2.4, 4.0, " Vielen Dank.")};
  EXPECT_EQ(streiche_unbelegte_segmente(U"Ich komme morgen um neun. Vielen Dank.", p, segs),
            U"Ich komme morgen um neun.");
  EXPECT_EQ(zeilen, (std::vector<std::string>{
                        "Zeitmarke 2.40-4.00 s: 0.00 s Ton, 12 Zeichen - erlaubt waeren 0. Unbelegt: 13 Zeichen",
                        "Zeitmarke: 12 Zeichen lagen in der Stille, kein Ton dahinter. Weg: 12 Zeichen"}));
  zeilen.clear();
  EXPECT_EQ(streiche_unbelegte_segmente(U"Ich komme morgen um neun. Danke schön.", p, segs),
            U"Ich komme morgen um neun. Danke schön.");
  EXPECT_EQ(zeilen.size(), 1u);
}

TEST_F(Unbelegt, WholeTextAndPunctuationOnlyGo) {
  const std::optional<Tonprobe> quiet = probe_mit_karte(karte({{40, 'Q'}}), 2.0);
  EXPECT_EQ(streiche_unbelegte_segmente(U"Hallo. Danke.", quiet,
                                        Segmente{seg(0.0, 0.8, " Hallo."), seg(0.8, 1.6, " Danke.")}),
            U"");
  ASSERT_EQ(zeilen.size(), 3u);
  EXPECT_EQ(zeilen[0].substr(0, 15), "Zeitmarke 0.80-");
  EXPECT_EQ(zeilen[2], "Zeitmarke: 13 Zeichen lagen in der Stille, kein Ton dahinter. Weg: 13 Zeichen");
  EXPECT_EQ(streiche_unbelegte_segmente(U"\u2026 Danke.", quiet, Segmente{seg(0.8, 1.6, " Danke.")}), U"");
}

TEST_F(Unbelegt, UnjudgeableTimesKeepTheText) {
  const std::optional<Tonprobe> quiet = probe_mit_karte(karte({{40, 'Q'}}), 2.0);
  const Segmente nan_first{seg(NaN, 0.8, " Hallo."), seg(0.8, 1.6, " Danke.")};
  EXPECT_EQ(unbelegter_schwanz(nan_first, quiet), U"");
  // A segment without length is skipped; the one before reaches to its start.
  const std::optional<Tonprobe> spoken = probe_mit_karte(karte({{24, 'Q'}, {14, 'S'}, {2, 'Q'}}), 2.0);
  const Segmente zero{seg(0.0, 1.2, " Ich gehe."), seg(1.9, 1.9, " Gut.")};
  EXPECT_EQ(unbelegter_schwanz(zero, spoken), U"");
  EXPECT_EQ(streiche_unbelegte_segmente(U"  ", quiet, nan_first), U"  ");
  EXPECT_EQ(streiche_unbelegte_segmente(U"Hallo.", std::nullopt, nan_first), U"Hallo.");
  EXPECT_EQ(zeilen.size(), 1u);  // the last segment was judged before the bad time came
}

}  // namespace
}  // namespace quorvel::speech_guard
