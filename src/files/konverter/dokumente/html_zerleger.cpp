#include "files/konverter/dokumente/html_zerleger.h"

#include "core/text/utf.h"
#include "files/konverter/dokumente/html_tabellen.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

namespace quorvel::konverter::dokumente {
namespace {

bool ascii_buchstabe(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
std::string klein(std::string_view s) {
  std::string aus(s);
  for (char& c : aus) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return aus;
}

const html_tabellen::Entitaet* benannt(std::string_view name) {
  const auto* anfang = std::begin(html_tabellen::ENTITAETEN);
  const auto* ende = std::end(html_tabellen::ENTITAETEN);
  const auto* it = std::lower_bound(anfang, ende, name, [](const auto& e, std::string_view n) { return e.name < n; });
  return it != ende && it->name == name ? it : nullptr;
}

std::string zahl_referenz(std::string_view ziffern, int basis) {
  std::uint64_t n = 0;
  for (char c : ziffern) {
    int d = 0;
    std::from_chars(&c, &c + 1, d, basis);
    n = std::min<std::uint64_t>(n * static_cast<std::uint64_t>(basis) + static_cast<std::uint64_t>(d), 0x110000);
  }
  for (const auto& e : html_tabellen::UNGUELTIGE_REFERENZEN) {
    if (e.nummer == n) return text::to_utf8(std::u32string(1, e.zeichen));
  }
  if ((n >= 0xD800 && n <= 0xDFFF) || n > 0x10FFFF) return "\xEF\xBF\xBD";
  for (char32_t v : html_tabellen::VERBOTENE_ZEICHEN) {
    if (v == n) return "";
  }
  return text::to_utf8(std::u32string(1, static_cast<char32_t>(n)));
}

}  // namespace

std::string html_entschluesseln(std::string_view s) {
  if (s.find('&') == std::string_view::npos) return std::string(s);
  std::string aus;
  aus.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      aus.append(s.substr(i));
      break;
    }
    aus.append(s.substr(i, amp - i));
    std::size_t j = amp + 1;
    if (j < s.size() && s[j] == '#') {
      const bool hex = j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X');
      std::size_t k = j + (hex ? 2 : 1), von = k;
      while (k < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[k])) : std::isdigit(static_cast<unsigned char>(s[k])))) ++k;
      if (k == von) {
        aus += '&';
        i = amp + 1;
        continue;
      }
      aus += zahl_referenz(s.substr(von, k - von), hex ? 16 : 10);
      i = k < s.size() && s[k] == ';' ? k + 1 : k;
      continue;
    }
    // A name of up to 32 characters, its ";" included when there is one.
    std::size_t k = j;
    while (k < s.size() && k - j < 32 && std::string_view("\t\n\f <&#;").find(s[k]) == std::string_view::npos) ++k;
    if (k < s.size() && s[k] == ';') ++k;
    const std::string_view name = s.substr(j, k - j);
    if (name.empty()) {
      aus += '&';
      i = amp + 1;
      continue;
    }
    if (const auto* e = benannt(name)) {
      aus += text::to_utf8(e->wert);
      i = k;
      continue;
    }
    bool gefunden = false;
    for (std::size_t x = name.size() - 1; x > 1; --x) {
      if (const auto* e = benannt(name.substr(0, x))) {
        aus += text::to_utf8(e->wert);
        aus.append(name.substr(x));
        gefunden = true;
        break;
      }
    }
    if (!gefunden) aus.append("&").append(name);
    i = k;
  }
  return aus;
}

namespace {

class Zerleger {
 public:
  Zerleger(std::string_view s, HtmlEreignisse& z) : s_(s), z_(z) {}

  void lauf() {
    std::size_t text_ab = 0;
    std::size_t i = 0;
    while (i < s_.size()) {
      if (!roh_.empty()) {
        i = roh_text(i);
        text_ab = i;
        continue;
      }
      const auto lt = s_.find('<', i);
      if (lt == std::string_view::npos) break;
      const std::size_t nach = markup(lt);
      if (nach == lt) {  // a "<" that starts nothing is text
        i = lt + 1;
        continue;
      }
      text_aus(text_ab, lt);
      i = text_ab = nach;
      if (ereignis_) {
        ereignis_();
        ereignis_ = nullptr;
      }
    }
    text_aus(text_ab, s_.size());
  }

 private:
  void text_aus(std::size_t von, std::size_t bis) {
    if (bis > von) z_.text(html_entschluesseln(s_.substr(von, bis - von)));
  }

