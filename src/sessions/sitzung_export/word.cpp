#include "sessions/sitzung_export/word.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "sessions/sitzung_export/text.h"

namespace quorvel::sitzung_export {

namespace {

constexpr const char* DEKLARATION = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr const char* NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

const std::string& CONTENT_TYPES() {
  static const std::string s =
      std::string(DEKLARATION) +
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
      R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
      R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
      R"(</Types>)";
  return s;
}

const std::string& ROOT_RELS() {
  static const std::string s =
      std::string(DEKLARATION) +
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
      R"(</Relationships>)";
  return s;
}

const std::string& DOC_RELS() {
  static const std::string s =
      std::string(DEKLARATION) +
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
      R"(</Relationships>)";
  return s;
}

std::string ueberschrift(const char* id, const char* name, const char* abstand, const char* ebene, const char* groesse) {
  return std::string(R"(<w:style w:type="paragraph" w:styleId=")") + id + R"("><w:name w:val=")" + name +
         R"("/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing )" +
         abstand + "/>" + (ebene ? std::string(R"(<w:outlineLvl w:val=")") + ebene + R"("/>)" : std::string()) +
         R"(</w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=")" + groesse + R"("/><w:szCs w:val=")" + groesse +
         R"("/></w:rPr></w:style>)";
}

const std::string& STYLES() {
  static const std::string s =
      std::string(DEKLARATION) + R"(<w:styles xmlns:w=")" + NS_W + R"(">)" +
      R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Arial"/>)"
      R"(<w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr></w:rPrDefault>)"
      R"(<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="276" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)" +
      ueberschrift("Title", "Title", R"(w:after="80")", nullptr, "44") +
      ueberschrift("Heading1", "heading 1", R"(w:before="360" w:after="120")", "0", "32") +
      ueberschrift("Heading2", "heading 2", R"(w:before="240" w:after="80")", "1", "26") + "</w:styles>";
  return s;
}

// The archive in memory, so the bytes go to disk through the program's own
// file operations (and its write lock) like every other export.
std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& teile) {
  zip_error_t fehler;
  zip_error_init(&fehler);
  zip_source_t* quelle = zip_source_buffer_create(nullptr, 0, 0, &fehler);
  if (!quelle) throw std::runtime_error("ZIP: kein Speicher");
  zip_source_keep(quelle);
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> halt(quelle, &zip_source_free);
  zip_t* z = zip_open_from_source(quelle, ZIP_TRUNCATE, &fehler);
  if (!z) throw std::runtime_error(std::string("ZIP: ") + zip_error_strerror(&fehler));
  // One fixed time for every entry, in the archive's own DOS form so no time
  // zone moves it: the same transcript gives the same file. 1980-01-01 00:00.
  constexpr zip_uint16_t DOS_ZEIT = 0, DOS_DATUM = (0 << 9) | (1 << 5) | 1;
  for (const auto& [name, text] : teile) {
    zip_source_t* q = zip_source_buffer(z, text.data(), text.size(), 0);
    const zip_int64_t i = q ? zip_file_add(z, name.c_str(), q, ZIP_FL_ENC_UTF_8) : -1;
    if (i < 0) {
      if (q) zip_source_free(q);
      const std::string was = zip_strerror(z);
      zip_discard(z);
      throw std::runtime_error("ZIP: " + was);
    }
    if (zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_dostime(z, static_cast<zip_uint64_t>(i), DOS_ZEIT, DOS_DATUM, 0) != 0) {
      const std::string was = zip_strerror(z);
      zip_discard(z);
      throw std::runtime_error("ZIP: " + was);
    }
  }
  if (zip_close(z) != 0) {
    const std::string was = zip_strerror(z);
    zip_discard(z);
    throw std::runtime_error("ZIP: " + was);
  }
  zip_stat_t st;
  if (zip_source_stat(quelle, &st) != 0 || zip_source_open(quelle) != 0) throw std::runtime_error("ZIP: nicht lesbar");
  std::string aus(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_source_read(quelle, aus.data(), st.size);
  zip_source_close(quelle);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw std::runtime_error("ZIP: nicht lesbar");
  return aus;
}

}  // namespace

std::string _x(const Json& text) { return maskiere(text, "&apos;"); }

