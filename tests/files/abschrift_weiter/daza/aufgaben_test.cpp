#include "files/abschrift_weiter/daza/daza.h"

#include <gtest/gtest.h>

#include "skript.h"

namespace quorvel::abschrift_weiter::daza {
namespace {

using testing::code_von;
using testing::Eingabe;
using testing::mit_pausen;
using testing::SkriptKi;

const char* SATZ = "List the tasks, to-dos and agreements that someone has to act on";

TEST(Aufgaben, OnePieceHasNoPartPrefixAndNoTasksIsAResult) {
  SkriptKi ki({std::string(R"({"tasks": []})")});
  Eingabe in(ki);
  EXPECT_TRUE(aufgaben(mit_pausen({"Hallo."}), in.e).empty());
  ASSERT_EQ(ki.auftraege.size(), 1u);
  EXPECT_NE(ki.auftraege[0].find(std::string("\nTASK\n") + SATZ), std::string::npos);
  EXPECT_NE(ki.auftraege[0].find(R"(If there are none, reply with {"tasks": []}.)"), std::string::npos);
  EXPECT_EQ(in.fortschritt, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
}

TEST(Aufgaben, PiecesMergeFirstOccurrenceWins) {
  SkriptKi ki({std::string(R"({"tasks": [{"text": "Angebot an Müller schicken.", "who": "Anna", "start": "00:00:02"},
                                          {"text": "...!"}, {"text": "Bericht lesen", "who": "Ich"}]})"),
               std::string(R"({"tasks": [{"text": "angebot an müller schicken", "who": "Ben"}, {"text": "Neu", "who": "Vizo"}]})"),
               std::string(R"({"tasks": []})")});
  Eingabe in(ki);
  in.e.stueck_zeichen = 200;
  const auto liste = aufgaben(mit_pausen({std::string(150, 'a'), std::string(150, 'b'), std::string(150, 'c')}), in.e);
  ASSERT_EQ(ki.auftraege.size(), 3u);
  EXPECT_NE(ki.auftraege[1].find(std::string("\nTASK\nThis is part 2 of 3 of a long session. ") + SATZ),
            std::string::npos);
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0].wer, "Anna");
  EXPECT_EQ(liste[0].start_s, 2.0);
  EXPECT_EQ(liste[1].text, "Bericht lesen");
  EXPECT_TRUE(liste[1].fuer_mich);
  EXPECT_EQ(liste[1].wer, "");
  EXPECT_EQ(liste[2].wer, "Vizo");
  EXPECT_FALSE(liste[2].fuer_mich);
  EXPECT_EQ(in.fortschritt.back(), (std::pair<int, int>{3, 3}));
}

TEST(Aufgaben, AtMostFiftyInPieceAndAnswerOrder) {
  SkriptKi ki;
  int stueck = 0;
  ki.antwort_aus = [&](const std::string&) {
    Json t = Json::array();
    for (int i = 0; i < 35; ++i) t.push_back("Aufgabe " + std::to_string(stueck * 100 + i));
    ++stueck;
    return Json{{"tasks", t}}.dump();
  };
  Eingabe in(ki);
  in.e.stueck_zeichen = 200;
  const auto liste = aufgaben(mit_pausen({std::string(150, 'a'), std::string(150, 'b')}), in.e);
  ASSERT_EQ(liste.size(), 50u);
  EXPECT_EQ(liste[34].text, "Aufgabe 34");
  EXPECT_EQ(liste[35].text, "Aufgabe 100");
  EXPECT_EQ(liste[49].text, "Aufgabe 114");
}

TEST(Aufgaben, ALaterUnusablePieceFailsTheWholeList) {
  SkriptKi ki({std::string(R"({"tasks": ["Eins"]})"), std::string("kein json"), std::string(R"({"x": 1})")});
  Eingabe in(ki);
  in.e.stueck_zeichen = 200;
  EXPECT_EQ(code_von([&] { aufgaben(mit_pausen({std::string(150, 'a'), std::string(150, 'b')}), in.e); }),
            "invalid_response:missing_tasks");
  EXPECT_EQ(ki.auftraege.size(), 3u);
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::daza
