#include "dictation/audio/audio_wahl.h"

#include <gtest/gtest.h>

namespace quorvel::audio_wahl {
namespace {

Json geraet(int index, const std::string& name, const std::string& hostapi = "MME") {
  return {{"index", index}, {"name", name}, {"default_sr", 48000}, {"hostapi", hostapi}, {"anzeige", name}};
}
Json kennung(int nummer, const std::string& name = "Headset", const std::string& hostapi = "MME") {
  return {{"name", name}, {"hostapi", hostapi}, {"nummer", nummer}};
}

// A settings stand-in that records writes.
class Einstellungen : public config::Einstellungen {
 public:
  Json get(const std::string& key, const Json& vorgabe) const override {
    return daten.contains(key) ? daten[key] : vorgabe;
  }
  void set(const std::string& key, const Json& value) override {
    daten[key] = value;
    ++schreibungen;
  }
  std::error_code save() override { return {}; }
  Json daten = Json::object();
  int schreibungen = 0;
};

TEST(AudioWahl, NumbersAndNames) {
  for (const Json& v : {Json(3), Json("3"), Json(" 3.0 "), Json("+3"), Json(3.9)}) EXPECT_EQ(_nummer(v), 3) << v;
  for (const Json& v : {Json(), Json(-1), Json(""), Json("drei"), Json(true), Json("nan"), Json("0x3"), Json("3,0")}) {
    EXPECT_EQ(_nummer(v), std::nullopt) << v;
  }
  EXPECT_EQ(_nummer(-0.5), 0);
  EXPECT_EQ(vergleichsname(" Mikrofon\t (USB  Audio) "), "mikrofon (usb audio)");
  EXPECT_EQ(vergleichsname("  Ä\t B "), "ä b");
  EXPECT_EQ(vergleichsname(nullptr), "");
  EXPECT_EQ(kennung_von(geraet(3, "Headset")), kennung(3));
  EXPECT_EQ(kennung_von(Json{{"name", "  "}}), std::nullopt);
  EXPECT_EQ((*kennung_von(Json{{"name", "X"}}))["nummer"], -1);
  EXPECT_FALSE(passt(kennung(3), geraet(3, "Headset", "WASAPI")));
  EXPECT_TRUE(passt(Json{{"name", "headset"}}, geraet(3, "Headset", "WASAPI"))) << "older identifiers: name alone";
}

TEST(AudioWahl, ResolutionTable) {
  const Json anderes = geraet(3, "Eingebaut");
  struct Fall {
    const char* was;
    Json nummer, kennung, liste;
    const char* stand;
    std::optional<int> ergebnis;
    std::string gewuenscht;
  };
  const std::vector<Fall> faelle{
      {"no number", Json(), kennung(3), Json::array(), STAND_STANDARD, std::nullopt, ""},
      {"negative number", -2, kennung(3), Json::array({geraet(3, "Headset")}), STAND_STANDARD, std::nullopt, ""},
      {"empty list", 3, kennung(3), Json::array(), STAND_LEER, std::nullopt, "Headset"},
      {"number alone", 3, Json(), Json::array({geraet(3, "Headset")}), STAND_GELERNT, 3, "Headset"},
      {"number alone, absent", 3, Json(), Json::array({geraet(4, "Headset")}), STAND_WEG, std::nullopt, ""},
      {"exact", 3, kennung(3), Json::array({geraet(3, "HEADSET")}), STAND_GENAU, 3, "Headset"},
      {"moved", 3, kennung(3), Json::array({anderes, geraet(5, "Headset"), geraet(8, "Headset", "WASAPI")}),
       STAND_GEWANDERT, 5, "Headset"},
      {"gone", 3, kennung(3), Json::array({anderes}), STAND_WEG, std::nullopt, "Headset"},
      {"fresh choice", 7, kennung(3), Json::array({geraet(3, "Headset"), geraet(7, "Eingebaut")}), STAND_GELERNT, 7,
       "Eingebaut"},
      {"fresh choice, absent", 7, kennung(3), Json::array({geraet(3, "Headset")}), STAND_WEG, std::nullopt,
       "Headset"},
      {"empty name", 3, kennung(3, " "), Json::array({geraet(3, "Headset")}), STAND_WEG, std::nullopt, " "},
  };
  for (const Fall& f : faelle) {
    const Wahl w = aufloesen(f.nummer, f.kennung, f.liste);
    EXPECT_EQ(w.stand, f.stand) << f.was;
    EXPECT_EQ(w.nummer, f.ergebnis) << f.was;
    EXPECT_EQ(w.gewuenscht, f.gewuenscht) << f.was;
    EXPECT_EQ(w.verloren(), w.stand == std::string(STAND_WEG) || w.stand == std::string(STAND_LEER)) << f.was;
  }
}

TEST(AudioWahl, TwinsArePinnedByRemembering) {
  Einstellungen cfg;
  cfg.daten = {{K_WAHL, 2}, {K_KENNUNG, kennung(2, "Headset", "")}};
  const Json liste = Json::array({geraet(2, "Eingebaut"), geraet(4, "Headset", "MME"),
                                  geraet(5, "Headset", "WASAPI"), geraet(6, "Headset", "WDM-KS")});
  Wahl w = aus_config(cfg, liste);
  EXPECT_EQ(w.stand, STAND_MEHRDEUTIG);
  EXPECT_EQ(w.nummer, 4);
  EXPECT_EQ(w.zwillinge, (std::vector<int>{4, 5, 6}));
  EXPECT_FALSE(w.sicher());
  EXPECT_FALSE(w.verloren());
  EXPECT_TRUE(merken(cfg, w));
  EXPECT_EQ(cfg.daten[K_KENNUNG]["hostapi"], "MME");
  w = aus_config(cfg, liste);
  EXPECT_EQ(w.stand, STAND_GENAU);
  EXPECT_FALSE(merken(cfg, w)) << "nothing changed, nothing written";
}

TEST(AudioWahl, RememberingWritesOnlyRealChanges) {
  Einstellungen cfg;
  cfg.daten = {{K_WAHL, 3}};
  const Json liste = Json::array({geraet(3, "Headset")});
  EXPECT_TRUE(merken(cfg, aus_config(cfg, liste)));
  EXPECT_EQ(cfg.daten[K_KENNUNG], kennung(3));
  EXPECT_FALSE(merken(cfg, aus_config(cfg, liste)));
  const int vorher = cfg.schreibungen;
  EXPECT_FALSE(merken(cfg, aus_config(cfg, Json::array()))) << "an empty list erases nothing";
  EXPECT_FALSE(merken(cfg, aus_config(cfg, Json::array({geraet(9, "Andere")})))) << "a lost device neither";
  EXPECT_EQ(cfg.schreibungen, vorher);
  EXPECT_EQ(aus_config(cfg, Json::array({geraet(1, "Andere"), geraet(6, "Headset")})).nummer, 6) << "back again";
  cfg.daten[K_WAHL] = nullptr;
  EXPECT_TRUE(merken(cfg, aus_config(cfg, liste)));
  EXPECT_TRUE(cfg.daten[K_KENNUNG].is_null()) << "the default device clears the identifier";
  EXPECT_FALSE(merken(cfg, aus_config(cfg, liste)));
  EXPECT_FALSE(merken(cfg, std::nullopt));
}

TEST(AudioWahl, OpenFinding) {
  EXPECT_EQ(laufend().zeit, 0.0);
  laufend_setzen("Headset", "MME", "Headset", true);
  laufend_setzen("Nur Name");
  const Laufend l = laufend();
  EXPECT_EQ(l.name, "Nur Name");
  EXPECT_EQ(l.hostapi, "");
  EXPECT_EQ(l.erwartet, "");
  EXPECT_FALSE(l.fehlt);
  EXPECT_GT(l.zeit, 0.0);
}

}  // namespace
}  // namespace quorvel::audio_wahl
