#include "core/text/chars.h"
#include "core/text/utf.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/html_zerleger.h"

#include <algorithm>

namespace quorvel::konverter::dokumente {
namespace fs = std::filesystem;

namespace {

// Only these schemes survive as links, in either direction: nothing a
// browser would run ("javascript:") and nothing relative to the reader.
bool link_erlaubt(std::string_view ziel) {
  std::string k(ziel.substr(0, 7));
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k.rfind("http:", 0) == 0 || k.rfind("https:", 0) == 0 || k.rfind("mailto:", 0) == 0;
}

bool ist_ueberschrift(const std::string& tag) { return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6'; }

bool in(const std::string& tag, std::initializer_list<std::string_view> liste) {
  return std::find(liste.begin(), liste.end(), tag) != liste.end();
}

class HtmlLeser : public HtmlEreignisse {
 public:
  std::vector<Block> bloecke;

  void start(const std::string& tag, const Attribute& attrs) override {
    if (in(tag, {"script", "style", "head", "title", "template"})) {
      ++aus_;
    } else if (ist_ueberschrift(tag)) {
      ende_block();
      art_ = "h";
      stufe_ = tag[1] - '0';
    } else if (tag == "li") {
      ende_block();
      art_ = "li";
    } else if (tag == "pre") {
      ende_block();
      art_ = "code";
      pre_ = true;
    } else if (in(tag, {"p", "div", "br", "tr", "table", "ul", "ol", "blockquote", "section", "article", "header",
                        "footer"})) {
      ende_block();
    } else if (tag == "b" || tag == "strong") {
      ++fett_;
    } else if (tag == "i" || tag == "em") {
      ++kursiv_;
    } else if (tag == "code") {
      ++code_;
    } else if (tag == "a") {
      std::string ziel;
      for (const auto& [k, v] : attrs) {
        if (k == "href") ziel = v.value_or("");
      }
      link_ = link_erlaubt(ziel) ? ziel : "";
    } else if ((tag == "td" || tag == "th") && !laeufe_.empty()) {
      laeufe_.push_back(Lauf{" | "});
    }
  }

  void ende(const std::string& tag) override {
    if (in(tag, {"script", "style", "head", "title", "template"})) {
      aus_ = std::max(0, aus_ - 1);
    } else if (ist_ueberschrift(tag) || in(tag, {"li", "p", "div", "tr", "ul", "ol", "table", "blockquote"})) {
      ende_block();
    } else if (tag == "pre") {
      ende_block();
      pre_ = false;
    } else if (tag == "b" || tag == "strong") {
      fett_ = std::max(0, fett_ - 1);
    } else if (tag == "i" || tag == "em") {
      kursiv_ = std::max(0, kursiv_ - 1);
    } else if (tag == "code") {
      code_ = std::max(0, code_ - 1);
    } else if (tag == "a") {
      link_.clear();
    }
  }

  void text(const std::string& t) override {
    if (aus_ > 0) return;
    std::string s = t;
    if (!pre_) {
      const std::u32string u = text::from_utf8(t);
      std::u32string z;
      for (std::size_t i = 0; i < u.size(); ++i) {
        if (text::is_space(u[i])) {
          while (i + 1 < u.size() && text::is_space(u[i + 1])) ++i;
          z.push_back(U' ');
        } else {
          z.push_back(u[i]);
        }
      }
      s = text::to_utf8(z);
    }
    if (s.empty()) return;
    laeufe_.push_back(Lauf{s, fett_ > 0, kursiv_ > 0, code_ > 0, link_});
  }

  void schliessen() { ende_block(); }

 private:
  void ende_block() {
    std::string alles;
    for (const auto& l : laeufe_) alles += l.text;
    if (!laeufe_.empty() && !text::is_blank(text::from_utf8(alles))) {
      std::vector<Lauf> ls = laeufe_;
      ls.front().text = text::to_utf8(text::lstrip(text::from_utf8(ls.front().text)));
      ls.back().text = text::to_utf8(text::rstrip(text::from_utf8(ls.back().text)));
      bloecke.push_back(Block{art_, stufe_, std::move(ls), {}});
    }
    laeufe_.clear();
    art_ = "p";
    stufe_ = 0;
  }

  std::string art_ = "p";
  std::int64_t stufe_ = 0;
  std::vector<Lauf> laeufe_;
  int fett_ = 0, kursiv_ = 0, code_ = 0, aus_ = 0;
  std::string link_;
  bool pre_ = false;
};

std::string html_lauf(const Lauf& l) {
  std::string t;
  const std::string e = html_escape(l.text);
  for (char c : e) {
    if (c == '\n') {
      t += "<br>\n";
    } else {
      t += c;
    }
  }
  if (l.code) t = "<code>" + t + "</code>";
  if (l.fett) t = "<strong>" + t + "</strong>";
  if (l.kursiv) t = "<em>" + t + "</em>";
  if (!l.link.empty() && link_erlaubt(l.link)) t = "<a href=\"" + html_escape(l.link) + "\">" + t + "</a>";
  return t;
}

std::string zeile(const std::vector<std::string>& r, const char* tag) {
  std::string aus = "<tr>";
  for (const auto& c : r) {
    std::string inhalt;
    for (char ch : html_escape(c)) {
      if (ch == '\n') {
        inhalt += "<br>";
      } else {
        inhalt += ch;
      }
    }
    aus += std::string("<") + tag + ">" + inhalt + "</" + tag + ">";
  }
  return aus + "</tr>";
}

std::string tabelle(const Block& b) {
  const bool kopf = b.stufe == 1 && !b.zeilen.empty();
  std::string aus = "<table>\n";
  if (kopf) aus += "<thead>" + zeile(b.zeilen.front(), "th") + "</thead>\n";
  aus += "<tbody>\n";
  std::string koerper;
  for (std::size_t i = kopf ? 1 : 0; i < b.zeilen.size(); ++i) {
    if (!koerper.empty() || i > (kopf ? 1u : 0u)) koerper += '\n';
    koerper += zeile(b.zeilen[i], "td");
  }
  return aus + koerper + "\n</tbody>\n</table>";
}

}  // namespace

std::string _html_lauf(const Lauf& l) { return html_lauf(l); }

std::vector<Block> lies_html(const fs::path& pfad) {
  const std::string t = text_lesen(pfad);
  HtmlLeser leser;
  html_zerlegen(t, leser);
  leser.schliessen();
  return std::move(leser.bloecke);
}

void schreibe_html(const std::vector<Block>& bloecke, const fs::path& pfad, const std::string& titel) {
  std::vector<std::string> teile;
  std::string liste;
  bool mit_tabelle = false;
  for (const auto& b : bloecke) {
    const std::string gewollt = b.art == "li" ? "ul" : b.art == "ol" ? "ol" : "";
    if (!liste.empty() && liste != gewollt) {
      teile.push_back("</" + liste + ">");
      liste.clear();
    }
    std::string inhalt;
    for (const auto& l : b.laeufe) inhalt += html_lauf(l);
    if (b.art == "h") {
      const std::string s = std::to_string(b.stufe);
      teile.push_back("<h" + s + ">" + inhalt + "</h" + s + ">");
    } else if (ist_liste(b.art)) {
      if (liste.empty()) {
        teile.push_back(b.art == "ol" && b.stufe != 1 ? "<ol start=\"" + std::to_string(b.stufe) + "\">"
                                                      : "<" + gewollt + ">");
        liste = gewollt;
      }
      teile.push_back("<li>" + inhalt + "</li>");
    } else if (b.art == "code") {
      teile.push_back("<pre><code>" + html_escape(b.text()) + "</code></pre>");
    } else if (b.art == "tabelle") {
      mit_tabelle = true;
      teile.push_back(tabelle(b));
    } else {
      teile.push_back("<p>" + inhalt + "</p>");
    }
  }
  if (!liste.empty()) teile.push_back("</" + liste + ">");
  std::string koerper;
  for (std::size_t i = 0; i < teile.size(); ++i) koerper += (i ? "\n" : "") + teile[i];
  std::string seite = "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                      html_escape(titel) + "</title>\n";
  if (mit_tabelle) {
    seite +=
        "<style>table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:4px "
        "8px;text-align:left;vertical-align:top}</style>\n";
  }
  seite += "</head>\n<body>\n" + koerper + "\n</body>\n</html>\n";
  _schreibe(pfad, seite);
}

}  // namespace quorvel::konverter::dokumente
