#include "core/log_schwaerzen.h"

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace quorvel::log_schwaerzen {
namespace {

const std::string NICHT_PRUEFBAR = "[geschwaerzt: nicht pruefbar]";
constexpr std::size_t MERK_STUECK = 80;

// The dictated-text keys, and (beyond them) the keys of secrets.
constexpr const char* SCHLUESSEL =
    "text|texte|texts|transcript|transkript|transcription|transkription|raw|roh|rohtext|corrected|"
    "korrigiert|korrektur|clipboard|zwischenablage|clip|prompt|diktattext|dictation_text|satz|sentence|"
    "utterance|phrase|snippet|replacement|replacements|ersetzung|ersetzungen|inhalt|content|"
    "password|passwort|token|key|secret";

struct Merkliste {
  std::mutex sperre;
  std::deque<std::string> texte;  // oldest first
};

Merkliste& merkliste() {
  static auto* m = new Merkliste;  // log lines are redacted until the very end
  return *m;
}

// The carrier pattern: head (optional quote, key, same quote, separator) and
// value (a quoted string within its line, or the rest of the line).
const text::Regex& muster() {
  // Kept to the very end of the process, as the list above.
  static const auto* m = new text::Regex(
      text::from_utf8(std::string("(?<kopf>(?<q>['\"]?)(?<![A-Za-z0-9_])(?:[A-Za-z0-9]+_)*(?:") + SCHLUESSEL +
                      ")(?:_[A-Za-z0-9]+)*\\k<q>(?:\\s*=\\s*|\\s*:\\s*(?=['\"])))"
                      "(?<wert>'(?:[^'\\\\\\n]|\\\\[^\\n])*'|\"(?:[^\"\\\\\\n]|\\\\[^\\n])*\"|"
                      "(?!\\[geschwaerzt)[^\\n]+)"),
      {.caseless = true});
  return *m;
}

std::size_t woerter(std::u32string_view s) {
  std::size_t n = 0;
  bool im_wort = false;
  for (char32_t c : s) {
    bool leer = text::is_space(c);
    if (!leer && !im_wort) ++n;
    im_wort = !leer;
  }
  return n;
}

std::u32string marke(std::u32string_view s) {
  return text::from_utf8("[geschwaerzt: " + std::to_string(s.size()) + " Zeichen, " + std::to_string(woerter(s)) +
                      " Woerter]");
}

std::u32string_view ohne_anfuehrung(std::u32string_view s) {
  if (s.size() >= 2 && (s.front() == U'\'' || s.front() == U'"') && s.back() == s.front()) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

bool ziffern(std::u32string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] >= U'0' && s[n] <= U'9') ++n;
  s.remove_prefix(n);
  return n > 0;
}

bool folgt(std::u32string_view& s, std::u32string_view text) {
  if (s.substr(0, text.size()) != text) return false;
  s.remove_prefix(text.size());
  return true;
}

// Exactly one marker as this module writes it.
bool ist_marke(std::u32string_view s) {
  return folgt(s, U"[geschwaerzt: ") && ziffern(s) && folgt(s, U" Zeichen, ") && ziffern(s) &&
         folgt(s, U" Woerter]") && s.empty();
}

std::u32string traeger_schwaerzen(const std::u32string& text) {
  constexpr std::size_t WERT = 3;  // the group `wert`, the last of the match
  return muster().substitute(text, [](const text::Match& m) {
    const std::u32string_view w = m.str(WERT);
    if (ist_marke(ohne_anfuehrung(text::strip(w)))) return std::u32string(m.str());
    return std::u32string(m.str().substr(0, m.start(WERT) - m.start())) + marke(ohne_anfuehrung(w));
  });
}

void stuecke_von(const std::u32string& text, std::vector<std::u32string>& stuecke) {
  std::size_t anfang = 0;
  while (anfang <= text.size()) {
    std::size_t lf = text.find(U'\n', anfang);
    std::size_t ende = lf == std::u32string::npos ? text.size() : lf;
    std::size_t bis = ende > anfang && text[ende - 1] == U'\r' ? ende - 1 : ende;
    std::u32string_view zeile = text::strip(std::u32string_view(text).substr(anfang, bis - anfang));
    if (zeile.size() >= MERK_MIN_ZEICHEN && zeile.find(U' ') != std::u32string_view::npos) {
      stuecke.emplace_back(zeile);
      if (zeile.size() > MERK_STUECK) {
        stuecke.emplace_back(text::strip(zeile.substr(0, MERK_STUECK)));
        stuecke.emplace_back(text::strip(zeile.substr(zeile.size() - MERK_STUECK)));
      }
    }
    if (lf == std::u32string::npos) break;
    anfang = lf + 1;
  }
}

// Every piece of every remembered text, longest first, so a long text
// vanishes whole before its own head or tail could cut it up.
std::vector<std::u32string> alle_stuecke() {
  std::deque<std::string> kopie;
  {
    std::lock_guard lock(merkliste().sperre);
    kopie = merkliste().texte;
  }
  std::vector<std::u32string> stuecke;
  for (const auto& t : kopie) stuecke_von(text::from_utf8(t), stuecke);
  std::erase_if(stuecke, [](const auto& s) { return s.size() < MERK_MIN_ZEICHEN; });
  std::stable_sort(stuecke.begin(), stuecke.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return stuecke;
}

void ersetzen(std::u32string& text, const std::u32string& stueck) {
  std::size_t pos = text.find(stueck);
  if (pos == std::u32string::npos) return;
  std::u32string m = marke(stueck);
  for (; pos != std::u32string::npos; pos = text.find(stueck, pos + m.size())) text.replace(pos, stueck.size(), m);
}

bool leer_gemerkt() {
  std::lock_guard lock(merkliste().sperre);
  return merkliste().texte.empty();
}

// The redaction itself; raises on any inner failure.
std::string str_schwaerzen(std::string_view roh) {
  if (roh.empty()) return {};
  std::u32string text = text::from_utf8(roh);
  if (!leer_gemerkt()) {
    for (const auto& stueck : alle_stuecke()) ersetzen(text, stueck);
  }
  if (text.find_first_of(U"=:") != std::u32string::npos) text = traeger_schwaerzen(text);
  return text::to_utf8(text);
}

}  // namespace

std::string schwaerzen(std::string_view text) noexcept {
  try {
    return str_schwaerzen(text);
  } catch (...) {
    return NICHT_PRUEFBAR;
  }
}

void merken(std::string_view text) noexcept {
  try {
    std::string t = text::repair_utf8(text);
    if (text::strip(text::from_utf8(t)).size() < MERK_MIN_ZEICHEN) return;
    auto& m = merkliste();
    std::lock_guard lock(m.sperre);
    std::erase(m.texte, t);
    m.texte.push_back(std::move(t));
    while (m.texte.size() > MERK_MAX_EINTRAEGE) m.texte.pop_front();
  } catch (...) {
  }
}

void vergessen() noexcept {
  try {
    std::lock_guard lock(merkliste().sperre);
    merkliste().texte.clear();
  } catch (...) {
  }
}

std::size_t gemerkt_anzahl() {
  std::lock_guard lock(merkliste().sperre);
  return merkliste().texte.size();
}

bool SchwaerzFilter::filter(logging::Record& record) {
  try {
    record.message = str_schwaerzen(record.message);
    if (!record.exception_text.empty()) record.exception_text = str_schwaerzen(record.exception_text);
    if (!record.stack_text.empty()) record.stack_text = str_schwaerzen(record.stack_text);
  } catch (...) {
    // The stack goes too: a text that could not be checked is never written.
    record.message = NICHT_PRUEFBAR;
    record.exception_text.clear();
    record.stack_text.clear();
  }
  return true;
}

std::shared_ptr<logging::Handler> an_handler_haengen(std::shared_ptr<logging::Handler> handler) noexcept {
  try {
    if (!handler) return handler;
    for (const auto& f : handler->filters()) {
      if (dynamic_cast<SchwaerzFilter*>(f.get())) return handler;
    }
    handler->add_filter(std::make_shared<SchwaerzFilter>());
  } catch (...) {
  }
  return handler;
}

}  // namespace quorvel::log_schwaerzen
