#include "discord/leveldb/js_wert.h"

#include <algorithm>
#include <clocale>
#include <optional>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <locale.h>

#include "core/text/utf.h"

namespace quorvel::discord::leveldb {
namespace {

constexpr int TIEFE = 512;  // deeper nesting than any settings value: refused, not a stack overflow

// strtod in the C locale: correctly rounded, overflow to infinity, underflow to zero.
double als_double(const std::string& literal) {
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return strtod_l(literal.c_str(), nullptr, c);
}

std::string ascii(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char16_t c : s) out.push_back(static_cast<char>(c));
  return out;
}

std::u16string breit(std::string_view s) { return {s.begin(), s.end()}; }

bool ziffer(char16_t c) { return c >= u'0' && c <= u'9'; }

class Leser {
 public:
  explicit Leser(std::u16string_view t) : t_(t) {}

  JsWert ganz() {
    leer();
    JsWert w = wert(0);
    leer();
    if (p_ != t_.size()) fehler("trailing");
    return w;
  }

 private:
  [[noreturn]] void fehler(const char* was) const { throw JsParseError(std::string(was) + " at " + std::to_string(p_)); }
  bool ende() const { return p_ >= t_.size(); }
  char16_t jetzt() const { return ende() ? u'\0' : t_[p_]; }
  void leer() {
    while (!ende() && (t_[p_] == u' ' || t_[p_] == u'\t' || t_[p_] == u'\n' || t_[p_] == u'\r')) ++p_;
  }
  bool wort(std::u16string_view w) {
    if (t_.substr(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }
  void erwarte(char16_t c) {
    if (jetzt() != c || ende()) fehler("syntax");
    ++p_;
  }

  JsWert wert(int tiefe) {
    if (tiefe > TIEFE) fehler("depth");
    switch (jetzt()) {
      case u'{': return objekt(tiefe);
      case u'[': return array(tiefe);
      case u'"': return text();
      case u't': if (wort(u"true")) return true; break;
      case u'f': if (wort(u"false")) return false; break;
      case u'n': if (wort(u"null")) return nullptr; break;
      case u'N': if (wort(u"NaN")) throw JsParseError("NaN"); break;
      case u'I': if (wort(u"Infinity")) throw JsParseError("Infinity"); break;
      default:
        if (t_.substr(p_, 9) == u"-Infinity") throw JsParseError("-Infinity");
        if (jetzt() == u'-' || ziffer(jetzt())) return zahl();
    }
    fehler("syntax");
  }

  JsWert objekt(int tiefe) {
    ++p_;
    JsObjekt obj;
    leer();
    if (jetzt() == u'}') {
      ++p_;
      return obj;
    }
    for (;;) {
      leer();
      if (jetzt() != u'"') fehler("key");
      std::u16string key = text_roh();
      leer();
      erwarte(u':');
      leer();
      obj.set(std::move(key), wert(tiefe + 1));
      leer();
      if (jetzt() == u',') {
        ++p_;
        continue;
      }
      erwarte(u'}');
      return obj;
    }
  }

  JsWert array(int tiefe) {
    ++p_;
    JsArray arr;
    leer();
    if (jetzt() == u']') {
      ++p_;
      return arr;
    }
    for (;;) {
      leer();
      arr.push_back(wert(tiefe + 1));
      leer();
      if (jetzt() == u',') {
        ++p_;
        continue;
      }
      erwarte(u']');
      return arr;
    }
  }

  JsWert text() { return text_roh(); }

  std::u16string text_roh() {
    ++p_;
    std::u16string out;
    for (;;) {
      if (ende()) fehler("string");
      const char16_t c = t_[p_++];
      if (c == u'"') return out;
      if (c < 0x20) fehler("control");
      if (c != u'\\') {
        out.push_back(c);
        continue;
      }
      if (ende()) fehler("escape");
      switch (t_[p_++]) {
        case u'"': out.push_back(u'"'); break;
        case u'\\': out.push_back(u'\\'); break;
        case u'/': out.push_back(u'/'); break;
        case u'b': out.push_back(u'\b'); break;
        case u'f': out.push_back(u'\f'); break;
        case u'n': out.push_back(u'\n'); break;
        case u'r': out.push_back(u'\r'); break;
        case u't': out.push_back(u'\t'); break;
        case u'u': {
          if (p_ + 4 > t_.size()) fehler("escape");
          unsigned wert = 0;
          for (int i = 0; i < 4; ++i) {
            const char16_t h = t_[p_++];
            wert <<= 4;
            if (ziffer(h)) wert |= h - u'0';
            else if (h >= u'a' && h <= u'f') wert |= h - u'a' + 10;
            else if (h >= u'A' && h <= u'F') wert |= h - u'A' + 10;
            else fehler("escape");
          }
          out.push_back(static_cast<char16_t>(wert));
          break;
        }
        default: fehler("escape");
      }
    }
  }

  JsWert zahl() {
    const std::size_t start = p_;
    if (jetzt() == u'-') ++p_;
    if (jetzt() == u'0') {
      ++p_;
    } else if (ziffer(jetzt()) && !ende()) {
      while (!ende() && ziffer(jetzt())) ++p_;
    } else {
      fehler("number");
    }
    bool ganz = true;
    if (jetzt() == u'.' && !ende()) {
      ganz = false;
      ++p_;
      if (!ziffer(jetzt()) || ende()) fehler("number");
      while (!ende() && ziffer(jetzt())) ++p_;
    }
    if (!ende() && (jetzt() == u'e' || jetzt() == u'E')) {
      ganz = false;
      ++p_;
      if (!ende() && (jetzt() == u'+' || jetzt() == u'-')) ++p_;
      if (!ziffer(jetzt()) || ende()) fehler("number");
      while (!ende() && ziffer(jetzt())) ++p_;
    }
    std::string literal = ascii(t_.substr(start, p_ - start));
    if (!ganz) return als_double(literal);
    if (literal == "-0") literal = "0";
    return Ganzzahl{std::move(literal)};
  }

  std::u16string_view t_;
  std::size_t p_ = 0;
};

void hex4(std::u16string& out, unsigned c) {
  static constexpr char16_t HEX[] = u"0123456789abcdef";
  out += u"\\u";
  for (int s = 12; s >= 0; s -= 4) out.push_back(HEX[(c >> s) & 0xF]);
}

void js_string(std::u16string& out, std::u16string_view s) {
  out.push_back(u'"');
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    switch (c) {
      case u'"': out += u"\\\""; continue;
      case u'\\': out += u"\\\\"; continue;
      case u'\b': out += u"\\b"; continue;
      case u'\f': out += u"\\f"; continue;
      case u'\n': out += u"\\n"; continue;
      case u'\r': out += u"\\r"; continue;
      case u'\t': out += u"\\t"; continue;
      default: break;
    }
    if (c < 0x20) {
      hex4(out, c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      out.push_back(c);
      out.push_back(s[++i]);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      hex4(out, c);
    } else {
      out.push_back(c);
    }
  }
  out.push_back(u'"');
}

// The shortest digits that read back as `x` (to_chars picks, of equally
// short ones, the nearest), laid out as ECMAScript lays them out.
std::u16string double_text(double x) {
  if (std::isnan(x) || std::isinf(x)) return u"null";
  if (x == 0) return u"0";
  char buf[64];
  const auto [ende, fehler] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  (void)fehler;
  const std::string_view s(buf, static_cast<std::size_t>(ende - buf));
  const std::size_t e_pos = s.find('e');
  std::string digits;
  for (const char c : s.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::from_chars(s.data() + e_pos + (s[e_pos + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  std::string out = x < 0 ? "-" : "";
  if (k <= n && n <= 21) {
    out += digits + std::string(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  } else {
    const int e = n - 1;
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += "e";
    out += e >= 0 ? "+" : "-";
    out += std::to_string(std::abs(e));
  }
  return breit(out);
}

bool unter_2_hoch_53(const std::string& ziffern) {
  const std::string_view betrag = ziffern.front() == '-' ? std::string_view(ziffern).substr(1) : ziffern;
  constexpr std::string_view GRENZE = "9007199254740992";
  return betrag.size() < GRENZE.size() || (betrag.size() == GRENZE.size() && betrag < GRENZE);
}

// "0" to "4294967294": the keys an ordinary object enumerates first.
std::optional<std::uint32_t> index_key(std::u16string_view key) {
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == u'0')) return std::nullopt;
  std::uint64_t wert = 0;
  for (const char16_t c : key) {
    if (!ziffer(c)) return std::nullopt;
    wert = wert * 10 + (c - u'0');
  }
  if (wert >= 4294967295ull) return std::nullopt;
  return static_cast<std::uint32_t>(wert);
}

void schreiben(std::u16string& out, const JsWert& w) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Undefined>) {
        } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += u"null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += x ? u"true" : u"false";
        } else if constexpr (std::is_same_v<T, Ganzzahl> || std::is_same_v<T, double>) {
          out += js_number(w);
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          js_string(out, x);
        } else if constexpr (std::is_same_v<T, JsArray>) {
          out.push_back(u'[');
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i) out.push_back(u',');
            if (x[i].template ist<Undefined>()) out += u"null";
            else schreiben(out, x[i]);
          }
          out.push_back(u']');
        } else {
          out.push_back(u'{');
          bool erst = true;
          for (const std::u16string& key : js_keys(x)) {
            const JsWert& wert = *x.find(key);
            if (wert.template ist<Undefined>()) continue;
            if (!erst) out.push_back(u',');
            erst = false;
            js_string(out, key);
            out.push_back(u':');
            schreiben(out, wert);
          }
          out.push_back(u'}');
        }
      },
      w.v);
}

}  // namespace

