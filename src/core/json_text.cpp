#include "core/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/text/utf.h"

namespace quorvel::json_text {
namespace {

void append_hex4(std::string& out, unsigned value) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(value >> shift) & 0xF];
}

void append_string(std::string& out, std::string_view s, bool ensure_ascii) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20) append_hex4(out, c);
          else out += static_cast<char>(c);
      }
      continue;
    }
    const text::Utf8Step schritt = text::utf8_step(s, i);
    // An ill-formed sequence is written as U+FFFD in both forms: written raw
    // it would make the text one that no reader takes back.
    if (!ensure_ascii) {
      out.append(schritt.valid ? s.substr(i, schritt.length) : std::string_view("\xEF\xBF\xBD"));
      i += schritt.length;
      continue;
    }
    i += schritt.length;
    char32_t cp = schritt.value;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      append_hex4(out, 0xD800 + (cp >> 10));
      append_hex4(out, 0xDC00 + (cp & 0x3FF));
    } else {
      append_hex4(out, cp);
    }
  }
  out += '"';
}

template <class Json>
void write(std::string& out, const Json& v, const DumpOptions& o, int depth) {
  auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(level * o.indent), ' ');
  };
  const std::string item_sep = o.indent >= 0 ? std::string(",") : o.item_separator;
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      std::vector<typename Json::const_iterator> items;
      for (auto it = v.begin(); it != v.end(); ++it) items.push_back(it);
      if (o.sort_keys) {
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.key() < b.key(); });
      }
      out += '{';
      bool first = true;
      for (const auto& it : items) {
        if (!first) out += item_sep;
        first = false;
        if (o.indent >= 0) newline(depth + 1);
        append_string(out, it.key(), o.ensure_ascii);
        out += o.key_separator;
        write(out, it.value(), o, depth + 1);
      }
      if (o.indent >= 0) newline(depth);
      out += '}';
      return;
    }
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += item_sep;
        first = false;
        if (o.indent >= 0) newline(depth + 1);
        write(out, item, o, depth + 1);
      }
      if (o.indent >= 0) newline(depth);
      out += ']';
      return;
    }
    case nlohmann::json::value_t::string:
      append_string(out, v.template get_ref<const std::string&>(), o.ensure_ascii);
      return;
    case nlohmann::json::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(v.template get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(v.template get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_float:
      out += format_double(v.template get<double>());
      return;
    default:
      out += "null";
  }
}

// Lone surrogate escapes (\ud800 without its partner) become \ufffd, which
// the strict reader would refuse outright.
std::string mend_lone_surrogates(std::string_view text, bool drop) {
  std::string out;
  out.reserve(text.size());
  auto hex_at = [&](std::size_t i, unsigned& value) {
    if (i + 6 > text.size() || text[i] != '\\' || (text[i + 1] != 'u' && text[i + 1] != 'U')) return false;
    auto r = std::from_chars(text.data() + i + 2, text.data() + i + 6, value, 16);
    return r.ec == std::errc() && r.ptr == text.data() + i + 6;
  };
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    unsigned unit = 0, next = 0;
    if (text[i + 1] == 'u' && hex_at(i, unit) && unit >= 0xD800 && unit <= 0xDFFF) {
      bool paired = unit <= 0xDBFF && hex_at(i + 6, next) && next >= 0xDC00 && next <= 0xDFFF;
      if (paired) {
        out.append(text.substr(i, 12));
        i += 11;
      } else {
        if (!drop) out += "\\ufffd";
        i += 5;
      }
      continue;
    }
    out += c;
    out += text[++i];
  }
  return out;
}

// A bare word NaN, Infinity or -Infinity, which the strict reader refuses,
// becomes the empty string; `stellen` records which string token (counted in
// text order, keys included) stands for which number, so nothing a string
// spells, escaped or not, can ever turn into a number.
struct Nichtendlich {
  std::size_t zeichenkette;
  double wert;
};

