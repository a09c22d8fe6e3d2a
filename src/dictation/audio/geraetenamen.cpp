#include "dictation/audio/geraetenamen.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "dictation/audio/audio_system.h"

namespace quorvel::audio {
namespace {

std::u32string zu_u32(const std::string& s) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  std::u32string out(static_cast<std::size_t>(u.countChar32()), U'\0');
  UErrorCode err = U_ZERO_ERROR;
  u.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), err);
  return out;
}

std::string zu_utf8(const std::u32string& s) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(s.data()), static_cast<int32_t>(s.size()));
  std::string out;
  u.toUTF8String(out);
  return out;
}

// White space as the names' rules count it (Unicode white space).
bool ist_leer(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
         c == 0x202f || c == 0x205f || c == 0x3000;
}

std::u32string trimmen(const std::u32string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && ist_leer(s[a])) ++a;
  while (b > a && ist_leer(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::u32string leer_zusammenziehen(const std::u32string& s) {
  std::u32string out;
  bool leer = false;
  for (char32_t c : s) {
    if (ist_leer(c)) {
      leer = true;
      continue;
    }
    if (leer && !out.empty()) out += U' ';
    leer = false;
    out += c;
  }
  return out;
}

std::u32string klein(const std::u32string& s) {
  std::string utf8;
  icu::UnicodeString::fromUTF8(zu_utf8(s)).toLower(icu::Locale::getRoot()).toUTF8String(utf8);
  return zu_u32(utf8);
}

class Muster {
 public:
  Muster(const char32_t* muster, uint32_t optionen) {
    int err = 0;
    PCRE2_SIZE off = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(muster), PCRE2_ZERO_TERMINATED,
                          optionen | PCRE2_UTF | PCRE2_UCP, &err, &off, nullptr);
    if (code_ == nullptr) throw std::logic_error("Muster ungueltig");
  }
  ~Muster() { pcre2_code_free(code_); }
  Muster(const Muster&) = delete;
  Muster& operator=(const Muster&) = delete;

  // The groups of a match from `start` on (group 0 first), or nothing.
  std::optional<std::vector<std::u32string>> suchen(const std::u32string& s,
                                                    std::size_t start = 0) const {
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_, nullptr);
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), start, 0,
                               md, nullptr);
    std::optional<std::vector<std::u32string>> out;
    if (rc > 0) {
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      out.emplace();
      for (int i = 0; i < rc; ++i) out->push_back(s.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
    }
    pcre2_match_data_free(md);
    return out;
  }

  std::u32string entfernen(const std::u32string& s) const {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < s.size()) {  // the patterns used here never match empty
      pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_, nullptr);
      const int rc =
          pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), pos, 0, md, nullptr);
      if (rc <= 0) {
        pcre2_match_data_free(md);
        break;
      }
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      const std::size_t a = ov[0], b = ov[1];
      pcre2_match_data_free(md);
      out += s.substr(pos, a - pos);
      pos = b;
    }
    if (pos < s.size()) out += s.substr(pos);
    return out;
  }

 private:
  pcre2_code* code_ = nullptr;
};

const Muster& RES_VERWEIS() {
  static const Muster m(U"^@[^;]+;(?<rest>.*)$", PCRE2_DOTALL);
  return m;
}
const Muster& PLATZHALTER() {
  static const Muster m(U"%\\d+", 0);
  return m;
}
const Muster& KLAMMER() {
  static const Muster m(U"^(.*?)\\s*\\((.*)\\)\\s*$", 0);
  return m;
}

std::vector<std::u32string> teilen(const std::u32string& s, char32_t bei) {
  std::vector<std::u32string> out(1);
  for (char32_t c : s) {
    if (c == bei) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The pieces of a resource reference as "friendly names, descriptions";
// empty when the name is no reference or all its pieces are empty.
std::u32string aus_verweis(const std::u32string& name) {
  const std::size_t at = name.find(U'@');
  if (at == std::u32string::npos) return {};
  const auto m = RES_VERWEIS().suchen(name.substr(at));
  if (!m) return {};
  std::vector<std::u32string> freundlich, beschreibung;
  const std::u32string rest = zu_u32(_ohne_ueberzaehlige_klammern(zu_utf8((*m)[1])));
  for (const std::u32string& roh : teilen(rest, U';')) {
    const std::u32string stueck = trimmen(leer_zusammenziehen(PLATZHALTER().entfernen(roh)));
    if (stueck.empty()) continue;
    if (stueck.size() >= 2 && stueck.front() == U'(' && stueck.back() == U')') {
      const std::u32string innen = trimmen(stueck.substr(1, stueck.size() - 2));
      if (!innen.empty()) freundlich.push_back(innen);
    } else {
      beschreibung.push_back(stueck);
    }
  }
  freundlich.insert(freundlich.end(), beschreibung.begin(), beschreibung.end());
  std::vector<std::u32string> einmal;
  for (const auto& t : freundlich) {
    if (std::find(einmal.begin(), einmal.end(), t) == einmal.end()) einmal.push_back(t);
  }
  std::u32string out;
  for (const auto& t : einmal) out += (out.empty() ? U"" : U", ") + t;
  return out;
}

}  // namespace

std::string lesbarer_geraetename(const std::optional<std::string>& roh) {
  const std::u32string name = trimmen(zu_u32(roh.value_or("")));
  if (name.empty()) return {};
  if (std::u32string verweis = aus_verweis(name); !verweis.empty()) return zu_utf8(verweis);
  if (const auto m = KLAMMER().suchen(name)) {
    const std::u32string vorn = trimmen((*m)[1]);
    const std::u32string innen = trimmen((*m)[2]);
    if (!vorn.empty() && (innen.empty() || klein(innen) == klein(vorn))) return zu_utf8(vorn);
  }
  return zu_utf8(name);
}

std::string _ohne_ueberzaehlige_klammern(const std::string& s) {
  std::string out = s;
  long ueber = std::count(out.begin(), out.end(), ')') - std::count(out.begin(), out.end(), '(');
  while (ueber > 0) {
    const std::size_t pos = out.rfind(')');
    if (pos == std::string::npos) break;
    out.erase(pos, 1);
    --ueber;
  }
  return out;
}

std::string vergleichsform(const std::string& name) { return zu_utf8(klein(leer_zusammenziehen(zu_u32(name)))); }

std::string _vergleichsname(const std::optional<std::string>& name) {
  return vergleichsform(lesbarer_geraetename(name));
}

std::string _hostapi_name(std::optional<int> index) {
  const auto system = audio_system();
  if (!system || !index) return {};
  const auto info = system->device(*index);
  if (!info.ok() || info.value.hostapi < 0) return {};
  const auto apis = system->host_apis();
  const auto pos = static_cast<std::size_t>(info.value.hostapi);
  return pos < apis.size() ? apis[pos].name : std::string();
}

}  // namespace quorvel::audio
