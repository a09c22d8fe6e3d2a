#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/text/utf.h"
#include "dictation/guards/einmessung.h"
#include "einstellungen_im_speicher.h"

namespace quorvel::einmessung {
namespace {

using testing::EinstellungenImSpeicher;

TEST(EinmessungSpeicher, DeviceKeys) {
  struct Fall {
    std::string name, schluessel;
  };
  const Fall faelle[] = {
      {"  Mikrofon \t (USB   Audio) ", "mikrofon (usb audio)"},
      {"Mic\xC2\xA0" "Array", "mic array"},            // NBSP
      {"Mic\xE3\x80\x80" "Array", "mic array"},        // U+3000
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},         // İ lowers to i + dot above
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},        // ΟΣ: final sigma
      {"Stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},        // ß stays, no folding
      {"   ", ""},
      {"", ""},
  };
  for (const Fall& f : faelle) EXPECT_EQ(geraete_schluessel(f.name), f.schluessel) << f.name;
}

Json eintrag_mit(double schwelle, double stand = 1.0) {
  return Json{{"schwelle", schwelle}, {"raum", 0.01}, {"stimme", 0.1}, {"abstand", 10.0}, {"geraet", "x"},
              {"stand", stand},       {"fassung", 1}, {"stufe", 0},    {"vorschlag", schwelle}};
}

TEST(EinmessungSpeicher, CutNamesFindEachOthersEntries) {
  const std::string voll = "Mikrofon (Realtek High Definition Audio)";
  const std::string kurz31 = text::to_utf8(text::from_utf8(geraete_schluessel(voll)).substr(0, 31));
  const std::string kurz28 = text::to_utf8(text::from_utf8(geraete_schluessel(voll)).substr(0, 28));
  EinstellungenImSpeicher cfg;
  cfg.objekt[K_EINMESSUNG] = Json{{kurz31, eintrag_mit(0.05)}};
  EXPECT_EQ(schwelle_fuer(cfg, voll), 0.05);
  cfg.objekt[K_EINMESSUNG] = Json{{geraete_schluessel(voll), eintrag_mit(0.06)}};
  EXPECT_EQ(schwelle_fuer(cfg, kurz31), 0.06);
  cfg.objekt[K_EINMESSUNG] = Json{{kurz28, eintrag_mit(0.05)}};
  EXPECT_EQ(schwelle_fuer(cfg, voll), std::nullopt);
  // Two candidates: no inheritance.
  cfg.objekt[K_EINMESSUNG] = Json{{kurz31, eintrag_mit(0.05)}, {kurz31.substr(0, 30), eintrag_mit(0.05)}};
  EXPECT_EQ(schwelle_fuer(cfg, voll), std::nullopt);
  // An exact key that is no mapping wins and gives nothing.
  cfg.objekt[K_EINMESSUNG] = Json{{kurz31, eintrag_mit(0.05)}, {geraete_schluessel(voll), 5}};
  EXPECT_EQ(schwelle_fuer(cfg, voll), std::nullopt);
  // The present inputs narrow inheritance.
  const Json b = Json{{kurz31, eintrag_mit(0.05)}};
  const std::vector<std::string> eins = {voll, "Andere"};
  const std::vector<std::string> zwei = {voll, kurz31 + " zwei"};
  EXPECT_EQ(eintrag_schluessel(b, geraete_schluessel(voll), &eins), kurz31);
  EXPECT_EQ(eintrag_schluessel(b, geraete_schluessel(voll), &zwei), "");
}

TEST(EinmessungSpeicher, ValidationAndReadersNeverRaise) {
  struct Fall {
    Json eintrag;
    bool gueltig;
  };
  const auto mit = [](const char* feld, Json wert) {
    Json e = eintrag_mit(0.05);
    if (wert.is_discarded())
      e.erase(feld);
    else
      e[feld] = wert;
    return e;
  };
  const Json weg = Json(Json::value_t::discarded);
  const Fall faelle[] = {
      {eintrag_mit(0.05), true},          {mit("fassung", 2), false},        {mit("fassung", "1"), true},
      {mit("fassung", 1.0), true},        {mit("fassung", "eins"), false},   {mit("schwelle", 0.004), true},
      {mit("schwelle", 0.35), true},      {mit("schwelle", 0.3501), false},  {mit("schwelle", 0.0039), false},
      {mit("schwelle", weg), false},      {mit("schwelle", nullptr), false}, {mit("schwelle", "0.05"), true},
      {mit("schwelle", std::numeric_limits<double>::quiet_NaN()), false},
      {mit("schwelle", std::numeric_limits<double>::infinity()), false},
      {mit("schwelle", Json::array()), false}, {Json::array(), false}, {"text", false},
  };
  for (const Fall& f : faelle) {
    EinstellungenImSpeicher cfg;
    cfg.objekt[K_EINMESSUNG] = Json{{"mic", f.eintrag}};
    EXPECT_EQ(lade(cfg, "Mic").has_value(), f.gueltig) << f.eintrag.dump();
    EXPECT_NO_THROW((void)(auto_fuer(cfg, "Mic") + hand_fuer(cfg, "Mic") + geprueft_fuer(cfg, "Mic") +
                           stufe_fuer(cfg, "Mic") + raum_probe_fuer(cfg, "Mic")));
  }
  EinstellungenImSpeicher kaputt;
  kaputt.objekt[K_EINMESSUNG] = "kein objekt";
  EXPECT_TRUE(auto_fuer(kaputt, "Mic"));
  EXPECT_EQ(schwelle_fuer(kaputt, "Mic"), std::nullopt);

  EinstellungenImSpeicher alt;
  Json e = eintrag_mit(0.05);
  e["fassung"] = 2;
  e["auto"] = false;
  e["hand"] = "0.07";
  e.erase("stufe");
  alt.objekt[K_EINMESSUNG] = Json{{"mic", e}};
  EXPECT_FALSE(auto_fuer(alt, "mic"));
  EXPECT_EQ(hand_fuer(alt, "mic"), 0.07);
  EXPECT_EQ(schwelle_fuer(alt, "mic"), std::nullopt);
  EXPECT_TRUE(auto_fuer(alt, "anderes"));
  alt.objekt[K_EINMESSUNG]["mic"]["fassung"] = 1;
  EXPECT_EQ(stufe_fuer(alt, "mic"), 0);
}

TEST(EinmessungSpeicher, TheCapDropsTheOldestMeasurement) {
  EinstellungenImSpeicher cfg;
  Json b = Json::object();
  for (int i = 0; i < 32; ++i) b["mic " + std::to_string(i)] = eintrag_mit(0.05, 100.0 + (i == 7 || i == 9 ? -50 : i));
  cfg.objekt[K_EINMESSUNG] = b;
  const Ergebnis e = bewerte(std::vector<float>(160000, 0.001f), std::vector<float>(160000, 0.1f));
  ASSERT_TRUE(e.ok);
  ASSERT_TRUE(speichere(cfg, "Mic 3", e, 500.0));
  EXPECT_EQ(cfg.objekt[K_EINMESSUNG].size(), 32u);
  ASSERT_TRUE(speichere(cfg, "Neu", e, 500.0));
  const Json& nach = cfg.objekt[K_EINMESSUNG];
  EXPECT_EQ(nach.size(), 32u);
  EXPECT_FALSE(nach.contains("mic 7"));  // the first of the two oldest
  EXPECT_TRUE(nach.contains("mic 9"));
  // The writer's fields in their order, and the entry reads back.
  std::vector<std::string> felder;
  for (const auto& [k, _] : nach["neu"].items()) felder.push_back(k);
  EXPECT_EQ(felder, (std::vector<std::string>{"schwelle", "raum", "stimme", "abstand", "geraet", "stand", "fassung",
                                              "stufe", "vorschlag"}));
  EXPECT_EQ(schwelle_fuer(cfg, "NEU"), e.schwelle);

  Ergebnis ohne = e;
  ohne.schwelle = 0.0;
  EXPECT_FALSE(speichere(cfg, "Neu", ohne));
  EXPECT_FALSE(speichere(cfg, "   ", e));
  EXPECT_FALSE(speichere(cfg, "Neu", fehler(ZU_KURZ)));
}

TEST(EinmessungSpeicher, TheSliderAndForgetting) {
  EinstellungenImSpeicher cfg;
  EXPECT_FALSE(speichere_schwelle(cfg, "Mic", true));
  EXPECT_EQ(cfg.sets, 0);
  struct Fall {
    double hand;
    std::optional<double> schwelle;
  };
  for (const Fall& f : {Fall{0.05, 0.05}, Fall{0.5, 0.35}, Fall{0.001, 0.004}, Fall{0.0, std::nullopt}}) {
    EinstellungenImSpeicher c;
    ASSERT_TRUE(speichere_schwelle(c, "Mic", false, f.hand, 10.0));
    EXPECT_EQ(schwelle_fuer(c, "Mic"), f.schwelle) << f.hand;
    EXPECT_FALSE(auto_fuer(c, "Mic"));
    EXPECT_EQ(hand_fuer(c, "Mic"), std::min(f.hand, 0.5));
    std::vector<std::string> felder;
    for (const auto& [k, _] : c.objekt[K_EINMESSUNG]["mic"].items()) felder.push_back(k);
    EXPECT_EQ(felder, (std::vector<std::string>{"schwelle", "raum", "stimme", "abstand", "geraet", "fassung", "stufe",
                                                "vorschlag", "geprueft", "stand", "auto", "hand"}));
  }
  Json e = eintrag_mit(0.06, 42.0);
  e["stufe"] = 1;
  e["vorschlag"] = 0.05;
  cfg.objekt[K_EINMESSUNG] = Json{{"mic", e}};
  ASSERT_TRUE(speichere_schwelle(cfg, "MIC", true));
  const Json& neu = cfg.objekt[K_EINMESSUNG]["mic"];
  EXPECT_EQ(neu["schwelle"], 0.05);
  EXPECT_EQ(neu["stufe"], 1);
  EXPECT_EQ(neu["stand"], 42.0);
  EXPECT_EQ(neu["fassung"], 1);
  EXPECT_EQ(neu["geraet"], "MIC");

  const std::string voll = "Mikrofon (Realtek High Definition Audio)";
  const std::string kurz = text::to_utf8(text::from_utf8(geraete_schluessel(voll)).substr(0, 31));
  cfg.objekt[K_EINMESSUNG] = Json{{geraete_schluessel(voll), eintrag_mit(0.05)}, {kurz, eintrag_mit(0.06)}};
  EXPECT_TRUE(vergiss(cfg, voll));
  EXPECT_TRUE(cfg.objekt[K_EINMESSUNG].empty());
  EXPECT_FALSE(vergiss(cfg, voll));
  EXPECT_FALSE(vergiss(cfg, " "));
}

TEST(EinmessungSpeicher, AnInfiniteRatioIsStored) {
  EinstellungenImSpeicher cfg;
  const Ergebnis e = bewerte(std::vector<float>(160000, 0.0f), std::vector<float>(160000, 0.1f));
  ASSERT_TRUE(e.ok);
  ASSERT_TRUE(speichere(cfg, "Mic", e, 1.0));
  EXPECT_TRUE(std::isinf(cfg.objekt[K_EINMESSUNG]["mic"]["abstand"].get<double>()));
  EXPECT_EQ(schwelle_fuer(cfg, "Mic"), SCHWELLE_MIN);
}

}  // namespace
}  // namespace quorvel::einmessung
