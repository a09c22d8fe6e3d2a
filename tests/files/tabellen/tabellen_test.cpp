#include "files/konverter/ausfuehrung.h"
#include "files/konverter/dokumente/xml.h"
#include "files/konverter/fehler.h"
#include "files/konverter/tabellen/tabellen.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::tabellen {
namespace {

namespace fs = std::filesystem;
using fehler::KonverterFehler;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

const std::string S = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

class Tabellen : public quorvel::testing::DataFolderTest {
 protected:
  fs::path ordner = quorvel::testing::fresh_directory("tab");
  int nr = 0;
  fs::path datei(const std::string& name, const std::string& inhalt) {
    write_file(ordner / name, inhalt);
    return ordner / name;
  }
  fs::path mappe(const std::vector<std::pair<std::string, std::string>>& teile) {
    return datei("m" + std::to_string(++nr) + ".xlsx", dokumente::zip_bauen(teile));
  }
  // A workbook of sheets given as (name, state, sheetData content).
  fs::path mappe_mit(const std::vector<std::tuple<std::string, std::string, std::string>>& blaetter,
                     const std::string& extra_wb = "", const std::string& styles = "") {
    std::string wb = "<workbook" + S + ">" + extra_wb + "<sheets>", rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<std::pair<std::string, std::string>> teile;
    for (std::size_t i = 0; i < blaetter.size(); ++i) {
      const auto& [name, zustand, daten] = blaetter[i];
      const std::string id = "rId" + std::to_string(i + 1);
      wb += "<sheet" + (name.empty() ? std::string() : " name=\"" + name + "\"") +
            (zustand.empty() ? std::string() : " state=\"" + zustand + "\"") + " r:id=\"" + id + "\"/>";
      rels += "<Relationship Id=\"" + id + "\" Target=\"worksheets/s" + std::to_string(i + 1) + ".xml\"/>";
      teile.emplace_back("xl/worksheets/s" + std::to_string(i + 1) + ".xml", "<worksheet" + S + "><sheetData>" + daten + "</sheetData></worksheet>");
    }
    teile.emplace_back("xl/workbook.xml", wb + "</sheets></workbook>");
    teile.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
    if (!styles.empty()) teile.emplace_back("xl/styles.xml", styles);
    return mappe(teile);
  }
  std::string code_von(const std::function<void()>& f) {
    try {
      f();
    } catch (const KonverterFehler& k) {
      return k.code + " " + k.meldung.k();
    }
    return "kein Fehler";
  }
};

std::string c(const std::string& r, const std::string& inhalt, const std::string& attr = "") {
  return "<c" + (r.empty() ? std::string() : " r=\"" + r + "\"") + attr + ">" + inhalt + "</c>";
}
std::string v(const std::string& w) { return "<v>" + w + "</v>"; }

TEST_F(Tabellen, CellsLandAtTheirReferencesAndShowTheirDisplayedText) {
  const std::string styles = "<styleSheet" + S +
                             "><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts><cellXfs><xf numFmtId=\"0\"/>"
                             "<xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"9\"/></cellXfs></styleSheet>";
  const std::string gemeinsam = "<sst" + S + "><si><t>eins</t></si><si><r><t>re</t></r><r><t>ich</t></r></si></sst>";
  const std::string daten = "<row>" + c("B3", v("x"), " t=\"str\"") + c("", v("ohne")) + c("3B", v("1")) + c("A1B", v("1")) +
                            c("b2", v("46346"), " s=\"1\"") + c("C1", v("2.675"), " s=\"2\"") + c("D1", v("0.25"), " s=\"3\"") +
                            c("E1", v("1"), " t=\"b\"") + c("E2", "", " t=\"b\"") + c("F1", v("#DIV/0!"), " t=\"e\"") +
                            c("G1", v("0"), " t=\"s\"") + c("G2", v("1"), " t=\"s\"") + c("G3", v("7"), " t=\"s\"") +
                            c("H1", "<is><t>in</t><t>line</t></is>", " t=\"inlineStr\"") + c("I1", v("42"), " s=\"99\"") +
                            c("I2", v("42"), " s=\"x\"") + c("J1", "<f>A1</f>") + c("A1048577", v("1")) +
                            c("XFE1", v("1")) + c("A99999999999999999999999", v("1")) + c("C3", v("a")) + c("C3", "", " t=\"str\"") + "</row>";
  const auto pfad = mappe({{"xl/workbook.xml", "<workbook" + S + "><sheets><sheet name=\"Daten\" r:id=\"rId1\"/></sheets></workbook>"},
                           {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>"},
                           {"xl/worksheets/sheet2.xml", "<worksheet" + S + "><sheetData>" + daten + "</sheetData></worksheet>"},
                           {"xl/sharedStrings.xml", gemeinsam},
                           {"xl/styles.xml", styles}});
  const Blaetter b = lies_xlsx_blaetter(pfad);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].first, "Daten");
  const Zeilen erwartet = {
      {"", "", "2.68", "25%", "WAHR", "#DIV/0!", "eins", "inline", "42"},
      {"", "20.11.2026", "", "", "FALSCH", "", "reich", "", "42"},
      {"", "x", "a", "", "", "", "", "", ""},
  };
  EXPECT_EQ(b[0].second, erwartet);
}

