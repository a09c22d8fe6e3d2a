#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictation/nachbearbeitung_modell/haeppchen.h"
#include "dictation/textrules/muster.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

std::u32string zusammen(const std::vector<std::u32string>& stuecke) {
  std::u32string t;
  for (const auto& s : stuecke) t += s;
  return t;
}

// `laenge` characters of "x", with `einsatz` written over them at `stelle`.
std::u32string text_mit(std::size_t laenge, std::vector<std::pair<std::size_t, std::u32string>> einsaetze) {
  std::u32string t(laenge, U'x');
  for (const auto& [stelle, einsatz] : einsaetze) t.replace(stelle, einsatz.size(), einsatz);
  return t;
}

TEST(Haeppchen, EmptyAndShortTexts) {
  EXPECT_TRUE(_haeppchen(U"", 600).empty());
  EXPECT_TRUE(_haeppchen(U" \n\t ", 600).empty());
  const std::u32string genau(600, U'a');
  EXPECT_EQ(_haeppchen(genau, 600), std::vector<std::u32string>{genau});
}

TEST(Haeppchen, WhereTheCutFalls) {
  struct Fall {
    const char* name;
    std::u32string text;
    std::size_t erster;  // length of the first piece
  };
  const Fall faelle[] = {
      // A sentence end in the first third is ignored for the last space.
      {"fruehes Satzende", text_mit(700, {{150, U". "}, {300, U" "}, {480, U" "}}), 481},
      {"spaetestes Satzende", text_mit(700, {{450, U". "}, {520, U"? "}, {560, U" "}}), 521},
      {"Satzende am Drittel", text_mit(700, {{200, U"! "}}), 201},
      {"Satzende am Fensterende zaehlt nicht", text_mit(700, {{599, U". "}, {400, U" "}}), 401},
      {"Ellipse und Zeilenende zaehlen nicht", text_mit(700, {{300, U"\u2026 "}, {350, U".\n"}}), 302},
      {"kein Leerzeichen", text_mit(700, {}), 600},
      {"nur ein Leerzeichen vorn", text_mit(700, {{0, U" "}}), 600},
      {"Tab und geschuetztes Leerzeichen zaehlen nicht", text_mit(700, {{300, U"\t\u00A0"}}), 600},
  };
  for (const auto& f : faelle) {
    const auto stuecke = _haeppchen(f.text, 600);
    ASSERT_GE(stuecke.size(), 2u) << f.name;
    EXPECT_EQ(stuecke[0].size(), f.erster) << f.name;
    EXPECT_EQ(zusammen(stuecke), f.text) << f.name;
    for (const auto& s : stuecke) EXPECT_LE(s.size(), 600u) << f.name;
  }
}

TEST(Haeppchen, LongTextJoinsBackLessAWhiteTail) {
  std::u32string satz = U"Das ist ein Satz mit einigen Woertern darin. ";
  std::u32string lang;
  while (lang.size() < 5000) lang += satz;
  const auto stuecke = _haeppchen(lang, 1200);
  EXPECT_EQ(zusammen(stuecke), lang);
  for (const auto& s : stuecke) EXPECT_LE(s.size(), 1200u);
  const auto weisser_schwanz = std::u32string(400, U'x') + U". " + std::u32string(300, U' ');
  EXPECT_EQ(_haeppchen(weisser_schwanz, 600),
            std::vector<std::u32string>{std::u32string(400, U'x') + U"."});
}

TEST(BauePrompt, RoleLineLevelTaskAndPiece) {
  const auto& st = STUFEN[1];
  const std::string de = baue_prompt(" ein Stueck ", st, "de");
  EXPECT_EQ(de, "Du bist ein Korrektor fuer deutschen Diktate.\n" + std::string(st.auftrag) +
                    "\nGib ausschliesslich den korrigierten Text zurueck, ohne Vorrede.\n\nText:\n"
                    " ein Stueck \n\nKorrigiert:\n");
  EXPECT_EQ(baue_prompt("x", st, "en").rfind("Du bist ein Korrektor fuer englischen Diktate.\n", 0), 0u);
  EXPECT_EQ(baue_prompt("x", st, "fr").rfind("Du bist ein Korrektor fuer  Diktate.\n", 0), 0u);
}

TEST(Aufraeumen, LeadInsAndOuterQuotes) {
  struct Fall {
    std::u32string roh, sauber;
  };
  const Fall faelle[] = {
      {U"Hier ist der korrigierte Text: \u201EDas ist gut.\u201C", U"Das ist gut."},
      {U"  hier: Satz.", U"Satz."},
      {U"KORRIGIERT - Satz.", U"Satz."},
      {U"Ergebnis folgt sofort.", U"Ergebnis folgt sofort."},
      {U"\"\"", U""},
      {U"\u00ABSatz.\u00BB", U"\u00ABSatz.\u00BB"},
      {U"\u00BBSatz.\u00AB", U"Satz."},
      {U"'Satz.\"", U"Satz."},
      {U"\"\"Satz.\"\"", U"\"Satz.\""},
      {U"Antwort: Ergebnis: Satz.", U"Ergebnis: Satz."},
      {U"", U""},
  };
  for (const auto& f : faelle) EXPECT_EQ(_aufraeumen(f.roh), f.sauber) << textrules::u8(f.roh);
}

TEST(LeerraumWieOriginal, TakesThePiecesEdges) {
  EXPECT_EQ(_leerraum_wie_original(U" Satz ", U"Satz."), U" Satz. ");
  EXPECT_EQ(_leerraum_wie_original(U" Satz ", U"  Satz.\n"), U" Satz. ");
  EXPECT_EQ(_leerraum_wie_original(U"\n\u00A0Satz", U" Satz. "), U"\n\u00A0Satz.");
}

TEST(Komma, FixedDecimalsTiesToEven) {
  EXPECT_EQ(_komma(1.6), "1,6");
  EXPECT_EQ(_komma(0.25), "0,2");
  EXPECT_EQ(_komma(2.5, 0), "2");
  EXPECT_EQ(_komma(-1.25), "-1,2");
  EXPECT_EQ(_komma(123.5), "123,5");
  EXPECT_EQ(_komma(1234567.891, 2), "1234567,89");
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
