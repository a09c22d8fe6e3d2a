#include "files/abschrift_weiter/ablaeufe/ablauf_speicher.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::abschrift_weiter::ablaeufe {
namespace {

Json eintrag(const std::string& id, const std::string& name = "Kette") {
  return {{"id", id}, {"name", name}, {"vorlage", false},
          {"schritte", Json::array({{{"art", "kapitel"}, {"optionen", Json::object()}}})}};
}

// The configuration value as a list in memory, with switches for a failing
// reader or writer.
struct Konfig {
  Json wert;
  bool lesen_wirft = false;
  bool schreiben_wirft = false;
  int schreibvorgaenge = 0;

  AblaufSpeicher speicher() {
    return AblaufSpeicher(
        [this] {
          if (lesen_wirft) throw std::runtime_error("Platte weg");
          return wert;
        },
        [this](const Json& neu) {
          if (schreiben_wirft) throw std::runtime_error("voll");
          ++schreibvorgaenge;
          wert = neu;
        });
  }
};

std::vector<std::string> ids(const std::vector<Ablauf>& a) {
  std::vector<std::string> aus;
  for (const Ablauf& x : a) aus.push_back(x.id);
  return aus;
}

std::string code_von(const std::function<void()>& f) {
  try {
    f();
    return "ok";
  } catch (const AblaufFehler& e) {
    return e.code;
  }
}

TEST(AblaufSpeicher, ReadingDropsWhatDoesNotValidateAndCleansOnTheNextWrite) {
  Konfig k;
  auto s = k.speicher();
  EXPECT_TRUE(s.alle().empty());
  k.wert = Json::object({{"a", 1}});
  EXPECT_TRUE(s.alle().empty());

  k.wert = Json::array({eintrag("eins"), eintrag("v_youtube"), 7, eintrag("zwei", "  "), eintrag("eins", "Doppel"),
                        eintrag("drei")});
  EXPECT_EQ(ids(s.alle()), (std::vector<std::string>{"eins", "drei"}));
  EXPECT_EQ(s.alle()[0].name, "Kette");
  s.speichern(eintrag("vier"));
  EXPECT_EQ(k.wert, Json::array({eintrag("eins"), eintrag("drei"), eintrag("vier")}));

  Json ohne_id = eintrag("x");
  ohne_id.erase("id");
  k.wert = Json::array({ohne_id});
  const std::string erst = s.alle().at(0).id;
  EXPECT_NE(s.alle().at(0).id, erst);
  EXPECT_FALSE(s.finde(erst));
}

TEST(AblaufSpeicher, SavingReplacesInPlaceAppendsNewAndStopsAtFifty) {
  Konfig k;
  auto s = k.speicher();
  for (const char* id : {"a", "b", "c"}) s.speichern(eintrag(id));
  s.speichern(eintrag("b", "Neu"));
  EXPECT_EQ(ids(s.alle()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(s.alle()[1].name, "Neu");

  Json ohne_id = eintrag("x");
  ohne_id.erase("id");
  const Ablauf neu = s.speichern(ohne_id);
  EXPECT_EQ(s.alle().back().id, neu.id);
  EXPECT_EQ(s.finde(neu.id), neu);

  Json voll = Json::array();
  for (int i = 0; i < 55; ++i) voll.push_back(eintrag("k" + std::to_string(i)));
  k.wert = voll;
  EXPECT_EQ(s.alle().size(), 50u);
  const int vorher = k.schreibvorgaenge;
  EXPECT_EQ(code_von([&] { s.speichern(eintrag("neu")); }), "zu_viele_ablaeufe");
  EXPECT_EQ(k.schreibvorgaenge, vorher);
  EXPECT_EQ(code_von([&] { s.speichern(eintrag("k49", "Ersetzt")); }), "ok");
  EXPECT_EQ(k.wert.size(), 50u);
  EXPECT_EQ(k.wert[49]["name"], "Ersetzt");
}

TEST(AblaufSpeicher, ARefusedSaveWritesNothing) {
  Konfig k;
  auto s = k.speicher();
  s.speichern(eintrag("a"));
  const Json vorher = k.wert;
  EXPECT_EQ(code_von([&] { s.speichern(eintrag("v_youtube")); }), "schritt_unbekannt");
  EXPECT_EQ(code_von([&] { s.speichern(eintrag("b", "")); }), "name_fehlt");
  k.schreiben_wirft = true;
  EXPECT_EQ(code_von([&] { s.speichern(eintrag("b")); }), "speichern");
  k.schreiben_wirft = false;
  EXPECT_EQ(k.wert, vorher);
}

TEST(AblaufSpeicher, AFailingReaderNeverWipesTheStoredList) {
  Konfig k;
  auto s = k.speicher();
  s.speichern(eintrag("a"));
  s.speichern(eintrag("b"));
  const Json vorher = k.wert;
  k.lesen_wirft = true;
  EXPECT_TRUE(s.alle().empty());
  EXPECT_FALSE(s.finde("a"));
  EXPECT_EQ(code_von([&] { s.speichern(eintrag("c")); }), "speichern");
  EXPECT_EQ(code_von([&] { s.kopie_von_vorlage("v_youtube"); }), "speichern");
  EXPECT_FALSE(s.loeschen("a"));
  EXPECT_EQ(k.wert, vorher);
  k.lesen_wirft = false;
  EXPECT_EQ(ids(s.alle()), (std::vector<std::string>{"a", "b"}));
}

TEST(AblaufSpeicher, DeletingAndTemplateCopies) {
  Konfig k;
  auto s = k.speicher();
  s.speichern(eintrag("a"));
  s.speichern(eintrag("b"));
  const int vorher = k.schreibvorgaenge;
  EXPECT_FALSE(s.loeschen("zzz"));
  EXPECT_FALSE(s.loeschen("v_youtube"));
  EXPECT_EQ(k.schreibvorgaenge, vorher);
  k.schreiben_wirft = true;
  EXPECT_FALSE(s.loeschen("a"));
  k.schreiben_wirft = false;
  EXPECT_TRUE(s.loeschen("a"));
  EXPECT_EQ(ids(s.alle()), (std::vector<std::string>{"b"}));

  ASSERT_TRUE(s.finde("v_youtube"));
  EXPECT_TRUE(s.finde("v_youtube")->vorlage);
  const std::string kopie = s.kopie_von_vorlage("v_youtube");
  EXPECT_EQ(kopie.rfind("a_", 0), 0u);
  EXPECT_EQ(kopie.size(), 12u);
  const auto gefunden = s.finde(kopie);
  ASSERT_TRUE(gefunden);
  EXPECT_FALSE(gefunden->vorlage);
  EXPECT_EQ(gefunden->name, "YouTube-Kapitel in die Zwischenablage");
  EXPECT_EQ(gefunden->als_dict()["schritte"], vorlage_von("v_youtube")->als_dict()["schritte"]);
  EXPECT_EQ(s.alle().back().id, kopie);
  EXPECT_FALSE(k.wert.back()["vorlage"].get<bool>());
  EXPECT_EQ(code_von([&] { s.kopie_von_vorlage("v_nichts"); }), "schritt_unbekannt");
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::ablaeufe
