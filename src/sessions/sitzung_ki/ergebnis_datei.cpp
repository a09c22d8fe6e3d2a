#include "sessions/sitzung_ki/ergebnis_datei.h"

#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "sessions/sitzung/ordner_sperre.h"

namespace quorvel::sitzung_ki::ergebnis {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::string als_text(const Json& objekt, const char* schluessel) {
  if (!objekt.is_object()) return {};
  const auto it = objekt.find(schluessel);
  return it != objekt.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<Json> lese(const fs::path& ordner) {
  std::ifstream ein(ordner / DATEI, std::ios::binary);
  if (!ein) return std::nullopt;
  std::ostringstream bytes;
  bytes << ein.rdbuf();
  if (ein.bad()) return std::nullopt;
  json_text::ParseOptions optionen;
  optionen.reject_bom = true;
  optionen.allow_nonfinite = true;
  Json d;
  try {
    d = json_text::parse(bytes.str(), optionen);
  } catch (const json_text::ParseError&) {
    return std::nullopt;
  }
  if (!d.is_object()) return std::nullopt;
  const auto v = d.find("version");
  if (v == d.end() || !v->is_number() || v->is_boolean() || v->get<double>() != VERSION) return std::nullopt;
  const auto z = d.find("zusammenfassung");
  const auto a = d.find("aufgaben");
  if (z == d.end() || !z->is_object() || a == d.end() || !a->is_array()) return std::nullopt;
  return d;
}

std::string serialisiere(const Json& daten) {
  json_text::DumpOptions o;
  o.indent = 1;
  o.ensure_ascii = false;
  return json_text::dump(daten, o);
}

void schreibe(const fs::path& ordner, const Json& daten) {
  atomic_file::Options o;
  o.partial = ordner / TEIL;
  if (const auto fehler = atomic_file::replace(ordner / DATEI, serialisiere(daten), o))
    throw std::system_error(fehler, "zusammenfassung");
}

std::mutex& sperre(const fs::path& ordner) {
  static std::mutex schutz;
  static std::map<std::string, std::mutex> sperren;
  std::error_code ec;
  auto schluessel = fs::weakly_canonical(ordner, ec);
  if (ec) schluessel = ordner.lexically_normal();
  std::lock_guard l(schutz);
  return sperren[schluessel.string()];
}

bool aendere(const fs::path& ordner, const std::function<std::optional<Json>(const std::optional<Json>&)>& aendern) {
  std::lock_guard l(sperre(ordner));
  sitzung::OrdnerSperre ordner_sperre(ordner);
  const auto neu = aendern(lese(ordner));
  if (!neu) return false;
  schreibe(ordner, *neu);
  return true;
}

Json export_von(const fs::path& ordner) {
  if (ordner.empty()) return Json::object();
  const auto d = lese(ordner);
  if (!d) return Json::object();
  const Json& z = (*d)["zusammenfassung"];
  Json punkte = Json::array();
  if (const auto p = z.find("punkte"); p != z.end() && p->is_array())
    for (const auto& e : *p) {
      if (!e.is_object()) continue;
      const auto s = e.find("start_s");
      punkte.push_back({{"text", als_text(e, "text")}, {"start_s", s != e.end() ? *s : Json(nullptr)}});
    }
  Json aufgaben = Json::array();
  for (const auto& a : (*d)["aufgaben"])
    if (a.is_object()) aufgaben.push_back(als_text(a, "text"));
  Json aus = Json::object();
  aus["worum"] = als_text(z, "worum");
  aus["punkte"] = std::move(punkte);
  aus["aufgaben"] = std::move(aufgaben);
  return aus;
}

}  // namespace quorvel::sitzung_ki::ergebnis
