#include "dictation/guards/speech_guard/floskeln.h"

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "dictation/guards/speech_guard/protokoll.h"

#include <map>
#include <set>

namespace quorvel::speech_guard {
namespace {

using text::from_utf8;
using Set = std::set<std::u32string>;
using Table = std::map<std::u32string, Set>;
using Prefixes = std::map<std::u32string, std::vector<std::u32string>>;

std::u32string cat(std::initializer_list<std::u32string_view> parts) {
  std::u32string out;
  for (auto p : parts) out += p;
  return out;
}

const text::Regex& sentence_end() {
  static const text::Regex re(cat({U"[.!?\u2026\u3002\uFF01\uFF1F\uFF0E\uFF61\u0964\u0965\u061F\u06D4]+"
                                   U"[\"'\u201D\u2019)\\]\u300D\u300F\uFF09\u3011\u300B\u3009\uFF3D\uFF5D]*",
                                   text::SPACE, U"*"}));
  return re;
}

const text::Regex& noise_marker() {
  static const text::Regex re(U"\\*[^*]*\\*|\\[[^\\]]*\\]|\\([^)]*\\)|[\u266A\u266B]+");
  return re;
}

const text::Regex& emoticon() {
  static const text::Regex re(cat({U"(?<!", text::NOT_SPACE, U")(?:[:;][-'^]?[DPpOo()\\[\\]/|*3]+|[xX][Dd]+|\\^_?\\^)(?=[.,;!?\u2026]*(?:",
                                   text::SPACE, U"|$))"}));
  return re;
}

Set set_of(std::initializer_list<const char*> rows) {
  Set out;
  for (const char* row : rows) out.insert(from_utf8(row));
  return out;
}

Set normalized(std::initializer_list<const char*> rows) {
  Set out;
  for (const char* row : rows) {
    std::u32string norm = _normalize(from_utf8(row));
    if (!norm.empty()) out.insert(std::move(norm));
  }
  return out;
}

std::vector<std::u32string> normalized_list(std::initializer_list<const char*> rows) {
  std::vector<std::u32string> out;
  for (const char* row : rows) out.push_back(_normalize(from_utf8(row)));
  return out;
}

const Table& hallucinations() {
  static const Table table = [] {
    Table t;
    t[U"de"] = set_of({"bis zum naechsten mal", "danke fuers zuschauen",
                       "danke fuers zuschauen und bis zum naechsten mal", "danke fuers zusehen",
                       "das war es fuer heute", "das war s", "das wars",
                       "untertitel im auftrag des zdf", "untertitel im auftrag des zdf 2020",
                       "untertitel im auftrag des zdf 2021", "untertitelung des zdf",
                       "untertitelung des zdf 2020", "vielen dank", "vielen dank fuer das zuschauen",
                       "vielen dank fuers zuschauen",
                       "vielen dank fuers zuschauen und bis zum naechsten mal",
                       "vielen dank fuers zusehen", "wir sehen uns beim naechsten mal",
                       "untertitel von stephanie geiges", "untertitel der amara org community"});
    t[U"en"] = set_of({"bye", "like and subscribe", "please subscribe",
                       "please subscribe to my channel", "see you in the next video",
                       "see you next time", "subscribe to my channel", "thank you for watching",
                       "thank you for watching this video", "thanks for watching",
                       "thanks for watching this video", "you"});
    t[U"fr"].merge(normalized({"Sous-titrage Société Radio-Canada",
                               "Merci d'avoir regardé cette vidéo",
                               "Merci d'avoir regardé cette vidéo !", "Abonnez-vous",
                               "Sous-titres réalisés para la communauté d'Amara.org"}));
    return t;
  }();
  return table;
}

const Set& hallucinations_any() {
  static const Set set = set_of({"", "www", "www www", "thank you", "thanks"});
  return set;
}

const Table& trailing_hallucinations() {
  static const Table table{
      {U"de", set_of({"bis zum naechsten mal", "bis zum naechsten video", "danke fuer euer zuschauen",
                      "danke fuers zuschauen", "danke fuers zusehen", "das war es",
                      "das war es fuer heute", "das wars", "vielen dank fuer das zuschauen",
                      "vielen dank fuers zuschauen", "vielen dank fuers zusehen",
                      "wir sehen uns beim naechsten mal", "wir sehen uns naechstes mal"})},
      {U"en", set_of({"dont forget to subscribe", "like and subscribe", "like comment and subscribe",
                      "please subscribe", "please subscribe to my channel",
                      "see you in the next video", "see you next time", "subscribe to my channel",
                      "thank you for watching", "thank you for watching this video",
                      "thanks for watching", "thanks for watching this video"})}};
  return table;
}

const Set& trailing_hallucinations_any() {
  static const Set set = set_of({"like and subscribe", "please subscribe", "see you next time",
                                 "subscribe to my channel", "thank you for watching",
                                 "thanks for watching"});
  return set;
}

const Prefixes& trailing_prefixes() {
  static const Prefixes table{
      {U"de", normalized_list({"vielen dank fuers zuschauen", "vielen dank fuer das zuschauen",
                               "danke fuers zuschauen", "untertitel im auftrag", "untertitel von",
                               "untertitel der", "untertitelung des", "untertitelung im auftrag",
                               "untertitel amara"})},
      {U"en", normalized_list({"subtitles by", "subtitles created by", "captions by",
                               "transcription by"})},
      {U"fr", normalized_list({"Sous-titrage Société", "Sous-titrage ST", "Sous-titres réalisés",
                               "Sous-titres par", "Sous-titrage par"})}};
  return table;
}

const std::vector<std::u32string>& trailing_prefixes_any() {
  static const std::vector<std::u32string> list{U"amara org"};
  return list;
}

const Table& schwache_schlussfloskeln() {
  static const Table table{
      {U"de", normalized({"auf Wiedersehen", "bis bald", "bis dann", "ciao", "danke", "danke schön",
                          "dankeschön", "herzlichen Dank", "ja", "macht's gut", "tschüss",
                          "vielen Dank", "vielen lieben Dank"})},
      {U"en", normalized({"bye", "bye bye", "goodbye", "see you", "thank you", "thank you so much",
                          "thank you very much", "thanks", "thanks a lot", "yes"})},
      {U"es", normalized({"adiós", "gracias", "hasta luego", "muchas gracias"})},
      {U"fr", normalized({"à bientôt", "au revoir", "merci", "merci beaucoup"})},
      {U"it", normalized({"arrivederci", "ciao", "grazie", "grazie mille"})},
      {U"nl", normalized({"bedankt", "dank je", "dank u wel", "doei", "tot ziens"})},
      {U"pt", normalized({"até logo", "muito obrigado", "obrigada", "obrigado", "tchau"})},
      {U"pl", normalized({"do widzenia", "dziękuję", "dziękuję bardzo", "na razie"})},
      {U"sv", normalized({"hej då", "tack", "tack så mycket"})},
      {U"tr", normalized({"görüşürüz", "hoşça kalın", "teşekkür ederim", "teşekkürler"})},
      {U"ru", normalized({"большое спасибо", "до свидания", "спасибо"})},
      {U"uk", normalized({"дякую", "щиро дякую", "до побачення"})},
      {U"ja", normalized({"さようなら", "ありがとうございました", "ありがとう"})},
      {U"zh", normalized({"谢谢大家", "谢谢", "再见"})},
      {U"ko", normalized({"감사합니다", "고맙습니다", "안녕히 계세요"})}};
  return table;
}

bool member(const Table& table, std::u32string_view lang, std::u32string_view norm) {
  const auto it = table.find(std::u32string(lang));
  return it != table.end() && it->second.count(std::u32string(norm)) > 0;
}

bool starts_with_prefix(std::u32string_view norm, const std::vector<std::u32string>& prefixes) {
  for (const auto& prefix : prefixes) {
    if (norm == prefix) return true;
    if (norm.size() > prefix.size() && norm.substr(0, prefix.size()) == prefix &&
        norm[prefix.size()] == U' ')
      return true;
  }
  return false;
}

bool only_of(std::u32string_view text, std::u32string_view allowed) {
  for (char32_t c : text) {
    if (!text::is_space(c) && allowed.find(c) == std::u32string_view::npos) return false;
  }
  return true;
}

}  // namespace

std::u32string _normalize(std::u32string_view input) {
  static const text::Regex umlaut(U"[äöüß]");
  static const text::Regex apostrophe_s(cat({U"(", text::WORD, U")['\u2019`\u00B4]s(?!", text::WORD, U")"}));
  static const text::Regex non_word(cat({U"[^\\p{L}\\p{N}_\\s\\x{1c}-\\x{1f}\\x{85}]"}));
  static const text::Regex spaces(cat({text::SPACE, U"+"}));
  std::u32string t = text::lower(text::strip(input));
  t = umlaut.substitute(t, [](const text::Match& m) -> std::u32string {
    switch (m.str()[0]) {
      case U'ä': return U"ae";
      case U'ö': return U"oe";
      case U'ü': return U"ue";
      default: return U"ss";
    }
  });
  t = apostrophe_s.substitute(t, U"\\1s");
  t = non_word.substitute(t, U" ");
  t = spaces.substitute(t, U" ");
  return std::u32string(text::strip(t));
}

std::vector<std::u32string> _segments(std::u32string_view text) {
  std::vector<std::u32string> out;
  std::size_t last = 0;
  for (const text::Match& m : sentence_end().find_all(text)) {
    out.emplace_back(text.substr(last, m.end() - last));
    last = m.end();
  }
  if (last < text.size()) out.emplace_back(text.substr(last));
  return out;
}

std::u32string kurzcode(const std::optional<std::string>& language) {
  if (!language) return {};
  const std::u32string code = from_utf8(*language);
  return text::lower(code.substr(0, code.find(U'-')));
}

bool is_hallucination(std::u32string_view text, const std::optional<std::string>& language) {
  const std::u32string norm = _normalize(text);
  return hallucinations_any().count(norm) > 0 || member(hallucinations(), kurzcode(language), norm);
}

bool is_hallucination(std::string_view utf8, const std::optional<std::string>& language) {
  return is_hallucination(from_utf8(utf8), language);
}

bool ist_geraeuschmarke(std::u32string_view input) {
  const std::u32string_view t = text::strip(input);
  if (t.empty() || !noise_marker().search(t)) return false;
  return only_of(noise_marker().substitute(t, U" "), U".,;:!?\u2026-\u2013\u2014_");
}

bool ist_geraeuschmarke(std::string_view utf8) { return ist_geraeuschmarke(from_utf8(utf8)); }

std::u32string streiche_emoticons(std::u32string_view input) {
  if (input.empty() || !emoticon().search(input)) return std::u32string(input);
  static const text::Regex blanks(U"[ \\t]{2,}");
  static const text::Regex before_mark(U" +(?=[,.;:!?\u2026])");
  std::u32string t = emoticon().substitute(input, U" ");
  t = blanks.substitute(t, U" ");
  t = before_mark.substitute(t, U"");
  t = std::u32string(text::strip(t));
  if (only_of(t, U".,;:!?\u2026")) t.clear();
  _melde("Emoticon verworfen: " + _protokoll_laenge(input));
  return t;
}

bool _ist_schwache_floskel(std::u32string_view norm, std::u32string_view lang) {
  return !norm.empty() && member(schwache_schlussfloskeln(), lang, norm);
}

bool _is_trailing_ghost(std::u32string_view norm, std::u32string_view lang) {
  if (norm.empty()) return false;
  if (trailing_hallucinations_any().count(std::u32string(norm))) return true;
  if (member(trailing_hallucinations(), lang, norm)) return true;
  const auto it = trailing_prefixes().find(std::u32string(lang));
  if (it != trailing_prefixes().end() && starts_with_prefix(norm, it->second)) return true;
  return starts_with_prefix(norm, trailing_prefixes_any());
}

std::vector<std::string> hallucination_sprachen() {
  std::vector<std::string> out;
  for (const auto& [lang, rows] : hallucinations()) out.push_back(text::to_utf8(lang));
  return out;
}

}  // namespace quorvel::speech_guard
