#include "sessions/steuerung/ausgaenge.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::ui_qml::sitzung_steuerung {
namespace {

TEST(SitzungAusgaenge, ListIsAskedAgainOnlyAfterTheFullPeriodOrAtOnceWhenFresh) {
  double jetzt = 100.0;
  int fragen = 0;
  bool kaputt = false;
  GeraeteFrist<Ausgang> frist(
      [&] {
        ++fragen;
        if (kaputt) throw std::runtime_error("MMDeviceEnumerator: 0x80040154");
        return ausgaenge_bereinigt({{"a", "Lautsprecher", true}, {"", "Ohne Kennung", false}, {"c", "", false}});
      },
      [&] { return jetzt; }, 2.0);
  auto l = frist.lesen();
  EXPECT_EQ(fragen, 1);
  ASSERT_EQ(l->size(), 3u);
  EXPECT_EQ((*l)[2].name, "c");  // no friendly name: its id
  jetzt = 101.999;
  EXPECT_EQ(frist.lesen(), l);  // the very same list
  EXPECT_EQ(fragen, 1);
  jetzt = 102.0;
  frist.lesen();
  EXPECT_EQ(fragen, 2);
  frist.lesen(true);
  EXPECT_EQ(fragen, 3);
  kaputt = true;
  EXPECT_TRUE(frist.lesen(true)->empty());
  kaputt = false;
  jetzt = 103.0;
  EXPECT_TRUE(frist.lesen()->empty());  // the failure is kept for the period
  EXPECT_EQ(fragen, 4);
}

TEST(SitzungAusgaenge, AnEndpointWithoutIdIsNeverTheDefault) {
  const auto l = ausgaenge_bereinigt({{"", "Ohne", true}});
  EXPECT_FALSE(l[0].standard);
  EXPECT_EQ(ausgabe_name("", l), "");
}

TEST(SitzungAusgaenge, OutputInForceAndItsName) {
  const std::vector<Ausgang> l{{"a", "Lautsprecher", false}, {"b", "Kopfhoerer", true}};
  struct Fall {
    const char* gewaehlt;
    const char* wirksam;
    const char* name;
  };
  const Fall faelle[] = {{"", "", "Kopfhoerer"}, {"a", "a", "Lautsprecher"}, {"weg", "", "Kopfhoerer"},
                         {" a", "", "Kopfhoerer"}};
  for (const auto& f : faelle) {
    EXPECT_EQ(ausgabe_wirksam(f.gewaehlt, l), f.wirksam) << f.gewaehlt;
    EXPECT_EQ(ausgabe_name(ausgabe_wirksam(f.gewaehlt, l), l), f.name) << f.gewaehlt;
  }
  EXPECT_EQ(ausgabe_name("", {{"a", "A", false}}), "");
  EXPECT_EQ(ausgabe_wirksam("a", {}), "");
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