TEST_F(Tabellen, SheetsAreListedVisibleAndFallBackToTheFirstPart) {
  const auto drei = mappe_mit({{"A", "", c("A1", v("1"))}, {"B", "hidden", c("A1", v("2"))}, {"", "", c("A1", v("3"))}});
  const Blaetter b = lies_xlsx_blaetter(drei);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].first, "A");
  EXPECT_EQ(b[1].first, "Blatt 3");
  const auto erst_leer = mappe_mit({{"leer", "", ""}, {"voll", "", c("B1", v("x"), " t=\"str\"")}});
  EXPECT_EQ(lies_xlsx(erst_leer), (Zeilen{{"", "x"}}));
  const auto ohne_mappe = mappe({{"xl/worksheets/sheet1.xml", "<worksheet" + S + "><sheetData>" + c("A1", v("5")) + "</sheetData></worksheet>"}});
  EXPECT_EQ(lies_xlsx_blaetter(ohne_mappe)[0].first, "Blatt 1");
  EXPECT_EQ(code_von([&] { lies_xlsx(mappe({{"xl/other.xml", "<x/>"}})); }), "K-DATEI-DEFEKT konv.m.keinBlatt");
  EXPECT_EQ(code_von([&] { lies_xlsx(mappe_mit({{"a", "", ""}})); }), "K-LEER konv.m.tabelleLeer");
  const auto streng = mappe({{"xl/worksheets/sheet1.xml",
                              "<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><sheetData><c r=\"A1\"><v>1</v></c></sheetData></worksheet>"}});
  EXPECT_EQ(code_von([&] { lies_xlsx(streng); }), "K-LEER konv.m.tabelleLeer");
  const auto j1904 = mappe_mit({{"a", "", c("A1", v("0"), " s=\"0\"")}}, "<workbookPr date1904=\"TRUE\"/>",
                               "<styleSheet" + S + "><cellXfs><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
  EXPECT_EQ(lies_xlsx(j1904), (Zeilen{{"01.01.1904"}}));
  const auto kaputte_stile = mappe_mit({{"a", "", c("A1", v("0.5"), " s=\"0\"")}}, "", "<styleSheet");
  EXPECT_EQ(lies_xlsx(kaputte_stile), (Zeilen{{"0.5"}}));
}

TEST_F(Tabellen, AFarCellIsRefusedBeforeItsRectangleIsBuilt) {
  const auto weit = mappe_mit({{"a", "", c("A1", v("1")) + c("XFD1048576", v("2"))}});
  EXPECT_EQ(code_von([&] { lies_xlsx(weit); }), "K-SPEICHER konv.m.speicher");
  const auto rand = mappe_mit({{"a", "", c("XFD1", v("2"))}});
  EXPECT_EQ(lies_xlsx(rand).front().size(), 16384u);
  EXPECT_EQ(_spaltenindex("A"), 0);
  EXPECT_EQ(_spaltenindex("az1"), 51);
  EXPECT_EQ(_spaltenindex("XFD"), 16383);
}

TEST(TabellenCsv, TheDelimiterIsSniffedFromTheSample) {
  struct Fall {
    const char* text;
    char trenner;
  };
  const std::vector<Fall> faelle = {
      {"Name;Preis\nApfel;1,50\nBirne;2,00\n", ';'},
      {"Name,Price\nApple,1.50\n", ','},
      {"a\tb\tc\n1\t2\t3\n", '\t'},
      {"a|b|c\n1|2|3\n", '|'},
      {"Name\nVizo\nBob\n", ','},
      {"x;1,5;2,5\ny;3,5;4,5\n", ','},
      {"a,b;c", ','},
      {"\"a b\";\"c\"", ';'},
      {"a;b\nc\nd;e;f\n", ';'},
      {"a\tb\nc\nd\te\tf\n", '\t'},
  };
  for (const auto& f : faelle) EXPECT_EQ(csv_trenner(f.text), f.trenner) << f.text;
}

