#include "core/log_schwaerzen.h"

#include <gtest/gtest.h>

namespace quorvel::log_schwaerzen {
namespace {

struct Fall {
  std::string ein, aus;
};

class Schwaerzen : public ::testing::Test {
 protected:
  void TearDown() override { vergessen(); }
};

TEST_F(Schwaerzen, CarriersAreMaskedByTheirKeys) {
  const Fall faelle[] = {
      {"text=hallo welt sprache=de", "text=[geschwaerzt: 21 Zeichen, 3 Woerter]"},
      {"{'text': 'hallo welt', 'lang': 'de'}", "{'text': [geschwaerzt: 10 Zeichen, 2 Woerter], 'lang': 'de'}"},
      {"Ergebnis(text='hallo welt', lang='de')", "Ergebnis(text=[geschwaerzt: 10 Zeichen, 2 Woerter], lang='de')"},
      {"{\"raw_text\": \"a b c\"}", "{\"raw_text\": [geschwaerzt: 5 Zeichen, 3 Woerter]}"},
      {"Text: hallo welt", "Text: hallo welt"},
      {"context=abc", "context=abc"},
      {"textfeld=abc", "textfeld=abc"},
      {"_text=1", "_text=1"},
      {"text_=1", "text_=1"},
      {"text_len=42", "text_len=[geschwaerzt: 2 Zeichen, 1 Woerter]"},
      {"TRANSCRIPT=\"x y\"", "TRANSCRIPT=[geschwaerzt: 3 Zeichen, 2 Woerter]"},
      {"'text': 'it\\'s ok'", "'text': [geschwaerzt: 8 Zeichen, 2 Woerter]"},
      {"satz=\"\"", "satz=[geschwaerzt: 0 Zeichen, 0 Woerter]"},
      {"rohtext=", "rohtext="},
      {"rohtext=\nnext line here", "rohtext=\n[geschwaerzt: 14 Zeichen, 3 Woerter]"},
      {"text=\"unclosed value here", "text=[geschwaerzt: 20 Zeichen, 3 Woerter]"},
      {"x=1 prompt=abc def\nnext line text=zz",
       "x=1 prompt=[geschwaerzt: 7 Zeichen, 2 Woerter]\nnext line text=[geschwaerzt: 2 Zeichen, 1 Woerter]"},
      {"text = hallo welt", "text = [geschwaerzt: 10 Zeichen, 2 Woerter]"},
      {"{'text': '[geschwaerzt: 5 Zeichen, 1 Woerter]'}", "{'text': '[geschwaerzt: 5 Zeichen, 1 Woerter]'}"},
      {"text = [geschwaerzt: 5 Zeichen, 1 Woerter] more", "text =[geschwaerzt: 41 Zeichen, 6 Woerter]"},
      {"    text = ergebnis.text + zusatz", "    text = [geschwaerzt: 22 Zeichen, 3 Woerter]"},
      {"text='äöü ß'", "text=[geschwaerzt: 5 Zeichen, 2 Woerter]"},
      // Secrets are masked the same way.
      {"password=hunter2", "password=[geschwaerzt: 7 Zeichen, 1 Woerter]"},
      {"{'access_token': 'abc.def'}", "{'access_token': [geschwaerzt: 7 Zeichen, 1 Woerter]}"},
      {"api_key = sk-123", "api_key = [geschwaerzt: 6 Zeichen, 1 Woerter]"},
      {"client_secret: \"s3cr3t\"", "client_secret: [geschwaerzt: 6 Zeichen, 1 Woerter]"},
      {"hotkey=ctrl+space", "hotkey=ctrl+space"},
      {"", ""},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(schwaerzen(f.ein), f.aus) << f.ein;
    EXPECT_EQ(schwaerzen(f.aus), f.aus) << "twice: " << f.ein;
  }
}

TEST_F(Schwaerzen, InvalidUtf8ComesBackAsReplacementCharacter) {
  EXPECT_EQ(schwaerzen("ab\xff" "cd"), "ab\xEF\xBF\xBD" "cd");
}

TEST_F(Schwaerzen, RememberedTextsAreMaskedWherever) {
  merken("hallo welt wie geht es");
  EXPECT_EQ(schwaerzen("Diktat: hallo welt wie geht es!"), "Diktat: [geschwaerzt: 22 Zeichen, 5 Woerter]!");
  EXPECT_EQ(schwaerzen("{'text': 'hallo welt wie geht es'}"), "{'text': '[geschwaerzt: 22 Zeichen, 5 Woerter]'}");
  EXPECT_EQ(schwaerzen("HALLO WELT wie geht es"), "HALLO WELT wie geht es");
}

TEST_F(Schwaerzen, ShortAndSpacelessTextsMaskNothing) {
  merken("  elf zeichen  ");  // 11 without the outer blanks
  EXPECT_EQ(gemerkt_anzahl(), 0u);
  merken("einlangeswortohneleerzeichen");
  EXPECT_EQ(gemerkt_anzahl(), 1u);
  EXPECT_EQ(schwaerzen("x einlangeswortohneleerzeichen"), "x einlangeswortohneleerzeichen");
}

TEST_F(Schwaerzen, ALongLineIsFoundByItsHeadOrTail) {
  std::string lang;
  for (int i = 0; i < 20; ++i) lang += "wort" + std::to_string(i) + " ";
  lang += "ende";
  merken(lang);
  std::string kopf = lang.substr(0, 80), schwanz = lang.substr(lang.size() - 80);
  EXPECT_EQ(schwaerzen("preview " + kopf).find("wort1 "), std::string::npos);
  EXPECT_EQ(schwaerzen("tail " + schwanz).find("ende"), std::string::npos);
  EXPECT_EQ(schwaerzen(lang).rfind("[geschwaerzt: ", 0), 0u);
}

TEST_F(Schwaerzen, TheListKeepsTheNewest64) {
  auto text = [](int i) { return "diktat nummer " + std::to_string(i); };
  for (int i = 0; i < 64; ++i) merken(text(i));
  merken(text(0));  // moves to the newest end
  merken(text(64));
  EXPECT_EQ(gemerkt_anzahl(), 64u);
  EXPECT_NE(schwaerzen(text(0)), text(0));
  EXPECT_EQ(schwaerzen(text(1)), text(1));
}

TEST_F(Schwaerzen, TheFilterRewritesTheRecordForEveryLaterHandler) {
  logging::Record r{"netz", logging::Level::Warning, "text=abc def", "ValueError: prompt='x y'", "stack text=z"};
  SchwaerzFilter f;
  EXPECT_TRUE(f.filter(r));
  EXPECT_EQ(r.message, "text=[geschwaerzt: 7 Zeichen, 2 Woerter]");
  EXPECT_EQ(r.exception_text, "ValueError: prompt=[geschwaerzt: 3 Zeichen, 2 Woerter]");
  EXPECT_EQ(r.stack_text, "stack text=[geschwaerzt: 1 Zeichen, 1 Woerter]");
}

class Collect : public logging::Handler {
 protected:
  void emit(const logging::Record&) override {}
};

TEST_F(Schwaerzen, AttachingTwiceLeavesOneFilter) {
  auto h = std::make_shared<Collect>();
  EXPECT_EQ(an_handler_haengen(h), h);
  an_handler_haengen(h);
  EXPECT_EQ(h->filters().size(), 1u);
  EXPECT_EQ(an_handler_haengen(nullptr), nullptr);
}

}  // namespace
}  // namespace quorvel::log_schwaerzen
