#include "core/text/chars.h"
#include "core/text/utf.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/xml.h"
#include "files/konverter/fehler.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <optional>

namespace quorvel::konverter::dokumente {
namespace fs = std::filesystem;

namespace detail {
inline const std::string W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}";
inline const std::string A = "{http://schemas.openxmlformats.org/drawingml/2006/main}";
inline const std::string V = "{urn:schemas-microsoft-com:vml}";
}  // namespace detail

namespace {

using detail::W;
using Nummerierung = std::map<std::pair<std::string, std::string>, bool>;

// (list id, level) to whether that level is numbered. A missing or broken
// numbering part is no numbering at all.
Nummerierung numerierung(const Zip& z) {
  Nummerierung aus;
  if (!z.hat("word/numbering.xml")) return aus;
  XmlBaum b;
  try {
    b = _xml_aus_zip(z, "word/numbering.xml");
  } catch (const XmlFehler&) {
    return aus;
  } catch (const ZipEintragFehlt&) {
    return aus;
  }
  std::map<std::string, std::map<std::string, bool>> abstrakt;
  for (std::int32_t an : b.alle(0, W + "abstractNum")) {
    auto& stufen = abstrakt[b.attr(an, W + "abstractNumId")];
    for (std::int32_t lvl : b[an].kinder) {
      if (b[lvl].name != W + "lvl") continue;
      const std::int32_t nf = b.kind(lvl, W + "numFmt");
      const std::string fmt = nf >= 0 ? b.attr(nf, W + "val") : "";
      stufen[b.attr(lvl, W + "ilvl", "0")] = !(fmt == "bullet" || fmt == "none" || fmt.empty());
    }
  }
  for (std::int32_t num : b.alle(0, W + "num")) {
    const std::int32_t ref = b.kind(num, W + "abstractNumId");
    const std::string id = ref >= 0 ? b.attr(ref, W + "val") : "";
    const auto it = abstrakt.find(id);
    if (it == abstrakt.end()) continue;
    for (const auto& [stufe, nummeriert] : it->second) aus[{b.attr(num, W + "numId"), stufe}] = nummeriert;
  }
  return aus;
}

bool schalter_an(const XmlBaum& b, std::int32_t e) {
  if (e < 0) return false;
  if (!b.hat_attr(e, W + "val")) return true;
  const std::string v = b.attr(e, W + "val");
  return v != "0" && v != "false" && v != "off";
}

std::vector<Lauf> laeufe(const XmlBaum& b, std::int32_t p) {
  std::vector<Lauf> aus;
  for (std::int32_t r : b.alle(p, W + "r")) {
    const std::int32_t rpr = b.kind(r, W + "rPr");
    Lauf l;
    l.fett = rpr >= 0 && schalter_an(b, b.kind(rpr, W + "b"));
    l.kursiv = rpr >= 0 && schalter_an(b, b.kind(rpr, W + "i"));
    bool stueck = false;
    for (std::int32_t k : b[r].kinder) {
      const std::string_view n = b[k].name;
      if (n == W + "t") {
        l.text += b[k].text, stueck = true;
      } else if (n == W + "tab") {
        l.text += '\t', stueck = true;
      } else if (n == W + "br" || n == W + "cr") {
        l.text += '\n', stueck = true;
      }
    }
    if (stueck) aus.push_back(std::move(l));
  }
  return aus;
}

std::int64_t bilder(const XmlBaum& b, std::int32_t e) {
  return static_cast<std::int64_t>(b.alle(e, detail::A + "blip").size() + b.alle(e, detail::V + "imagedata").size());
}

std::string gestrippt(const std::string& s) { return text::to_utf8(text::strip(text::from_utf8(s))); }

std::string verbunden(const std::vector<Lauf>& ls) {
  std::string s;
  for (const auto& l : ls) s += l.text;
  return s;
}

// The paragraphs and tables of the body in reading order: wrappers are
// entered, section properties skipped; an explicit stack, so deep nesting
// cannot exhaust the call stack.
std::vector<std::int32_t> koerper(const XmlBaum& b, std::int32_t wurzel) {
  std::vector<std::int32_t> aus;
  std::vector<std::int32_t> stapel(b[wurzel].kinder.rbegin(), b[wurzel].kinder.rend());
  while (!stapel.empty()) {
    const std::int32_t e = stapel.back();
    stapel.pop_back();
    const std::string_view n = b[e].name;
    if (n == W + "p" || n == W + "tbl") {
      aus.push_back(e);
    } else if (n != W + "sectPr") {
      stapel.insert(stapel.end(), b[e].kinder.rbegin(), b[e].kinder.rend());
    }
  }
  return aus;
}

bool beginnt(const std::string& s, std::string_view mit) { return s.compare(0, mit.size(), mit) == 0; }

class DocxLeser {
 public:
  DocxLeser(const XmlBaum& b, Nummerierung n) : b_(b), nummeriert_(std::move(n)) {}

