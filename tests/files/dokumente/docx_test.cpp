#include "files/konverter/ausfuehrung.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/xml.h"
#include "files/konverter/fehler.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::dokumente {
namespace {

namespace fs = std::filesystem;
using fehler::KonverterFehler;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

const std::string NS =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:v="urn:schemas-microsoft-com:vml")";

std::string p(const std::string& text, const std::string& ppr = "", const std::string& rpr = "") {
  return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r>" +
         (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}
std::string stil(const std::string& id) { return "<w:pStyle w:val=\"" + id + "\"/>"; }
std::string num(const std::string& id, const std::string& lvl = "0") {
  return "<w:numPr><w:ilvl w:val=\"" + lvl + "\"/><w:numId w:val=\"" + id + "\"/></w:numPr>";
}
const std::string BILD = "<w:r><w:drawing><a:graphic><a:blip/></a:graphic></w:drawing></w:r>";

// Numbering: list 1 decimal at level 0 and 1, bullets at level 2; list 2 bullets.
const std::string NUMMERN =
    "<w:numbering" + NS +
    "><w:abstractNum w:abstractNumId=\"10\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/></w:lvl><w:lvl w:ilvl=\"2\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
    "</w:abstractNum><w:abstractNum w:abstractNumId=\"20\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
    "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"20\"/></w:num></w:numbering>";

std::string kurz(const std::vector<Block>& bloecke) {
  std::string aus;
  for (const auto& b : bloecke) {
    aus += b.art + std::to_string(b.stufe) + ":";
    for (const auto& l : b.laeufe) aus += (l.fett ? "**" : "") + std::string(l.kursiv ? "*" : "") + l.text + "/";
    aus += "\n";
  }
  return aus;
}

class Docx : public quorvel::testing::DataFolderTest {
 protected:
  fs::path ordner = quorvel::testing::fresh_directory("docx");
  int nr = 0;
  fs::path paket(const std::vector<std::pair<std::string, std::string>>& teile) {
    const fs::path pf = ordner / ("d" + std::to_string(++nr) + ".docx");
    write_file(pf, zip_bauen(teile));
    return pf;
  }
  fs::path docx(const std::string& body, const std::string& nummern = "") {
    std::vector<std::pair<std::string, std::string>> t = {
        {"word/document.xml", "<?xml version=\"1.0\"?><w:document" + NS + "><w:body>" + body + "</w:body></w:document>"}};
    if (!nummern.empty()) t.emplace_back("word/numbering.xml", nummern);
    return paket(t);
  }
  std::string gelesen(const std::string& body, const std::string& nummern = NUMMERN) {
    return kurz(lies_docx(docx(body, nummern)));
  }
  std::string code_von(const std::function<void()>& f) {
    try {
      f();
    } catch (const KonverterFehler& k) {
      return k.code + " " + k.meldung.k();
    } catch (const std::exception& e) {
      return fehler::aus_ausnahme(std::current_exception()).code;
    }
    return "kein Fehler";
  }
};

TEST_F(Docx, ParagraphsBecomeHeadingsItemsAndParagraphs) {
  struct Fall {
    const char* name;
    std::string body;
    std::string bloecke;
  };
  const std::string erster = p("a", num("1")), zweiter = p("b", num("1"));
  const std::vector<Fall> faelle = {
      {"numbered list counts on", erster + zweiter + p("", num("1")) + p("x", num("2")) + p("c", num("1")),
       "ol1:a/\nol2:b/\nli0:x/\nol3:c/\n"},
      {"a plain paragraph restarts", erster + p("p") + zweiter, "ol1:a/\np0:p/\nol1:b/\n"},
      {"levels share one count", erster + p("u", num("1", "1")) + p("k", num("1", "2")) + zweiter,
       "ol1:a/\nol2:u/\nli0:k/\nol3:b/\n"},
      {"numId 0 is no list", p("x", num("0")), "p0:x/\n"},
      {"numPr without numId", p("x", "<w:numPr/>"), "li0:x/\n"},
      {"headings", p("a", stil("Heading2")) + p("b", stil("\xC3\x9C" "berschrift3")) + p("c", stil("Heading0")) +
                       p("d", stil("Heading8")) + p("e", stil("berschrift1")) + p("f", stil("Title")),
       "h2:a/\nh3:b/\nh1:c/\nh6:d/\np0:e/\nh1:f/\n"},
      {"typed numbers", p("1.\tx") + p("1. y") + p("1234.\tz") + p("2.\tk", stil("Heading1")), "ol1:x/\np0:1. y/\np0:1234.\tz/\nol2:k/\n"},
      {"bullet glyphs", p("\xE2\x80\xA2 x") + p("-y"), "li0:x/\np0:-y/\n"},
      {"list styles", p("a", stil("ListNumber")) + p("b", stil("ListNumber")) + p("c", stil("ListParagraph")),
       "ol1:a/\nol2:b/\nli0:c/\n"},
      {"bold and italic toggles",
       p("a", "", "<w:b/>") + p("b", "", "<w:b w:val=\"0\"/>") + p("c", "", "<w:b w:val=\"off\"/><w:i w:val=\"1\"/>") +
           p("d", "", "<w:i w:val=\"false\"/>"),
       "p0:**a/\np0:b/\np0:*c/\np0:d/\n"},
      {"tabs, breaks, deleted and inserted text",
       "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:delText>weg</w:delText></w:r><w:ins><w:r><w:t>neu</w:t></w:r></w:ins></w:p>",
       "p0:a\tb\n/neu/\n"},
      {"pictures follow their paragraph", "<w:p>" + BILD + "<w:r><w:t>Text</w:t></w:r>" + BILD + "</w:p><w:p>" + BILD + "</w:p>",
       "p0:Text/\nbild0:[Bild]/\nbild0:[Bild]/\nbild0:[Bild]/\n"},
      {"drawing with a vml fallback counts twice", "<w:p><w:r><a:blip/><v:imagedata/></w:r></w:p>", "bild0:[Bild]/\nbild0:[Bild]/\n"},
      {"content controls are entered", p("a") + "<w:sdt><w:sdtContent>" + p("b") + "</w:sdtContent></w:sdt>" + p("c"),
       "p0:a/\np0:b/\np0:c/\n"},
      {"section properties give nothing", p("a") + "<w:sectPr><w:headerReference/></w:sectPr>", "p0:a/\n"},
      {"blank paragraph", p(" \t "), ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(gelesen(f.body), f.bloecke) << f.name;
}

TEST_F(Docx, TablesArePaddedAndPicturesGoBehindThem) {
  const std::string zelle = "<w:tc>" + p(" Vizo ") + p("") + p("Berlin") + "</w:tc>";
  const std::string tabelle = "<w:tbl><w:tr>" + zelle + "<w:tc>" + p("b") + "</w:tc><w:tc>" + p("c") +
                              "</w:tc></w:tr><w:tr><w:tc>" + p("d") + "</w:tc></w:tr><w:tr><w:tc><w:tbl><w:tr><w:tc>" +
                              p("innen") + "</w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>";
  const auto b = lies_docx(docx(p("1.\tx", num("1")) + tabelle));
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1].art, "tabelle");
  EXPECT_EQ(b[1].stufe, 0);
  EXPECT_EQ(b[1].zeilen, (std::vector<std::vector<std::string>>{{"Vizo\nBerlin", "b", "c"}, {"d", "", ""}, {"innen", "", ""}}));
  const std::string leer_mit_bild = "<w:tbl><w:tr><w:tc><w:p>" + BILD + "</w:p></w:tc></w:tr></w:tbl>";
  EXPECT_EQ(gelesen(p("a", num("1")) + leer_mit_bild + p("b", num("1"))), "ol1:a/\nbild0:[Bild]/\nol2:b/\n");
  // A table with text restarts the numbering.
  const std::string mit_tabelle = gelesen(p("a", num("1")) + tabelle + p("b", num("1")));
  EXPECT_EQ(mit_tabelle.substr(mit_tabelle.size() - 7), "ol1:b/\n");
}

TEST_F(Docx, BrokenPartsAndForeignPackagesFailClearly) {
  EXPECT_EQ(gelesen(p("a", num("1")), "<w:numbering"), "li0:a/\n");  // broken numbering is no numbering
  EXPECT_EQ(kurz(lies_docx(paket({{"word/document.xml",
                                    "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body>"
                                    "<w:p><w:r><w:t>x</w:t></w:r></w:p></w:body></w:document>"}}))),
            "");
  EXPECT_EQ(code_von([&] { lies_docx(paket({{"word/other.xml", "<x/>"}})); }), "K-DATEI-DEFEKT konv.m.defekt");
  write_file(ordner / "kein.docx", "kein zip");
  EXPECT_EQ(code_von([&] { lies_docx(ordner / "kein.docx"); }), "K-DATEI-DEFEKT");
  const std::string bombe =
      "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><w:document" + NS +
      "><w:body><w:p><w:r><w:t>&b;</w:t></w:r></w:p></w:body></w:document>";
  EXPECT_THROW(lies_docx(paket({{"word/document.xml", bombe}})), XmlFehler);
  EXPECT_THROW(lies_docx(docx("<w:p>")), XmlFehler);
}

TEST_F(Docx, DeepWrappersAreWalkedWithoutRecursion) {
  std::string auf, zu;
  for (int i = 0; i < 20000; ++i) auf += "<w:sdt>", zu += "</w:sdt>";
  EXPECT_EQ(gelesen(auf + p("tief") + zu), "p0:tief/\n");
}

// A ZIP whose directory states `behauptet` as the member's uncompressed
// size, in the central and the local header.
std::string untertrieben(std::string zip, std::uint32_t behauptet) {
  for (const char* sig : {"PK\x01\x02", "PK\x03\x04"}) {
    const auto at = zip.find(sig);
    const std::size_t feld = at + (sig[2] == 1 ? 24 : 22);
    std::memcpy(zip.data() + feld, &behauptet, 4);
  }
  return zip;
}

TEST_F(Docx, TheMemberGuardTrustsNeitherTheDirectoryNorTheInflater) {
  const std::string inhalt(1000, 'x');
  write_file(ordner / "ok.zip", zip_bauen({{"m", inhalt}}));
  const Zip ok(ordner / "ok.zip");
  EXPECT_EQ(ok.lesen("m", 1000), inhalt);
  EXPECT_EQ(code_von([&] { ok.lesen("m", 999); }), "K-ZU-GROSS konv.m.dateiZuGross");
  EXPECT_THROW(ok.lesen("fehlt", 1000), ZipEintragFehlt);
  write_file(ordner / "luege.zip", untertrieben(zip_bauen({{"m", inhalt}}), 10));
  const Zip luege(ordner / "luege.zip");
  EXPECT_EQ(code_von([&] { luege.lesen("m", 100); }), "K-ZU-GROSS konv.m.dateiZuGross");
}

TEST_F(Docx, TheWrittenPackageHasItsFivePartsAndReadsBack) {
  const std::vector<Block> b = {
      Block{"h", 4, {Lauf{"Titel"}}, {}},
      Block{"p", 0, {Lauf{"a&<>\"\x01", true, true, true}, Lauf{"zwei\nZeilen"}, Lauf{"", false, false, false, "https://x"}}, {}},
      Block{"li", 0, {Lauf{"eins"}}, {}},
      Block{"ol", 3, {Lauf{"drei"}}, {}},
      Block{"code", 0, {Lauf{"x\ny"}}, {}},
      _tabelle({{"A", "B", "C"}, {"1"}}, true),
      _tabelle({{"k"}}, false),
      _bild(),
  };
  schreibe_docx(b, ordner / "aus.docx");
  const Zip z(ordner / "aus.docx");
  const std::string roh = read_file(ordner / "aus.docx");
  std::size_t vorher = 0;
  for (const char* teil : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels", "word/styles.xml"}) {
    const auto at = roh.find(teil, vorher);  // the parts in this order
    EXPECT_NE(at, std::string::npos) << teil;
    vorher = at;
    const std::string x = z.lesen(teil, 1 << 20);
    EXPECT_EQ(x.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><", 0), 0u) << teil;
    EXPECT_NO_THROW(xml_parsen(x)) << teil;
  }
  const std::string d = z.lesen("word/document.xml", 1 << 20);
  const std::string erwartet =
      "<w:p><w:pPr><w:pStyle w:val=\"Heading4\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Titel</w:t></w:r></w:p>"
      "<w:p><w:r><w:rPr><w:b/><w:i/><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/></w:rPr><w:t xml:space=\"preserve\">a&amp;&lt;&gt;\"</w:t></w:r>"
      "<w:r><w:t xml:space=\"preserve\">zwei</w:t><w:br/><w:t xml:space=\"preserve\">Zeilen</w:t></w:r><w:r><w:t xml:space=\"preserve\"></w:t></w:r></w:p>"
      "<w:p><w:pPr><w:ind w:left=\"360\" w:hanging=\"360\"/></w:pPr><w:r><w:t xml:space=\"preserve\">\xE2\x80\xA2\t</w:t></w:r><w:r><w:t xml:space=\"preserve\">eins</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:ind w:left=\"360\" w:hanging=\"360\"/></w:pPr><w:r><w:t xml:space=\"preserve\">3.\t</w:t></w:r><w:r><w:t xml:space=\"preserve\">drei</w:t></w:r></w:p>"
      "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/></w:rPr><w:t xml:space=\"preserve\">x</w:t><w:br/><w:t xml:space=\"preserve\">y</w:t></w:r></w:p>";
  EXPECT_NE(d.find(erwartet), std::string::npos) << d;
  EXPECT_NE(d.find("<w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:rPr><w:b/></w:rPr>"),
            std::string::npos);
  EXPECT_NE(d.find("</w:tbl><w:p/><w:tbl>"), std::string::npos);
  EXPECT_NE(d.find("</w:tbl><w:p/><w:p><w:r><w:t xml:space=\"preserve\">[Bild]</w:t></w:r></w:p><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1134\" w:left=\"1417\""),
            std::string::npos);
  const std::string s = z.lesen("word/styles.xml", 1 << 20);
  EXPECT_NE(s.find("<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:sz w:val=\"22\"/><w:lang w:val=\"de-DE\"/>"), std::string::npos);
  std::vector<std::string> groessen;
  for (auto at = s.find("<w:b/><w:sz w:val=\""); at != std::string::npos; at = s.find("<w:b/><w:sz w:val=\"", at + 1)) {
    groessen.push_back(s.substr(at + 19, 2));
  }
  EXPECT_EQ(groessen, (std::vector<std::string>{"36", "32", "28", "24", "24", "24"}));
  const auto zurueck = lies_docx(ordner / "aus.docx");
  EXPECT_EQ(zurueck.front(), (Block{"h", 4, {Lauf{"Titel"}}, {}}));
  EXPECT_EQ(zurueck.back(), _p("[Bild]"));  // the placeholder is text once written
  const std::vector<std::string> zehn(10, "x");
  EXPECT_NE(_docx_tabelle(_tabelle({zehn}, false)).find("<w:gridCol w:w=\"900\"/>"), std::string::npos);
  EXPECT_EQ(_docx_tabelle(_tabelle({zehn}, false)).find("<w:b/>"), std::string::npos);
}

TEST_F(Docx, ConversionsCountPicturesAndTitleThePage) {
  const std::string bilder = "<w:p>" + BILD + BILD + "<w:r><w:t>Text</w:t></w:r></w:p><w:p>" + BILD + "</w:p>";
  const fs::path quelle = ordner / "Bericht.final.docx";
  fs::rename(docx(bilder), quelle);
  const auto h = umwandeln("docx", "txt", quelle, ordner / "a.txt");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].k(), "konv.h.bilderFehlen");
  EXPECT_EQ(h[0].text(), "Im Dokument waren 3 Bilder. Bilder werden nicht übernommen, an ihrer Stelle steht \u201E[Bild]\u201C.");
  EXPECT_EQ(read_file(ordner / "a.txt"), "Text\n\n[Bild]\n\n[Bild]\n\n[Bild]\n");
  EXPECT_TRUE(umwandeln("docx", "html", quelle, ordner / "a.html").size() == 1);
  EXPECT_NE(read_file(ordner / "a.html").find("<title>Bericht.final</title>"), std::string::npos);
  // A link target cannot break out of its attribute.
  write_file(ordner / "l.md", "[x](https://a\"onmouseover=alert`1`)");
  EXPECT_TRUE(umwandeln("md", "html", ordner / "l.md", ordner / "l.html").empty());
  EXPECT_NE(read_file(ordner / "l.html").find("<a href=\"https://a&quot;onmouseover=alert`1`\">x</a>"), std::string::npos);
}

TEST_F(Docx, TheJobRunnerConvertsDocumentsThroughTheWorkerTable) {
  const fs::path quelle = ordner / "brief.docx";
  fs::rename(docx(p("Hallo", stil("Heading1")) + p("Welt")), quelle);
  const auto r = ausfuehrung::umwandeln(ausfuehrung::Auftrag(quelle, "md"));
  EXPECT_EQ(read_file(r.ausgabe), "# Hallo\n\nWelt\n");
}

}  // namespace
}  // namespace quorvel::konverter::dokumente
