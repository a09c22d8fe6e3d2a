#include "files/konverter/dokumente/dokumente.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::dokumente {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

// Blocks in a short form for comparison: kind, level and text, runs marked
// as *i*, **b**, `c` and [t](l).
std::string kurz(const std::vector<Block>& bloecke) {
  std::string aus;
  for (const auto& b : bloecke) {
    aus += b.art + std::to_string(b.stufe) + ":";
    for (const auto& l : b.laeufe) {
      std::string t = l.text;
      if (l.code) t = "`" + t + "`";
      if (l.fett) t = "**" + t + "**";
      if (l.kursiv) t = "*" + t + "*";
      if (!l.link.empty()) t = "[" + t + "](" + l.link + ")";
      aus += t + "/";
    }
    aus += "\n";
  }
  return aus;
}

class Markdown : public quorvel::testing::DataFolderTest {
 protected:
  fs::path ordner = quorvel::testing::fresh_directory("md");
  std::vector<Block> lesen(const std::string& text) {
    write_file(ordner / "a.md", text);
    return lies_md(ordner / "a.md");
  }
  std::string geschrieben(const std::vector<Block>& b) {
    schreibe_md(b, ordner / "aus.md");
    return read_file(ordner / "aus.md");
  }
};

TEST_F(Markdown, LinesAreReadByTheFirstRuleThatFits) {
  struct Fall {
    const char* name;
    std::string md;
    std::string bloecke;
  };
  const std::vector<Fall> faelle = {
      {"empty file", "", ""},
      {"unclosed fence with a language", "```py\nx = 1\n  y\n", "code0:x = 1\n  y\n/\n"},
      {"closing fence with text behind it", "```\na\n``` egal\nb", "code0:a/\np0:b/\n"},
      {"tildes and indentation are text", "~~~\n    eingerueckt", "p0:~~~ eingerueckt/\n"},
      {"pipes without separator", "a | b\nc | d", "p0:a | b c | d/\n"},
      {"separator of another width", "a | b\n---", "p0:a | b/\n"},
      {"one cell over hyphens", "| a |\n---", "tabelle1:a/\n"},
      {"escaped pipe alone", "a \\| b\n---", "tabelle1:a | b/\n"},
      {"rows padded to the widest", "| a | b |\n|---|:--:|\n| 1 |\n| 1 | 2 | 3 |\n\n| x |",
       "tabelle1:a | b | \n1 |  | \n1 | 2 | 3/\np0:| x |/\n"},
      {"heading trims closing hashes", "## Titel ##\n# Ende#\n# \n", "h2:Titel/\nh1:Ende/\nh1:/\n"},
      {"no heading", "#Text\n####### sieben\n  # eingerueckt", "p0:#Text ####### sieben # eingerueckt/\n"},
      {"setext lines are no heading", "Text\n===\nMehr\n---\nNach", "p0:Text === Mehr/\np0:Nach/\n"},
      {"numbered items", "3) drei\n007. sieben\n1.\n2. ", "ol3:drei/\nol7:sieben/\np0:1./\nol2:/\n"},
      {"a number beyond 64 bits is text", "99999999999999999999. x", "p0:99999999999999999999. x/\n"},
      {"bullets and rules", "* * *\n***\n- x\n* a*\n___", "li0:* */\nli0:x/\nli0:a*/\n"},
      {"indented item and continuation", "    - a\n  weiter", "li0:a/\np0:weiter/\n"},
      {"quotes", "> a\n>> > b\n> # c\nd\n>", "p0:a b # c d /\n"},
      {"lone quote marker", ">", "p0:/\n"},
      {"front matter", "---\ntitel: x\n---", "p0:titel: x/\n"},
      {"no hard breaks", "a  \nb\\\nc", "p0:a b\\ c/\n"},
      {"blanks at the line ends", "  a  b  \n  c  ", "p0:a  b c/\n"},
  };
  for (const auto& f : faelle) EXPECT_EQ(kurz(lesen(f.md)), f.bloecke) << f.name;
}

