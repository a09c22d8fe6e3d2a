#include "update/neuigkeiten.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::neuigkeiten {
namespace {

using Json = nlohmann::ordered_json;

TEST(NeuigkeitenVersion, NumbersCompareFromTheLeftAndAnythingElseIsTheOldest) {
  using V = std::vector<long long>;
  EXPECT_EQ(_v("1.0.64"), (V{1, 0, 64}));
  EXPECT_EQ(_v(" 1 . 0 . 5 "), (V{1, 0, 5}));
  for (const char* unsinn : {"", "1.0.64-beta", "1..2", "v1.0", "1.0."}) EXPECT_EQ(_v(unsinn), V{0}) << unsinn;
  EXPECT_LT(_v("1.0"), _v("1.0.0"));
  EXPECT_LT(_v("1.0.9"), _v("1.0.10"));
}

// One start each: what the remembered value was, what ran before, and
// whether the window is due afterwards.
TEST(NeuigkeitenStart, DueAfterEveryUpdateAndNeverOnANewInstallation) {
  struct Fall {
    const char* name;
    Json gesehen;
    std::string version, letzte_vorher, grund;
    bool faellig;
    std::string gesehen_danach;
  };
  const Fall faelle[] = {
      {"empty profile", "", "1.0.68", "", "neuinstallation", false, "1.0.68"},
      {"older version ran before the value existed", "", "1.0.68", "1.0.60", "", true, "1.0.60"},
      {"installer over an older version", nullptr, "1.0.68", " 1.0.60 ", "neuinstallation", true, "1.0.60"},
      {"same version ran before", "", "1.0.68", "1.0.68", "", false, "1.0.68"},
      {"a newer version ran before", "", "1.0.68", "1.0.70", "", false, "1.0.68"},
      {"seen an older one", "1.0.66", "1.0.68", "1.0.66", "", true, "1.0.66"},
      {"seen this one", " 1.0.68 ", "1.0.68", "1.0.68", "", false, " 1.0.68 "},
      {"seen a newer one", "1.0.70", "1.0.68", "1.0.70", "", false, "1.0.70"},
      {"no version", "", " ", "1.0.60", "", false, ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    config::Config cfg(Json{{K_GESEHEN, f.gesehen}});
    EXPECT_EQ(beim_start(cfg, f.version, f.letzte_vorher, f.grund), f.faellig);
    const Json danach = f.gesehen_danach.empty() && f.gesehen.is_null() ? Json() : Json(f.gesehen_danach);
    EXPECT_EQ(cfg.get(K_GESEHEN, ""), danach);
  }
}


TEST(NeuigkeitenJetzt, OnlyOverTheIdleForegroundWindowAfterTheQuietTime) {
  struct Fall {
    std::string zustand;
    std::optional<double> seit;
    bool offen, aktiv, gesperrt, darf;
  };
  const Fall faelle[] = {
      {"idle", std::nullopt, true, true, false, true}, {"idle", 19.9, true, true, false, false},
      {"idle", 20.0, true, true, false, true},         {"", 5.0 + 15.0, true, true, false, true},
      {"recording", std::nullopt, true, true, false, false}, {"idle", std::nullopt, false, true, false, false},
      {"idle", std::nullopt, true, false, false, false},     {"idle", std::nullopt, true, true, true, false},
  };
  for (const auto& f : faelle) EXPECT_EQ(darf_jetzt(f.zustand, f.seit, f.offen, f.aktiv, f.gesperrt), f.darf) << f.zustand;

  config::Config cfg(Json{{K_GESEHEN, "1.0.70"}});
  als_gesehen(cfg, "1.0.64");
  EXPECT_EQ(cfg.get(K_GESEHEN, ""), "1.0.70") << "never lowered";
  als_gesehen(cfg, " 1.0.71 ");
  EXPECT_EQ(cfg.get(K_GESEHEN, ""), "1.0.71");
}

TEST(NeuigkeitenTexte, TheUsersLanguageThenItsFallbacks) {
  const Json gruppiert{{"neu", {"Nur Titel", {{"satz", "Nur Satz"}}, {{"titel", "T"}, {"satz", "S"}, {"symbol", "Mic"}},
                                {{"titel", "M"}, {"symbol", "mic"}}, {{"titel", " "}}}},
                       {"verbessert", {" a ", "", nullptr, false, 0, "a"}},
                       {"punkte", {"ignoriert"}}};
  const Json eintrag{{"version", "1.0.64"},
                     {"neuigkeiten", {{"de", gruppiert}, {"en", {{"punkte", {"english"}}}}, {"fr", {{"neu", nullptr}}}}},
                     {"aenderungen_de", {"deutsch flach"}},
                     {"aenderungen", {"english flat"}}};
  const Json de = texte(eintrag, " DE_de");
  EXPECT_EQ(de["neu"], Json::parse(R"([{"titel":"Nur Titel","satz":"","symbol":"bell"},
      {"titel":"Nur Satz","satz":"","symbol":"bell"},{"titel":"T","satz":"S","symbol":"bell"},
      {"titel":"M","satz":"","symbol":"mic"}])"));
  EXPECT_EQ(de["verbessert"], Json({"a", "a"}));
  EXPECT_EQ(texte(eintrag, "fr")["verbessert"], Json({"english"})) << "an empty grouped block counts as missing";
  Json ohne_de = eintrag;
  ohne_de["neuigkeiten"].erase("de");
  EXPECT_EQ(texte(ohne_de, "de-AT")["verbessert"], Json({"deutsch flach"}));
  ohne_de["neuigkeiten"].erase("en");
  EXPECT_EQ(texte(ohne_de, "pt-BR")["verbessert"], Json({"english flat"}));
  EXPECT_EQ(texte(Json{{"version", "1"}}, "de"),
            (Json{{"neu", Json::array()}, {"verbessert", Json::array()}, {"behoben", Json::array()}}));
}

TEST(NeuigkeitenSammeln, TheNewestMissedVersionAndEightEarlierOnes) {
  Json versionen = Json::array();
  for (int i = 60; i <= 70; ++i) {
    versionen.push_back(Json{{"version", "1.0." + std::to_string(i)}, {"datum", "2026-10-" + std::to_string(i - 50)},
                             {"aenderungen", {"fix " + std::to_string(i)}}});
  }
  versionen.push_back("kein Objekt");
  Json manifest{{"versionen", versionen}};
  const auto inhalt = sammle(manifest, "1.0.70", "1.0.59", "en");
  ASSERT_TRUE(inhalt.has_value());
  EXPECT_EQ((*inhalt)["version"], "1.0.70");
  EXPECT_EQ((*inhalt)["verbessert"], Json({"fix 70"}));
  ASSERT_EQ((*inhalt)["frueher"].size(), 8u);
  EXPECT_EQ((*inhalt)["frueher"][0]["version"], "1.0.69");
  EXPECT_EQ((*inhalt)["frueher"][7]["version"], "1.0.62") << "the two oldest do not show";

  // An earlier version without text is left out; a main version without
  // text still shows the earlier ones; without any text, nothing.
  manifest["versionen"][9].erase("aenderungen");
  manifest["versionen"][10].erase("aenderungen");
  const auto ohne = sammle(manifest, "1.0.70", "1.0.66", "en");
  ASSERT_TRUE(ohne.has_value());
  EXPECT_TRUE((*ohne)["verbessert"].empty());
  EXPECT_EQ((*ohne)["frueher"].size(), 2u);
  EXPECT_FALSE(sammle(manifest, "1.0.70", "1.0.68", "en").has_value());
  EXPECT_FALSE(sammle(manifest, "1.0.64-beta", "1.0.59", "en").has_value());
  EXPECT_FALSE(sammle(Json::array(), "1.0.70", "1.0.59", "en").has_value());
  // Installed 1.0.66, newest listed at or below it 1.0.65.
  Json kurz{{"versionen", {{{"version", "1.0.65"}, {"aenderungen", {"x"}}}}}};
  EXPECT_EQ(sammle(kurz, "1.0.66", "1.0.60", "de")->at("version"), "1.0.65");
  // Equal versions keep their manifest order.
  Json doppelt{{"versionen", {{{"version", "1.0.65"}, {"aenderungen", {"a"}}}, {{"version", "1.0.65"}, {"aenderungen", {"b"}}}}}};
  const auto d = sammle(doppelt, "1.0.66", "1.0.60", "en");
  EXPECT_EQ((*d)["verbessert"], Json({"a"}));
  EXPECT_EQ((*d)["frueher"][0]["punkte"], Json({"b"}));
}

}  // namespace
}  // namespace quorvel::neuigkeiten
