#include "files/abschrift_weiter/ablaeufe/ablaeufe.h"

#include <gtest/gtest.h>

#include "core/text/regex.h"
#include "core/text/utf.h"

namespace quorvel::abschrift_weiter::ablaeufe {
namespace {

Json kette(Json schritte, Json name = "Kette", Json id = nullptr) {
  Json j = {{"name", name}, {"schritte", schritte}};
  if (!id.is_null()) j["id"] = id;
  return j;
}

Json schritt(const std::string& art, Json optionen = nullptr) {
  Json j = {{"art", art}};
  if (!optionen.is_null()) j["optionen"] = optionen;
  return j;
}

std::string code_von(const Json& roh, bool vorlage = false) {
  try {
    pruefe_ablauf(roh, vorlage);
    return "ok";
  } catch (const AblaufFehler& e) {
    EXPECT_STREQ(e.what(), e.code.c_str());
    return e.code;
  }
}

bool ist_neue_id(const std::string& id) {
  static const text::Regex form(U"a_[0-9a-f]{10}");
  return form.fullmatch(text::from_utf8(id)).has_value();
}

TEST(Schrittarten, TheTableDescribesEightKindsInOrder) {
  const Json arten = schritt_arten();
  ASSERT_EQ(arten.size(), 8u);
  const std::vector<std::string> namen = {"sauber", "uebersetzen", "kurzfassung", "aufgaben",
                                          "kapitel", "antwort", "zwischenablage", "datei"};
  for (std::size_t i = 0; i < namen.size(); ++i) {
    const Json& a = arten[i];
    EXPECT_EQ(a["art"], namen[i]);
    const bool ohne_ki = namen[i] == "zwischenablage" || namen[i] == "datei";
    EXPECT_EQ(a["braucht_ki"], !ohne_ki) << namen[i];
    const bool ohne_optionen = namen[i] == "kurzfassung" || namen[i] == "aufgaben" || namen[i] == "kapitel" ||
                               namen[i] == "zwischenablage";
    EXPECT_EQ(a["optionen"].size(), ohne_optionen ? 0u : 1u) << namen[i];
  }
  EXPECT_EQ(arten[1]["optionen"][0]["werte"],
            Json::parse(R"(["ar","de","en","es","fr","hi","id","it","ja","ko","nl","pl","pt","ru","sv","th","tr","uk","vi","zh"])"));
  EXPECT_EQ(arten[7]["optionen"][0], Json::parse(R"({"name": "format", "werte": ["txt", "md", "srt"]})"));
  EXPECT_EQ(arten[0]["gruppe"], "text");
  EXPECT_EQ(arten[5]["gruppe"], "ergebnis");
}

TEST(Schrittarten, OptionLookupFallsBackThroughBothDefaults) {
  const Schritt antwort{"antwort", {}};
  EXPECT_EQ(antwort.opt("ton"), "freundlich");
  EXPECT_EQ(antwort.opt("ton", "kurz"), "kurz");
  EXPECT_EQ((Schritt{"antwort", {{"ton", "foermlich"}}}).opt("ton", "kurz"), "foermlich");
  EXPECT_EQ((Schritt{"datei", {}}).opt("format"), "txt");
  EXPECT_EQ((Schritt{"datei", {}}).opt("sprache"), "");
  EXPECT_EQ((Schritt{"kapitel", {}}).als_dict(), Json::parse(R"({"art": "kapitel", "optionen": {}})"));
}

TEST(Schrittarten, AiNeedFollowsTheStepsAndTheCleanUpLevel) {
  struct Fall {
    Json schritte;
    bool braucht;
  };
  const std::vector<Fall> faelle = {
      {Json::array({schritt("sauber"), schritt("zwischenablage")}), false},
      {Json::array({schritt("sauber", {{"stufe", "schnell"}}), schritt("datei")}), false},
      {Json::array({schritt("sauber", {{"stufe", "gruendlich"}}), schritt("zwischenablage")}), true},
      {Json::array({schritt("uebersetzen", {{"sprache", "de"}}), schritt("datei")}), true},
      {Json::array({schritt("zwischenablage")}), false},
      {Json::array({schritt("zwischenablage"), schritt("kapitel")}), true},
  };
  for (const Fall& f : faelle) EXPECT_EQ(pruefe_ablauf(kette(f.schritte)).braucht_ki(), f.braucht) << f.schritte;
}

TEST(Pruefung, RejectionsComeInTheirOrderWithTheirCodes) {
  const Json gut = Json::array({schritt("kurzfassung")});
  Json neun_kaputt = Json::array();
  for (int i = 0; i < 9; ++i) neun_kaputt.push_back(schritt("gibtsnicht"));
  struct Fall {
    Json roh;
    std::string code;
  };
  const std::vector<Fall> faelle = {
      {Json::array(), "schritt_unbekannt"},
      {"Kette", "schritt_unbekannt"},
      {kette(gut, "\t\n \u00a0"), "name_fehlt"},
      {kette(gut, 7), "name_fehlt"},
      {kette(Json::array({schritt("gibtsnicht")}), ""), "name_fehlt"},
      {kette("kurzfassung"), "keine_schritte"},
      {kette(Json::object({{"art", "kurzfassung"}})), "keine_schritte"},
      {kette(Json::array()), "keine_schritte"},
      {{{"name", "x"}}, "keine_schritte"},
      {kette(neun_kaputt), "zu_viele_schritte"},
      {kette(Json::array({schritt("kurzfassung"), schritt("sauber")}), "x", "GROSS"), "reihenfolge"},
      {kette(Json::array({Json::object({{"optionen", nullptr}})})), "schritt_unbekannt"},
      {kette(Json::array({3})), "schritt_unbekannt"},
      {kette(Json::array({schritt("uebersetzen")})), "option_ungueltig"},
      {kette(Json::array({schritt("uebersetzen", {{"sprache", "EN"}})})), "option_ungueltig"},
      {kette(Json::array({schritt("uebersetzen", {{"sprache", " en"}})})), "option_ungueltig"},
      {kette(Json::array({schritt("datei", {{"format", "pdf"}})})), "option_ungueltig"},
      {kette(Json::array({schritt("sauber", {{"ton", "kurz"}})})), "option_ungueltig"},
      {kette(Json::array({schritt("sauber", Json::array())})), "option_ungueltig"},
      {kette(Json::array({schritt("antwort", {{"ton", 1}})})), "option_ungueltig"},
      {kette(Json::array({schritt("gibtsnicht"), schritt("datei", {{"format", "pdf"}})})), "schritt_unbekannt"},
      {kette(Json::array({schritt("datei", {{"format", "pdf"}}), schritt("gibtsnicht")})), "option_ungueltig"},
      {kette(gut, "x", "Gross"), "schritt_unbekannt"},
      {kette(gut, "x", std::string(41, 'a')), "schritt_unbekannt"},
      {kette(gut, "x", "v_kurz_kopieren"), "schritt_unbekannt"},
      {kette(gut, "x", "mit.punkt"), "schritt_unbekannt"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(code_von(f.roh), f.code) << f.roh;
  EXPECT_EQ(code_von(kette(gut, "x", "v_kurz_kopieren"), true), "ok");
  EXPECT_EQ(code_von(kette(gut, "x", std::string(40, 'a'))), "ok");
  Json acht = Json::array({schritt("sauber"), schritt("uebersetzen", {{"sprache", "fr"}}), schritt("zwischenablage"),
                           schritt("antwort"), schritt("zwischenablage"), schritt("datei"), schritt("datei"),
                           schritt("zwischenablage")});
  EXPECT_EQ(code_von(kette(acht)), "ok");
}

TEST(Pruefung, StepOrderRules) {
  struct Fall {
    std::vector<Json> schritte;
    bool ok;
  };
  const Json srt = schritt("datei", {{"format", "srt"}});
  const std::vector<Fall> faelle = {
      {{schritt("kurzfassung"), schritt("sauber")}, false},
      {{schritt("kurzfassung"), schritt("aufgaben")}, false},
      {{schritt("sauber"), srt}, true},
      {{srt}, false},
      {{schritt("sauber"), schritt("kurzfassung"), srt}, false},
      {{schritt("zwischenablage"), schritt("sauber")}, true},
      {{schritt("kurzfassung"), schritt("zwischenablage"), schritt("datei", {{"format", "md"}})}, true},
      {{schritt("sauber"), schritt("uebersetzen", {{"sprache", "en"}}), schritt("kapitel"), schritt("datei")}, true},
      {{schritt("datei"), schritt("zwischenablage")}, true},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(code_von(kette(Json(f.schritte))), f.ok ? "ok" : "reihenfolge") << Json(f.schritte);
  }
}

TEST(Pruefung, TheFourNormalisations) {
  const Ablauf a = pruefe_ablauf(
      {{"id", "  meine-kette_1 "},
       {"name", "  Erst\t\tsauber \n dann  weg "},
       {"vorlage", true},
       {"schritte", Json::array({schritt("sauber", {{"stufe", "gruendlich"}}), schritt("datei", {{"format", "srt"}})})}});
  EXPECT_EQ(a.id, "meine-kette_1");
  EXPECT_EQ(a.name, "Erst sauber dann weg");
  EXPECT_FALSE(a.vorlage);
  EXPECT_EQ(a.als_dict()["schritte"][0], Json::parse(R"({"art": "sauber", "optionen": {"stufe": "gruendlich"}})"));

  const Ablauf lang = pruefe_ablauf(kette(Json::array({schritt("kapitel")}), std::string(59, 'x') + " ende"));
  EXPECT_EQ(lang.name, std::string(59, 'x') + " ");
  const Ablauf umlaut = pruefe_ablauf(kette(Json::array({schritt("kapitel")}), std::string(70, 'x') + "ä"));
  EXPECT_EQ(umlaut.name, std::string(60, 'x'));
  const Ablauf umlaute = pruefe_ablauf(kette(Json::array({schritt("kapitel")}), "ä" + std::string(70, 'y')));
  EXPECT_EQ(umlaute.name, "ä" + std::string(59, 'y'));

  for (const Json& id : {Json(nullptr), Json("   "), Json(12)}) {
    Json roh = kette(Json::array({schritt("kapitel")}));
    roh["id"] = id;
    EXPECT_TRUE(ist_neue_id(pruefe_ablauf(roh).id)) << id;
  }
  EXPECT_NE(neue_id(), neue_id());

  const Ablauf sortiert = pruefe_ablauf(kette(Json::parse(R"([{"art": "antwort", "optionen": {"ton": "kurz"}}])")));
  EXPECT_EQ(sortiert.schritte[0].optionen.begin()->first, "ton");
  EXPECT_TRUE(pruefe_ablauf(kette(Json::array({schritt("sauber", nullptr)}))).schritte[0].optionen.empty());
}

TEST(Vorlagen, FiveTemplatesValidateAndAreFoundById) {
  const auto& v = vorlagen();
  ASSERT_EQ(v.size(), 5u);
  const std::vector<std::string> ids = {"v_kurz_kopieren", "v_sauber_uebersetzt", "v_aufgaben_datei", "v_youtube",
                                        "v_antwort_kopieren"};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(v[i].id, ids[i]);
    EXPECT_TRUE(v[i].vorlage);
    EXPECT_TRUE(v[i].braucht_ki());
    EXPECT_TRUE(v[i].als_dict()["vorlage"].get<bool>());
  }
  EXPECT_EQ(v[1].name, "Sauber übersetzen als Untertitel");
  EXPECT_EQ(v[1].als_dict()["schritte"], Json::parse(R"([{"art": "sauber", "optionen": {"stufe": "schnell"}},
      {"art": "uebersetzen", "optionen": {"sprache": "en"}}, {"art": "datei", "optionen": {"format": "srt"}}])"));
  ASSERT_TRUE(vorlage_von("v_youtube"));
  EXPECT_EQ(vorlage_von("v_youtube")->name, "YouTube-Kapitel in die Zwischenablage");
  EXPECT_FALSE(vorlage_von("v_YouTube"));
  EXPECT_FALSE(vorlage_von(""));
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::ablaeufe
