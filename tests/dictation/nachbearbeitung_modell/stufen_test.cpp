#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dictation/nachbearbeitung_modell/stufen.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

using J = nlohmann::ordered_json;

// Restores the release switch whatever the test does.
struct Schalter {
  bool vorher = FREIGEGEBEN.load();
  ~Schalter() { FREIGEGEBEN = vorher; }
};

TEST(StufenNachSchluessel, NormalisesStoredValues) {
  EXPECT_EQ(stufe(J()), nullptr);
  EXPECT_EQ(stufe(J("")), nullptr);
  EXPECT_EQ(stufe(J("aus")), nullptr);
  EXPECT_EQ(stufe(J(3)), nullptr);
  ASSERT_NE(stufe(J("  Gruendlich ")), nullptr);
  EXPECT_EQ(stufe(J("  Gruendlich "))->schluessel, "gruendlich");
  EXPECT_EQ(stufe("SEHR_GRUENDLICH")->schluessel, "sehr_gruendlich");
}

TEST(SprossenNachNummerOderSchluessel, TableOfStoredValues) {
  struct Fall {
    J wert;
    int erwartet;  // 0: none
  };
  const Fall faelle[] = {
      {J(3), 3},   {J("3"), 3},  {J(" 3 "), 3},         {J(2.9), 2},   {J(" Zeichen "), 4},
      {J(0), 0},   {J(8), 0},    {J("3.0"), 0},         {J(""), 0},    {J(), 0},
      {J(-1), 0},  {J(1e300), 0}, {J("regeln"), 1},     {J(J::array()), 0},
  };
  for (const auto& f : faelle) {
    const Sprosse* sp = sprosse(f.wert);
    EXPECT_EQ(sp == nullptr ? 0 : sp->nummer, f.erwartet) << f.wert.dump();
  }
}

TEST(SichtbareSprosse, StandsForEveryRung) {
  const int erwartet[] = {1, 2, 2, 4, 4, 6, 6};
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(sichtbare_sprosse(J(n)), erwartet[n - 1]) << n;
  for (const J& wert : {J(99), J("7")}) EXPECT_EQ(sichtbare_sprosse(wert), 6);
  for (const J& wert : {J(0), J(-4), J(), J("viele"), J("inf")}) {
    EXPECT_EQ(sichtbare_sprosse(wert), 1) << wert.dump();
  }
}

TEST(Sprossen, ReleaseSwitchIsReadOnEveryUse) {
  Schalter schalter;
  FREIGEGEBEN = false;
  for (const auto& sp : SPROSSEN) EXPECT_EQ(sp.freigegeben(), sp.nummer == 1) << sp.nummer;
  FREIGEGEBEN = true;
  for (const auto& sp : SPROSSEN) EXPECT_TRUE(sp.freigegeben()) << sp.nummer;
}

TEST(Sprossen, LadderIsConsistent) {
  for (std::size_t i = 0; i < SPROSSEN.size(); ++i) {
    const auto& sp = SPROSSEN[i];
    EXPECT_EQ(sp.nummer, static_cast<int>(i) + 1);
    EXPECT_EQ(sp.braucht_modell(), sp.nummer != 1);
    for (const auto z : sp.zeichen) {
      ASSERT_TRUE(ZEICHEN_TEXT.count(z)) << z;
      EXPECT_EQ(ZEICHEN_TEXT.at(z).size(), 1u);
    }
    if (i > 0) {
      EXPECT_GT(sp.gemm_ab, SPROSSEN[i - 1].gemm_ab);
    }
  }
  EXPECT_EQ(SPROSSEN[0].datei_bytes(), 0);
  EXPECT_EQ(SPROSSEN[5].datei_bytes(), 344LL * 1048576);
  // A hidden rung sets the marks of the visible rung that stands for it.
  for (const int n : {3, 5, 7}) EXPECT_EQ(sprosse(n)->zeichen, sprosse(n - 1)->zeichen);
}

TEST(Stufen, LightestFirstAndOnlyTheLastMayDrop) {
  ASSERT_EQ(STUFEN.size(), 3u);
  EXPECT_EQ(STUFEN[0].schluessel, "leicht");
  EXPECT_EQ(STUFEN[1].schluessel, "gruendlich");
  EXPECT_EQ(STUFEN[2].schluessel, "sehr_gruendlich");
  for (const auto& st : STUFEN) {
    EXPECT_EQ(st.modell, STANDARD_MODELL);
    EXPECT_TRUE(MODELLE.count(st.modell));
    EXPECT_EQ(st.streichen_max != 0.0, st.schluessel == "sehr_gruendlich");
  }
  EXPECT_DOUBLE_EQ(STUFEN[2].streichen_max, 0.14285714285714285);
}

TEST(Modelle, NoEntryCanBeDownloadedWithoutItsChecksum) {
  for (const auto& [key, eintrag] : MODELLE) EXPECT_TRUE(eintrag.sha256.empty()) << key;
}

TEST(Messtext, IsLowerCaseWithoutMarks) {
  EXPECT_EQ(MESSTEXT.size(), 143u);
  EXPECT_EQ(MESSTEXT.find_first_not_of("abcdefghijklmnopqrstuvwxyz "), std::string_view::npos);
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
