#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "files/konverter/dokumente/dokumente.h"

#include <charconv>
#include <optional>

namespace quorvel::konverter::dokumente {
namespace fs = std::filesystem;
using text::is_space;

namespace {

using U = std::u32string;
using UV = std::u32string_view;

std::string utf8(UV s) { return text::to_utf8(s); }

// The inline pattern: code, strong, emphasis, link or image. A match that
// runs into the limit leaves the text plain rather than stalling the job.
const text::Regex& inline_muster() {
  static const text::Regex r(
      U"(`[^`]+`)|(\\*\\*[^*]+\\*\\*|__[^_]+__)|(\\*[^*\\s\\x{1c}-\\x{1f}\\x{85}][^*]*\\*|_[^_\\s\\x{1c}-\\x{1f}\\x{85}][^_]*_)|"
      U"(!?\\[[^\\]]*\\]\\([^)\\s\\x{1c}-\\x{1f}\\x{85}]+\\))",
      text::RegexOptions{false, false, false, false, 1000000, 10000});
  return r;
}

// ---- Line tests, written out: the patterns they stand for backtrack
// quadratically on very long lines.

std::size_t einrueckung(UV z) {
  std::size_t i = 0;
  while (i < z.size() && is_space(z[i])) ++i;
  return i;
}

// One to six "#", white space, the text without trailing "#" and blanks.
std::optional<std::pair<int, U>> ueberschrift(UV z) {
  std::size_t n = 0;
  while (n < z.size() && n < 7 && z[n] == U'#') ++n;
  if (n == 0 || n > 6 || n >= z.size() || !is_space(z[n])) return std::nullopt;
  UV rest = text::lstrip(z.substr(n));
  rest = text::rstrip(rest);
  while (!rest.empty() && rest.back() == U'#') rest.remove_suffix(1);
  rest = text::rstrip(rest);
  return std::make_pair(static_cast<int>(n), U(rest));
}

// Digits, "." or ")", white space, the text. A number beyond 64 bits stays
// paragraph text.
std::optional<std::pair<std::int64_t, U>> nummer(UV z) {
  std::size_t i = einrueckung(z), von = i;
  while (i < z.size() && z[i] >= U'0' && z[i] <= U'9') ++i;
  if (i == von || i + 1 >= z.size() || (z[i] != U'.' && z[i] != U')') || !is_space(z[i + 1])) return std::nullopt;
  const std::string ziffern = utf8(z.substr(von, i - von));
  std::int64_t n = 0;
  const auto r = std::from_chars(ziffern.data(), ziffern.data() + ziffern.size(), n);
  if (r.ec != std::errc()) return std::nullopt;
  return std::make_pair(n, U(text::lstrip(z.substr(i + 1))));
}

std::optional<U> aufzaehlung(UV z) {
  const std::size_t i = einrueckung(z);
  if (i + 1 >= z.size() || (z[i] != U'-' && z[i] != U'*' && z[i] != U'+') || !is_space(z[i + 1])) return std::nullopt;
  return U(text::lstrip(z.substr(i + 1)));
}

bool linie(UV z) {
  const UV s = text::strip(z);
  if (s.size() < 3 || (s[0] != U'-' && s[0] != U'*' && s[0] != U'_')) return false;
  return s.find_first_not_of(s[0]) == UV::npos;
}

bool zaun(UV z) { return text::lstrip(z).substr(0, 3) == U"```"; }

// The separator row under a table's header: cells of hyphens with optional
// colons between pipes.
bool trennzeile(UV z) {
  UV s = text::strip(z);
  if (!s.empty() && s.front() == U'|') s = text::lstrip(s.substr(1));
  if (!s.empty() && s.back() == U'|') s = text::rstrip(s.substr(0, s.size() - 1));
  if (s.empty()) return false;
  std::size_t i = 0;
  for (;;) {
    while (i < s.size() && is_space(s[i])) ++i;
    if (i < s.size() && s[i] == U':') ++i;
    const std::size_t striche = i;
    while (i < s.size() && s[i] == U'-') ++i;
    if (i == striche) return false;
    if (i < s.size() && s[i] == U':') ++i;
    while (i < s.size() && is_space(s[i])) ++i;
    if (i == s.size()) return true;
    if (s[i] != U'|') return false;
    ++i;
  }
}

std::vector<std::string> zellen(UV zeile) {
  UV s = text::strip(zeile);
  if (!s.empty() && s.front() == U'|') s.remove_prefix(1);
  if (!s.empty() && s.back() == U'|' && !(s.size() >= 2 && s[s.size() - 2] == U'\\')) s.remove_suffix(1);
  std::vector<std::string> aus;
  U stueck;
  auto fertig = [&] {
    U ohne;
    for (std::size_t i = 0; i < stueck.size(); ++i) {
      if (stueck[i] == U'\\' && i + 1 < stueck.size() && stueck[i + 1] == U'|') continue;
      ohne.push_back(stueck[i]);
    }
    aus.push_back(utf8(text::strip(ohne)));
    stueck.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == U'|' && !(i > 0 && s[i - 1] == U'\\')) {
      fertig();
    } else {
      stueck.push_back(s[i]);
    }
  }
  fertig();
  return aus;
}

bool hat_strich(UV z) { return z.find(U'|') != UV::npos; }

}  // namespace

