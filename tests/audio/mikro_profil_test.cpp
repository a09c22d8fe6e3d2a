#include "audio/mikro_profil.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "einstellungen_im_speicher.h"

namespace quorvel::mikro_profil {
namespace {

using Json = nlohmann::ordered_json;
using testing::EinstellungenImSpeicher;

TEST(MikroProfil, StoredEntriesAreNormalisedFieldByField) {
  struct Fall {
    Json roh;
    Profil profil;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Fall faelle[] = {
      {Json{{"lautstaerke_db", 12.5}}, {12, 0, "auto", false}},
      {Json{{"lautstaerke_db", 13.5}}, {14, 0, "auto", false}},
      {Json{{"lautstaerke_db", "45"}}, {30, 0, "auto", false}},
      {Json{{"lautstaerke_db", inf}}, {0, 0, "auto", false}},
      {Json{{"lautstaerke_db", Json::array({1})}}, {0, 0, "auto", false}},
      {Json{{"lautstaerke_db", true}}, {1, 0, "auto", false}},
      {Json{{"kanal", 2.7}}, {0, 2, "auto", false}},
      {Json{{"kanal", 65}}, {0, 0, "auto", false}},
      {Json{{"kanal", "3"}}, {0, 3, "auto", false}},
      {Json{{"schnittstelle", "WASAPI"}}, {0, 0, "wasapi", false}},
      {Json{{"schnittstelle", " wasapi"}}, {0, 0, "auto", false}},
      {Json{{"gefragt", "ja"}}, {0, 0, "auto", true}},
      {Json{{"gefragt", 0}}, {0, 0, "auto", false}},
      {Json(5), WERK},
  };
  for (const Fall& f : faelle) EXPECT_EQ(sauber(f.roh), f.profil) << f.roh.dump();
}

TEST(MikroProfil, FactoryValuesAreNeverStored) {
  EinstellungenImSpeicher cfg;
  EXPECT_FALSE(setze(cfg, "Mic", Werte::laut(0)));
  EXPECT_EQ(cfg.sets, 0);
  ASSERT_TRUE(setze(cfg, "Mic", Werte::laut(45)));
  EXPECT_EQ(lautstaerke_db(cfg, "  MIC "), 30);
  EXPECT_EQ(cfg.objekt[K_PROFILE]["mic"],
            (Json{{"lautstaerke_db", 30}, {"kanal", 0}, {"schnittstelle", "auto"}, {"gefragt", false}, {"geraet", "Mic"}}));
  EXPECT_FALSE(setze(cfg, "Mic", Werte::laut(30)));
  ASSERT_TRUE(setze(cfg, "Mic", Werte::laut(0)));
  EXPECT_TRUE(cfg.objekt[K_PROFILE].empty());
  EXPECT_FALSE(setze(cfg, "   ", Werte::laut(6)));
  EXPECT_EQ(verstaerkung(cfg, "Mic"), 1.0);

  // A hand-edited factory-only entry goes with the next write.
  cfg.objekt[K_PROFILE] = Json{{"mic", Json{{"lautstaerke_db", 0}, {"extra", 1}}}};
  EXPECT_TRUE(setze(cfg, "Mic", Werte{}));
  EXPECT_TRUE(cfg.objekt[K_PROFILE].empty());

  EXPECT_THROW(setze(cfg, "Mic", Json{{"zzz", 1}, {"aaa", 2}, {"kanal", 1}}), std::out_of_range);
  try {
    setze(cfg, "Mic", Json{{"zzz", 1}, {"aaa", 2}});
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "unbekannte Profilwerte: aaa, zzz");
  }
  EXPECT_TRUE(cfg.objekt[K_PROFILE].empty());
  EXPECT_FALSE(setze(cfg, "", Json{{"zzz", 1}}));  // an empty name wins
}

TEST(MikroProfil, CutNamesAndTheCap) {
  EinstellungenImSpeicher cfg;
  const std::string voll = "Mikrofon (Realtek High Definition Audio)";
  const std::string kurz = voll.substr(0, 31);
  ASSERT_TRUE(setze(cfg, kurz, Werte::laut(12)));
  EXPECT_EQ(lautstaerke_db(cfg, voll), 12);
  ASSERT_TRUE(setze(cfg, voll, Werte::laut(14)));
  EXPECT_EQ(cfg.objekt[K_PROFILE].size(), 1u);  // landed on the cut entry
  EXPECT_EQ(lautstaerke_db(cfg, kurz), 14);
  EXPECT_FALSE(vergiss(cfg, voll));  // only the exact key
  EXPECT_TRUE(vergiss(cfg, kurz));

  Json b = Json::object();
  for (int i = 0; i < 40; ++i) b["m" + std::to_string(i)] = Json{{"lautstaerke_db", 3}};
  cfg.objekt[K_PROFILE] = b;
  ASSERT_TRUE(setze(cfg, "m5", Werte::laut(4)));
  const Json& nach = cfg.objekt[K_PROFILE];
  EXPECT_EQ(nach.size(), 32u);
  EXPECT_TRUE(nach.contains("m5"));
  EXPECT_FALSE(nach.contains("m0"));
  EXPECT_TRUE(nach.contains("m9"));
  EXPECT_EQ(nach.begin().key(), "m5");  // an existing key keeps its place

  EXPECT_DOUBLE_EQ(schwelle_umgerechnet(0.02, 3, 3), 0.02);
  EXPECT_NEAR(schwelle_umgerechnet(0.01, 0, 12), 0.0398107, 1e-6);
  EXPECT_NEAR(schwelle_umgerechnet(0.0398107, 12, 0), 0.01, 1e-7);
}

}  // namespace
}  // namespace quorvel::mikro_profil
