#include "files/rechtsklick/menue_texte.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/process.h"

namespace quorvel::rechtsklick::menue_texte {
namespace {

namespace fs = std::filesystem;
using Katalog = std::map<std::string, std::string>;

constexpr std::size_t MAX_KATALOGE = 24;

const std::map<std::string, std::string, std::less<>>& TITEL() {
  static const std::map<std::string, std::string, std::less<>> t{
      {"de", "Mit Quorvel umwandeln"},   {"en", "Convert with Quorvel"},     {"es", "Convertir con Quorvel"},
      {"fr", "Convertir avec Quorvel"},  {"it", "Converti con Quorvel"},     {"pt", "Converter com o Quorvel"},
      {"nl", "Omzetten met Quorvel"},    {"pl", "Konwertuj w Quorvel"},      {"sv", "Konvertera med Quorvel"},
      {"tr", "Quorvel ile dönüştür"},    {"ru", "Преобразовать в Quorvel"},  {"uk", "Перетворити в Quorvel"},
      {"ja", "Quorvelで変換"},           {"ko", "Quorvel로 변환"},           {"zh", "用 Quorvel 转换"},
      {"ar", "تحويل باستخدام Quorvel"},  {"hi", "Quorvel से बदलें"},         {"id", "Ubah dengan Quorvel"},
      {"th", "แปลงด้วย Quorvel"},        {"vi", "Chuyển đổi bằng Quorvel"}};
  return t;
}

struct Cache {
  std::mutex m;
  std::optional<fs::path> ordner;
  std::list<std::pair<std::string, std::shared_ptr<const Katalog>>> zuletzt;  // most recent first
};

Cache& cache() {
  static Cache c;
  return c;
}

fs::path ordner_von(Cache& c) {
  if (c.ordner) return *c.ordner;
  const fs::path exe = platform::own_executable();
  return exe.parent_path() / "ui" / "locale";
}

std::shared_ptr<const Katalog> lesen(const fs::path& datei) {
  auto k = std::make_shared<Katalog>();
  try {
    std::ifstream in(datei, std::ios::binary);
    if (!in) return k;
    std::stringstream s;
    s << in.rdbuf();
    const auto j = nlohmann::json::parse(s.str());
    if (!j.is_object()) return k;
    for (const auto& [key, text] : j.items()) {
      if (text.is_string()) (*k)[key] = text.get<std::string>();
    }
  } catch (...) {
    k->clear();
  }
  return k;
}

std::shared_ptr<const Katalog> katalog(const std::string& sprache) {
  auto& c = cache();
  std::lock_guard l(c.m);
  for (auto it = c.zuletzt.begin(); it != c.zuletzt.end(); ++it) {
    if (it->first == sprache) {
      c.zuletzt.splice(c.zuletzt.begin(), c.zuletzt, it);
      return it->second;
    }
  }
  // A code names a file in the folder and nothing outside it.
  const bool sauber = !sprache.empty() && std::all_of(sprache.begin(), sprache.end(), [](unsigned char ch) {
    return std::isalnum(ch) != 0 || ch == '-';
  });
  auto k = sauber ? lesen(ordner_von(c) / (sprache + ".json")) : std::make_shared<const Katalog>();
  c.zuletzt.emplace_front(sprache, k);
  if (c.zuletzt.size() > MAX_KATALOGE) c.zuletzt.pop_back();
  return k;
}

// Fills "{name}" from the values; none when the text has a placeholder
// without a value, a positional one or a stray brace.
std::optional<std::string> fuellen(const std::string& text, const std::map<std::string, std::string>& werte) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
    } else if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
      out += '}';
      ++i;
    } else if (c == '{') {
      const auto ende = text.find('}', i);
      if (ende == std::string::npos) return std::nullopt;
      const auto it = werte.find(text.substr(i + 1, ende - i - 1));
      if (it == werte.end()) return std::nullopt;
      out += it->second;
      i = ende;
    } else if (c == '}') {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string sprache_kurz(std::optional<std::string_view> sprache) {
  std::string s(sprache.value_or(""));
  for (char& c : s) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s.substr(0, s.find('-'));
}

std::string titel_fuer(std::optional<std::string_view> sprache) {
  const auto it = TITEL().find(sprache_kurz(sprache));
  return it == TITEL().end() ? TITEL().at("en") : it->second;
}

std::string text_fuer(const T& satz, std::optional<std::string_view> sprache, std::string_view schluessel) {
  const std::string key = schluessel.empty() ? satz.k() : std::string(schluessel);
  std::string code = sprache_kurz(sprache);
  if (code.empty()) code = "en";
  if (key.empty()) return satz.text();
  std::optional<std::string> vorlage;
  for (const std::string& c : {code, std::string("en")}) {
    const auto k = katalog(c);
    if (const auto it = k->find(key); it != k->end()) {
      vorlage = it->second;
      break;
    }
  }
  if (!vorlage) return satz.text();
  if (satz.p().empty()) return *vorlage;
  std::map<std::string, std::string> werte;
  for (const auto& [name, wert] : satz.p()) {
    if (const auto* inner = std::get_if<std::shared_ptr<const T>>(&wert); inner && *inner && !(*inner)->k().empty()) {
      werte[name] = text_fuer(**inner, sprache);
    } else {
      werte[name] = nutzersatz::als_text(wert);
    }
  }
  return fuellen(*vorlage, werte).value_or(*vorlage);
}

std::string system_sprache() {
  for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* wert = std::getenv(v);
    if (wert == nullptr || *wert == '\0') continue;
    std::string s(wert);
    s = s.substr(0, s.find_first_of("-_.@"));
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!s.empty() && s != "c" && s != "posix" &&
        std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c) != 0; })) {
      return s;
    }
    break;
  }
  return "en";
}

void katalog_ordner_setzen(std::optional<fs::path> ordner) {
  std::lock_guard l(cache().m);
  cache().ordner = std::move(ordner);
  cache().zuletzt.clear();
}

}  // namespace quorvel::rechtsklick::menue_texte
