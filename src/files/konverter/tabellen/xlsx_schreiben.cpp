#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/xml.h"
#include "files/konverter/fehler.h"
#include "files/konverter/tabellen/tabellen.h"

#include <optional>

namespace quorvel::konverter::tabellen {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view KOPF = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Digits 1-9 then up to 14 more, or a lone 0.
std::size_t ganzteil(std::string_view s, std::size_t i) {
  if (i < s.size() && s[i] == '0') return i + 1;
  if (i >= s.size() || s[i] < '1' || s[i] > '9') return std::string_view::npos;
  std::size_t k = i + 1;
  while (k < s.size() && k - i < 15 && s[k] >= '0' && s[k] <= '9') ++k;
  return k;
}

std::size_t ziffern(std::string_view s, std::size_t i) {
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i;
}

// Only a text that is unambiguously a number becomes one; the decimal comma
// with exactly three decimals could be a thousands group and stays text.
std::optional<std::string> als_zahl(std::string_view s) {
  std::size_t i = s.size() && s[0] == '-' ? 1 : 0;
  const std::size_t g = ganzteil(s, i);
  if (g == std::string_view::npos) return std::nullopt;
  if (g == s.size()) return std::string(s);
  const std::size_t e = ziffern(s, g + 1);
  const std::size_t n = e - g - 1;
  if (e != s.size() || n == 0 || n > 15) return std::nullopt;
  if (s[g] == '.') return std::string(s);
  if (s[g] == ',' && n != 3) {
    std::string a(s);
    a[g] = '.';
    return a;
  }
  return std::nullopt;
}

}  // namespace

std::string _spaltenname(std::int64_t i) {
  std::string aus;
  for (std::int64_t n = i + 1; n != 0; n = (n - 1) / 26) aus.insert(aus.begin(), static_cast<char>('A' + (n - 1) % 26));
  return aus;
}

void schreibe_xlsx(const Zeilen& zeilen, const fs::path& pfad) {
  if (static_cast<std::int64_t>(zeilen.size()) > MAX_ZEILEN) {
    throw fehler::KonverterFehler(T("konv.m.zuvieleZeilen", "Die Tabelle hat mehr Zeilen, als Excel aufnehmen kann."),
                                  "", "K-ZU-GROSS");
  }
  std::size_t breite = 0;
  for (const auto& z : zeilen) breite = std::max(breite, z.size());
  if (static_cast<std::int64_t>(breite) > MAX_SPALTEN) {
    throw fehler::KonverterFehler(
        T("konv.m.zuvieleSpalten", "Die Tabelle hat mehr Spalten, als Excel aufnehmen kann."), "", "K-ZU-GROSS");
  }
  std::string blatt = std::string(KOPF) +
                      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  for (std::size_t r = 0; r < zeilen.size(); ++r) {
    const std::string nr = std::to_string(r + 1);
    blatt += "<row r=\"" + nr + "\">";
    for (std::size_t c = 0; c < zeilen[r].size(); ++c) {
      const std::string& t = zeilen[r][c];
      if (t.empty()) continue;
      const std::string ref = _spaltenname(static_cast<std::int64_t>(c)) + nr;
      if (auto z = als_zahl(t)) {
        blatt += "<c r=\"" + ref + "\"><v>" + *z + "</v></c>";
      } else {
        blatt += "<c r=\"" + ref + R"(" t="inlineStr"><is><t xml:space="preserve">)" + dokumente::_x(t) + "</t></is></c>";
      }
    }
    blatt += "</row>";
  }
  blatt += "</sheetData></worksheet>";
  const std::string k(KOPF);
  dokumente::_schreibe(
      pfad,
      dokumente::zip_bauen({
          {"[Content_Types].xml",
           k + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>)"},
          {"_rels/.rels",
           k + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
          {"xl/workbook.xml",
           k + R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Tabelle1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
          {"xl/_rels/workbook.xml.rels",
           k + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)"},
          {"xl/worksheets/sheet1.xml", blatt},
          {"xl/styles.xml",
           k + R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs></styleSheet>)"},
      }));
}

}  // namespace quorvel::konverter::tabellen
