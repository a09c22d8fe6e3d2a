#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/html_zerleger.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::dokumente {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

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

class Html : public quorvel::testing::DataFolderTest {
 protected:
  fs::path ordner = quorvel::testing::fresh_directory("html");
  std::vector<Block> lesen(const std::string& text) {
    write_file(ordner / "a.html", text);
    return lies_html(ordner / "a.html");
  }
  std::string geschrieben(const std::vector<Block>& b, const std::string& titel = "") {
    schreibe_html(b, ordner / "aus.html", titel);
    return read_file(ordner / "aus.html");
  }
};

TEST_F(Html, TheReaderKeepsStructureAndMarksAndDropsWhatCouldRun) {
  struct Fall {
    const char* name;
    std::string html;
    std::string bloecke;
  };
  const std::vector<Fall> faelle = {
      {"marks", "<p>a <b>fett</b> und <i>k</i></p>", "p0:a /**fett**/ und /*k*/\n"},
      {"references and no-break space", "<p>Text &amp; &nbsp;mehr</p>", "p0:Text & mehr/\n"},
      {"a comment splits the text", "<p>ab<!-- x -->cd</p>", "p0:ab/cd/\n"},
      {"br ends the block", "<p>a<br>b<br/>c</p>", "p0:a/\np0:b/\np0:c/\n"},
      {"table cells", "<table><tr><td>1</td><td>2</td></tr></table>", "p0:1/ | /2/\n"},
      {"indented table", "<table>\n  <tr>\n    <td>a</td>\n    <td>b</td>\n  </tr>\n</table>", "p0:/ | /a/ / | /b//\n"},
      {"nested lists", "<ul><li>a<ul><li>b</li></ul></li></ul><ol><li>c</li></ol>", "li0:a/\nli0:b/\nli0:c/\n"},
      {"p inside li", "<ul><li><p>x</p></li></ul>", "p0:x/\n"},
      {"pre keeps later indentation", "<pre>\n    wort\n  zwei\n</pre>", "code0:wort\n  zwei/\n"},
      {"pre flag lasts to its end tag", "<pre>a<br>b   c</pre>d", "code0:a/\np0:b   c/\np0:d/\n"},
      {"unclosed head drops everything", "<head><title>T</title><body><p>x</p>", ""},
      {"script and style", "<script>if (a<b) {document.write('<p>x</p>')}</script><style>p{}</style><p>ja</p>",
       "p0:ja/\n"},
      {"tags inside template still act", "<template><li></template>text", "li0:text/\n"},
      {"unclosed bold carries on", "<b>a<p>b", "p0:**a**/\np0:**b**/\n"},
      {"stray end tag", "</b>x", "p0:x/\n"},
      {"blank bold run stays", "<p><b> </b>x</p>", "p0:****/x/\n"},
      {"section ends at its start only", "<div>a</div><section>b</section>c", "p0:a/\np0:b/c/\n"},
      {"h7 is no heading", "<h7>x</h7><h2>y</h2>", "p0:x/\nh2:y/\n"},
      {"blank paragraph", "<p>   </p>", ""},
      {"link schemes",
       "<a href=\"javascript:alert(1)\">j</a><a href=\" http://x\">s</a><a href=\"HTTPS://X\">g</a>"
       "<a href=\"&#104;ttp://y\">r</a><a href>n</a><a href=\"rel.html\">rel</a>",
       "p0:j/s/[g](HTTPS://X)/[r](http://y)/n/rel/\n"},
      {"upper-case tags and attributes", "<P>a<B>b</B></P>", "p0:a/**b**/\n"},
      {"an unclosed tag at the end is text", "<p>a <b", "p0:a <b/\n"},
      {"stray angle bracket", "<p>1 < 2</p>", "p0:1 < 2/\n"},
      {"unclosed script drops the rest", "<p>a</p><script>x", "p0:a/\n"},
      {"text in the body", "Hallo<p>x</p>", "p0:Hallo/\np0:x/\n"},
      {"trimmed ends", "<p> Hallo <b>Welt</b> </p>", "p0:Hallo /**Welt**//\n"},
  };
  for (const auto& f : faelle) EXPECT_EQ(kurz(lesen(f.html)), f.bloecke) << f.name;
}