std::vector<Lauf> _inline_md(std::string_view text_utf8) {
  const U t = text::from_utf8(text_utf8);
  std::vector<Lauf> aus;
  std::vector<text::Match> treffer;
  try {
    treffer = inline_muster().find_all(t);
  } catch (const text::RegexError&) {
    return {Lauf{std::string(text_utf8)}};
  }
  std::size_t pos = 0;
  for (const auto& m : treffer) {
    if (m.end() == m.start()) continue;
    if (m.start() > pos) aus.push_back(Lauf{utf8(UV(t).substr(pos, m.start() - pos))});
    const UV s = m.str();
    Lauf l;
    if (m.matched(1)) {
      l.text = utf8(s.substr(1, s.size() - 2));
      l.code = true;
    } else if (m.matched(2)) {
      l.text = utf8(s.substr(2, s.size() - 4));
      l.fett = true;
    } else if (m.matched(3)) {
      l.text = utf8(s.substr(1, s.size() - 2));
      l.kursiv = true;
    } else {
      const std::size_t zu = s.find(U']');
      const std::size_t auf = s.front() == U'!' ? 2 : 1;
      const UV beschriftung = s.substr(auf, zu - auf);
      if (s.front() == U'!') {
        const UV alt = text::strip(beschriftung);
        l.text = alt.empty() ? "[Bild]" : "[Bild: " + utf8(alt) + "]";
      } else {
        l.text = utf8(beschriftung);
        l.link = utf8(s.substr(zu + 2, s.size() - zu - 3));
      }
    }
    aus.push_back(std::move(l));
    pos = m.end();
  }
  if (pos < t.size()) aus.push_back(Lauf{utf8(UV(t).substr(pos))});
  if (aus.empty()) aus.push_back(Lauf{""});
  return aus;
}

std::vector<Block> lies_md(const fs::path& pfad) {
  std::string roh = text_lesen(pfad);
  std::vector<U> zeilen;
  {
    U z;
    const U t = text::from_utf8(roh);
    roh.clear();
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] == U'\r' || t[i] == U'\n') {
        if (t[i] == U'\r' && i + 1 < t.size() && t[i + 1] == U'\n') ++i;
        zeilen.push_back(std::move(z));
        z.clear();
      } else {
        z.push_back(t[i]);
      }
    }
    zeilen.push_back(std::move(z));
  }
  std::vector<Block> bloecke;
  std::vector<U> absatz;
  std::optional<std::vector<U>> code;
  auto absatz_ende = [&] {
    if (absatz.empty()) return;
    U verbunden;
    for (std::size_t i = 0; i < absatz.size(); ++i) {
      if (i) verbunden.push_back(U' ');
      verbunden += text::strip(absatz[i]);
    }
    bloecke.push_back(Block{"p", 0, _inline_md(utf8(verbunden)), {}});
    absatz.clear();
  };
  auto code_ende = [&] {
    U t;
    for (std::size_t i = 0; i < code->size(); ++i) {
      if (i) t.push_back(U'\n');
      t += (*code)[i];
    }
    bloecke.push_back(Block{"code", 0, {Lauf{utf8(t)}}, {}});
    code.reset();
  };
  std::size_t i = 0;
  while (i < zeilen.size()) {
    const U& z = zeilen[i++];
    if (code) {
      if (zaun(z)) {
        code_ende();
      } else {
        code->push_back(z);
      }
      continue;
    }
    if (zaun(z)) {
      absatz_ende();
      code.emplace();
      continue;
    }
    if (hat_strich(z) && i < zeilen.size() && trennzeile(zeilen[i]) && zellen(zeilen[i]).size() == zellen(z).size()) {
      absatz_ende();
      std::vector<std::vector<std::string>> tab{zellen(z)};
      ++i;
      while (i < zeilen.size() && hat_strich(zeilen[i]) && !text::is_blank(zeilen[i])) tab.push_back(zellen(zeilen[i++]));
      std::size_t breite = 0;
      for (const auto& r : tab) breite = std::max(breite, r.size());
      for (auto& r : tab) r.resize(breite);
      bloecke.push_back(_tabelle(std::move(tab), true));
      continue;
    }
    if (auto h = ueberschrift(z)) {
      absatz_ende();
      bloecke.push_back(Block{"h", h->first, _inline_md(utf8(h->second)), {}});
    } else if (auto n = nummer(z)) {
      absatz_ende();
      bloecke.push_back(Block{"ol", n->first, _inline_md(utf8(n->second)), {}});
    } else if (auto a = aufzaehlung(z)) {
      absatz_ende();
      bloecke.push_back(Block{"li", 0, _inline_md(utf8(*a)), {}});
    } else if (text::is_blank(z) || linie(z)) {
      absatz_ende();
    } else {
      std::size_t k = 0;
      while (k < z.size() && (z[k] == U'>' || z[k] == U' ')) ++k;
      absatz.push_back(z.substr(k));
    }
  }
  if (code) code_ende();
  absatz_ende();
  return bloecke;
}

