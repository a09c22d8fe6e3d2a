#include <gtest/gtest.h>

#include "core/crypto_store.h"
#include "fixture.h"

namespace quorvel::datensicherung {
namespace {

using testing::CHAT;
using testing::FACH;

Json j(const char* text) { return Json::parse(text); }

TEST(Zusammenfuehren, TheGeneralRuleAndTheSettingsRule) {
  struct Fall {
    const char* art;
    const char* aktuell;
    const char* gesichert;
    const char* erwartet;
  };
  const std::vector<Fall> faelle = {
      {"einstellung", R"({"x":0.9,"nur_hier":1})", R"({"x":0.5,"nur_dort":2})", R"({"x":0.5,"nur_hier":1,"nur_dort":2})"},
      {"einstellung", R"({"x":1})", R"({"x":null})", R"({"x":1})"},
      {"einstellung", R"({"l":[1,2]})", R"({"l":[3]})", R"({"l":[3]})"},
      {"einstellung", R"({"o":{"a":1,"b":2}})", R"({"o":{"a":5}})", R"({"o":{"a":5,"b":2}})"},
      {"einstellung", R"({"settings_replaced":{"a":1}})", R"({"settings_replaced":{"a":2,"b":3}})",
       R"({"settings_replaced":{"a":1,"b":3}})"},
      {"zahl", R"({"n":120})", R"({"n":80})", R"({"n":120})"},
      {"zahl", R"({"tage":{"1":{"n":3,"m":9},"2":{"n":1}}})", R"({"tage":{"1":{"n":5,"m":2},"3":{"n":7}}})",
       R"({"tage":{"1":{"n":5,"m":9},"2":{"n":1},"3":{"n":7}}})"},
      {"zahl", R"({"b":true})", R"({"b":false})", R"({"b":true})"},
      {"zahl", R"({"n":1})", R"({"n":true})", R"({"n":1})"},
      {"zahl", R"({"n":2})", R"({"n":2.5})", R"({"n":2.5})"},
      {"zahl", R"({"n":-1})", R"({"n":18446744073709551615})", R"({"n":18446744073709551615})"},
      {"zahl", R"({"t":"jetzt"})", R"({"t":"damals"})", R"({"t":"jetzt"})"},
      {"vereinigung", R"([{"id":"A"},{"id":"B","v":1}])", R"([{"id":"B","v":2},{"id":"C"}])",
       R"([{"id":"A"},{"id":"B","v":1},{"id":"C"}])"},
      {"vereinigung", R"([{"id":7}])", R"([{"id":"7"}])", R"([{"id":7}])"},
      {"vereinigung", R"([{"ts":5,"t":"a"}])", R"([{"ts":5,"t":"b"},{"a":1,"b":2}])", R"([{"ts":5,"t":"a"},{"a":1,"b":2}])"},
      {"vereinigung", R"([{"b":2,"a":1}])", R"([{"a":1,"b":2},{"a":1,"b":3}])", R"([{"b":2,"a":1},{"a":1,"b":3}])"},
      {"vereinigung", R"([{"id":""},{"id":""}])", R"([{"id":""}])", R"([{"id":""},{"id":""}])"},
      {"vereinigung", "null", R"([1])", R"([1])"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.art) + " " + f.aktuell + " + " + f.gesichert);
    EXPECT_EQ(zusammenfuehren(f.art, j(f.aktuell), j(f.gesichert)).dump(), j(f.erwartet).dump());
  }
}

TEST(Zusammenfuehren, LinesTextAndSettingsVersion) {
  EXPECT_EQ(zeilen_vereinigen(j(R"([{"id":1},{"id":1}])"), j(R"([{"id":1},{"id":2},{"id":2}])")),
            j(R"([{"id":1},{"id":1},{"id":2}])"));
  EXPECT_EQ(zeilen_vereinigen(Json(), Json()), Json::array());
  EXPECT_EQ(text_vereinigen("a\r\nb", "b\n\nc\n  \n"), "a\nb\nc\n");
  EXPECT_EQ(text_vereinigen("x\u2028y", "y \n{\"w\":1}"), "x\ny\ny \n{\"w\":1}\n");
  EXPECT_EQ(text_vereinigen(Json(), ""), "");

  const std::vector<std::pair<const char*, std::int64_t>> versionen = {
      {R"({})", 0}, {R"({"settings_version":5})", 5}, {R"({"settings_version":5.9})", 5},
      {R"({"settings_version":" 7 "})", 7}, {R"({"settings_version":"sieben"})", 0},
      {R"({"settings_version":null})", 0}, {R"({"settings_version":false})", 0}};
  for (const auto& [gesichert, erwartet] : versionen) {
    SCOPED_TRACE(gesichert);
    Json neu = j(R"({"settings_version":12})");
    EXPECT_EQ(einstellung_version(neu, j(gesichert))["settings_version"], erwartet);
  }
  Json liste = Json::array();
  EXPECT_EQ(einstellung_version(liste, j("{}")), Json::array());
}

TEST(Zusammenfuehren, TheTemplateLibraryKeepsTheCurrentStateAndItsTrash) {
  const Json aktuell = j(R"({"schema":2,"fassung":7,"vorlagen":[{"id":"A"},{"id":"B","t":"jetzt"}],
      "papierkorb":[{"vorlage":{"id":"C"}}]})");
  const Json gesichert = j(R"({"fassung":9,"vorlagen":[{"id":"C"},{"id":"B","t":"alt"},{"id":"D"},{"id":"D","x":1},{"t":"ohne id"}],
      "sammlungen":[{"id":"S"}],"papierkorb":[{"vorlage":{"id":"A"}},{"vorlage":{"id":"E"}},{"vorlage":{"id":"C"}}],
      "abzweige":{"k":1}})");
  const Json m = vorlagen_vereinigen(aktuell, gesichert);
  EXPECT_EQ(m.dump(), j(R"({"schema":2,"fassung":7,"vorlagen":[{"id":"A"},{"id":"B","t":"jetzt"},{"id":"D"}],
      "papierkorb":[{"vorlage":{"id":"C"}},{"vorlage":{"id":"E"}}],"sammlungen":[{"id":"S"}],"abzweige":{"k":1}})")
                          .dump());
  EXPECT_EQ(vorlagen_vereinigen(Json(), gesichert), gesichert);
  EXPECT_EQ(vorlagen_vereinigen(aktuell, Json::array()), aktuell);
  EXPECT_EQ(vorlagen_vereinigen(j(R"({"a":1})"), j(R"({"b":2})")).dump(),
            R"({"a":1,"vorlagen":[],"sammlungen":[],"papierkorb":[],"b":2})");
}