// The bare word at `i`, if one begins there: its length and its number.
std::optional<std::pair<std::size_t, double>> bares_wort(std::string_view text, std::size_t i) {
  constexpr std::pair<std::string_view, double> WOERTER[] = {
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
      {"Infinity", std::numeric_limits<double>::infinity()},
      {"-Infinity", -std::numeric_limits<double>::infinity()}};
  for (const auto& [wort, wert] : WOERTER) {
    if (text.substr(i, wort.size()) == wort) return std::pair{wort.size(), wert};
  }
  return std::nullopt;
}

std::string nonfinite_markieren(std::string_view text, std::vector<Nichtendlich>& stellen) {
  std::string out;
  out.reserve(text.size());
  std::size_t zeichenketten = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
      ++zeichenketten;
      out += c;
    } else if (auto wort = bares_wort(text, i)) {
      stellen.push_back({zeichenketten++, wort->second});
      out += "\"\"";
      i += wort->first - 1;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // A number beyond the range of a double reads as infinity, as the
      // bare word would, instead of failing the whole text.
      std::size_t ende = i + 1;
      while (ende < text.size() && std::strchr("0123456789+-.eE", text[ende]) != nullptr) ++ende;
      const std::string zahl(text.substr(i, ende - i));
      const double wert = std::strtod(zahl.c_str(), nullptr);
      if (std::isinf(wert)) {
        stellen.push_back({zeichenketten++, wert});
        out += "\"\"";
      } else {
        out += zahl;
      }
      i = ende - 1;
    } else {
      out += c;
    }
  }
  return out;
}

using Ereignis = nlohmann::json::parse_event_t;

// Refuses nesting beyond MAX_NESTING as the containers open, and puts the
// recorded numbers in place of their string tokens.
template <class Wert>
class Leser {
 public:
  Leser(const std::vector<Nichtendlich>& stellen, bool namen_pruefen)
      : stellen_(stellen), namen_pruefen_(namen_pruefen) {}

  bool operator()(int tiefe, Ereignis ereignis, Wert& wert) {
    switch (ereignis) {
      case Ereignis::object_start:
        offene_namen_.emplace_back();
        [[fallthrough]];
      case Ereignis::array_start:
        if (static_cast<std::size_t>(tiefe) >= MAX_NESTING) throw ParseError("JSON text nested too deep");
        break;
      case Ereignis::object_end:
        offene_namen_.pop_back();
        break;
      case Ereignis::key:
        // Only a value may be a bare word; as a name it would also shift
        // every later word onto the wrong token.
        if (naechste_ < stellen_.size() && stellen_[naechste_].zeichenkette == zeichenketten_) {
          throw ParseError("bare word as a member name");
        }
        ++zeichenketten_;
        if (namen_pruefen_ && !offene_namen_.back().insert(wert.template get<std::string>()).second) {
          throw ParseError("duplicate_key");
        }
        break;
      case Ereignis::value:
        if (!wert.is_string()) break;
        if (naechste_ < stellen_.size() && stellen_[naechste_].zeichenkette == zeichenketten_) {
          wert = stellen_[naechste_++].wert;
        }
        ++zeichenketten_;
        break;
      default:
        break;
    }
    return true;
  }

 private:
  const std::vector<Nichtendlich>& stellen_;
  const bool namen_pruefen_;
  std::vector<std::set<std::string>> offene_namen_;  // the member names of each open object
  std::size_t zeichenketten_ = 0;
  std::size_t naechste_ = 0;
};

