#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/xml.h"
#include "files/konverter/fehler.h"
#include "files/konverter/tabellen/tabellen.h"

#include <algorithm>
#include <map>
#include <set>

namespace quorvel::konverter::tabellen {
namespace fs = std::filesystem;
using dokumente::XmlBaum;
using dokumente::Zip;
using fehler::KonverterFehler;

namespace detail {
inline const std::string S = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}";
inline const std::string R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}";
}  // namespace detail

namespace {

using detail::S;

KonverterFehler leer() { return KonverterFehler(T("konv.m.tabelleLeer", "Die Tabelle ist leer."), "", "K-LEER"); }

bool nur_ziffern(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A digit run as a number; a run too long for 64 bits saturates.
std::int64_t zahl(std::string_view s) {
  std::int64_t n = 0;
  for (char c : s) n = n > (INT64_MAX - 9) / 10 ? INT64_MAX : n * 10 + (c - '0');
  return n;
}

std::string texte_unter(const XmlBaum& b, std::int32_t e) {
  std::string s;
  for (std::int32_t t : b.alle(e, S + "t")) s += b[t].text;
  return s;
}

std::vector<Art> styles_lesen(const Zip& z) {
  std::vector<Art> formate;
  if (!z.hat("xl/styles.xml")) return formate;
  XmlBaum b;
  try {
    b = dokumente::_xml_aus_zip(z, "xl/styles.xml");
  } catch (const dokumente::XmlFehler&) {
    return formate;
  } catch (const dokumente::ZipEintragFehlt&) {
    return formate;
  }
  std::map<std::int64_t, std::string> codes;
  for (std::int32_t nf : b.alle(0, S + "numFmt")) {
    const std::string id = b.attr(nf, "numFmtId");
    if (nur_ziffern(id)) codes[zahl(id)] = b.attr(nf, "formatCode");
  }
  const std::int32_t xfs = b.kind(0, S + "cellXfs");
  if (xfs < 0) return formate;
  for (std::int32_t xf : b[xfs].kinder) {
    const std::string id = b.attr(xf, "numFmtId");
    // A broken id in one format would lose a whole workbook: it counts as general.
    const std::int64_t fid = nur_ziffern(id) ? zahl(id) : 0;
    const auto it = codes.find(fid);
    formate.push_back(_format_art(fid, it == codes.end() ? "" : it->second));
  }
  return formate;
}

}  // namespace

std::int64_t _spaltenindex(std::string_view ref) {
  std::int64_t n = 0;
  for (char c : ref) {
    const char g = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (g < 'A' || g > 'Z') break;
    n = n > (INT64_MAX - 26) / 26 ? INT64_MAX : n * 26 + (g - 'A' + 1);
  }
  return n - 1;
}

namespace {

Zeilen blatt_zeilen(const XmlBaum& b, const std::vector<std::string>& gemeinsam, const std::vector<Art>& formate,
                    bool datum1904) {
  std::map<std::int64_t, std::map<std::int64_t, std::string>> zellen;
  for (std::int32_t c : b.alle(0, S + "c")) {
    const std::string r = b.attr(c, "r");
    std::size_t i = 0;
    while (i < r.size() && std::isalpha(static_cast<unsigned char>(r[i])) && static_cast<unsigned char>(r[i]) < 128) ++i;
    if (i == 0 || !nur_ziffern(std::string_view(r).substr(i))) continue;
    const std::int64_t zeile = zahl(std::string_view(r).substr(i)) - 1;
    const std::int64_t spalte = _spaltenindex(r);
    if (zeile < 0 || zeile >= MAX_ZEILEN || spalte >= MAX_SPALTEN) continue;
    const std::string t = b.hat_attr(c, "t") ? b.attr(c, "t") : "n";
    const std::int32_t v = b.kind(c, S + "v");
    const std::string wert = v >= 0 ? b[v].text : "";
    std::string text;
    if (t == "s" && nur_ziffern(wert)) {
      const std::int64_t pos = zahl(wert);
      text = pos < static_cast<std::int64_t>(gemeinsam.size()) ? gemeinsam[static_cast<std::size_t>(pos)] : "";
    } else if (t == "inlineStr") {
      text = texte_unter(b, c);
    } else if (t == "b") {
      text = v >= 0 && wert == "1" ? "WAHR" : "FALSCH";
    } else {
      text = wert;
      if (!text.empty() && (t == "n" || t.empty())) {
        const std::string s = b.attr(c, "s");
        Art art;
        if (nur_ziffern(s) && zahl(s) < static_cast<std::int64_t>(formate.size())) art = formate[static_cast<std::size_t>(zahl(s))];
        text = _zeige(text, art, datum1904);
      }
    }
    if (!text.empty()) zellen[zeile][spalte] = std::move(text);
  }
  if (zellen.empty()) throw leer();
  const std::int64_t letzte = zellen.rbegin()->first;
  std::int64_t breite = 0;
  for (const auto& [z, reihe] : zellen) breite = std::max(breite, reihe.rbegin()->first + 1);
  if (static_cast<std::uint64_t>(letzte + 1) * static_cast<std::uint64_t>(breite) > MAX_ZELLEN) {
    throw KonverterFehler(fehler::satz_fuer("K-SPEICHER"), "xlsx: sheet rectangle above the cell budget", "K-SPEICHER");
  }
  Zeilen aus(static_cast<std::size_t>(letzte + 1), std::vector<std::string>(static_cast<std::size_t>(breite)));
  for (auto& [z, reihe] : zellen) {
    for (auto& [s, text] : reihe) aus[static_cast<std::size_t>(z)][static_cast<std::size_t>(s)] = std::move(text);
  }
  return aus;
}

}  // namespace

Blaetter lies_xlsx_blaetter(const fs::path& pfad) {
  const Zip z(pfad);
  std::vector<std::string> gemeinsam;
  if (z.hat("xl/sharedStrings.xml")) {
    const XmlBaum b = dokumente::_xml_aus_zip(z, "xl/sharedStrings.xml");
    for (std::int32_t si : b.alle(0, S + "si")) gemeinsam.push_back(texte_unter(b, si));
  }
  const std::vector<Art> formate = styles_lesen(z);
  bool datum1904 = false;
  std::vector<std::pair<std::string, std::string>> liste;
  try {
    const XmlBaum wb = dokumente::_xml_aus_zip(z, "xl/workbook.xml");
    const XmlBaum rels = dokumente::_xml_aus_zip(z, "xl/_rels/workbook.xml.rels");
    const std::int32_t pr = wb.kind(0, S + "workbookPr");
    if (pr >= 0) {
      std::string f = wb.attr(pr, "date1904");
      for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      datum1904 = f == "1" || f == "true";
    }
    std::map<std::string, std::string> ziele;
    for (std::int32_t r : rels[0].kinder) ziele[rels.attr(r, "Id")] = rels.attr(r, "Target");
    int position = 0;
    for (std::int32_t sh : wb.alle(0, S + "sheet")) {
      ++position;
      const std::string zustand = wb.attr(sh, "state");
      if (!zustand.empty() && zustand != "visible") continue;
      const auto it = wb.hat_attr(sh, detail::R + "id") ? ziele.find(wb.attr(sh, detail::R + "id")) : ziele.end();
      std::string ziel = it != ziele.end() ? it->second : "worksheets/sheet" + std::to_string(position) + ".xml";
      std::string name = wb.attr(sh, "name");
      if (name.empty()) name = "Blatt " + std::to_string(position);
      if (!ziel.empty() && ziel[0] == '/') {
        ziel.erase(0, ziel.find_first_not_of('/'));
      } else {
        ziel = "xl/" + ziel;
      }
      liste.emplace_back(name, ziel);
    }
  } catch (const dokumente::XmlFehler&) {
  } catch (const dokumente::ZipEintragFehlt&) {
  }
  if (liste.empty()) liste.emplace_back("Blatt 1", "xl/worksheets/sheet1.xml");
  if (std::none_of(liste.begin(), liste.end(), [&](const auto& e) { return z.hat(e.second); })) {
    throw KonverterFehler(T("konv.m.keinBlatt", "In der Excel-Datei wurde kein Tabellenblatt gefunden."), "",
                          "K-DATEI-DEFEKT");
  }
  Blaetter blaetter;
  for (const auto& [name, teil] : liste) {
    if (!z.hat(teil)) continue;
    try {
      blaetter.emplace_back(name, blatt_zeilen(dokumente::_xml_aus_zip(z, teil), gemeinsam, formate, datum1904));
    } catch (const KonverterFehler& k) {
      if (k.code != "K-LEER") throw;
    }
  }
  if (blaetter.empty()) throw leer();
  return blaetter;
}

Zeilen lies_xlsx(const fs::path& pfad) { return lies_xlsx_blaetter(pfad).front().second; }

}  // namespace quorvel::konverter::tabellen