  // Raw text of script or style up to "</name", which ends it.
  std::size_t roh_text(std::size_t i) {
    std::size_t k = i;
    for (;;) {
      k = s_.find("</", k);
      if (k == std::string_view::npos) {
        z_.text(std::string(s_.substr(i)));
        return s_.size();
      }
      if (klein(s_.substr(k + 2, roh_.size())) == roh_ &&
          (k + 2 + roh_.size() >= s_.size() || leer(s_[k + 2 + roh_.size()]) || s_[k + 2 + roh_.size()] == '>' ||
           s_[k + 2 + roh_.size()] == '/')) {
        break;
      }
      k += 2;
    }
    if (k > i) z_.text(std::string(s_.substr(i, k - i)));
    const std::string tag = roh_;
    roh_.clear();
    const auto gt = s_.find('>', k);
    z_.ende(tag);
    return gt == std::string_view::npos ? s_.size() : gt + 1;
  }

  // The markup at `lt`: where it ends, or `lt` when it is none. The event
  // waits in `ereignis_` until the text before it has gone out.
  std::size_t markup(std::size_t lt) {
    const std::string_view r = s_.substr(lt);
    if (r.size() >= 2 && ascii_buchstabe(r[1])) return starttag(lt);
    if (r.size() >= 3 && r[1] == '/' && ascii_buchstabe(r[2])) {
      std::size_t k = lt + 2;
      while (k < s_.size() && !leer(s_[k]) && s_[k] != '>' && s_[k] != '/') ++k;
      const std::string name = klein(s_.substr(lt + 2, k - lt - 2));
      const auto gt = s_.find('>', k);
      if (gt == std::string_view::npos) return lt;
      ereignis_ = [this, name] { z_.ende(name); };
      return gt + 1;
    }
    if (r.substr(0, 3) == "</>") return lt + 3;
    if (r.substr(0, 4) == "<!--") {
      const auto e = s_.find("-->", lt + 4);
      return e == std::string_view::npos ? s_.size() : e + 3;
    }
    if (r.size() >= 2 && (r[1] == '!' || r[1] == '?' || r[1] == '/')) {
      const auto gt = s_.find('>', lt + 2);
      return gt == std::string_view::npos ? s_.size() : gt + 1;
    }
    return lt;
  }

  std::size_t starttag(std::size_t lt) {
    std::size_t k = lt + 1;
    while (k < s_.size() && !leer(s_[k]) && s_[k] != '>' && s_[k] != '/') ++k;
    const std::string name = klein(s_.substr(lt + 1, k - lt - 1));
    HtmlEreignisse::Attribute attrs;
    bool leer_element = false;
    for (;;) {
      while (k < s_.size() && (leer(s_[k]) || (s_[k] == '/' && !(k + 1 < s_.size() && s_[k + 1] == '>')))) ++k;
      if (k >= s_.size()) return lt;  // the tag never ends: text
      if (s_[k] == '>') {
        ++k;
        break;
      }
      if (s_[k] == '/' && k + 1 < s_.size() && s_[k + 1] == '>') {
        leer_element = true;
        k += 2;
        break;
      }
      std::size_t a = k;
      while (k < s_.size() && !leer(s_[k]) && s_[k] != '/' && s_[k] != '=' && s_[k] != '>') ++k;
      if (k == a) ++k;
      std::string an = klein(s_.substr(a, k - a));
      std::size_t m = k;
      while (m < s_.size() && leer(s_[m])) ++m;
      std::optional<std::string> wert;
      if (m < s_.size() && s_[m] == '=') {
        while (m < s_.size() && s_[m] == '=') ++m;
        while (m < s_.size() && leer(s_[m])) ++m;
        if (m < s_.size() && (s_[m] == '"' || s_[m] == '\'')) {
          const auto zu = s_.find(s_[m], m + 1);
          if (zu == std::string_view::npos) return lt;
          wert = html_entschluesseln(s_.substr(m + 1, zu - m - 1));
          k = zu + 1;
        } else {
          std::size_t v = m;
          while (v < s_.size() && !leer(s_[v]) && s_[v] != '>') ++v;
          wert = html_entschluesseln(s_.substr(m, v - m));
          k = v;
        }
      }
      attrs.emplace_back(std::move(an), std::move(wert));
    }
    ereignis_ = [this, name, attrs = std::move(attrs), leer_element] {
      z_.start(name, attrs);
      if (leer_element) {
        z_.ende(name);
      } else if (name == "script" || name == "style") {
        roh_ = name;
      }
    };
    return k;
  }

  std::string_view s_;
  HtmlEreignisse& z_;
  std::string roh_;
  std::function<void()> ereignis_;
};

}  // namespace

void html_zerlegen(std::string_view html, HtmlEreignisse& ziel) { Zerleger(html, ziel).lauf(); }

}  // namespace quorvel::konverter::dokumente
