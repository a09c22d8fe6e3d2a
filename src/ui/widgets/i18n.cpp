#include "ui/widgets/i18n.h"

#include <QLocale>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/process.h"
#include "platform/systemworte.h"
#include "ui/widgets/zuhoerer.h"
#include "core/json_text.h"

namespace quorvel::ui::i18n {
namespace fs = std::filesystem;
namespace {

struct Hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Katalog = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;

// Never changed once in force: a lookup during a switch reads either the old
// or the new maps, whole.
struct Stand {
  std::string lang;
  Katalog cat;
  Katalog base;
};

const std::set<std::string_view> KOMMA_SPRACHEN{"cs", "da", "de", "es", "fi", "fr", "it", "nb", "nl",
                                                "nn", "no", "pl", "pt", "ro", "ru", "sv", "tr", "uk"};

std::optional<fs::path>& ordner_test() {
  static std::optional<fs::path> ordner;
  return ordner;
}

fs::path ordner_ermitteln() {
  // The source tree's catalogues first, so edits show without a build.
  fs::path entwicklung = QUORVEL_LOCALE_QUELLE;
  std::error_code ec;
  if (fs::is_directory(entwicklung, ec)) return entwicklung;
  // Beside the executable also in a development build: the build copies the
  // catalogues there, and this finds them wherever the tree was built.
  if (fs::path exe = platform::own_executable(); !exe.empty()) {
    fs::path daneben = exe.parent_path() / "ui" / "locale";
    if (fs::is_directory(daneben, ec)) return daneben;
  }
  return entwicklung;
}

std::shared_ptr<const Stand> bauen(std::string_view lang);

// The snapshot in force. A short mutex guards only the pointer copy:
// libstdc++ 12's atomic shared_ptr releases its internal lock with relaxed
// order after a load, which is a formal data race against a store.
class Aktuell {
 public:
  // The first read before any catalogue was put in force puts the system's
  // language in force, also without a catalogue of its own (its texts are
  // then the English ones). A start that loads its catalogue first builds
  // only that one.
  std::shared_ptr<const Stand> lies() const {
    std::lock_guard lock(mu_);
    if (!stand_) stand_ = systemsprache();
    return stand_;
  }
  void setze(std::shared_ptr<const Stand> neu) {
    std::lock_guard lock(mu_);
    stand_.swap(neu);
    ++nummer_;
  }
  std::uint64_t nummer() const {
    std::lock_guard lock(mu_);
    return nummer_;
  }

 private:
  static std::shared_ptr<const Stand> systemsprache() {
    try {
      return bauen(system_lang());
    } catch (...) {
      return std::make_shared<const Stand>(Stand{"en", {}, {}});
    }
  }

  mutable std::mutex mu_;
  mutable std::shared_ptr<const Stand> stand_;
  std::uint64_t nummer_ = 0;
};

Aktuell& stand() {
  static Aktuell s;
  return s;
}

std::string_view nachschlagen(const Stand& s, std::string_view key) {
  if (auto it = s.cat.find(key); it != s.cat.end()) return it->second;
  if (auto it = s.base.find(key); it != s.base.end()) return it->second;
  return key;
}

Zuhoerer<std::string>& zuhoerer() {
  static Zuhoerer<std::string> z;
  return z;
}

Katalog als_katalog(std::map<std::string, std::string> m) {
  return Katalog(std::make_move_iterator(m.begin()), std::make_move_iterator(m.end()));
}

std::string waehle(const std::optional<std::string>& preferred) {
  std::string code = preferred.value_or("");
  code = code.substr(0, code.find('-'));
  std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
  if (code.empty()) code = system_lang();
  auto da = available();
  if (std::find(da.begin(), da.end(), code) == da.end()) code = "en";
  load(code);
  return code;
}

}  // namespace

const fs::path& _locale_dir() {
  static const fs::path ordner = ordner_ermitteln();
  return ordner_test() ? *ordner_test() : ordner;
}

std::map<std::string, std::string> _read(std::string_view lang) {
  std::map<std::string, std::string> out;
  // A code names a file in the catalogue folder and nothing outside it.
  bool sauber = !lang.empty() && std::all_of(lang.begin(), lang.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '_' || c == '-';
  });
  if (!sauber) return out;
  fs::path datei = _locale_dir() / (std::string(lang) + ".json");
  std::ifstream in(datei, std::ios::binary);
  if (!in) return out;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The parser would step over a byte-order mark; such a file counts as broken.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return out;
  nlohmann::json doc = json_text::parse_unordered_or_discarded(bytes);
  if (!doc.is_object()) return out;
  for (const auto& [key, wert] : doc.items()) {
    if (wert.is_string()) out[key] = wert.get<std::string>();
  }
  return out;
}