  std::vector<Block> lesen() {
    for (std::int32_t e : koerper(b_, 0)) {
      if (b_[e].name == W + "tbl") {
        tabelle(e);
      } else {
        absatz(e);
      }
    }
    return std::move(bloecke_);
  }

 private:
  void bilder_dazu(std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) bloecke_.push_back(_bild());
  }

  void tabelle(std::int32_t t) {
    std::vector<std::vector<std::string>> zeilen;
    std::size_t breite = 0;
    bool text = false;
    for (std::int32_t tr : b_[t].kinder) {
      if (b_[tr].name != W + "tr") continue;
      std::vector<std::string> zeile;
      for (std::int32_t tc : b_[tr].kinder) {
        if (b_[tc].name != W + "tc") continue;
        std::string zelle;
        for (std::int32_t p : b_.alle(tc, W + "p")) {
          const std::string s = gestrippt(verbunden(laeufe(b_, p)));
          if (s.empty()) continue;
          if (!zelle.empty()) zelle += '\n';
          zelle += s;
        }
        text = text || !zelle.empty();
        zeile.push_back(std::move(zelle));
      }
      breite = std::max(breite, zeile.size());
      zeilen.push_back(std::move(zeile));
    }
    if (text) {
      for (auto& z : zeilen) z.resize(breite);
      bloecke_.push_back(_tabelle(std::move(zeilen), false));
      zaehler_.clear();
    }
    bilder_dazu(bilder(b_, t));
  }

