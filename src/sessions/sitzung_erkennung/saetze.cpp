#include "sessions/sitzung_erkennung/saetze.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <unicode/uchar.h>

#include "core/atomic_file.h"
#include "core/gerundet.h"
#include "core/json_text.h"
#include "core/text/numeric.h"
#include "core/text/utf.h"
#include "sessions/sitzung_erkennung/pegel.h"

namespace quorvel::sitzung_erkennung {

namespace {

// White space as bidirectional class WS, B or S, or category Zs.
bool leer(char32_t c) {
  const auto b = u_charDirection(static_cast<UChar32>(c));
  return b == U_WHITE_SPACE_NEUTRAL || b == U_BLOCK_SEPARATOR || b == U_SEGMENT_SEPARATOR ||
         u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::u32string normal(std::u32string_view t) {
  std::u32string aus;
  bool luecke = false;
  for (char32_t c : t) {
    if (leer(c)) {
      luecke = !aus.empty();
      continue;
    }
    if (luecke) aus.push_back(U' ');
    luecke = false;
    aus.push_back(c);
  }
  return aus;
}

bool wahr(const Json& w) {
  if (w.is_null()) return false;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number()) return w.get<double>() != 0.0;
  if (w.is_string()) return !w.get_ref<const std::string&>().empty();
  return !w.empty();
}

// Python's str() of a piece's text.
std::string text_form(const Json& w) {
  if (w.is_string()) return w.get<std::string>();
  if (w.is_boolean()) return w.get<bool>() ? "True" : "False";
  if (w.is_number_float()) return json_text::format_double(w.get<double>());
  return w.dump();
}

double zahl(const Json& w) {
  if (w.is_number()) return w.get<double>();
  if (w.is_boolean()) return w.get<bool>() ? 1.0 : 0.0;
  if (w.is_string()) {
    if (const auto d = text::float_von(w.get_ref<const std::string&>())) return *d;
    throw std::invalid_argument("keine Zahl");
  }
  throw std::invalid_argument("keine Zahl");
}

const Json* eintrag(const Json& m, const char* a, const char* b) {
  if (auto it = m.find(a); it != m.end()) return &*it;
  if (auto it = m.find(b); it != m.end()) return &*it;
  return nullptr;
}

bool satzende(const std::u32string& t) {
  static const std::u32string_view ZU = U"\"'\u00bb\u00ab\u201c\u201d)";
  std::size_t n = t.size();
  while (n > 0 && ZU.find(t[n - 1]) != std::u32string_view::npos) --n;
  return (n > 0 && std::u32string_view(U".!?\u2026\u3002\uff01\uff1f").find(t[n - 1]) != std::u32string_view::npos) ||
         t.size() >= SATZ_MAX_ZEICHEN;
}

const char* typname(const Json& w) {
  switch (w.type()) {
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "float";
    case Json::value_t::object: return "dict";
    default: return "object";
  }
}

}  // namespace

std::string _fuge(const std::string& a, const std::string& b) {
  const std::u32string sb = [&] {
    std::u32string t = text::from_utf8(b);
    std::size_t i = 0, j = t.size();
    while (i < j && leer(t[i])) ++i;
    while (j > i && leer(t[j - 1])) --j;
    return t.substr(i, j - i);
  }();
  const std::u32string sa = text::from_utf8(a);
  if (sa.empty() || sb.empty() || sa.back() >= 0x2E80 || sb.front() >= 0x2E80) return a + text::to_utf8(sb);
  return a + " " + text::to_utf8(sb);
}

Json _saetze(const Json& roh, const std::string& spur, double a_s, double b_s) {
  Json aus = Json::array();
  if (roh.is_null()) return aus;
  if (roh.is_string()) {
    const std::u32string t = normal(text::from_utf8(roh.get_ref<const std::string&>()));
    if (!t.empty()) {
      aus.push_back({{"spur", spur}, {"start_s", zahl::gerundet(a_s, 2)}, {"ende_s", zahl::gerundet(b_s, 2)},
                     {"text", text::to_utf8(t)}});
    }
    return aus;
  }
  if (!roh.is_array()) throw std::invalid_argument(std::string("erkenne lieferte ") + typname(roh));
  const double dauer = b_s - a_s;
  struct Lauf {
    double von, bis;
    std::u32string text;
  };
  std::optional<Lauf> lauf;
  auto gib = [&] {
    aus.push_back({{"spur", spur},
                   {"start_s", zahl::gerundet(a_s + lauf->von, 2)},
                   {"ende_s", zahl::gerundet(a_s + lauf->bis, 2)},
                   {"text", text::to_utf8(lauf->text)}});
    lauf.reset();
  };
  for (const Json& seg : roh) {
    if (!seg.is_object()) throw std::invalid_argument("Abschnitt ist kein Eintrag");
    const Json* t = seg.contains("text") ? &seg.at("text") : nullptr;
    const std::u32string text = normal(text::from_utf8(t && wahr(*t) ? text_form(*t) : std::string()));
    if (text.empty()) continue;
    const Json* v = eintrag(seg, "start", "start_s");
    const double von = std::min(std::max(v ? zahl(*v) : 0.0, 0.0), dauer);
    const Json* e = eintrag(seg, "end", "ende_s");
    const double bis = std::min(std::max(e ? zahl(*e) : dauer, von), dauer);
    if (lauf && von - lauf->bis > SATZ_PAUSE_S) gib();
    if (!lauf) {
      lauf = Lauf{von, bis, text};
    } else {
      lauf->bis = bis;
      lauf->text = text::from_utf8(_fuge(text::to_utf8(lauf->text), text::to_utf8(text)));
    }
    if (satzende(lauf->text)) gib();
  }
  if (lauf) gib();
  return aus;
}

std::tuple<double, int, double> _reihenfolge(const Json& satz) {
  return {satz.at("start_s").get<double>(), satz.at("spur").get<std::string>() == SPUR_MIKRO ? 0 : 1,
          satz.at("ende_s").get<double>()};
}

void _schreibe_json(const std::filesystem::path& pfad, const Json& daten) {
  json_text::DumpOptions form;
  form.indent = 1;
  form.ensure_ascii = false;
  form.item_separator = ",";
  atomic_file::Options o;
  o.partial = pfad.string() + ".teil";
  if (const auto ec = atomic_file::replace(pfad, json_text::dump(daten, form), o)) {
    throw std::filesystem::filesystem_error("Erkennungsdatei nicht schreibbar", pfad, ec);
  }
}

}  // namespace quorvel::sitzung_erkennung
