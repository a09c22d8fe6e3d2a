#include "sessions/sitzung_export/gestalt.h"

#include <gtest/gtest.h>

#include "export_test_helfer.h"

namespace quorvel::sitzung_export {
namespace {

Json satz(Json text, Json start, Json ende, std::string spur = "mikro") {
  Json s = {{"spur", spur}, {"text", std::move(text)}};
  if (!start.is_null()) s["start_s"] = std::move(start);
  if (!ende.is_null()) s["ende_s"] = std::move(ende);
  return s;
}

TEST(ExportOrdne, TextsTimesAndKeys) {
  EXPECT_TRUE(_ordne(Json()).empty());
  EXPECT_TRUE(_ordne(Json::array()).empty());
  const Json saetze = Json::array({
      satz(nullptr, 1, 2), satz("   ", 1, 2), satz(0, 1, 2),  // dropped
      satz(5, 30, 31),                                            // the number as text
      satz("\x01\x01", 40, 41),                                   // stays, as U+FFFD
      satz("neg", -3, -1), satz("rueck", 5, 3), satz("ohne ende", 6, nullptr), satz("text", "12.5", nullptr),
      satz("kaputt", "zwölf", 3), satz("  viel \n\t Raum  ", 50, 51),
  });
  const auto o = _ordne(saetze);
  ASSERT_EQ(o.size(), 8u);
  struct Erwartet {
    std::string text;
    double start, ende;
  };
  // Stable by start: "neg" and "kaputt" both at 0, in input order.
  const std::vector<Erwartet> e{{"neg", 0, 0},        {"kaputt", 0, 0},  {"rueck", 5, 5},
                                {"ohne ende", 6, 6},  {"text", 12.5, 12.5}, {"5", 30, 31},
                                {"\uFFFD\uFFFD", 40, 41}, {"viel Raum", 50, 51}};
  for (std::size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o[i].text, e[i].text);
    EXPECT_DOUBLE_EQ(o[i].start, e[i].start);
    EXPECT_DOUBLE_EQ(o[i].ende, e[i].ende);
  }
}

TEST(ExportOrdne, KeysFollowTheSpeakerThenTheTrack) {
  struct Fall {
    Json spur, sprecher;
    std::string schluessel;
  };
  for (const Fall& f : std::vector<Fall>{{"Mikro", nullptr, "desktop"},
                                         {nullptr, nullptr, "desktop"},
                                         {"desktop", nullptr, "desktop"},
                                         {"datei", nullptr, "datei"},
                                         {"marke", nullptr, "marke"},
                                         {"mikro", "S2", "S2"},
                                         {"mikro", "S999", "S999"},
                                         {"mikro", "S0", "mikro"},
                                         {"mikro", "S01", "mikro"},
                                         {"mikro", "S1000", "mikro"},
                                         {"mikro", 2, "mikro"}}) {
    Json s = {{"text", "x"}, {"start_s", 1}};
    if (!f.spur.is_null()) s["spur"] = f.spur;
    if (!f.sprecher.is_null()) s["sprecher"] = f.sprecher;
    SCOPED_TRACE(s.dump());
    EXPECT_EQ(_ordne(Json::array({s})).at(0).schluessel, f.schluessel);
  }
}

TEST(ExportWer, NamesOfTracksAndSpeakers) {
  const Json namen = {{"S2", "  Vizo   Maria "}, {"S4", std::string(60, 'n')}, {"S5", 7}};
  const auto wer = _wer_fn("Du", "Andere", namen);
  EXPECT_EQ(wer("mikro"), "Du");
  EXPECT_EQ(wer("desktop"), "Andere");
  EXPECT_EQ(wer("datei"), "");
  EXPECT_EQ(wer("marke"), "");
  EXPECT_EQ(wer("S2"), "Vizo Maria");
  EXPECT_EQ(wer("S3"), "Sprecher 3");
  EXPECT_EQ(wer("S4"), std::string(40, 'n'));
  EXPECT_EQ(wer("S5"), "Sprecher 5");  // a name that is no text counts as absent
  EXPECT_EQ(_wer_fn("Du", "Andere", nullptr, "Speaker")("S3"), "Speaker 3");
  EXPECT_EQ(_wer_fn("Du", "Andere", Json::array(), "")("S3"), "Sprecher 3");
}

TEST(ExportAbsaetze, RecordingTracksRunOnFilesBreakAtPausesAndLength) {
  const auto wer = _wer_fn("Du", "Andere");
  auto texte = [&](const Json& s) {
    std::vector<std::string> t;
    for (const auto& a : _absaetze(s, wer)) t.push_back(a.sprecher + "|" + a.text);
    return t;
  };
  EXPECT_EQ(texte(Json::array({satz("a", 0, 1), satz("b", 29, 30)})), std::vector<std::string>{"Du|a b"});
  EXPECT_EQ(texte(Json::array({satz("a", 0, 1, "datei"), satz("b", 4, 5, "datei")})),
            (std::vector<std::string>{"|a", "|b"}));
  EXPECT_EQ(texte(Json::array({satz("a", 0, 1, "datei"), satz("b", 3.5, 5, "datei")})),
            std::vector<std::string>{"|a b"});
  EXPECT_EQ(texte(Json::array({satz("a", 0, 1), satz("b", 2, 3, "desktop"), satz("c", 4, 5)})),
            (std::vector<std::string>{"Du|a", "Andere|b", "Du|c"}));
  // 699 characters still take the next sentence, 700 do not.
  for (const auto& [lang, absaetze] : std::vector<std::pair<std::size_t, std::size_t>>{{699, 1}, {700, 2}}) {
    const auto a = _absaetze(Json::array({satz(std::string(lang, 'x'), 0, 1, "datei"), satz("y", 1, 2, "datei")}), wer);
    EXPECT_EQ(a.size(), absaetze) << lang;
  }
}

TEST(ExportZeit, MarksAndHeaderLine) {
  EXPECT_EQ(_zeit(12.9), "00:00:12");
  EXPECT_EQ(_zeit(3725), "01:02:05");
  EXPECT_EQ(_zeit(360000), "100:00:00");
  EXPECT_EQ(_zeit(-4), "00:00:00");
  EXPECT_EQ(_zeit(59.99), "00:00:59");
  EXPECT_EQ(_kopfzeile(testing::beginn(), 3725), "2026-10-10 09:30 \u00b7 01:02:05");
}

TEST(ExportBeschrifte, OnlyGivenTextsReplaceTheGermanOnes) {
  EXPECT_EQ(_beschrifte(nullptr), BESCHRIFTUNG());
  const auto b = _beschrifte(Json{{"text", "Transcript"}, {"punkte", ""}, {"extra", "x"}});
  EXPECT_EQ(b.at("text"), "Transcript");
  EXPECT_EQ(b.at("punkte"), "Das Wichtigste");
  EXPECT_EQ(b.at("extra"), "x");
  EXPECT_EQ(BESCHRIFTUNG().at("text"), "Text");
}

}  // namespace
}  // namespace quorvel::sitzung_export