  void absatz(std::int32_t p) {
    std::string stil, nummer_id;
    bool liste = false;
    const std::int32_t ppr = b_.kind(p, W + "pPr");
    if (ppr >= 0) {
      const std::int32_t ps = b_.kind(ppr, W + "pStyle");
      if (ps >= 0) stil = b_.attr(ps, W + "val");
      const std::int32_t np = b_.kind(ppr, W + "numPr");
      if (np >= 0) {
        const std::int32_t ni = b_.kind(np, W + "numId");
        const std::string id = ni >= 0 ? b_.attr(ni, W + "val") : "";
        if (id != "0") {
          liste = true;
          nummer_id = id;
          const std::int32_t il = b_.kind(np, W + "ilvl");
          const std::string stufe = il >= 0 ? b_.attr(il, W + "val", "0") : "0";
          const auto it = nummeriert_.find({id, stufe});
          if (it != nummeriert_.end() && it->second) nummer_id = "n:" + id;
        }
      }
    }
    std::vector<Lauf> ls = laeufe(b_, p);
    const std::int64_t n_bilder = bilder(b_, p);
    if (text::is_blank(text::from_utf8(verbunden(ls)))) {
      bilder_dazu(n_bilder);
      return;
    }
    std::u32string erster = text::from_utf8(ls.front().text);
    for (char32_t g : {U'\u2022', U'\u00B7', U'\u25AA', U'\u2023', U'-'}) {
      if (erster.size() >= 2 && erster[0] == g && text::is_space(erster[1])) {
        std::size_t i = 1;
        while (i < erster.size() && text::is_space(erster[i])) ++i;
        erster.erase(0, i);
        ls.front().text = text::to_utf8(erster);
        liste = true;
        break;
      }
    }
    const std::string sl = text::to_utf8(text::lower(text::from_utf8(stil)));
    if (beginnt(sl, "listnumber") || beginnt(sl, "listennummer") || beginnt(sl, "numberedlist")) {
      liste = true;
      nummer_id = "n:stil:" + sl;
    }
    if (!liste) {
      if (auto n = getippte_nummer(erster)) {
        ls.front().text = text::to_utf8(erster.substr(n->second));
        bloecke_.push_back(Block{"ol", n->first, std::move(ls), {}});
        bilder_dazu(n_bilder);
        return;
      }
    }
    Block blk{"p", 0, std::move(ls), {}};
    if (auto h = ueberschrift(sl)) {
      blk.art = "h", blk.stufe = *h;
      zaehler_.clear();
    } else if (sl == "title" || sl == "titel") {
      blk.art = "h", blk.stufe = 1;
      zaehler_.clear();
    } else if (beginnt(nummer_id, "n:")) {
      blk.art = "ol", blk.stufe = ++zaehler_[nummer_id];
    } else if (liste || beginnt(sl, "listparagraph") || beginnt(sl, "listenabsatz") || beginnt(sl, "listbullet")) {
      blk.art = "li";
    } else {
      zaehler_.clear();
    }
    bloecke_.push_back(std::move(blk));
    bilder_dazu(n_bilder);
  }

  // One to three digits, "." or ")" and a tab: the number and the prefix's length.
  static std::optional<std::pair<std::int64_t, std::size_t>> getippte_nummer(const std::u32string& s) {
    std::size_t i = 0;
    std::int64_t n = 0;
    while (i < s.size() && i < 4 && text::is_decimal(s[i])) {
      n = n * 10 + ziffer(s[i]);
      ++i;
    }
    if (i == 0 || i > 3 || i + 1 >= s.size()) return std::nullopt;
    if ((s[i] != U'.' && s[i] != U')') || s[i + 1] != U'\t') return std::nullopt;
    return std::make_pair(n, i + 2);
  }

  static int ziffer(char32_t c) { return std::max(0, u_charDigitValue(static_cast<UChar32>(c))); }

  // "heading" or "überschrift", blanks, a digit: that level within 1..6.
  static std::optional<std::int64_t> ueberschrift(const std::string& sl) {
    std::u32string s = text::from_utf8(sl);
    for (std::u32string_view vorne : {std::u32string_view(U"heading"), std::u32string_view(U"\u00FCberschrift")}) {
      if (s.compare(0, vorne.size(), vorne) != 0) continue;
      std::size_t i = vorne.size();
      while (i < s.size() && text::is_space(s[i])) ++i;
      if (i < s.size() && text::is_decimal(s[i])) return std::clamp<std::int64_t>(ziffer(s[i]), 1, 6);
    }
    return std::nullopt;
  }

  const XmlBaum& b_;
  Nummerierung nummeriert_;
  std::map<std::string, std::int64_t> zaehler_;
  std::vector<Block> bloecke_;
};

}  // namespace

std::vector<Block> lies_docx(const fs::path& pfad) {
  XmlBaum dokument;
  Nummerierung n;
  {
    const Zip z(pfad);
    if (!z.hat("word/document.xml")) {
      // Not a Word document whatever its name says: the archive is broken for us.
      throw fehler::KonverterFehler(fehler::satz_fuer("K-DATEI-DEFEKT"), "docx: no word/document.xml",
                                    "K-DATEI-DEFEKT");
    }
    dokument = _xml_aus_zip(z, "word/document.xml");
    n = numerierung(z);
  }
  return DocxLeser(dokument, std::move(n)).lesen();
}

}  // namespace quorvel::konverter::dokumente