std::string _lauf(const std::string& text, bool fett, bool grau) {
  std::string r = "<w:r>";
  if (fett || grau) {
    r += "<w:rPr>";
    if (fett) r += "<w:b/><w:bCs/>";
    if (grau) r += R"(<w:color w:val="808080"/>)";
    r += "</w:rPr>";
  }
  return r + R"(<w:t xml:space="preserve">)" + _x(text) + "</w:t></w:r>";
}

std::string _absatz(const std::string& laeufe, const char* stil) {
  std::string p = "<w:p>";
  if (stil) p += std::string(R"(<w:pPr><w:pStyle w:val=")") + stil + R"("/></w:pPr>)";
  return p + laeufe + "</w:p>";
}

std::string _docx_koerper(std::string_view titel, const std::tm& beginn, double dauer_s, const Json& saetze,
                          const Wer& wer, const Json& zusammenfassung, const Beschriftung& b) {
  std::string t = text::to_utf8(text::strip(text::from_utf8(_bereinige(titel))));
  if (t.empty()) t = zeitform(beginn, "%Y-%m-%d %H:%M");
  std::string k = _absatz(_lauf(t), "Title") + _absatz(_lauf(_kopfzeile(beginn, dauer_s), false, true));
  if (const auto s = _zusammenfassung(zusammenfassung)) {
    k += _absatz(_lauf(b.at("zusammenfassung")), "Heading1");
    if (!s->worum.empty()) k += _absatz(_lauf(s->worum));
    if (!s->punkte.empty()) {
      k += _absatz(_lauf(b.at("punkte")), "Heading2");
      int n = 0;
      for (const auto& [text, zeit] : s->punkte) {
        std::string l = _lauf(std::to_string(++n) + ". ");
        if (zeit) l += _lauf("[" + _zeit(*zeit) + "] ", false, true);
        k += _absatz(l + _lauf(text));
      }
    }
    if (!s->aufgaben.empty()) {
      k += _absatz(_lauf(b.at("aufgaben")), "Heading2");
      for (const auto& a : s->aufgaben) k += _absatz(_lauf("\u2022 " + a));
    }
    k += _absatz(_lauf(b.at("text")), "Heading1");
  }
  for (const Absatz& a : _absaetze(saetze, wer)) {
    if (a.sprecher.empty()) {
      k += _absatz(_lauf("[" + _zeit(a.start) + "]  ", false, true) + _lauf(a.text));
    } else {
      k += _absatz(_lauf(a.sprecher, true) + _lauf("  [" + _zeit(a.start) + "]  ", false, true) + _lauf(a.text));
    }
  }
  return std::string(DEKLARATION) + R"(<w:document xmlns:w=")" + NS_W + R"("><w:body>)" + k +
         R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
         R"(<w:pgMar w:top="1417" w:right="1417" w:bottom="1134" w:left="1417" w:header="708" w:footer="708" w:gutter="0"/>)"
         R"(</w:sectPr></w:body></w:document>)";
}

std::vector<std::pair<std::string, std::string>> _docx_teile(std::string_view titel, const std::string& koerper) {
  const std::string kern =
      std::string(DEKLARATION) +
      R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
      R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>)" +
      _x(std::string(titel)) + "</dc:title><dc:creator>Quorvel</dc:creator></cp:coreProperties>";
  return {{"[Content_Types].xml", CONTENT_TYPES()}, {"_rels/.rels", ROOT_RELS()},
          {"word/document.xml", koerper},           {"word/_rels/document.xml.rels", DOC_RELS()},
          {"word/styles.xml", STYLES()},            {"docProps/core.xml", kern}};
}

std::filesystem::path schreibe_word(const std::filesystem::path& ordner, std::string_view titel, const std::tm& beginn,
                                    double dauer_s, const Json& saetze, const Optionen& o) {
  const Beschriftung b = _beschrifte(o.beschriftung);
  const std::string koerper =
      _docx_koerper(titel, beginn, dauer_s, saetze, _wer_fn(o.du, o.andere, o.namen, o.sprecher_wort), o.zusammenfassung, b);
  const std::string paket = zip_bytes(_docx_teile(titel, koerper));
  return _schreibe_atomar(ordner, titel, beginn, ".docx",
                          [&](const std::filesystem::path& p) { schreibe_bytes(p, paket); }, o.stamm);
}

}  // namespace quorvel::sitzung_export
