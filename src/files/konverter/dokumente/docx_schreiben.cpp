#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/xml.h"

namespace quorvel::konverter::dokumente {
namespace fs = std::filesystem;

namespace detail {
inline constexpr std::string_view NS = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
}  // namespace detail

namespace {

constexpr std::string_view KOPF = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

}  // namespace

std::string _docx_lauf(const Lauf& l) {
  std::string eig;
  if (l.fett) eig += "<w:b/>";
  if (l.kursiv) eig += "<w:i/>";
  if (l.code) eig += R"(<w:rFonts w:ascii="Consolas" w:hAnsi="Consolas"/>)";
  std::string aus = "<w:r>";
  if (!eig.empty()) aus += "<w:rPr>" + eig + "</w:rPr>";
  std::size_t von = 0;
  for (;;) {
    const auto lf = l.text.find('\n', von);
    aus += R"(<w:t xml:space="preserve">)" + _x(std::string_view(l.text).substr(von, lf == std::string::npos ? std::string::npos : lf - von)) + "</w:t>";
    if (lf == std::string::npos) break;
    aus += "<w:br/>";
    von = lf + 1;
  }
  return aus + "</w:r>";
}

std::string _docx_tabelle(const Block& b) {
  std::size_t breite = 0;
  for (const auto& z : b.zeilen) breite = std::max(breite, z.size());
  const std::string w = std::to_string(9000 / std::max<std::size_t>(1, breite));
  std::string aus = R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblBorders>)";
  for (const char* seite : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    aus += std::string("<w:") + seite + R"( w:val="single" w:sz="4" w:space="0" w:color="BBBBBB"/>)";
  }
  aus += "</w:tblBorders></w:tblPr><w:tblGrid>";
  for (std::size_t i = 0; i < breite; ++i) aus += R"(<w:gridCol w:w=")" + w + R"("/>)";
  aus += "</w:tblGrid>";
  for (std::size_t r = 0; r < b.zeilen.size(); ++r) {
    aus += "<w:tr>";
    for (std::size_t c = 0; c < breite; ++c) {
      Lauf l{c < b.zeilen[r].size() ? b.zeilen[r][c] : ""};
      l.fett = b.stufe == 1 && r == 0;
      aus += R"(<w:tc><w:tcPr><w:tcW w:w=")" + w + R"(" w:type="dxa"/></w:tcPr><w:p>)" + _docx_lauf(l) + "</w:p></w:tc>";
    }
    aus += "</w:tr>";
  }
  return aus + "</w:tbl>";
}

namespace {

std::string absatz(const Block& b) {
  std::string eig;
  std::vector<Lauf> ls = b.laeufe;
  if (b.art == "h") {
    eig = R"(<w:pPr><w:pStyle w:val="Heading)" + std::to_string(b.stufe) + R"("/></w:pPr>)";
  } else if (ist_liste(b.art)) {
    eig = R"(<w:pPr><w:ind w:left="360" w:hanging="360"/></w:pPr>)";
    ls.insert(ls.begin(), Lauf{b.art == "li" ? "\u2022\t" : std::to_string(b.stufe) + ".\t"});
  } else if (b.art == "code") {
    Lauf c{b.text()};
    c.code = true;
    ls = {c};
  }
  std::string aus = "<w:p>" + eig;
  for (const auto& l : ls) aus += _docx_lauf(l);
  return aus + "</w:p>";
}

std::string dokument(const std::vector<Block>& bloecke) {
  std::string aus = std::string(KOPF) + "<w:document " + std::string(detail::NS) + "><w:body>";
  for (const auto& b : bloecke) aus += b.art == "tabelle" ? _docx_tabelle(b) + "<w:p/>" : absatz(b);
  return aus +
         R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1417" w:right="1417" w:bottom="1134" )"
         R"(w:left="1417" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>)";
}

std::string stile() {
  std::string aus = std::string(KOPF) + "<w:styles " + std::string(detail::NS) + ">" +
                    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/>)"
                    R"(<w:sz w:val="22"/><w:lang w:val="de-DE"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>)"
                    R"(<w:spacing w:after="120" w:line="264" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
                    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
                    R"(<w:qFormat/></w:style>)";
  for (int n = 1; n <= 6; ++n) {
    const std::string s = std::to_string(n);
    aus += R"(<w:style w:type="paragraph" w:styleId="Heading)" + s + R"("><w:name w:val="heading )" + s +
           R"("/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/>)"
           R"(<w:spacing w:before="240" w:after="120"/></w:pPr><w:rPr><w:b/><w:sz w:val=")" +
           std::to_string(std::max(24, 40 - 4 * n)) + R"("/></w:rPr></w:style>)";
  }
  return aus + "</w:styles>";
}

}  // namespace

void schreibe_docx(const std::vector<Block>& bloecke, const fs::path& pfad) {
  const std::string typen =
      std::string(KOPF) +
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
      R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
      R"(</Types>)";
  const std::string rels =
      std::string(KOPF) +
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
      R"(</Relationships>)";
  const std::string dok_rels =
      std::string(KOPF) +
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
      R"(</Relationships>)";
  _schreibe(pfad, zip_bauen({{"[Content_Types].xml", typen},
                             {"_rels/.rels", rels},
                             {"word/document.xml", dokument(bloecke)},
                             {"word/_rels/document.xml.rels", dok_rels},
                             {"word/styles.xml", stile()}}));
}

}  // namespace quorvel::konverter::dokumente