bool gleich(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto partner = b.find(it.key());
      if (partner == b.end() || !gleich(it.value(), *partner)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), gleich);
  }
  // NaN stands for itself here: a value compared with its own copy is unchanged.
  if (a.is_number_float() && b.is_number_float() && std::isnan(a.get<double>())) {
    return std::isnan(b.get<double>());
  }
  return a == b;
}

}  // namespace

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e = sci.find('e');
  std::string digits;
  for (char ch : sci.substr(0, e)) {
    if (ch != '.') digits += ch;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < 16) {
    if (exponent >= 0) {
      std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits + std::string(int_len - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, int_len) + "." + digits.substr(int_len);
      }
    } else {
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += exponent < 0 ? "e-" : "e+";
  int magnitude = std::abs(exponent);
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

std::string dump(const nlohmann::ordered_json& value, const DumpOptions& options) {
  std::string out;
  write(out, value, options, 0);
  return out;
}

std::string dump(const nlohmann::json& value, const DumpOptions& options) {
  std::string out;
  write(out, value, options, 0);
  return out;
}

namespace {

template <class Wert>
Wert lesen(std::string_view text, const ParseOptions& options) {
  if (options.reject_bom && text.substr(0, 3) == "\xEF\xBB\xBF") {
    throw ParseError("JSON text begins with a byte-order mark");
  }
  std::string ersetzt;
  if (options.replace_invalid_utf8) {
    ersetzt = text::to_utf8(text::from_utf8(text));
    text = ersetzt;
  }
  std::vector<Nichtendlich> stellen;
  std::string lesbar = options.allow_nonfinite ? nonfinite_markieren(text, stellen) : std::string(text);
  if (!options.strict) lesbar = mend_lone_surrogates(lesbar, options.drop_lone_surrogates);
  try {
    Leser<Wert> leser(stellen, options.strict);
    return Wert::parse(lesbar, std::ref(leser));
  } catch (const nlohmann::json::exception& e) {
    throw ParseError(e.what());
  }
}

template <class Wert>
Wert lesen_oder_verworfen(std::string_view text, const ParseOptions& options) noexcept {
  try {
    return lesen<Wert>(text, options);
  } catch (...) {
    return Wert(nlohmann::json::value_t::discarded);
  }
}

}  // namespace

nlohmann::ordered_json parse(std::string_view text, const ParseOptions& options) {
  return lesen<nlohmann::ordered_json>(text, options);
}

nlohmann::json parse_unordered(std::string_view text, const ParseOptions& options) {
  return lesen<nlohmann::json>(text, options);
}

nlohmann::ordered_json parse_or_discarded(std::string_view text, const ParseOptions& options) noexcept {
  return lesen_oder_verworfen<nlohmann::ordered_json>(text, options);
}

nlohmann::json parse_unordered_or_discarded(std::string_view text, const ParseOptions& options) noexcept {
  return lesen_oder_verworfen<nlohmann::json>(text, options);
}

bool equal_ignoring_order(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
  return gleich(a, b);
}

namespace {

// The end of the value's bytes that begin at `i`: a container to its matching
// bracket (brackets inside strings do not count), a string to its closing
// quote, a number or word to its last character. Whether the bytes form a
// valid value is the reader's question.
std::size_t wert_ende(std::string_view text, std::size_t i) {
  const char c = text[i];
  if (c == '{' || c == '[') {
    std::size_t tiefe = 0;
    bool in_string = false;
    for (std::size_t k = i; k < text.size(); ++k) {
      const char z = text[k];
      if (in_string) {
        if (z == '\\') ++k;
        else if (z == '"') in_string = false;
      } else if (z == '"') {
        in_string = true;
      } else if (z == '{' || z == '[') {
        if (++tiefe > MAX_NESTING + 1) throw ParseError("JSON text nested too deep");
      } else if (z == '}' || z == ']') {
        if (--tiefe == 0) return k + 1;
      }
    }
    throw ParseError("JSON value is not closed");
  }
  if (c == '"') {
    for (std::size_t k = i + 1; k < text.size(); ++k) {
      if (text[k] == '\\') ++k;
      else if (text[k] == '"') return k + 1;
    }
    throw ParseError("JSON string is not closed");
  }
  constexpr std::string_view WOERTER[] = {"true", "false", "null", "NaN", "Infinity", "-Infinity"};
  for (std::string_view w : WOERTER) {
    if (text.substr(i, w.size()) == w) return i + w.size();
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    std::size_t k = i + 1;
    while (k < text.size() && std::strchr("0123456789+-.eE", text[k]) != nullptr) ++k;
    return k;
  }
  throw ParseError("no JSON value at this offset");
}

}  // namespace

nlohmann::ordered_json decode_at(std::string_view text, std::size_t offset, std::size_t& end,
                                 const ParseOptions& options) {
  if (offset >= text.size()) throw ParseError("no JSON value at this offset");
  const std::size_t ende = wert_ende(text, offset);
  auto wert = lesen<nlohmann::ordered_json>(text.substr(offset, ende - offset), options);
  end = ende;
  return wert;
}

}  // namespace quorvel::json_text
