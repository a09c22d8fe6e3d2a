#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/konverter_bruecke/tabellen.h"

namespace quorvel::konverter_bruecke::tabellen {
namespace {

TEST(GroesseText, JederBereichMitKommaUndAbgeschnittenenBytes) {
  const std::vector<std::pair<double, std::string>> faelle{
      {0, "0 B"},           {999, "999 B"},           {1000, "1,0 KB"},      {1500, "1,5 KB"},
      {9999, "10,0 KB"},    {10000, "10 KB"},          {999999, "999 KB"},    {1000000, "1,0 MB"},
      {12345678, "12,3 MB"}, {999999999, "1000,0 MB"}, {1e9, "1,0 GB"},       {1234567890, "1,2 GB"},
      {-5, "0 B"},          {1.9, "1 B"},             {1500000, "1,5 MB"},  {2345678901, "2,3 GB"},
  };
  for (const auto& [bytes, text] : faelle) EXPECT_EQ(groesse_text(bytes), text) << bytes;
}

TEST(NatuerlicheOrdnung, ZiffernNachWertTextGefaltet) {
  EXPECT_EQ(natuerlich("007"), natuerlich("7"));
  EXPECT_TRUE(natuerlich("2") < natuerlich("10"));
  EXPECT_TRUE(natuerlich("9") < natuerlich("a"));
  EXPECT_TRUE(natuerlich("Bild 9") < natuerlich("bild 10"));
  EXPECT_FALSE(natuerlich("bild 10") < natuerlich("Bild 9"));
  // Runs longer than any integer still compare by value.
  EXPECT_TRUE(natuerlich("x99999999999999999999999") < natuerlich("x100000000000000000000000"));
  // Other decimal digits count with their value: Arabic-Indic 5 equals 5.
  EXPECT_EQ(natuerlich("teil \u0665"), natuerlich("Teil 5"));
  // A key that is a prefix of another comes first.
  EXPECT_TRUE(natuerlich("teil") < natuerlich("teil 1"));
}

TEST(NatuerlicheOrdnung, StabilBeiGleichenSchluesseln) {
  std::vector<std::string> namen{"Teil 10.mp3", "teil 2.mp3", "Teil 1.mp3", "teil 01.mp3"};
  std::stable_sort(namen.begin(), namen.end(),
                   [](const std::string& a, const std::string& b) { return natuerlich(a) < natuerlich(b); });
  EXPECT_EQ(namen, (std::vector<std::string>{"Teil 1.mp3", "teil 01.mp3", "teil 2.mp3", "Teil 10.mp3"}));
}

TEST(ErwarteteTypen, NachDenTabellenDesKerns) {
  using V = std::vector<Typ>;
  const std::vector<std::pair<std::string, V>> faelle{
      {"mp4", {Typ::VIDEO}},
      {"mp3", {Typ::VIDEO, Typ::AUDIO}},
      {"klein", {Typ::VIDEO, Typ::AUDIO, Typ::BILD}},
      {"flac", {Typ::AUDIO}},
      {"jpg", {Typ::BILD}},
      {"docx", {Typ::DOKUMENT}},
      {"html", {Typ::DOKUMENT, Typ::TABELLE}},
      {"pdf", {Typ::BILD, Typ::DOKUMENT, Typ::TABELLE}},
      {"xlsx", {Typ::TABELLE}},
      {"v_text", {}},
      {"", {}},
  };
  for (const auto& [id, typen] : faelle) EXPECT_EQ(erwartete_typen(id), typen) << id;
}

TEST(RegelWillKleiner, NurZeilenMitKleinerOderSehrKlein) {
  struct Fall {
    const char* art;
    const char* ziel;
    const char* stufe;
    bool kleiner;
  };
  for (const Fall& f : {Fall{"video", "mp4", "ausgewogen", true}, Fall{"video", "mp4", "klein", true},
                        Fall{"video", "mp4", "beste", false}, Fall{"bild", "jpg", "beste", false},
                        Fall{"audio", "m4a", "ausgewogen", true}, Fall{"", "klein", "ausgewogen", false},
                        // A row without levels matches every level.
                        Fall{"bild", "webp", "ausgewogen", true}, Fall{"audio", "wav", "beste", false},
                        Fall{"dokument", "jpg", "ausgewogen", false}}) {
    EXPECT_EQ(will_kleiner(f.art, f.ziel, f.stufe), f.kleiner) << f.art << " " << f.ziel << " " << f.stufe;
  }
}

TEST(EndungTyp, ErsteFormatzeileGewinntMitDenKorrekturen) {
  EXPECT_EQ(endung_typ(".mp4"), "video");
  EXPECT_EQ(endung_typ(".ogg"), "audio");
  EXPECT_EQ(endung_typ(".asf"), "video");
  EXPECT_EQ(endung_typ(".opus"), "audio");
  EXPECT_EQ(endung_typ(".zip"), "unbekannt");
  EXPECT_EQ(endung_typ(".png"), "bild");
  EXPECT_EQ(endung_typ(".xyz"), "");
}

TEST(TypPhrasen, SchluesselFamilienUndDeutscherText) {
  EXPECT_EQ(kein(Typ::VIDEO).k(), "konv.typ.kein.video");
  EXPECT_EQ(kein(Typ::TABELLE).text(), "keine Tabelle");
  EXPECT_EQ(ein(Typ::AUDIO).text(), "ein Ton");
  EXPECT_EQ(ein(Typ::UNBEKANNT).k(), "konv.typ.ein.unbekannt");
  EXPECT_EQ(funktion_je_ziel("v_sprecher"), "sprechertrennung");
  EXPECT_EQ(funktion_je_ziel("mp4"), std::nullopt);
}

}  // namespace
}  // namespace quorvel::konverter_bruecke::tabellen