namespace {

std::string md_lauf(const Lauf& l) {
  std::string t = l.text;
  if (l.code) return "`" + t + "`";
  const std::string g = utf8(text::strip(text::from_utf8(t)));
  if (l.fett && l.kursiv) {
    t = "***" + g + "***";
  } else if (l.fett) {
    t = "**" + g + "**";
  } else if (l.kursiv) {
    t = "*" + g + "*";
  }
  if (!l.link.empty()) t = "[" + t + "](" + l.link + ")";
  return t;
}

std::string zelle(const std::string& c) {
  std::string aus;
  for (char ch : c) {
    if (ch == '|') {
      aus += "\\|";
    } else if (ch == '\n') {
      aus += ' ';
    } else {
      aus += ch;
    }
  }
  return aus;
}

std::string md_tabelle(const Block& b) {
  std::size_t breite = 0;
  for (const auto& r : b.zeilen) breite = std::max(breite, r.size());
  auto zeile = [&](const std::vector<std::string>& r) {
    std::string aus = "| ";
    for (std::size_t c = 0; c < breite; ++c) aus += (c ? " | " : "") + zelle(c < r.size() ? r[c] : "");
    return aus + " |";
  };
  std::string aus = zeile(b.zeilen.empty() ? std::vector<std::string>{} : b.zeilen.front()) + "\n| ";
  for (std::size_t c = 0; c < breite; ++c) aus += c ? " | ---" : "---";
  aus += " |";
  for (std::size_t r = 1; r < b.zeilen.size(); ++r) aus += "\n" + zeile(b.zeilen[r]);
  return aus;
}

}  // namespace

std::string _md_lauf(const Lauf& l) { return md_lauf(l); }

void schreibe_md(const std::vector<Block>& bloecke, const fs::path& pfad) {
  std::string aus;
  for (std::size_t i = 0; i < bloecke.size(); ++i) {
    const Block& b = bloecke[i];
    std::string inhalt;
    for (const auto& l : b.laeufe) inhalt += md_lauf(l);
    std::string z;
    if (b.art == "h") {
      for (char& c : inhalt) {
        if (c == '\n') c = ' ';
      }
      z = std::string(static_cast<std::size_t>(std::max<std::int64_t>(0, b.stufe)), '#') + " " + inhalt;
    } else if (b.art == "li") {
      z = "- " + inhalt;
    } else if (b.art == "ol") {
      z = std::to_string(b.stufe) + ". " + inhalt;
    } else if (b.art == "code") {
      z = "```\n" + b.text() + "\n```";
    } else if (b.art == "tabelle") {
      z = md_tabelle(b);
    } else {
      z = inhalt;
    }
    if (i) aus += ist_liste(b.art) && ist_liste(bloecke[i - 1].art) ? "\n" : "\n\n";
    aus += z;
  }
  _schreibe(pfad, aus + "\n");
}

}  // namespace quorvel::konverter::dokumente