TEST_F(Tabellen, CsvRecordsKeepTheirShape) {
  struct Fall {
    const char* name;
    std::string text;
    Zeilen zeilen;
  };
  const std::vector<Fall> faelle = {
      {"semicolons", "Name;Preis\nApfel;1,50\nBirne;2,00\n", {{"Name", "Preis"}, {"Apfel", "1,50"}, {"Birne", "2,00"}}},
      {"comma wins the tie", "x;1,5;2,5\ny;3,5;4,5", {{"x;1", "5;2", "5"}, {"y;3", "5;4", "5"}}},
      {"empty lines stay rows", "a;b\n\nc;d\n", {{"a", "b"}, {}, {"c", "d"}}},
      {"two line feeds", "\n\n", {{}, {}}},
      {"mixed line ends", "a;b\r\nc;d\re;f\n", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
      {"quotes", "\"a;b\";\"x\"\"y\";\"ab\"c;d\"e\n", {{"a;b", "x\"y", "abc", "d\"e"}}},
      {"unclosed quote takes the rest", "a;\"b\nc;d\n", {{"a", "b\nc;d\n"}}},
      {"line break inside quotes", "\"a\r\nb\";c", {{"a\r\nb", "c"}}},
  };
  for (const auto& f : faelle) EXPECT_EQ(lies_csv(datei("a.csv", f.text)), f.zeilen) << f.name;
  EXPECT_EQ(code_von([&] { lies_csv(datei("leer.csv", "")); }), "K-LEER konv.m.tabelleLeer");
  EXPECT_EQ(code_von([&] { lies_csv(datei("bom.csv", "\xEF\xBB\xBF")); }), "K-LEER konv.m.tabelleLeer");
}

TEST_F(Tabellen, ACsvFieldIsLimitedToTenMillionCharacters) {
  const std::string genau(10000000, 'x');
  EXPECT_EQ(lies_csv(datei("genau.csv", "a;" + genau + "\n"))[0][1].size(), genau.size());
  EXPECT_THROW(lies_csv(datei("mehr.csv", "a;" + genau + "x\n")), std::length_error);
}

TEST_F(Tabellen, CsvIsWrittenInOneDialectAndFormulaLikeTextIsMadeSafe) {
  schreibe_csv({{"a", "b;c", "d\"e"}, {""}, {}, {"", ""}, {"x\ny"}, {" s ", "1,5"}}, ordner / "a.csv");
  EXPECT_EQ(read_file(ordner / "a.csv"), "\xEF\xBB\xBF" "a;\"b;c\";\"d\"\"e\"\r\n\"\"\r\n\r\n;\r\n\"x\ny\"\r\n s ;1,5\r\n");
  struct Fall {
    const char* zelle;
    const char* geschrieben;
  };
  const std::vector<Fall> faelle = {
      {"=SUMME(A1)", "'=SUMME(A1)"}, {"@x", "'@x"},     {"+49 30", "'+49 30"}, {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},           {"-5", "-5"},      {"+3,5", "+3,5"},      {"-x", "'-x"},
      {"=a;b", "\"'=a;b\""},         {"a=b", "a=b"},    {"-1.5", "-1.5"},
  };
  for (const auto& f : faelle) EXPECT_EQ(csv_zelle(f.zelle), f.geschrieben) << f.zelle;
}

TEST_F(Tabellen, XlsxIsWrittenWithOnlyUnambiguousNumbers) {
  schreibe_xlsx({{"a", "", "b"}, {"0", "-0", "12", "-12.5", "1,5", "1,500", "007", "=1+1", "1.", "25%", "a<&>\x0c"}, {}}, ordner / "a.xlsx");
  const dokumente::Zip z(ordner / "a.xlsx");
  const std::string blatt = z.lesen("xl/worksheets/sheet1.xml", 1 << 20);
  EXPECT_EQ(blatt,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">b</t></is></c></row>"
            "<row r=\"2\"><c r=\"A2\"><v>0</v></c><c r=\"B2\"><v>-0</v></c><c r=\"C2\"><v>12</v></c><c r=\"D2\"><v>-12.5</v></c><c r=\"E2\"><v>1.5</v></c>"
            "<c r=\"F2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">1,500</t></is></c><c r=\"G2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">007</t></is></c>"
            "<c r=\"H2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">=1+1</t></is></c><c r=\"I2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">1.</t></is></c>"
            "<c r=\"J2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">25%</t></is></c><c r=\"K2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a&lt;&amp;&gt;</t></is></c></row>"
            "<row r=\"3\"></row></sheetData></worksheet>");
  // The six entries stand in the archive in this order.
  const std::string roh = read_file(ordner / "a.xlsx");
  std::size_t vorher = 0;
  for (const char* n : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml", "xl/styles.xml"}) {
    EXPECT_NO_THROW(dokumente::xml_parsen(z.lesen(n, 1 << 20))) << n;
    const auto at = roh.find(n, vorher);
    EXPECT_NE(at, std::string::npos) << n;
    vorher = at;
  }
  EXPECT_EQ(z.lesen("xl/workbook.xml", 1 << 20),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"Tabelle1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  EXPECT_EQ(lies_xlsx(ordner / "a.xlsx")[1][4], "1.5");
  EXPECT_EQ(_spaltenname(0), "A");
  EXPECT_EQ(_spaltenname(701), "ZZ");
  EXPECT_EQ(_spaltenname(702), "AAA");
  EXPECT_EQ(_spaltenname(16383), "XFD");
  EXPECT_EQ(code_von([&] { schreibe_xlsx({std::vector<std::string>(16385)}, ordner / "breit.xlsx"); }),
            "K-ZU-GROSS konv.m.zuvieleSpalten");
  EXPECT_FALSE(fs::exists(ordner / "breit.xlsx"));
}

TEST_F(Tabellen, TheHtmlPageFollowsTheWorkedExample) {
  schreibe_html({{"Name", "Preis"}, {"Apfel", "1,50"}}, ordner / "a.html", "Liste");
  EXPECT_EQ(read_file(ordner / "a.html"),
            "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>Liste</title>\n"
            "<style>table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:4px 8px;text-align:left}</style>\n"
            "</head>\n<body>\n<table>\n<thead><tr><th>Name</th><th>Preis</th></tr></thead>\n<tbody>\n"
            "<tr><td>Apfel</td><td>1,50</td></tr>\n</tbody>\n</table>\n</body>\n</html>\n");
  EXPECT_EQ(_html_tabelle({{"a", "b", "c"}, {"x"}, {}}),
            "<table>\n<thead><tr><th>a</th><th>b</th><th>c</th></tr></thead>\n<tbody>\n<tr><td>x</td></tr>\n<tr></tr>\n</tbody>\n</table>\n");
  EXPECT_EQ(_html_tabelle({{"&<>\"'"}}), "<table>\n<thead><tr><th>&amp;&lt;&gt;&quot;&#x27;</th></tr></thead>\n<tbody>\n\n</tbody>\n</table>\n");
  schreibe_html_blaetter({{"Umsatz", {{"1"}}}, {"Kosten", {{"2"}}}}, ordner / "b.html");
  const std::string b = read_file(ordner / "b.html");
  EXPECT_LT(b.find("<h2>Umsatz</h2>\n<table>"), b.find("<h2>Kosten</h2>\n<table>"));
}

TEST_F(Tabellen, ConversionsKeepTheFirstSheetAndNameTheOthers) {
  const auto quelle = mappe_mit({{"A", "", c("A1", v("1"))}, {"B", "", c("A1", v("2"))}, {"C", "", c("A1", v("3"))}});
  const auto h = umwandeln("xlsx", "csv", quelle, ordner / "a.csv");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].text(),
            "Die Excel-Datei hat 3 Tabellenblätter. Übernommen wurde nur das erste Blatt \u201EA\u201C. Die anderen (B, C) kommen mit, "
            "wenn du die Datei als Webseite (HTML) umwandelst.");
  EXPECT_EQ(read_file(ordner / "a.csv"), "\xEF\xBB\xBF" "1\r\n");
  EXPECT_TRUE(umwandeln("xlsx", "html", quelle, ordner / "a.html").empty());
  EXPECT_EQ(code_von([&] { umwandeln("ods", "csv", ordner / "fehlt.ods", ordner / "x"); }), "K-NOCH-NICHT konv.m.nochNicht");
  EXPECT_EQ(code_von([&] { umwandeln("csv", "pdf", datei("a.csv", "a;b\n"), ordner / "x"); }), "K-NOCH-NICHT konv.m.nochNicht");
  EXPECT_EQ(code_von([&] { umwandeln("csv", "pdf", datei("leer.csv", ""), ordner / "x"); }), "K-LEER konv.m.tabelleLeer");
  EXPECT_TRUE(umwandeln("csv", "xlsx", datei("daten.alt.tsv", "a\tb\n1\t2\n"), ordner / "b.xlsx").empty());
  EXPECT_EQ(lies_xlsx(ordner / "b.xlsx"), (Zeilen{{"a", "b"}, {"1", "2"}}));
}

TEST_F(Tabellen, TheJobRunnerConvertsTablesThroughTheWorkerTable) {
  const auto r = ausfuehrung::umwandeln(ausfuehrung::Auftrag(datei("liste.csv", "Name;Preis\nApfel;1,50\n"), "html"));
  EXPECT_NE(read_file(r.ausgabe).find("<title>liste</title>"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::konverter::tabellen