TEST(HtmlZeichen, ReferencesDecodeAsTheStandardSays) {
  struct Fall {
    const char* ein;
    const char* aus;
  };
  const std::vector<Fall> faelle = {
      {"&amp;&lt;&gt;&quot;", "&<>\""}, {"&ampx", "&x"},       {"&notit;", "\xC2\xACit;"},
      {"&#228;&#xE4;&#XE4", "äää"},      {"&#0;", "\xEF\xBF\xBD"}, {"&#128;", "\xE2\x82\xAC"},
      {"&#x110000;", "\xEF\xBF\xBD"},    {"&#1;", ""},             {"&unbekannt;", "&unbekannt;"},
      {"& a", "& a"},                    {"&#;", "&#;"},
  };
  for (const auto& f : faelle) EXPECT_EQ(html_entschluesseln(f.ein), f.aus) << f.ein;
}

TEST_F(Html, ThePageFrameHasElevenLinesAndEscapesEveryText) {
  EXPECT_EQ(geschrieben({}, "<T>"),
            "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>&lt;T&gt;</title>\n</head>\n"
            "<body>\n\n</body>\n</html>\n");
  const std::vector<Block> b = {
      Block{"ol", 3, {Lauf{"drei"}}, {}},
      Block{"ol", 4, {Lauf{"vier"}}, {}},
      Block{"li", 0, {Lauf{"p"}}, {}},
      Block{"p", 0, {Lauf{"a\nb's"}, Lauf{"x", true, true, true, "https://a?b=1&c=\"2\""}, Lauf{"y", false, false, false, "ftp://z"}}, {}},
      Block{"code", 0, {Lauf{"<a>\n", true}}, {}},
      _tabelle({{"A", "B"}, {"1", "2\nz"}}, true),
      _bild(),
  };
  EXPECT_EQ(geschrieben(b, "Bericht"),
            "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>Bericht</title>\n"
            "<style>table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:4px 8px;text-align:left;vertical-align:top}</style>\n"
            "</head>\n<body>\n"
            "<ol start=\"3\">\n<li>drei</li>\n<li>vier</li>\n</ol>\n<ul>\n<li>p</li>\n</ul>\n"
            "<p>a<br>\nb&#x27;s<a href=\"https://a?b=1&amp;c=&quot;2&quot;\"><em><strong><code>x</code></strong></em></a>y</p>\n"
            "<pre><code>&lt;a&gt;\n</code></pre>\n"
            "<table>\n<thead><tr><th>A</th><th>B</th></tr></thead>\n<tbody>\n<tr><td>1</td><td>2<br>z</td></tr>\n</tbody>\n</table>\n"
            "<p>[Bild]</p>\n</body>\n</html>\n");
}

TEST_F(Html, ListsAndTablesAtTheirEdges) {
  const std::string erste = geschrieben({Block{"ol", 1, {Lauf{"a"}}, {}}, Block{"ol", 0, {Lauf{"b"}}, {}}});
  EXPECT_NE(erste.find("<ol>\n<li>a</li>\n<li>b</li>\n</ol>"), std::string::npos);
  EXPECT_NE(geschrieben({Block{"ol", 0, {Lauf{"a"}}, {}}}).find("<ol start=\"0\">"), std::string::npos);
  EXPECT_NE(geschrieben({_tabelle({{"k"}}, true)}).find("<tbody>\n\n</tbody>"), std::string::npos);
  EXPECT_NE(geschrieben({_tabelle({{"a", "b"}, {"c"}}, false)})
                .find("<tbody>\n<tr><td>a</td><td>b</td></tr>\n<tr><td>c</td></tr>\n</tbody>"),
            std::string::npos);
}

TEST_F(Html, WrittenPagesReadBackWithTheirMarks) {
  const std::vector<Block> b = {
      Block{"h", 2, {Lauf{"Titel"}}, {}},
      Block{"p", 0, {Lauf{"a "}, Lauf{"f", true}, Lauf{" "}, Lauf{"k", false, true}, Lauf{" "}, Lauf{"c", false, false, true},
                     Lauf{" "}, Lauf{"l", false, false, false, "mailto:x@y.de"}},
            {}},
      Block{"li", 0, {Lauf{"eins"}}, {}},
      Block{"code", 0, {Lauf{"x\n  y", false, false, true}}, {}},
  };
  schreibe_html(b, ordner / "rund.html");
  EXPECT_EQ(lies_html(ordner / "rund.html"), b);
}

}  // namespace
}  // namespace quorvel::konverter::dokumente
