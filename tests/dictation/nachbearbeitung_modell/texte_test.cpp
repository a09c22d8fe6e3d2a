#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dictation/nachbearbeitung_modell/texte.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

using J = nlohmann::ordered_json;

class StufenTexte : public ::testing::Test {
 protected:
  void TearDown() override {
    setze_uebersetzung({});
    FREIGEGEBEN = false;
  }
  // A catalogue of the given keys and texts.
  static void katalog(std::map<std::string, std::string> eintraege) {
    auto geteilt = std::make_shared<std::map<std::string, std::string>>(std::move(eintraege));
    setze_uebersetzung({.hat = [geteilt](const std::string& k) { return geteilt->count(k) != 0; },
                        .t = [geteilt](const std::string& k, const Werte&) { return geteilt->at(k); }});
  }
};

TEST_F(StufenTexte, StepSentencesNameTheVisibleRung) {
  EXPECT_EQ(_rueckfall_satz(*sprosse(3)),
            "Die Nachbesserung hat auf diesem Rechner zuletzt dreimal zu lange gebraucht. Quorvel ist deshalb "
            "eine Stufe zurueckgegangen: \"Satzenden, sicherer\". Unter Text, Reiter Satzzeichen, kannst du das "
            "zurueckdrehen.");
  EXPECT_NE(_rueckfall_satz(*sprosse(1)).find("\"Nur Regeln\""), std::string::npos);
  EXPECT_NE(_aufstieg_satz(*sprosse(4)).find("hoeher gehen: \"Zeichen setzen\"."), std::string::npos);

  katalog({{"text.marks.2", "Punkte"}, {"text.marks.4", ""}});
  EXPECT_EQ(_stufen_name(*sprosse(2)), "Punkte");
  EXPECT_EQ(_stufen_name(*sprosse(3)), "Punkte");
  EXPECT_EQ(_stufen_name(*sprosse(5)), "Zeichen setzen, genauer");
}

TEST_F(StufenTexte, TranslationFallsBackToGerman) {
  EXPECT_EQ(_t("x", "Wert {stufe} bleibt"), "Wert {stufe} bleibt");
  EXPECT_EQ(_t("x", "Wert {stufe}", {{"stufe", "A"}}), "Wert A");
  EXPECT_EQ(_t("x", "Wert {andere}", {{"stufe", "A"}}), "Wert {andere}");
  setze_uebersetzung({.hat = [](const std::string&) -> bool { throw std::runtime_error("kaputt"); },
                      .t = [](const std::string&, const Werte&) { return std::string("nie"); }});
  EXPECT_EQ(_t("x", "Wert {stufe}", {{"stufe", "A"}}), "Wert A");
  katalog({{"x", "Value"}});
  EXPECT_EQ(_t("x", "Wert"), "Value");
}

TEST_F(StufenTexte, StageIsOnOnlyWhenConfirmedAndCleanupRuns) {
  struct Fall {
    J cfg;
    const char* stufe;  // null: off
  };
  const Fall faelle[] = {
      {J(), nullptr},
      {J::object(), nullptr},
      {J{{"modellstufe", "gruendlich"}}, nullptr},
      {J{{"modellstufe", "gruendlich"}, {"modellstufe_bestaetigt", true}}, "gruendlich"},
      {J{{"modellstufe", " Leicht "}, {"modellstufe_bestaetigt", 1}}, "leicht"},
      {J{{"modellstufe", "gruendlich"}, {"modellstufe_bestaetigt", true}, {"enabled", false}}, nullptr},
      {J{{"modellstufe", "aus"}, {"modellstufe_bestaetigt", true}}, nullptr},
      {J{{"modellstufe_bestaetigt", true}}, nullptr},
      {J{{"modellstufe", 7}, {"modellstufe_bestaetigt", true}}, nullptr},
  };
  for (const auto& f : faelle) {
    const Stufe* st = stufe_von(f.cfg);
    EXPECT_EQ(st == nullptr ? std::string("-") : std::string(st->schluessel), f.stufe ? f.stufe : "-")
        << f.cfg.dump();
    EXPECT_EQ(ist_aktiv(f.cfg), f.stufe != nullptr);
  }
}

TEST_F(StufenTexte, RungCardsOfferNothingThatIsNotReleased) {
  const auto ohne = sprossen_texte();
  ASSERT_EQ(ohne.size(), 7u);
  EXPECT_TRUE(ohne[0].ist_meine && ohne[0].traegt && ohne[0].waehlbar && ohne[0].freigegeben);
  EXPECT_EQ(ohne[0].nicht_verfuegbar, "");
  for (std::size_t i = 1; i < 7; ++i) {
    EXPECT_FALSE(ohne[i].traegt || ohne[i].waehlbar || ohne[i].freigegeben || ohne[i].ist_meine) << i;
    EXPECT_EQ(ohne[i].download_mb, 0);
    EXPECT_EQ(ohne[i].nicht_verfuegbar.rfind("Diese Stufe ist noch nicht fertig.", 0), 0u);
  }
  for (const auto& k : ohne) EXPECT_EQ(k.dauer, "");

  const Einstufung vier{.sprosse = sprosse(4), .gruende = {}, .fehlt_fuer_hoeher = {}, .warnung = {},
                        .gemm = 434.0, .gemessen = true, .wahl_bis = 5};
  auto mit = sprossen_texte(&vier);
  for (const auto& k : mit) {
    EXPECT_EQ(k.traegt, k.nummer <= 4);
    EXPECT_EQ(k.ist_meine, k.nummer == 4);
    EXPECT_EQ(k.waehlbar, k.nummer == 1);
  }
  EXPECT_EQ(mit[0].dauer, "");
  EXPECT_EQ(mit[3].dauer, "Quorvel hat gemessen: hier ist das praktisch sofort fertig.");

  FREIGEGEBEN = true;
  mit = sprossen_texte(&vier);
  for (const auto& k : mit) EXPECT_EQ(k.waehlbar, k.nummer <= 5) << k.nummer;
  EXPECT_EQ(mit[4].download_mb, 278);
  EXPECT_EQ(mit[4].nicht_verfuegbar, "");
}

