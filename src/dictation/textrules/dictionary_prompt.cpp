#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

#include "core/paths.h"
#include "core/text/chars.h"
#include "dictation/textrules/dictionary.h"
#include "dictation/textrules/dictionary_store.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/whisper_tokenizer.h"

// The recognition prompt: a vocabulary label, a base of common technical
// words and the user's own words, inside the recogniser's prompt window.
namespace quorvel::dictionary {
namespace {

using Liste = std::vector<std::string>;

constexpr std::size_t SOCKEL_MAX_ZEICHEN = 420;
constexpr std::size_t EIGENE_MAX_ZEICHEN = 110;
constexpr std::size_t WHISPER_PROMPT_TOKENS = 223;
constexpr std::size_t EIGENE_MAX_TOKENS = 95;

const Liste ENGLISH_TERMS{
    "Setup",      "Update",    "Upgrade",   "Meeting",  "Deployment", "Framework", "Feature",
    "Bug",        "Commit",    "Repository", "Branch",  "Pull Request", "Backend", "Frontend",
    "Interface",  "Screenshot", "Workflow", "Dashboard", "Server",    "Cloud",     "Prompt",
    "Token",      "Debugging", "Release",   "Design",   "Content",    "Marketing", "Team",
    "Claude Code", "Obsidian", "Voicemeeter", "Python", "JavaScript", "Laptop",    "Software",
    "Download",   "Upload",    "Account",   "Login",    "Browser"};

Liste fremdwort_sockel(const std::string& code) {
  if (code == "en") return ENGLISH_TERMS;
  if (code != "de") return {};
  Liste de{"ChatGPT", "gepusht"};
  de.insert(de.end(), ENGLISH_TERMS.begin(), ENGLISH_TERMS.end());
  return de;
}

// The vocabulary label of the speech model catalogue's entry per language.
const std::map<std::string, std::string> PROMPT_PREFIX{
    {"de", "Vokabular:"},    {"en", "Vocabulary:"},   {"es", "Vocabulario:"},
    {"pt", "Vocabulário:"},  {"fr", "Vocabulaire :"}, {"it", "Vocabolario:"},
    {"tr", "Sözlük:"},       {"pl", "Słownictwo:"},   {"nl", "Woordenschat:"},
    {"id", "Kosakata:"},     {"sv", "Ordförråd:"}};

std::string code_von(const std::string& lang) {
  return textrules::u8(text::lower(textrules::u32(lang.substr(0, lang.find('-')))));
}

std::string _prompt_prefix(const std::optional<std::string>& lang) {
  if (!lang) return "Vokabular:";
  const auto it = PROMPT_PREFIX.find(code_von(*lang));
  return it == PROMPT_PREFIX.end() ? "Vocabulary:" : it->second;
}

std::pair<Liste, std::size_t> _fuelle(const Liste& begriffe, std::size_t budget,
                                      std::set<std::string>& gesehen) {
  Liste out;
  std::size_t verbraucht = 0;
  for (const std::string& roh : begriffe) {
    const std::u32string t(text::strip(textrules::u32(roh)));
    const std::string s = textrules::u8(t);
    if (t.empty() || gesehen.count(s) != 0) continue;
    const std::size_t kosten = t.size() + 2;
    if (verbraucht + kosten > budget) break;
    out.push_back(s);
    gesehen.insert(s);
    verbraucht += kosten;
  }
  return {out, verbraucht};
}

std::string verbinde(const Liste& a, const Liste& b = {}) {
  std::string out;
  for (const Liste* liste : {&a, &b}) {
    for (const auto& t : *liste) out += (out.empty() ? "" : ", ") + t;
  }
  return out;
}

std::string format(const std::string& prefix, const Liste& a, const Liste& b) {
  return prefix + " " + verbinde(a, b) + ".";
}

std::string _limit_whisper_prompt(const std::string& prefix, Liste common, Liste personal,
                                  const PromptOptionen& o) {
  const std::string datei = o.tokenizer_datei.empty()
                                ? (paths::app_root() / "assets" / "asr-whisper-tokenizer.json").string()
                                : o.tokenizer_datei.string();
  const WhisperTokenizer* tok = tokenizer_fuer(datei, o.tokenizer_sha256);
  if (tok == nullptr) return {};
  while (!personal.empty() && tok->zaehle(verbinde(personal)) > EIGENE_MAX_TOKENS) {
    personal.erase(personal.begin());
  }
  while (!common.empty() || !personal.empty()) {
    const std::string text = format(prefix, common, personal);
    if (tok->zaehle(text) <= WHISPER_PROMPT_TOKENS) return text;
    if (common.size() > 2) {
      common.pop_back();
    } else if (!personal.empty()) {
      personal.erase(personal.begin());
    } else {
      common.pop_back();
    }
  }
  return {};
}

Liste eigene_von(const Record& data) {
  Liste out;
  if (!data.is_object()) return out;
  if (const auto it = data.find("terms"); it != data.end() && it->is_array()) {
    for (const auto& t : *it) out.push_back(textrules::u8(textrules::als_text(t)));
  }
  if (const auto it = data.find("replacements"); it != data.end() && it->is_object()) {
    for (const auto& [quelle, ziel] : it->items()) out.push_back(textrules::u8(textrules::als_text(ziel)));
  }
  return out;
}

}  // namespace

std::string initial_prompt(const Record* data, const std::optional<std::string>& lang,
                           const PromptOptionen& o) {
  Record geladen = Record::object();
  if (data == nullptr || !data->is_object() || data->empty()) geladen = o.laden ? o.laden() : gespeichert();
  const Record& record = data != nullptr && data->is_object() && !data->empty() ? *data : geladen;
  const std::string code = code_von(lang.value_or(""));
  const std::string prefix = _prompt_prefix(lang);
  std::set<std::string> gesehen;
  const bool englisch_sockel = !lang || code.empty() || code == "auto";
  const Liste quelle = englisch_sockel ? ENGLISH_TERMS : fremdwort_sockel(code);
  const std::size_t budget = SOCKEL_MAX_ZEICHEN - std::min(SOCKEL_MAX_ZEICHEN, textrules::u32(prefix).size() + 2);
  const Liste sockel = _fuelle(quelle, budget, gesehen).first;
  Liste eigene = eigene_von(record);
  std::reverse(eigene.begin(), eigene.end());
  Liste gewaehlt = _fuelle(eigene, EIGENE_MAX_ZEICHEN, gesehen).first;
  std::reverse(gewaehlt.begin(), gewaehlt.end());
  if (sockel.empty() && gewaehlt.empty()) return {};
  if (code == "en") return format(prefix, sockel, gewaehlt);
  return _limit_whisper_prompt(prefix, sockel, gewaehlt, o);
}

}  // namespace quorvel::dictionary