class Chats : public testing::Fixture {};

TEST_F(Chats, DeletedChatsStayDeletedAndTheOverviewGoesAside) {
  const fs::path ordner = lokal() / "ziziru-chats" / FACH;
  const auto eintrag = [&](const std::string& datei) {
    return *eintrag_fuer("lokal/ziziru-chats/" + FACH + "/" + datei, daten(), lokal());
  };
  EXPECT_FALSE(ziziru_geloescht(eintrag("chat-" + CHAT + ".qvv")));
  EXPECT_FALSE(ziziru_geloescht(eintrag("weg-" + CHAT + ".qvv")));
  schreiben(ordner / ("weg-" + CHAT + ".qvv"), "x");
  EXPECT_TRUE(ziziru_geloescht(eintrag("chat-" + CHAT + ".qvv")));
  fs::remove(ordner / ("weg-" + CHAT + ".qvv"));
  schreiben(ordner / ("chat-" + CHAT + ".qvv"), "x");
  EXPECT_TRUE(ziziru_geloescht(eintrag("weg-" + CHAT + ".qvv")));
  EXPECT_FALSE(ziziru_geloescht(eintrag("uebersicht.qvv")));

  schreiben(ordner / "uebersicht.qvv", "alt");
  schreiben(ordner / "uebersicht.qvv.vor-wiederherstellen-20260301-090000", "frueher");
  ziziru_uebersicht_beiseite({ordner, lokal() / "fehlt"});
  EXPECT_FALSE(fs::exists(ordner / "uebersicht.qvv"));
  EXPECT_EQ(lesen_datei(ordner / "uebersicht.qvv.vor-wiederherstellen-20260301-090000"), "frueher");
  EXPECT_EQ(lesen_datei(ordner / "uebersicht.qvv.vor-wiederherstellen-20260301-090000-2"), "alt");
}

TEST_F(Chats, TheHistoryTrashGivesTheIdentitiesOfDeletedDictations) {
  ASSERT_TRUE(crypto_store::write_json_atomic(daten() / "history_trash-k.json", j(R"([{"id":3},{"ts":9}])"), "k"));
  ASSERT_TRUE(crypto_store::write_json_atomic(daten() / "history_trash_archiv.json", j(R"([{"id":4}])")));
  schreiben(daten() / "history_trash-x.json", "kaputt");
  const auto ids = [&](const char* name) { return papierkorb_identitaeten(*eintrag_fuer(name, daten()), daten()); };
  EXPECT_EQ(ids("history-k.json"), (std::set<std::string>{"i:3", "t:9"}));
  EXPECT_EQ(ids("history_archiv.json"), (std::set<std::string>{"i:4"}));
  EXPECT_TRUE(ids("history-x.json").empty());
  EXPECT_TRUE(ids("history-y.json").empty());
  EXPECT_TRUE(ids("dictionary-k.json").empty());
}

}  // namespace
}  // namespace quorvel::datensicherung
