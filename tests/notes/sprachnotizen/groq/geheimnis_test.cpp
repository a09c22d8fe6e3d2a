#include "notes/sprachnotizen/groq/geheimnis.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvel::sprachnotizen::groq {
namespace {

const char* LEER = "Der Schlüssel ist leer";
const char* KEIN = "Das sieht nicht nach einem Schlüssel aus";

std::string fehler_von(std::optional<std::string_view> wert) {
  try {
    Geheimnis g(wert);
    return "ok:" + g.offen();
  } catch (const UngueltigerSchluessel& e) {
    return e.what();
  }
}

std::string mal(std::string_view stueck, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += stueck;
  return s;
}

TEST(Geheimnis, AcceptsAndRefusesTable) {
  struct Fall {
    std::optional<std::string> wert;
    std::string ergebnis;
  };
  const std::vector<Fall> faelle = {
      {std::nullopt, LEER},
      {"", LEER},
      {" \t\r\n\u3000", LEER},
      {"  gsk_abc\r\n", "ok:gsk_abc"},
      {"\u00a0gsk_abc\u2029", "ok:gsk_abc"},
      {mal("a", 512), "ok:" + mal("a", 512)},
      {mal("ä", 512), "ok:" + mal("ä", 512)},  // code points, not bytes
      {mal("a", 513), KEIN},
      {" " + mal("a", 512) + " ", "ok:" + mal("a", 512)},  // counted after trimming
      {"gsk abc", KEIN},
      {"gsk\tabc", KEIN},
      {"gsk\nabc", KEIN},
      {"gsk\u00a0abc", KEIN},
      {"gsk\x1c" "abc", KEIN},
      {"gsk\u202f" "abc", KEIN},
      {"gsk\u200b" "abc", "ok:gsk\u200b" "abc"},  // zero width space is no white space
      {mal("a", 513) + " x", KEIN},
  };
  for (const auto& f : faelle) EXPECT_EQ(fehler_von(f.wert), f.ergebnis) << f.wert.value_or("<none>");
}

TEST(Geheimnis, NoMessageOrTextFormShowsTheKey) {
  const Geheimnis g("gsk_geheim123");
  std::ostringstream aus;
  aus << "Schlüssel " << g << " gesetzt";
  EXPECT_EQ(aus.str(), "Schlüssel Geheimnis(***) gesetzt");
  EXPECT_EQ(::testing::PrintToString(g), "Geheimnis(***)");
  for (const std::string& wert : {std::string("geheim geheim"), mal("x", 600)}) {
    EXPECT_EQ(fehler_von(wert).find("geheim"), std::string::npos);
    EXPECT_EQ(fehler_von(wert).find("xxx"), std::string::npos);
  }
}

TEST(Maskieren, Table) {
  const auto g = std::make_shared<const Geheimnis>("gsk_abc");
  const std::vector<std::tuple<std::string, GeheimnisPtr, std::string>> faelle = {
      {"Fehler gsk_abc", nullptr, "Fehler gsk_abc"},
      {"nichts drin", g, "nichts drin"},
      {"a gsk_abc b gsk_abc", g, "a *** b ***"},
      {"gsk_abc", g, "***"},
      {"", g, ""},
      {"GSK_ABC gsk_ab", g, "GSK_ABC gsk_ab"},
      {"gsk_abcgsk_abc", g, "******"},
      {"gsk_gsk_abcabc", g, "gsk_***abc"},
  };
  for (const auto& [text, key, aus] : faelle) EXPECT_EQ(maskieren(text, key), aus) << text;
}

TEST(Maskieren, RepeatingKeysDoNotOverlap) {
  const auto g = std::make_shared<const Geheimnis>("aa");
  EXPECT_EQ(maskieren("aaa", g), "***a");
  EXPECT_EQ(maskieren("aaaa", g), "******");
}

TEST(SpeicherAttrappe, HoldsTheVeryObjectStored) {
  SpeicherAttrappe leer;
  EXPECT_EQ(leer.lesen(), nullptr);
  const auto g = std::make_shared<const Geheimnis>("k1");
  leer.speichern(g);
  EXPECT_EQ(leer.lesen().get(), g.get());
  leer.loeschen();
  leer.loeschen();
  EXPECT_EQ(leer.lesen(), nullptr);

  EXPECT_EQ(SpeicherAttrappe("").lesen(), nullptr);
  EXPECT_EQ(SpeicherAttrappe(" k2 ").lesen()->offen(), "k2");
  EXPECT_THROW(SpeicherAttrappe(" "), UngueltigerSchluessel);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::groq
