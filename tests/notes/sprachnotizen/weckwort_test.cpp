#include "notes/sprachnotizen/weckwort.h"

#include "core/text/utf.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::weckwort {
namespace {

using Paar = std::optional<std::pair<std::size_t, std::size_t>>;

std::vector<Wort> w(std::string_view text) { return zerlegen(text::from_utf8(text)); }
Paar finden(std::string_view text, bool ohne_hey) { return weckwort_finden(w(text), ohne_hey); }
Paar paar(std::size_t a, std::size_t b) { return std::pair{a, b}; }

TEST(NotizWeckwort, WordsKeepTheirPlaceInCodePoints) {
  EXPECT_EQ(w("Grüße, Welt"), (std::vector<Wort>{{0, 5, U"gruesse"}, {7, 11, U"welt"}}));
  EXPECT_EQ(w("2024-05-01").size(), 3u);
  EXPECT_EQ(w("l'été"), (std::vector<Wort>{{0, 1, U"l"}, {2, 5, U"ete"}}));
  EXPECT_EQ(w("façade")[0].norm, U"façade");
  EXPECT_EQ(w("STRASSE Straße")[1].norm, U"strasse");
  EXPECT_EQ(w("İ")[0].norm, U"i");  // the combining dot of the lower form is dropped
  EXPECT_EQ(w("x²")[0].norm, U"x²");
  EXPECT_TRUE(w(" ,.!? ").empty());
  // No-break space separates words like any space.
  EXPECT_EQ(w("a\u00a0b").size(), 2u);
}

TEST(NotizWeckwort, FoldingAndDistance) {
  EXPECT_EQ(falten(U"quorvel"), U"kuorvel");
  EXPECT_EQ(falten(U"schiff"), U"skiv");
  EXPECT_EQ(falten(U"philipp"), U"viliv");
  EXPECT_EQ(falten(U"hey"), U"hei");
  EXPECT_EQ(editierdistanz(std::string_view(""), "abc"), 3u);
  EXPECT_EQ(editierdistanz(std::string_view("haus"), "maus"), 1u);
  EXPECT_EQ(editierdistanz(std::string_view("montag"), "sonntag"), 2u);
  EXPECT_EQ(editierdistanz(std::string_view("ab"), "ba"), 2u);
  EXPECT_EQ(editierdistanz(std::string_view("Straße"), "Strasse"), 2u);  // code points, not bytes
}

TEST(NotizWeckwort, WakePhraseSearch) {
  struct Fall {
    const char* text;
    Paar wecken;
    Paar bereinigen;
  };
  const Fall faelle[] = {
      {"Hey Quorvel, kauf Milch", paar(0, 2), paar(0, 2)},
      {"Quorvel, kauf Milch", std::nullopt, paar(0, 1)},
      {"Hey, Quorvel!", paar(0, 2), paar(0, 2)},
      {"Hallo Quorvel", paar(0, 2), paar(0, 2)},
      {"Herr Quorvel", paar(0, 2), paar(0, 2)},
      {"hi quorvel", paar(0, 2), paar(0, 2)},
      {"ei quorvel", paar(0, 2), paar(0, 2)},
      {"HEY QUORVEL", paar(0, 2), paar(0, 2)},
      {"hel quorvel", std::nullopt, paar(1, 2)},
      {"Heyquorvel kauf", paar(0, 1), paar(0, 1)},
      {"Herrquorvel", paar(0, 1), paar(0, 1)},
      {"heyquo rvel", paar(0, 2), paar(0, 2)},
      {"hey quo rvel", paar(0, 3), paar(0, 3)},
      {"hey quor vel", std::nullopt, std::nullopt},
      {"hey quorvalo", paar(0, 2), paar(0, 2)},
      {"hey quorv", paar(0, 2), paar(0, 2)},
      {"hey hey quorvel", paar(1, 3), paar(1, 3)},
      {"Milch hey", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"?!", std::nullopt, std::nullopt},
      {"Quorvel stopp", std::nullopt, std::nullopt},
      {"Quorvel stopp, hey Quorvel", paar(2, 4), paar(2, 4)},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(finden(f.text, false), f.wecken) << f.text;
    EXPECT_EQ(enthaelt_weckwort(f.text), f.wecken.has_value()) << f.text;
    EXPECT_EQ(finden(f.text, true), f.bereinigen) << f.text;
  }
  EXPECT_FALSE(ist_name(U"quorvalo", false));
}

TEST(NotizWeckwort, MisheardNameIsRewrittenAndNothingElse) {
  const std::pair<const char*, const char*> faelle[] = {
      {"Kuorvel konverter", "Quorvel konverter"},
      {"Die Quorbel-App", "Die Quorvel-App"},
      {"QUORVEL bleibt", "QUORVEL bleibt"},
      {"quorvel bleibt", "quorvel bleibt"},
      {"Quorvels Notiz", "Quorvel Notiz"},
      {"quo rvel", "quo rvel"},
      {"quorvalo", "quorvalo"},
      {"Die Kurbel klemmt", "Die Kurbel klemmt"},
      {"»Kworvel«\u00a0und  Straße", "»Quorvel«\u00a0und  Straße"},
      {"", ""},
  };
  for (auto [ein, aus] : faelle) EXPECT_EQ(name_korrigieren(ein), aus) << ein;
}

TEST(NotizWeckwort, StopPhrase) {
  struct Fall {
    const char* text;
    bool stopp;
    bool nach_pause;
    const char* bereinigt;
  };
  const Fall faelle[] = {
      {"Quorvel stopp", true, true, ""},
      {"Hey Quorvel, Milch kaufen. Quorvel stopp. Vielen Dank.", true, true, "Milch kaufen."},
      {"Hey Quorvel, Milch kaufen, hey Quorvel stopp", true, true, "Milch kaufen,"},
      {"Hey Quorvel, Milch kaufen, stopp Quorvel", true, true, "Milch kaufen,"},
      {"Milch kaufen. Stopp.", false, true, "Milch kaufen."},
      {"Stopp", false, true, ""},
      {"Dann drücke ich Stopp", false, true, "Dann drücke ich"},
      {"Hey Quorvel stopp", true, true, ""},
      {"Milch kaufen hey Quorvel stopp", true, true, ""},
      {"Milch kaufen Quorvel", false, false, ""},
      {"Milch kaufen, Quorvelstopp", true, true, "Milch kaufen,"},
      {"Hey Quorvel, Milch kaufen, Quorvel stoff", true, true, "Milch kaufen,"},
      {"Hey Quorvel, Milch kaufen, Quorvel storch", true, true, "Milch kaufen,"},
      // Without a wake phrase in front, the bare name counts as one and cuts what precedes it.
      {"Milch kaufen, Quorvel stoff", true, true, "stoff"},
      {"Milch kaufen, Quo rvel stopp", true, true, "Milch kaufen,"},
      {"Milch kaufen, Quorvel stopp 2024", true, true, "Milch kaufen,"},
      {"Milch kaufen. Quorvel stopp. Untertitel von Max", false, false, "Milch kaufen. Quorvel stopp. Untertitel von Max"},
      {"   ", false, false, ""},
      {" ... ", false, false, "..."},
      {"Milch kaufen, stopp", false, true, "Milch kaufen,"},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(endet_mit_stopp(f.text), f.stopp) << f.text;
    EXPECT_EQ(endet_mit_stopp_nach_pause(f.text), f.nach_pause) << f.text;
    EXPECT_EQ(bereinigen(f.text), f.bereinigt) << f.text;
  }
}

TEST(NotizWeckwort, FillerWordsAfterTheStopPhrase) {
  const std::string sieben = " danke danke danke danke danke danke danke";
  EXPECT_TRUE(endet_mit_stopp("Milch Quorvel stopp" + sieben));
  EXPECT_TRUE(endet_mit_stopp_nach_pause("Milch stopp" + sieben));
  EXPECT_FALSE(endet_mit_stopp("Milch Quorvel stopp" + sieben + " danke"));
  EXPECT_FALSE(endet_mit_stopp_nach_pause("Milch Quorvel stopp" + sieben + " danke"));
}

TEST(NotizWeckwort, WakePhraseIsCutOnlyNearTheStart) {
  EXPECT_EQ(bereinigen("eins zwei drei vier fünf Hey Quorvel Milch"), "Milch");
  EXPECT_EQ(bereinigen("eins zwei drei vier fünf sechs Hey Quorvel Milch"),
            "eins zwei drei vier fünf sechs Hey Quorvel Milch");
}

TEST(NotizWeckwort, GarbledStopEndCountsTheWordsBehindTheName) {
  // One word between the name beginning and the last word: 14 characters fit, 15 do not.
  EXPECT_TRUE(endet_mit_stopp("Milch quorx abcdefghij stok"));
  EXPECT_FALSE(endet_mit_stopp("Milch quorx abcdefghijk stok"));
  // The word directly before the last one is tried first.
  EXPECT_TRUE(endet_mit_stopp("Milch kaufen quorks stor"));
}

// Each entry of the exception lists is there for a reason: with the entry
// taken away, the matching decides differently.
TEST(NotizWeckwort, EveryExceptionEntryIsNeeded) {
  const Ausnahmen& mit = ausnahmen();
  const auto ohne = [&](std::vector<std::u32string> Ausnahmen::*liste, const std::u32string& eintrag) {
    Ausnahmen a = mit;
    auto& l = a.*liste;
    l.erase(std::find(l.begin(), l.end(), eintrag));
    return a;
  };
  for (const auto& e : mit.echte_woerter) {
    EXPECT_FALSE(ist_name(e, true, mit)) << text::to_utf8(e);
    EXPECT_TRUE(ist_name(e, true, ohne(&Ausnahmen::echte_woerter, e))) << text::to_utf8(e);
  }
  for (const auto& e : mit.geraete_woerter) {
    EXPECT_FALSE(ist_name(e, false, mit)) << text::to_utf8(e);
    EXPECT_TRUE(ist_name(e, false, ohne(&Ausnahmen::geraete_woerter, e))) << text::to_utf8(e);
  }
  const auto stopp_nach = [](const std::u32string& wort, const Ausnahmen& a) {
    return stopp_finden(zerlegen(U"milch kaufen " + wort + U" stopp"), a).has_value();
  };
  for (const auto& e : mit.name_vor_stopp) {
    EXPECT_TRUE(stopp_nach(e, mit)) << text::to_utf8(e);
    EXPECT_FALSE(stopp_nach(e, ohne(&Ausnahmen::name_vor_stopp, e))) << text::to_utf8(e);
    EXPECT_FALSE(weckwort_finden(zerlegen(U"hey " + e), false, mit).has_value()) << text::to_utf8(e);
  }
  // A garbled end ("stok") behind a word that only begins like the name.
  for (const auto& e : mit.name_anfaenge) {
    const std::u32string wort = e + U"xy";
    EXPECT_TRUE(stopp_finden(zerlegen(U"milch " + wort + U" stok"), mit).has_value()) << text::to_utf8(e);
    EXPECT_FALSE(stopp_finden(zerlegen(U"milch " + wort + U" stok"), ohne(&Ausnahmen::name_anfaenge, e)).has_value())
        << text::to_utf8(e);
  }
  for (const auto& e : mit.name_nie) {
    EXPECT_FALSE(stopp_finden(zerlegen(U"milch " + e + U" stok"), mit).has_value()) << text::to_utf8(e);
    EXPECT_TRUE(stopp_finden(zerlegen(U"milch " + e + U" stok"), ohne(&Ausnahmen::name_nie, e)).has_value())
        << text::to_utf8(e);
  }
}

}  // namespace
}  // namespace quorvel::sprachnotizen::weckwort
