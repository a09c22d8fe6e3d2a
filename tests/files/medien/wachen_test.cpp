#include "files/konverter/medien/wachen.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::konverter::medien {
namespace {

struct Kopf {
  int groesse;
  std::int64_t pts;
  std::int64_t dts;
};

// Reads the heads through the filter, as the demuxer's packets would be.
std::vector<int> durchgelassen(const std::vector<Kopf>& koepfe) {
  std::size_t i = 0;
  std::vector<int> aus;
  AVPacket* p = av_packet_alloc();
  auto lies = [&](AVPacket* ziel) {
    if (i == koepfe.size()) return AVERROR_EOF;
    ziel->size = koepfe[i].groesse;
    ziel->pts = koepfe[i].pts;
    ziel->dts = koepfe[i].dts;
    ziel->stream_index = static_cast<int>(i++);
    return 0;
  };
  while (ohne_leere(lies, p) == 0) {
    aus.push_back(p->stream_index);
    p->size = 0;  // nothing allocated: the fake only sets fields
  }
  av_packet_free(&p);
  return aus;
}

TEST(OhneLeere, DropsOnlyEmptyPacketsThatCarryATimeStamp) {
  constexpr auto N = AV_NOPTS_VALUE;
  struct Fall {
    std::vector<Kopf> koepfe;
    std::vector<int> bleiben;
  };
  const Fall faelle[] = {
      {{{100, 0, 0}, {0, 33, 33}, {0, N, N}}, {0, 2}},
      {{{0, N, 12}}, {}},        // only a decoding time stamp still marks a repeat
      {{{0, N, N}}, {0}},        // the end signal flushes the decoder
      {{{5, N, N}, {0, 7, N}, {9, 8, 8}}, {0, 2}},
  };
  for (const auto& f : faelle) EXPECT_EQ(durchgelassen(f.koepfe), f.bleiben);
}

TEST(IstZuKurz, BelowNinetyPercentAndMoreThanHalfASecond) {
  struct Fall {
    std::optional<double> dauer;
    double ist;
    std::optional<double> laenge;
    bool kurz;
  };
  const Fall faelle[] = {
      {10.0, 8.9, {}, true},  {10.0, 9.0, {}, false}, {4.0, 3.5, {}, false}, {4.0, 3.4, {}, true},
      {10.0, 1.0, 3.0, false}, {{}, 0.0, {}, false},  {0.0, 0.0, {}, false}, {0.4, 0.0, {}, false},
  };
  for (const auto& f : faelle) EXPECT_EQ(ist_zu_kurz(f.dauer, f.ist, f.laenge), f.kurz) << f.ist;
}

TEST(HinweisKuerzer, WholeSecondsRoundedHalfToEven) {
  const auto t = hinweis_kuerzer(10.4, 8.5);
  EXPECT_EQ(t.k(), "konv.h.kuerzer");
  EXPECT_NE(t.text().find("(8 s statt 10 s)"), std::string::npos) << t.text();
  EXPECT_NE(hinweis_kuerzer(11.5, 9.5).text().find("(10 s statt 12 s)"), std::string::npos);
}

TEST(Kerne, HalfTheProcessorsAtLeastOne) {
  const std::pair<unsigned, int> faelle[] = {{8, 4}, {1, 1}, {2, 1}, {3, 1}, {0, 1}, {15, 7}};
  for (const auto& [n, k] : faelle) EXPECT_EQ(kerne(n), k) << n;
  EXPECT_GE(kerne(), 1);
}

}  // namespace
}  // namespace quorvel::konverter::medien
