#include "phone/handy/geraete.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "phone/handy/krypto.h"
#include "phone/handy/schluessel.h"

namespace quorvel::handy::geraete {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace {

std::string als_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// `gekoppelt` as whole seconds: a fraction is cut toward zero, anything that
// is no number skips the entry.
std::optional<std::int64_t> sekunden(const Json& v) {
  if (v.is_boolean()) return std::nullopt;
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  return std::nullopt;
}

std::optional<Geraet> eintrag_lesen(const Json& e) {
  if (!e.is_object()) return std::nullopt;
  try {
    const auto k_it = e.find("k");
    if (k_it == e.end() || !k_it->is_string()) return std::nullopt;
    std::string k = schluessel::entschuetzen(schluessel::b64u_zurueck(k_it->get<std::string>()));
    if (k.size() != 32) return std::nullopt;
    const auto id = e.find("geraet_id");
    if (id == e.end() || !id->is_string()) return std::nullopt;
    schluessel::b64u_zurueck(id->get<std::string>(), 16);
    Geraet g{id->get<std::string>(), "", "", std::move(k), 0};
    if (const auto n = e.find("name"); n != e.end()) g.name = als_text(*n);
    if (const auto s = e.find("system"); s != e.end()) g.system = als_text(*s);
    if (const auto t = e.find("gekoppelt"); t != e.end()) {
      const auto s = sekunden(*t);
      if (!s) return std::nullopt;
      g.gekoppelt = *s;
    }
    return g;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string zitiert(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

}  // namespace

std::string text(const Geraet& g) {
  return "Geraet(" + zitiert(g.geraet_id) + ", " + zitiert(g.name) + ", " + zitiert(g.system) + ")";
}

Geraeteliste::Geraeteliste(const fs::path& basis)
    : pfad_(schluessel::handy_ordner(basis) / GERAETE_DATEI) {
  laden();
}

void Geraeteliste::laden() {
  std::error_code ec;
  if (!fs::exists(pfad_, ec)) return;
  std::string text;
  Json j = Json::value_t::discarded;
  if (!file_ops::read(pfad_, text) && krypto::ist_utf8(text)) j = json_text::parse_or_discarded(text);
  // A file that exists but cannot be used is never overwritten: pairing stays
  // refused until someone removes it.
  if (j.is_discarded() || !j.is_object() || !j.contains("geraete") || !j["geraete"].is_array()) {
    kaputt_ = true;
    return;
  }
  kaputt_ = false;
  for (const Json& e : j["geraete"]) {
    auto g = eintrag_lesen(e);
    if (!g) continue;
    auto neu = std::make_shared<const Geraet>(std::move(*g));
    const auto alt = std::find_if(geraete_.begin(), geraete_.end(),
                                  [&](const GeraetPtr& p) { return p->geraet_id == neu->geraet_id; });
    if (alt != geraete_.end()) {
      *alt = std::move(neu);
    } else {
      geraete_.push_back(std::move(neu));
    }
  }
}

void Geraeteliste::speichern() {
  if (kaputt_) throw schluessel::SchluesselFehler("geraete.json ist beschaedigt; bitte entfernen");
  Json liste = Json::array();
  for (const GeraetPtr& g : geraete_) {
    Json e;
    e["geraet_id"] = g->geraet_id;
    e["name"] = g->name;
    e["system"] = g->system;
    e["gekoppelt"] = g->gekoppelt;
    e["k"] = schluessel::b64u(schluessel::schuetzen(g->k));
    liste.push_back(std::move(e));
  }
  Json datei;
  datei["v"] = 1;
  datei["geraete"] = std::move(liste);
  schluessel::schreibe_atomar(pfad_, json_text::dump(datei, {.indent = 1, .ensure_ascii = false}));
}

GeraetPtr Geraeteliste::hole(const std::string& geraet_id) const {
  std::lock_guard lock(lock_);
  for (const GeraetPtr& g : geraete_) {
    if (g->geraet_id == geraet_id) return g;
  }
  return nullptr;
}

std::vector<GeraetPtr> Geraeteliste::liste() const {
  std::lock_guard lock(lock_);
  std::vector<GeraetPtr> out = geraete_;
  std::stable_sort(out.begin(), out.end(),
                   [](const GeraetPtr& a, const GeraetPtr& b) { return a->gekoppelt < b->gekoppelt; });
  return out;
}

std::size_t Geraeteliste::groesse() const {
  std::lock_guard lock(lock_);
  return geraete_.size();
}

GeraetPtr Geraeteliste::fuege_hinzu(const std::string& name, const std::string& system, const std::string& k,
                                    std::optional<double> jetzt) {
  if (k.size() != 32) throw std::invalid_argument("K muss 32 Byte lang sein");
  std::lock_guard lock(lock_);
  if (geraete_.size() >= MAX_GERAETE) throw schluessel::SchluesselFehler("zu viele gekoppelte Handys");
  const double zeit = jetzt ? *jetzt
                            : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto neu = std::make_shared<const Geraet>(
      Geraet{schluessel::b64u(krypto::zufall(16)), name, system, k, static_cast<std::int64_t>(std::trunc(zeit))});
  geraete_.push_back(neu);
  try {
    speichern();
  } catch (...) {
    geraete_.pop_back();
    throw;
  }
  return neu;
}

bool Geraeteliste::entkoppeln(const std::string& geraet_id) {
  std::lock_guard lock(lock_);
  const auto it = std::find_if(geraete_.begin(), geraete_.end(),
                               [&](const GeraetPtr& p) { return p->geraet_id == geraet_id; });
  if (it == geraete_.end()) return false;
  GeraetPtr weg = *it;
  geraete_.erase(it);
  try {
    speichern();
  } catch (...) {
    geraete_.push_back(std::move(weg));
    throw;
  }
  return true;
}

}  // namespace quorvel::handy::geraete