const JsWert* JsObjekt::find(std::u16string_view key) const {
  for (const auto& [k, w] : eintraege_) {
    if (k == key) return &w;
  }
  return nullptr;
}

JsWert* JsObjekt::find(std::u16string_view key) {
  return const_cast<JsWert*>(static_cast<const JsObjekt*>(this)->find(key));
}

void JsObjekt::set(std::u16string key, JsWert wert) {
  if (JsWert* da = find(key)) {
    *da = std::move(wert);
  } else {
    eintraege_.emplace_back(std::move(key), std::move(wert));
  }
}

bool JsObjekt::erase(std::u16string_view key) {
  for (auto it = eintraege_.begin(); it != eintraege_.end(); ++it) {
    if (it->first == key) {
      eintraege_.erase(it);
      return true;
    }
  }
  return false;
}

bool JsObjekt::operator==(const JsObjekt& o) const { return eintraege_ == o.eintraege_; }

JsWert js_parse(std::u16string_view text) { return Leser(text).ganz(); }

std::u16string js_stringify(const JsWert& wert) {
  std::u16string out;
  schreiben(out, wert);
  return out;
}

std::u16string js_number(const JsWert& zahl) {
  if (const auto* d = zahl.als<double>()) return double_text(*d);
  const auto* g = zahl.als<Ganzzahl>();
  if (!g) return u"null";
  if (unter_2_hoch_53(g->ziffern)) return breit(g->ziffern);
  return double_text(als_double(g->ziffern));
}

std::vector<std::u16string> js_keys(const JsObjekt& obj) {
  std::vector<std::pair<std::uint32_t, std::u16string>> indizes;
  std::vector<std::u16string> rest;
  for (const auto& [key, wert] : obj.eintraege()) {
    if (const auto i = index_key(key)) indizes.emplace_back(*i, key);
    else rest.push_back(key);
  }
  std::sort(indizes.begin(), indizes.end());
  std::vector<std::u16string> out;
  out.reserve(obj.eintraege().size());
  for (auto& [i, key] : indizes) out.push_back(std::move(key));
  for (auto& key : rest) out.push_back(std::move(key));
  return out;
}

std::u16string aus_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const text::Utf8Step schritt = text::utf8_step(text, pos);
    if (!schritt.valid) throw JsParseError("utf-8");
    pos += schritt.length;
  }
  return text::to_utf16(text::from_utf8(text));
}

std::string nach_utf8(std::u16string_view text) { return text::to_utf8(text::from_utf16(text)); }

}  // namespace quorvel::discord::leveldb