TEST(MarkdownInline, MarksAreFoundLeftToRightWithoutNesting) {
  struct Fall {
    const char* text;
    std::string laeufe;
  };
  const std::vector<Fall> faelle = {
      {"a `x` b", "a /`x`/ b/"},
      {"**f** und __g__", "**f**/ und /**g**/"},
      {"a_b_c", "a/*b*/c/"},
      {"***x***", "*/**x**/*/"},
      {"* x*", "* x*/"},
      {"``", "``/"},
      {"[t](http://a b)", "[t](http://a b)/"},
      {"[t] (l)", "[t] (l)/"},
      {"[Text](https://x.de/a)", "[Text](https://x.de/a)/"},
      {"![Logo](l.png) und ![ ](x.png)", "[Bild: Logo]/ und /[Bild]/"},
      {"\\*wort\\*", "\\/*wort\\*/"},
      {"2 * 3 * 4", "2 * 3 * 4/"},
      {"<b>&amp;</b>", "<b>&amp;</b>/"},
      {"", "/"},
  };
  for (const auto& f : faelle) {
    std::string aus;
    for (const auto& l : _inline_md(f.text)) {
      std::string t = l.text;
      if (l.code) t = "`" + t + "`";
      if (l.fett) t = "**" + t + "**";
      if (l.kursiv) t = "*" + t + "*";
      if (!l.link.empty()) t = "[" + t + "](" + l.link + ")";
      aus += t + "/";
    }
    EXPECT_EQ(aus, f.laeufe) << f.text;
  }
}

TEST_F(Markdown, TheWriterSpacesBlocksAndEscapesOnlyTableCells) {
  EXPECT_EQ(geschrieben({}), "\n");
  const std::vector<Block> b = {
      Block{"h", 2, {Lauf{"zwei\nZeilen"}}, {}},
      Block{"p", 0, {Lauf{"a "}, Lauf{" fett ", true}, Lauf{"k", false, true}, Lauf{"c", true, false, true, "x"}}, {}},
      Block{"li", 0, {Lauf{"eins"}}, {}},
      Block{"ol", 4, {Lauf{"vier", true, true}}, {}},
      Block{"p", 0, {Lauf{"Link", true, false, false, "https://x"}}, {}},
      Block{"code", 0, {Lauf{"x = 1\n  y"}}, {}},
      _tabelle({{"a|b", "c"}, {"x\ny"}}, false),
      _bild(),
  };
  EXPECT_EQ(geschrieben(b),
            "## zwei Zeilen\n\na **fett***k*`c`\n\n- eins\n4. ***vier***\n\n[**Link**](https://x)\n\n```\nx = 1\n  y\n```\n\n"
            "| a\\|b | c |\n| --- | --- |\n| x y |  |\n\n[Bild]\n");
}

TEST_F(Markdown, WrittenMarkdownReadsBackAsTheSameBlocks) {
  const std::vector<Block> b = {
      Block{"h", 1, {Lauf{"Titel"}}, {}},
      Block{"p", 0, {Lauf{"plain "}, Lauf{"fett", true}, Lauf{" "}, Lauf{"kursiv", false, true}, Lauf{" "},
                     Lauf{"code", false, false, true}, Lauf{" "}, Lauf{"Link", false, false, false, "https://a.de"}},
            {}},
      Block{"li", 0, {Lauf{"a"}}, {}},
      Block{"ol", 2, {Lauf{"b"}}, {}},
      Block{"code", 0, {Lauf{"x\n  y"}}, {}},
      _tabelle({{"k|1", "k2"}, {"v1", ""}}, true),
  };
  schreibe_md(b, ordner / "rund.md");
  EXPECT_EQ(lies_md(ordner / "rund.md"), b);
}

}  // namespace
}  // namespace quorvel::konverter::dokumente
