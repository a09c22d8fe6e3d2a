#include "notes/sprachnotizen/typen.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::typen {
namespace {

Notiz notiz(const std::string& id, Prioritaet p, const std::string& erstellt) {
  return Notiz{id, "T", p, Status::OFFEN, Quelle::SPRACHE, erstellt, "text"};
}

TEST(NotizTypen, PriorityNumbersAndTheMirroredCount) {
  EXPECT_EQ(aus_zahl(0), std::nullopt);
  EXPECT_EQ(aus_zahl(4), std::nullopt);
  EXPECT_EQ(aus_zahl(2), Prioritaet::ZWEI);
  for (auto [p, gespiegelt] : {std::pair{Prioritaet::EINS, 3}, {Prioritaet::ZWEI, 2}, {Prioritaet::DREI, 1}}) {
    EXPECT_EQ(anzeige(p, true), gespiegelt);
    EXPECT_EQ(anzeige(p, false), zahl(p));
    EXPECT_EQ(aus_anzeige(anzeige(p, true), true), p);
  }
  // The range test comes before the mirroring: 4 never becomes 0.
  EXPECT_EQ(aus_anzeige(4, true), std::nullopt);
  EXPECT_EQ(aus_anzeige(0, false), std::nullopt);
  EXPECT_EQ(aus_anzeige(0, true), std::nullopt);
  EXPECT_EQ(aus_anzeige(3, true), Prioritaet::EINS);
  EXPECT_EQ(PRIORITAET_STANDARD, Prioritaet::ZWEI);
}

TEST(NotizTypen, SourceIsReadLeniently) {
  EXPECT_EQ(lesen(" Handy\n"), Quelle::HANDY);
  EXPECT_EQ(lesen("GETIPPT"), Quelle::GETIPPT);
  EXPECT_EQ(lesen(""), Quelle::SPRACHE);
  EXPECT_EQ(lesen("telefon"), Quelle::SPRACHE);
  EXPECT_EQ(lesen("\xe2\x80\x83handy\xc2\xa0"), Quelle::HANDY);  // Unicode spaces count
  EXPECT_EQ(wert(Quelle::HANDY), "handy");
  EXPECT_EQ(wert(Status::ERLEDIGT), "erledigt");
}

TEST(NotizTypen, DashboardOrder) {
  const Notiz alt_wichtig = notiz("a.md", Prioritaet::EINS, "2025-01-01T08:00:00+01:00");
  const Notiz heute = notiz("b.md", Prioritaet::ZWEI, "2026-11-12T21:30:00+01:00");
  const Notiz morgen = notiz("c.md", Prioritaet::ZWEI, "2026-11-13T08:00:00+01:00");
  const Notiz gross = notiz("Zett.md", Prioritaet::ZWEI, "2026-11-12T21:30:00+01:00");
  const Notiz ohne_zeit = notiz("d.md", Prioritaet::ZWEI, "");
  EXPECT_EQ(dashboard_ordnung(alt_wichtig, heute), -1);
  EXPECT_EQ(dashboard_ordnung(heute, alt_wichtig), 1);
  EXPECT_EQ(dashboard_ordnung(morgen, heute), -1);
  EXPECT_EQ(dashboard_ordnung(gross, heute), -1);  // upper case sorts first
  EXPECT_EQ(dashboard_ordnung(heute, ohne_zeit), -1);
  Notiz erledigt = heute;
  erledigt.status = Status::ERLEDIGT;
  erledigt.lesbar = false;
  EXPECT_EQ(dashboard_ordnung(heute, erledigt), 0);

  std::vector<Notiz> liste{ohne_zeit, heute, erledigt, alt_wichtig, morgen};
  dashboard_sortieren(liste);
  ASSERT_EQ(liste.size(), 5u);
  EXPECT_EQ(liste[0], alt_wichtig);
  EXPECT_EQ(liste[1], morgen);
  // Equal under the order: kept as given.
  EXPECT_EQ(liste[2], heute);
  EXPECT_EQ(liste[3], erledigt);
  EXPECT_EQ(liste[4], ohne_zeit);
  std::vector<Notiz> leer;
  dashboard_sortieren(leer);
  EXPECT_TRUE(leer.empty());
}

TEST(NotizTypen, ReadableByDefaultAndEqualByAllFields) {
  const Notiz n{"", "T", Prioritaet::DREI, Status::OFFEN, Quelle::GETIPPT, "", ""};
  EXPECT_TRUE(n.lesbar);
  Notiz m = n;
  EXPECT_EQ(m, n);
  m.text = "x";
  EXPECT_NE(m, n);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::typen
