#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/fehler.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "data_folders.h"
#include "einfaches_pdf.h"
#include "test_files.h"

namespace quorvel::konverter::dokumente {
namespace {

namespace fs = std::filesystem;
using testing::einfaches_pdf;
using fehler::KonverterFehler;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

class DokumenteText : public quorvel::testing::DataFolderTest {
 protected:
  fs::path ordner = quorvel::testing::fresh_directory("dok");
  fs::path datei(const std::string& name, const std::string& inhalt) {
    write_file(ordner / name, inhalt);
    return ordner / name;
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

TEST_F(DokumenteText, TheDecoderFollowsTheFilesStart) {
  struct Fall {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const std::vector<Fall> faelle = {
      {"utf-8 with mark", "\xEF\xBB\xBF" "a\xC3\xA4", "a\xC3\xA4"},
      {"bad byte after the mark stays utf-8", "\xEF\xBB\xBF" "a\xE4z\xC3\xA4", "a\xEF\xBF\xBDz\xC3\xA4"},
      {"valid utf-8 without mark", "gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},
      {"one bad byte makes all of it cp1252", "\xC3\xA4 \xE4", "\xC3\x83\xC2\xA4 \xC3\xA4"},
      {"cp1252 euro and an unassigned byte", "\x80\x81\x9D", "\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"utf-16 little endian", std::string("\xFF\xFE" "a\0\xE4\0", 6), "a\xC3\xA4"},
      {"utf-16 big endian", std::string("\xFE\xFF\0a\0\xE4", 6), "a\xC3\xA4"},
      {"utf-16 with an odd last byte", std::string("\xFF\xFE" "a\0b", 5), "a\xEF\xBF\xBD"},
      {"utf-16 without mark is not guessed", std::string("a\0", 2), std::string("a\0", 2)},
      {"line ends are left alone", "a\r\nb\rc", "a\r\nb\rc"},
  };
  for (const auto& f : faelle) EXPECT_EQ(text_lesen(datei("t.txt", f.bytes)), f.text) << f.name;
}

TEST_F(DokumenteText, OneHundredMebibytesAreReadAndOneByteMoreIsRefusedUnread) {
  const fs::path genau = ordner / "genau.txt";
  write_file(genau, "");
  fs::resize_file(genau, MAX_TEXT_BYTES);  // sparse: no disk spent
  EXPECT_EQ(text_lesen(genau).size(), MAX_TEXT_BYTES);
  fs::resize_file(genau, MAX_TEXT_BYTES + 1);
  EXPECT_EQ(code_von([&] { text_lesen(genau); }), "K-ZU-GROSS konv.m.textZuGross");
}

TEST_F(DokumenteText, PlainTextSplitsAtBlankLinesAndKeepsLineBreaks) {
  const auto b = lies_txt(datei("a.txt", "eins\r\nzwei\r\n\r\n\r\n\r\ndrei\n  \t \nvier\n"));
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0], _p("eins\nzwei"));
  EXPECT_EQ(b[1].text(), "drei");
  EXPECT_EQ(b[2].text(), "vier");
  EXPECT_EQ(lies_txt(datei("leer.txt", "\n\n  \n")).size(), 0u);
  EXPECT_EQ(lies_txt(datei("ein.txt", "  eingerueckt\n\n"))[0].text(), "  eingerueckt");
  const fs::path ziel = ordner / "aus.md";
  EXPECT_EQ(code_von([&] { umwandeln("txt", "md", ordner / "leer.txt", ziel); }), "K-LEER konv.m.keinText");
  EXPECT_FALSE(fs::exists(ziel));
}

TEST_F(DokumenteText, PlainTextWritesListsCloseAndOtherBlocksApart) {
  Block li{"li", 0, {Lauf{"a"}}, {}};
  const std::vector<Block> bloecke = {Block{"h", 1, {Lauf{"Titel"}}, {}}, _p("Absatz"), li,
                                      Block{"li", 0, {Lauf{"b", true}}, {}}, Block{"ol", 3, {Lauf{"c"}}, {}},
                                      _tabelle({{"x", "y"}, {"1"}}, true), _bild()};
  schreibe_txt(bloecke, ordner / "a.txt");
  EXPECT_EQ(read_file(ordner / "a.txt"), "Titel\n\nAbsatz\n\n- a\n- b\n3. c\n\nx | y\n1\n\n[Bild]\n");
}

TEST(DokumenteModell, BlocksJoinTheirRunsAndTablesKeepTheirRows) {
  EXPECT_EQ((Block{"p", 0, {}, {}}).text(), "");
  EXPECT_EQ((Block{"p", 0, {Lauf{"a"}, Lauf{""}, Lauf{"b", true}}, {}}).text(), "ab");
  const Block t = _tabelle({{"a", "b"}, {"c"}}, false);
  EXPECT_EQ(t.text(), "a | b\nc");
  EXPECT_EQ(t.stufe, 0);
  EXPECT_EQ(t.zeilen, (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}}));
  EXPECT_EQ(_x(std::string("a&b<c>d\"'\x01\t\n\r\xEF\xBF\xBEz", 17)), "a&amp;b&lt;c&gt;d\"'\t\n\rz");
}

TEST_F(DokumenteText, PairsWithoutReaderOrWriterAreRefusedBeforeTheSourceIsTouched) {
  for (const auto& [von, nach] : std::vector<std::pair<std::string, std::string>>{{"odt", "txt"}, {"txt", "pdf"}, {"pptx", "md"}}) {
    EXPECT_EQ(code_von([&] { umwandeln(von, nach, ordner / "gibt-es-nicht", ordner / "x"); }),
              "K-NOCH-NICHT konv.m.nochNicht")
        << von << "->" << nach;
  }
}


TEST_F(DokumenteText, PdfPagesWithoutTextAreNamedInTheHint) {
  const auto [b, h] = lies_pdf_mit_hinweisen(datei("vier.pdf", einfaches_pdf({"Seite eins", "", "Seite drei", ""})));
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].text(), "Seite eins");
  EXPECT_EQ(b[1].text(), "Seite drei");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].k(), "konv.h.pdfSeitenOhneText");
  EXPECT_EQ(h[0].text(),
            "Auf diesen Seiten steht kein auslesbarer Text (vermutlich Bilder oder Scans), sie fehlen im Ergebnis: 2, 4.");
  EXPECT_EQ(code_von([&] { lies_pdf(datei("leer.pdf", einfaches_pdf({"", ""}))); }), "K-LEER konv.m.pdfScan");
  EXPECT_EQ(code_von([&] { lies_pdf(datei("kaputt.pdf", "%PDF-1.4\nnichts als Unsinn\n")); }),
            "K-DATEI-DEFEKT konv.m.defekt");
}

TEST_F(DokumenteText, AnEmptyPasswordOpensAPdfAndARealOneIsReported) {
  const fs::path klar = datei("klar.pdf", einfaches_pdf({"Geheim"}));
  const fs::path offen = ordner / "offen.pdf", zu = ordner / "zu.pdf";
  const std::string q = "qpdf --encrypt '' eigner 256 -- '" + klar.string() + "' '" + offen.string() + "' && qpdf --encrypt nutzer eigner 256 -- '" +
                        klar.string() + "' '" + zu.string() + "'";
  ASSERT_EQ(std::system(q.c_str()), 0);
  EXPECT_EQ(lies_pdf(offen).at(0).text(), "Geheim");
  EXPECT_EQ(code_von([&] { lies_pdf(zu); }), "K-GESCHUETZT konv.m.pdfGeschuetzt");
}

}  // namespace
}  // namespace quorvel::konverter::dokumente
