#include <gtest/gtest.h>

#include <QJSEngine>
#include <QStringList>

#include <fstream>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/woerterbuch_regeln.h"
#include "app_test_support.h"
#include "data_folders.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

TEST(WoerterbuchRegeln, RowsBecomeAReplacementMapAsASaveStoresIt) {
  const Json zeilen = Json::array({
      Json{{"source", " Kuhberg "}, {"target", " Kuberg "}},
      Json{{"source", "   "}, {"target", "weg"}},
      Json{{"target", "ohne Quelle"}},
      "keine Zeile",
      Json{{"source", "ABC"}, {"target", "erst"}},
      Json{{"source", "abc"}, {"target", "klein"}},
      Json{{"source", "ABC"}, {"target", "zuletzt"}},
  });
  const Json reps = fenster::ersetzungen_normalisieren(zeilen);
  EXPECT_EQ(reps.dump(), R"({"Kuhberg":"Kuberg","ABC":"zuletzt","abc":"klein"})");
  EXPECT_EQ(fenster::ersetzungen_normalisieren(Json("x")), Json::object());
  EXPECT_EQ(fenster::woerter_normalisieren(Json::array({" a ", "", "  ", "b"})), (std::vector<std::string>{"a", "b"}));
}

TEST(WoerterbuchRegeln, ThePreviewUsesOnlyThePagesValues) {
  const Json stand = {{"replacements", Json::array({Json{{"source", "Kuhberg"}, {"target", "Kuberg"}},
                                                    Json{{"source", "  "}, {"target", "nie"}}})},
                      {"blockwords", Json::array({"Mist"})}};
  EXPECT_EQ(fenster::woerterbuch_vorschau(stand, "Der kuhberg ist Mist"), "Der Kuberg ist Mist");
  Json an = stand;
  an["blockwordsEnabled"] = true;
  EXPECT_EQ(fenster::woerterbuch_vorschau(an, "Der kuhberg ist Mist"), "Der Kuberg ist M***");
  an["blockwordsMode"] = "omit";
  EXPECT_EQ(fenster::woerterbuch_vorschau(an, "Der kuhberg ist Mist"), "Der Kuberg ist");
  EXPECT_EQ(fenster::woerterbuch_vorschau(an, ""), "");
  EXPECT_EQ(fenster::woerterbuch_vorschau(Json(false), "bleibt"), "bleibt");
}

class Blockwoerter : public testing::DataFolderTest {};

TEST_F(Blockwoerter, TheListSkipsCommentsAndBlankLinesAndAFaultyFileGivesNone) {
  const auto pfad = work() / "bw.txt";
  std::ofstream(pfad, std::ios::binary) << "# Kopf\n\n  eins \r\n#zwei\nzwei\neins\n";
  EXPECT_EQ(fenster::blockwoerter_aus_datei(pfad), (std::vector<std::string>{"eins", "zwei", "eins"}));
  std::ofstream(pfad, std::ios::binary) << "gut\n\xff\xfe kaputt\n";
  EXPECT_TRUE(fenster::blockwoerter_aus_datei(pfad).empty());
  EXPECT_TRUE(fenster::blockwoerter_aus_datei(work() / "fehlt.txt").empty());

  // The shipped list, through the bridge.
  testing::widget_app();
  fenster::Hauptbruecke b;
  const QStringList geliefert = b.defaultBlockwords().toStringList();
  EXPECT_FALSE(geliefert.isEmpty());
  for (const QString& w : geliefert) EXPECT_FALSE(w.isEmpty() || w.startsWith('#')) << w.toStdString();

  QJSEngine js;
  const QVariant seite = QVariant::fromValue(
      js.evaluate("({replacements: [{source: 'eins', target: '1'}], blockwordsEnabled: false, blockwords: ['zwei']})"));
  EXPECT_EQ(b.previewDictText(seite, "eins zwei"), "1 zwei");
  EXPECT_EQ(b.previewDictText(seite, ""), "");
}

}  // namespace
}  // namespace quorvel::start
