#include "files/abschrift_weiter/daza/rahmen.h"

#include <gtest/gtest.h>

#include "skript.h"

namespace quorvel::abschrift_weiter::daza {
namespace {

using testing::code_von;
using testing::saetze;
using testing::SkriptKi;

TEST(KiRahmen, StartChecksInTheirOrder) {
  SkriptKi ki;
  const Json zwei = saetze({"Hallo", "Welt"});
  struct Fall {
    Json saetze;
    bool mit_frage;
    long long stueck;
    Json sprache;
    const char* code;
  } faelle[] = {
      {zwei, true, 200, "de", "ok"},
      {zwei, true, 24000, " DE_at ", "ok"},
      {zwei, true, 24000, "pt-BR", "ok"},
      {zwei, true, 199, "de", "invalid_input"},
      {zwei, true, 24000, "xx", "invalid_input"},
      {zwei, true, 24000, "", "invalid_input"},
      {zwei, true, 24000, 5, "invalid_input"},
      // No AI and an unknown language are told before the sentences are looked at.
      {Json::array(), false, 24000, "de", "invalid_input"},
      {Json::array(), true, 24000, "xx", "invalid_input"},
      {Json::array(), true, 24000, "de", "empty_session"},
      {Json::parse(R"([{"start_s": 0, "text": "a"}])"), true, 24000, "de", "invalid_input"},
  };
  for (const auto& f : faelle) {
    KiEingabe e;
    if (f.mit_frage) e.frage = ki.frage();
    e.stueck_zeichen = f.stueck;
    e.sprache = f.sprache;
    EXPECT_EQ(code_von([&] { start(f.saetze, e); }), f.code) << f.saetze.dump() << " " << f.sprache.dump();
  }
  EXPECT_TRUE(ki.auftraege.empty());
}

TEST(KiRahmen, RunRecordTakesTheLongerLengthAndTheLanguageName) {
  SkriptKi ki;
  KiEingabe e;
  e.frage = ki.frage();
  e.sprache = "pt_BR";
  e.dauer_s = 5.0;
  const Start s = start(saetze({"a", "b"}), e);
  EXPECT_EQ(s.lauf.code, "pt");
  EXPECT_EQ(s.lauf.sprache, "Portuguese");
  EXPECT_DOUBLE_EQ(s.lauf.dauer_s, 20.0);
  EXPECT_FALSE(s.lauf.mit_spuren);
  e.dauer_s = 99.0;
  EXPECT_DOUBLE_EQ(start(saetze({"a", "b"}), e).lauf.dauer_s, 99.0);
}

TEST(KiRahmen, SpeakerHintOnlyWhenSpeakersAreNamed) {
  SkriptKi ki;
  KiEingabe e;
  e.frage = ki.frage();
  const Start einer = start(saetze({"a", "b"}, {"S1", "S1"}), e);
  EXPECT_EQ(mit_namen("Do it.", einer.roh), "Do it.");
  e.namen = {{"S1", "Anna"}, {"S2", "Ben"}};
  const Start zwei = start(saetze({"a", "b"}, {"S1", "S2"}), e);
  EXPECT_EQ(mit_namen("Do it.", zwei.roh),
            "Do it. Each line starts with the time and then the name of the speaker, like [hh:mm:ss] Name: text.");
}

TEST(KiRahmen, CheckedRequestRepeatsOnceWithoutALanguage) {
  const auto pruefer = [](const Json& w) -> int {
    if (!w.is_object() || !w.contains("ok")) throw sitzung_ki::Unbrauchbar("missing_ok");
    return 1;
  };
  {
    SkriptKi ki({std::string(R"({"nein": 1})"), std::string(R"({"ok": 1})")});
    Lauf lauf(ki.frage(), "de", "German", 10, false, {}, {});
    EXPECT_EQ(frage_mit_klar<int>(lauf, "antwort", "PROMPT", pruefer), 1);
    ASSERT_EQ(ki.auftraege.size(), 2u);
    EXPECT_EQ(ki.auftraege[0], "PROMPT");
    EXPECT_EQ(ki.auftraege[1],
              "PROMPT\n\nYour previous answer could not be read (missing_ok). Answer again. Reply with ONE JSON object "
              "and nothing else: no code fence, no text before or after it, no comments. Use exactly the keys from the "
              "shape above, in English. Keep the language rule from the task.");
  }
  {
    SkriptKi ki({std::string("")});
    Lauf lauf(ki.frage(), "de", "German", 10, false, {}, {});
    EXPECT_EQ(code_von([&] { frage_mit_klar<int>(lauf, "antwort", "P", pruefer); }), "invalid_response:empty_answer");
    EXPECT_EQ(ki.auftraege.size(), 2u);
  }
}

TEST(KiRahmen, FailuresOfTheAiKeepTheirCodeOnlyWhenItIsOne) {
  struct Fall {
    std::string code;
    const char* erwartet;
  } faelle[] = {{"quota", "quota"},     {"context_limit", "context_limit"}, {"Network", "internal"},
                {"cancelled", "cancelled"}, {std::string(33, 'a'), "internal"}, {"net-work", "internal"}};
  for (const auto& f : faelle) {
    SkriptKi ki({SkriptKi::Fehlschlag{f.code}});
    Lauf lauf(ki.frage(), "de", "German", 10, false, {}, {});
    EXPECT_EQ(code_von([&] { frage_mit_klar<int>(lauf, "x", "P", [](const Json&) { return 1; }); }), f.erwartet)
        << f.code;
    EXPECT_EQ(ki.auftraege.size(), 1u) << f.code;
  }
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::daza
