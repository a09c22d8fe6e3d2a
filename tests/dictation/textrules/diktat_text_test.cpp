#include "dictation/textrules/diktat_text.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "dictation/textrules/dictionary_store.h"
#include "dictation/textrules/text_styles.h"

namespace quorvel::diktat_text {
namespace {

using Json = nlohmann::ordered_json;

std::shared_ptr<const Json> record(const char* json) { return std::make_shared<const Json>(Json::parse(json)); }

Eingabe mit(std::shared_ptr<const Json> woerterbuch, Json cleanup = Json::object()) {
  Eingabe e;
  e.cleanup = std::move(cleanup);
  e.cleanup["fillers"] = Json::array({"äh", "ähm"});
  e.woerterbuch = std::move(woerterbuch);
  e.sprache = "de";
  return e;
}

TEST(DictationText, StagesRunInTheirOrder) {
  const auto leer = record(R"({"replacements": {}, "terms": [], "blockwords": []})");
  // The replacement runs after the cleanup capitalised the sentence start and
  // before the style: its target stays as the user wrote it.
  auto e = mit(record(R"({"replacements": {"kwörvel": "quorvel"}, "terms": [], "blockwords": []})"));
  EXPECT_EQ(verarbeite("ähm kwörvel ist da. Thanks for watching.", e).text, "quorvel ist da.");

  // The blockwords see what the replacements wrote, and the style's final
  // mark comes after both.
  e = mit(record(R"({"replacements": {"kwörvel": "mist"}, "terms": [], "blockwords": ["mist"]})"),
          Json{{"blockwords_enabled", true}, {"blockwords_mode", "mask"}});
  e.style_preset = "email";
  EXPECT_EQ(verarbeite("das ist kwörvel", e).text, "Das ist m***.");

  // A messenger in front and the switch on: the chat style of that program.
  e = mit(leer, Json{{"stil_je_programm", true}});
  e.ziel_programm = "slack.exe";
  const Ergebnis chat = verarbeite("bis gleich.", e);
  EXPECT_EQ(chat.stil, "chat");
  EXPECT_EQ(chat.text, "bis gleich");

  // Closing phrases and final marks only on the last piece.
  e = mit(leer);
  e.ist_textende = false;
  EXPECT_NE(verarbeite("Das ist gut. Thanks for watching.", e).text.find("Thanks for watching"), std::string::npos);
}

TEST(DictationText, ModelStageSitsBetweenRulesAndDictionary) {
  auto e = mit(record(R"({"replacements": {"zahlen": "Zahlen"}, "terms": [], "blockwords": []})"));
  std::string gesehen;
  e.modellstufe = [&](const std::string& text, const Json&) {
    gesehen = text;
    return Modellschritt{.text = text + " zahlen", .geaendert = true, .grund = "", .hinweis = "Satz",
                         .dauer_s = 0.25, .protokoll = ""};
  };
  const auto r = verarbeite("ähm wir schauen", e);
  EXPECT_EQ(gesehen, "Wir schauen.");  // after the cleanup and the rule stage
  EXPECT_EQ(r.text, "Wir schauen. Zahlen");  // the dictionary saw the model's text
  EXPECT_TRUE(r.geaendert);
  EXPECT_EQ(r.hinweis, "Satz");
  EXPECT_EQ(r.dauer_s, 0.25);

  e.ohne_modell = true;
  EXPECT_EQ(verarbeite("ähm wir schauen", e).text, "Wir schauen.");
  e.ohne_modell = false;
  e.modellstufe = [](const std::string&, const Json&) -> Modellschritt { throw std::runtime_error("weg"); };
  const auto ohne = verarbeite("ähm wir schauen", e);
  EXPECT_EQ(ohne.text, "Wir schauen.");
  EXPECT_TRUE(ohne.modell_fehler);  // reported, for the caller's log
}

TEST(DictationText, TheModelStageGetsTheStylesEffectiveSettings) {
  auto e = mit(record(R"({"replacements": {}, "terms": [], "blockwords": []})"), Json{{"modellstufe", "gruendlich"}});
  Json gesehen;
  e.modellstufe = [&](const std::string& text, const Json& cl) {
    gesehen = cl;
    return Modellschritt{.text = text, .geaendert = false, .grund = "", .hinweis = "", .dauer_s = 0.0, .protokoll = ""};
  };
  e.style_preset = "roh";
  verarbeite("wir schauen", e);
  EXPECT_EQ(gesehen, text_styles::effective_cleanup(e.cleanup, "roh"));
}

TEST(DictationText, ABlockwordCanLeaveNothing) {
  auto e = mit(record(R"({"replacements": {}, "terms": [], "blockwords": ["mist"]})"),
               Json{{"blockwords_enabled", true}, {"blockwords_mode", "omit"}});
  EXPECT_EQ(verarbeite("Mist", e).text, "");
  EXPECT_EQ(verarbeite("", e).text, "");
  e.cleanup["blockwords_mode"] = "mask";
  EXPECT_EQ(verarbeite("So ein Mist heute.", e).text.find("Mist"), std::string::npos);
}

class DictationTextStore : public testing::DataFolderTest {};

TEST_F(DictationTextStore, WithoutARecordTheStoredDictionaryServes) {
  dictionary::set_account("");
  Json data = Json::parse(R"({"replacements": {"foo": "Bar"}})");
  dictionary::save(data);
  Eingabe e;
  EXPECT_EQ(verarbeite("foo", e).text, "Bar");
}

}  // namespace
}  // namespace quorvel::diktat_text
