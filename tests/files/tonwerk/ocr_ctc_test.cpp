#include "files/tonwerk/ocr_ctc.h"

#include <gtest/gtest.h>

namespace quorvel::tonwerk::ocr {
namespace {

// One step per (class, probability); the rest of each row shares what is left.
std::vector<float> schritte(std::size_t klassen, const std::vector<std::pair<std::size_t, float>>& s) {
  std::vector<float> w(s.size() * klassen, 0.0F);
  for (std::size_t t = 0; t < s.size(); ++t) {
    for (std::size_t c = 0; c < klassen; ++c) w[t * klassen + c] = (1.0F - s[t].second) / static_cast<float>(klassen);
    w[t * klassen + s[t].first] = s[t].second;
  }
  return w;
}

TEST(Ctc, Table) {
  std::vector<std::string> z{"<leer>", "x", "c", "a", "d", "b", "", "e", "f", " "};
  struct Fall {
    std::vector<std::pair<std::size_t, float>> s;
    std::string text;
    double konfidenz;
  };
  const Fall faelle[] = {
      {{{0, 0.9F}, {0, 0.8F}}, "", 0.0},
      {{}, "", 0.0},
      {{{3, 0.9F}, {3, 0.5F}, {0, 0.9F}, {3, 0.7F}}, "aa", (0.9 + 0.7) / 2},
      {{{3, 0.9F}, {5, 0.8F}, {5, 0.6F}, {3, 0.7F}}, "aba", (0.9 + 0.8 + 0.7) / 3},
      {{{7, 0.9F}, {7, 0.6F}, {7, 0.7F}}, "e", 0.9},
      {{{6, 0.8F}, {3, 0.6F}}, "a", 0.7},  // an empty entry counts
      {{{9, 0.9F}, {0, 0.9F}, {9, 0.9F}}, "  ", 0.9},
  };
  for (const auto& f : faelle) {
    const auto w = schritte(z.size(), f.s);
    const auto [text, k] = ctc_entschluesseln(w, f.s.size(), z.size(), z);
    EXPECT_EQ(text, f.text);
    EXPECT_NEAR(k, f.konfidenz, 1e-6) << f.text;
  }
}

TEST(Ctc, OutOfListClassesAreSkippedButBreakRuns) {
  const std::vector<std::string> z{"<leer>", "p", "q"};
  const std::size_t c = 100;
  EXPECT_EQ(ctc_entschluesseln(schritte(c, {{99, 0.9F}, {99, 0.9F}, {2, 0.9F}}), 3, c, z).first, "q");
  EXPECT_EQ(ctc_entschluesseln(schritte(c, {{2, 0.9F}, {99, 0.9F}, {2, 0.9F}}), 3, c, z).first, "qq");
  // A tie takes the lower class.
  std::vector<float> gleich{0.1F, 0.45F, 0.45F};
  EXPECT_EQ(ctc_entschluesseln(gleich, 1, 3, z).first, "p");
  EXPECT_THROW(ctc_entschluesseln(gleich, 2, 3, z), std::invalid_argument);
}

TEST(Ctc, DictionaryLineEnds) {
  using V = std::vector<std::string>;
  EXPECT_EQ(zeichen_liste("a\nb\n"), (V{"<leer>", "a", "b", " "}));
  EXPECT_EQ(zeichen_liste("a\r\nb\r\n"), (V{"<leer>", "a", "b", " "}));
  EXPECT_EQ(zeichen_liste("a\rb"), (V{"<leer>", "a", "b", " "}));
  EXPECT_EQ(zeichen_liste("a\n\nb\n\n"), (V{"<leer>", "a", "", "b", "", " "}));
  EXPECT_EQ(zeichen_liste(""), (V{"<leer>", " "}));
}

}  // namespace
}  // namespace quorvel::tonwerk::ocr