namespace {
// A catalogue in this system's words: each key's variant for the system
// takes the key's place within the same catalogue, so a language without
// the variant keeps its own text rather than taking the English variant.
std::map<std::string, std::string> in_systemworten(std::map<std::string, std::string> texte) {
  const std::string endung = std::string("@") + platform::TEXTVARIANTE;
  for (auto it = texte.begin(); it != texte.end();) {
    const std::string& key = it->first;
    const auto at = key.rfind('@');
    if (at == std::string::npos) {
      ++it;
      continue;
    }
    if (endung.size() > 1 && key.compare(at, std::string::npos, endung) == 0 && !it->second.empty()) {
      texte[key.substr(0, at)] = it->second;
    }
    it = texte.erase(it);
  }
  return texte;
}

std::shared_ptr<const Stand> bauen(std::string_view lang) {
  auto neu = std::make_shared<Stand>();
  neu->lang = std::string(lang);
  auto base = in_systemworten(_read("en"));
  neu->base = als_katalog(base);
  neu->cat = als_katalog(std::move(base));
  if (lang != "en") {
    for (auto& [key, text] : in_systemworten(_read(lang))) {
      if (!text.empty()) neu->cat[key] = std::move(text);
    }
  }
  return neu;
}
}  // namespace

void load(std::string_view lang) { stand().setze(bauen(lang)); }

std::string init(const std::optional<std::string>& preferred) { return waehle(preferred); }

void set_language(std::string_view lang) {
  std::string code = waehle(std::string(lang));
  zuhoerer().rufe(code);
}

void on_change(std::function<void(const std::string&)> cb, QObject* context) {
  zuhoerer().add(std::move(cb), context);
}

std::string current() { return stand().lies()->lang; }

std::uint64_t katalog_stand() { return stand().nummer(); }

std::vector<std::string> available() {
  std::error_code ec;
  if (!fs::is_directory(_locale_dir(), ec)) return {"en"};
  std::vector<std::string> out;
  for (const auto& eintrag : fs::directory_iterator(_locale_dir(), ec)) {
    std::string name = eintrag.path().filename().string();
    if (name.size() > 5 && name.ends_with(".json")) out.push_back(name.substr(0, name.size() - 5));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string system_lang() {
  try {
    std::string name = QLocale::system().name().toStdString();
    name = name.substr(0, name.find('_'));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.empty() ? "en" : name;
  } catch (...) {
    return "en";
  }
}

std::string _zahl_lokalisieren(double wert, std::string_view lang) {
  std::string text = fmt::format("{:.2f}", wert);
  if (KOMMA_SPRACHEN.count(lang) > 0) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::optional<std::string> fuellen(std::string_view text, const Werte& werte, std::string_view lang) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      return std::nullopt;
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    size_t zu = text.find_first_of("{}", i + 1);
    if (zu == std::string_view::npos || text[zu] == '{') return std::nullopt;
    std::string_view feld = text.substr(i + 1, zu - i - 1);
    size_t doppelpunkt = feld.find(':');
    std::string_view name = feld.substr(0, doppelpunkt);
    if (name.empty() || std::all_of(name.begin(), name.end(), [](char z) { return z >= '0' && z <= '9'; }) ||
        name.find_first_of(".[!") != std::string_view::npos) {
      return std::nullopt;
    }
    auto it = werte.find(name);
    if (it == werte.end()) return std::nullopt;
    // A floating-point value arrives as text, so a numeric format directive on
    // it fails as it would on any text.
    std::optional<std::string> zahl;
    if (const double* d = std::get_if<double>(&it->second)) zahl = _zahl_lokalisieren(*d, lang);
    auto einsetzen = [&](const auto& v) {
      if (doppelpunkt == std::string_view::npos) {
        fmt::format_to(std::back_inserter(out), "{}", v);
      } else {
        out += fmt::format(fmt::runtime("{:" + std::string(feld.substr(doppelpunkt + 1)) + "}"), v);
      }
    };
    try {
      if (zahl) {
        einsetzen(*zahl);
      } else {
        std::visit(einsetzen, it->second);
      }
    } catch (const fmt::format_error&) {
      return std::nullopt;
    }
    i = zu;
  }
  return out;
}

std::string t(std::string_view key) { return std::string(nachschlagen(*stand().lies(), key)); }

std::string t(std::string_view key, const Werte& werte) {
  auto s = stand().lies();
  std::string_view text = nachschlagen(*s, key);
  auto fertig = fuellen(text, werte, s->lang);
  return fertig ? std::move(*fertig) : std::string(text);
}

bool hat(std::string_view key) {
  auto s = stand().lies();
  return s->cat.count(key) > 0 || s->base.count(key) > 0;
}

void _set_locale_dir_for_tests(const fs::path& dir) {
  ordner_test() = dir;
  load("en");
}

}  // namespace quorvel::ui::i18n
