#include "files/abschrift_weiter/speicher.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

#include <random>
#include <system_error>

namespace quorvel::abschrift_weiter::speicher {

namespace t = quorvel::text;

namespace {

const Json& feld(const Json& j, const char* name) {
  static const Json nichts;
  return j.is_object() && j.contains(name) ? j[name] : nichts;
}

bool verboten(char32_t c) {
  return c <= 0x1F || c == 0x7F || std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos;
}

std::u32string ohne_punkte_und_blanks(std::u32string s, bool vorn) {
  const auto rand = [](char32_t c) { return c == U' ' || c == U'.'; };
  while (!s.empty() && rand(s.back())) s.pop_back();
  if (vorn) {
    std::size_t i = 0;
    while (i < s.size() && rand(s[i])) ++i;
    s.erase(0, i);
  }
  return s;
}

std::string teil_name() {
  static thread_local std::mt19937_64 zufall{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string n = ".";
  for (int i = 0; i < 10; ++i) n += hex[zufall() % 16];
  return n + ".weiter.teil";
}

std::error_code schreibe_teil(const fs::path& teil, const std::string& inhalt) {
  if (auto ec = atomic_file::create_exclusive(teil)) return ec;
  file_ops::Writer w;
  if (auto ec = w.open(teil, false, false)) return ec;
  if (auto ec = w.write(inhalt)) return ec;
  return w.close();
}

}  // namespace

std::optional<Json> lies_json(const fs::path& pfad) {
  std::string inhalt;
  if (file_ops::read(pfad, inhalt)) return std::nullopt;
  Json j = json_text::parse_or_discarded(inhalt);
  if (!j.is_object()) return std::nullopt;
  return j;
}

std::vector<Json> saetze_der(const fs::path& ordner) {
  std::vector<Json> aus;
  const auto e = lies_json(ordner / ERK_ORDNER / ERK_ERGEBNIS);
  if (!e || !feld(*e, "saetze").is_array()) return aus;
  for (const Json& s : (*e)["saetze"]) {
    if (s.is_object()) aus.push_back(s);
  }
  return aus;
}

Json angaben_der(const fs::path& ordner) { return lies_json(ordner / META).value_or(Json::object()); }

Json namen_der(const fs::path& ordner) {
  Json aus = Json::object();
  const Json a = angaben_der(ordner);
  const Json& n = feld(a, "sprecher_namen");
  if (!n.is_object()) return aus;
  for (const auto& [k, v] : n.items()) {
    if (v.is_string()) aus[k] = v;
  }
  return aus;
}

std::optional<double> dauer_der(const fs::path& ordner) {
  const Json a = angaben_der(ordner);
  const Json& d = feld(a, "dauer_s");
  std::optional<double> wert;
  if (d.is_number() && !d.is_boolean()) {
    wert = d.get<double>();
  } else if (d.is_string()) {
    const std::string s = d.get<std::string>();
    try {
      std::size_t n = 0;
      const double x = std::stod(s, &n);
      if (s.find_first_not_of(" \t\n\r", n) == std::string::npos) wert = x;
    } catch (const std::exception&) {
    }
  }
  if (wert && *wert > 0) return wert;
  return std::nullopt;
}

std::optional<fs::path> quelldatei_der(const fs::path& ordner) {
  const Json a = angaben_der(ordner);
  std::vector<std::string> kandidaten;
  if (feld(feld(a, "original"), "pfad").is_string()) kandidaten.push_back(a["original"]["pfad"].get<std::string>());
  for (const char* name : {"video", "datei"}) {
    if (feld(a, name).is_string()) kandidaten.push_back(a[name].get<std::string>());
  }
  for (const std::string& k : kandidaten) {
    if (k.empty()) continue;
    const fs::path p = fs::path(k).is_absolute() ? fs::path(k) : ordner / k;
    std::error_code ec;
    if (fs::exists(p, ec)) return p;
  }
  return std::nullopt;
}

std::string titel_der(const fs::path& ordner) {
  const Json a = angaben_der(ordner);
  for (const char* name : {"titel", "name"}) {
    const Json& w = feld(a, name);
    if (w.is_string() && !t::is_blank(t::from_utf8(w.get<std::string>()))) {
      return t::to_utf8(t::strip(t::from_utf8(w.get<std::string>())));
    }
  }
  if (const auto q = quelldatei_der(ordner)) return q->stem().string();
  return ordner.filename().string();
}

std::string sicherer_stamm(const std::string& text) {
  std::u32string s;
  bool luecke = false;
  for (char32_t c : t::from_utf8(text)) {
    if (verboten(c)) c = U'-';
    if (t::is_space(c)) {
      luecke = true;
      continue;
    }
    if (luecke) s += U' ';
    luecke = false;
    s += c;
  }
  if (luecke) s += U' ';
  s = ohne_punkte_und_blanks(std::move(s), true);
  if (s.size() > 80) s.resize(80);
  s = ohne_punkte_und_blanks(std::move(s), false);
  return s.empty() ? std::string("Aufnahme") : t::to_utf8(s);
}

std::pair<fs::path, bool> schreibe_neben(const std::optional<fs::path>& quelle, const std::string& stamm,
                                         const std::string& zusatz, const std::string& endung,
                                         const std::string& inhalt, const std::optional<fs::path>& ersatz_ordner) {
  std::vector<std::pair<fs::path, bool>> versuche;
  if (quelle) versuche.emplace_back(quelle->parent_path(), false);
  if (ersatz_ordner) versuche.emplace_back(*ersatz_ordner, quelle.has_value());
  std::error_code letzter;
  const std::string basis = sicherer_stamm(stamm) + " - " + zusatz;
  for (const auto& [ordner, ausgewichen] : versuche) {
    const fs::path teil = ordner / teil_name();
    if (auto ec = file_ops::create_directories(ordner)) {
      letzter = ec;
      continue;
    }
    if (auto ec = schreibe_teil(teil, inhalt)) {
      letzter = ec;
      (void)file_ops::remove(teil);
      continue;
    }
    fs::path ziel;
    const auto name = [&](int n) {
      return ordner / (n == 1 ? basis + endung : basis + " (" + std::to_string(n) + ")" + endung);
    };
    const std::error_code ec = atomic_file::publish_first_free(teil, 1, 999, name, ziel);
    (void)file_ops::remove(teil);
    if (!ec) return {ziel, ausgewichen};
    if (ec != std::errc::file_exists) letzter = ec;
  }
  if (letzter) throw std::system_error(letzter, "Speichern");
  throw std::system_error(std::make_error_code(std::errc::io_error), "kein Ordner zum Speichern");
}

}  // namespace quorvel::abschrift_weiter::speicher