TEST_F(StufenTexte, DurationLinesAndTryOut) {
  // Rung 4 needs about 0.0968 s at 434 GFLOP/s, so 0.25 s at 168.
  const double gemm_fuer_zweieinhalb = 434.0 * 0.096789 / 2.5;
  EXPECT_EQ(dauer_text(*sprosse(4), gemm_fuer_zweieinhalb),
            "Quorvel hat gemessen: hier braucht das rund 2,5 Sekunden je Diktat von 200 Woertern.");
  EXPECT_EQ(dauer_text(*sprosse(2), 434.0), "Quorvel hat gemessen: hier ist das praktisch sofort fertig.");
  EXPECT_EQ(dauer_text(*sprosse(4), 0.0), "");

  const J cfg = {{"sprosse_gemm_gflops", gemm_fuer_zweieinhalb}};
  EXPECT_EQ(probelauf(*sprosse(1), cfg, 400.0),
            std::make_pair(std::optional<double>(),
                           std::string("Diese Stufe rechnet nach Regeln und ist in Sekundenbruchteilen fertig. "
                                       "Sie laedt nichts herunter.")));
  EXPECT_FALSE(probelauf(*sprosse(4), cfg).first.has_value());
  EXPECT_EQ(probelauf(*sprosse(4), cfg).second.rfind("Diese Stufe ist noch nicht fertig.", 0), 0u);
  FREIGEGEBEN = true;
  const auto [s, satz] = probelauf(*sprosse(4), cfg);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(satz, "Auf deinem Rechner rund 2,5 Sekunden je Diktat von 200 Woertern. Herunterladen und ausprobieren?");
  EXPECT_EQ(probelauf(*sprosse(4), J{{"sprosse_gemm_gflops", "schnell"}}).second,
            "Quorvel konnte die Rechenleistung dieses Rechners nicht messen und sagt darum keine Dauer zu.");
}

TEST_F(StufenTexte, NoticesBeforeAChange) {
  EXPECT_EQ(zeitzusage(),
            "Quorvel bricht jede Nachbesserung nach 30 Sekunden ab und fuegt dann den Text ohne sie ein. Laenger "
            "wartest du nie.");
  for (const auto schluessel : {std::optional<std::string_view>(), std::optional<std::string_view>("aus"),
                                std::optional<std::string_view>("quatsch")}) {
    EXPECT_EQ(erst_warnung(schluessel).rfind("Beim ersten Einschalten laedt Quorvel einmalig rund 507 MB herunter - ", 0), 0u);
  }
  EXPECT_EQ(erst_warnung_sprosse(*sprosse(1)),
            "Diese Stufe laedt nichts herunter und braucht kein Internet. Sie laeuft ab dem ersten Diktat.");
  EXPECT_EQ(erst_warnung_sprosse(*sprosse(6)).rfind("Diese Stufe ist noch nicht fertig.", 0), 0u);
  FREIGEGEBEN = true;
  EXPECT_EQ(erst_warnung_sprosse(*sprosse(6)).rfind("Beim Wechsel auf diese Stufe laedt Quorvel einmalig rund 344 MB herunter.", 0), 0u);
}

TEST_F(StufenTexte, LevelCardsInLevelOrder) {
  const auto karten = stufen_texte();
  ASSERT_EQ(karten.size(), 3u);
  EXPECT_EQ(karten[1].schluessel, "gruendlich");
  EXPECT_EQ(karten[2].was.rfind("Wie \"Gruendlich\", streicht", 0), 0u);
}

TEST_F(StufenTexte, NoEvaluatorIsReleased) {
  EXPECT_THROW(bewerter_fuer(*sprosse(1)), NichtVorhanden);
  for (int n = 2; n <= 7; ++n) EXPECT_THROW(bewerter_fuer(*sprosse(n)), NichtFreigegeben);
  FREIGEGEBEN = true;
  EXPECT_THROW(bewerter_fuer(*sprosse(4)), NichtVorhanden);
  EXPECT_THROW(Bewerter().zeichen({"a"}), NichtFreigegeben);
}

TEST_F(StufenTexte, LabelWriterSetsOnlyAllowedMarks) {
  struct Fall {
    std::string text;
    std::vector<std::string> labels;
    int sprosse;
    std::string ergebnis;
  };
  const Fall faelle[] = {
      {"eins zwei drei", {"komma", "satzende"}, 2, "Eins zwei. Drei"},
      {"eins, zwei drei", {"komma", "komma"}, 4, "Eins, zwei, drei"},
      {"eins zwei drei", {"satzende"}, 4, "Eins. Zwei drei"},
      {"eins zwei", {"", "satzende", "frage", "komma"}, 4, "Eins zwei."},
      {"eins zwei", {"ausruf", ""}, 6, "Eins zwei"},
      {"  E-Mail senden ", {"komma", "bindestrich"}, 6, "E-Mail, senden-"},
      {" ... !", {"satzende"}, 6, " ... !"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(setze_zeichen(f.text, f.labels, *sprosse(f.sprosse)), f.ergebnis) << f.text;
  }
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
