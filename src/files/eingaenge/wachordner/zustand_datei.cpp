#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "files/eingaenge/wachordner/zustand.h"

// The per-file state in memory and in the state file, the counts and the
// history the interface reads.
namespace quorvel::eingaenge::wachordner {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

logging::Channel& log() { return logging::get("quorvel.eingaenge"); }

bool bekannter_status(const Json& s) {
  if (!s.is_string()) return false;
  const auto& t = s.get_ref<const std::string&>();
  return t == WARTET || t == LAEUFT || t == FERTIG || t == FEHLER;
}

// "ab_ns" as an integer: absent, null, 0 and empty values give 0; a text
// of digits or a finite number is taken; anything else cannot be read.
std::int64_t ab_ns_aus(const Json& doc) {
  const auto it = doc.find("ab_ns");
  if (it == doc.end() || it->is_null()) return 0;
  const Json& w = *it;
  if (w.is_number_integer() || w.is_number_unsigned()) {
    if (w.is_number_unsigned() && w.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      throw ZustandUngueltig("ab_ns zu gross");
    return w.get<std::int64_t>();
  }
  if (w.is_number_float()) {
    const double d = w.get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw ZustandUngueltig("ab_ns keine Zahl");
    return static_cast<std::int64_t>(d);
  }
  if (w.is_boolean()) return w.get<bool>() ? 1 : 0;
  if ((w.is_array() || w.is_object()) && w.empty()) return 0;
  if (w.is_string()) {
    std::string t = w.get<std::string>();
    const auto a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) {
      if (t.empty()) return 0;
      throw ZustandUngueltig("ab_ns keine Zahl");
    }
    t = t.substr(a, t.find_last_not_of(" \t\r\n") - a + 1);
    std::int64_t n = 0;
    const char* anfang = t.data() + (t[0] == '+' ? 1 : 0);
    const auto [ende, ec] = std::from_chars(anfang, t.data() + t.size(), n);
    if (ec == std::errc{} && ende == t.data() + t.size()) return n;
  }
  throw ZustandUngueltig("ab_ns keine Zahl");
}

}  // namespace

std::int64_t ganzzahl(const Json& e, const char* feld) {
  const auto it = e.find(feld);
  if (it == e.end() || !it->is_number()) return 0;
  if (it->is_number_float()) {
    const double d = it->get<double>();
    return std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<std::int64_t>(d) : 0;
  }
  return it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
             ? INT64_MAX
             : it->get<std::int64_t>();
}

double zahl(const Json& e, const char* feld) {
  const auto it = e.find(feld);
  if (it == e.end() || !it->is_number()) return 0.0;
  const double d = it->get<double>();
  return std::isfinite(d) ? d : 0.0;
}

std::string text(const Json& e, const char* feld) {
  const auto it = e.find(feld);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void Wachordner::Zustand::lade() {
  std::string roh;
  if (file_ops::read(zpfad, roh)) return;
  Json doc = json_text::parse_or_discarded(roh);
  if (doc.is_discarded() || !doc.is_object()) return;
  const auto o = doc.find("ordner");
  if (o == doc.end() || o->is_null()) return;
  const std::string gespeichert = o->is_string() ? o->get<std::string>() : o->dump();
  if (schluessel_von(gespeichert) != schluessel_von(ordner.string())) return;
  ab_ns = ab_ns_aus(doc);
  const auto d = doc.find("dateien");
  if (d == doc.end() || !d->is_object()) return;
  std::lock_guard l(sperre);
  for (auto& [schluessel, eintrag] : d->items()) {
    if (!eintrag.is_object() || !bekannter_status(eintrag.value("status", Json()))) continue;
    Json e = eintrag;
    // What was running when the program ended comes up again, uncounted.
    if (e["status"] == LAEUFT) e["status"] = WARTET;
    dateien[schluessel] = std::move(e);
  }
}

void Wachordner::Zustand::speichere() {
  std::lock_guard schreiben(schreib_m);
  Json doc;
  {
    std::lock_guard l(sperre);
    if (dateien.size() > MAX_EINTRAEGE) {
      std::vector<std::pair<double, std::size_t>> fertige;
      std::size_t i = 0;
      for (const auto& [k, e] : dateien.items()) {
        if (e.value("status", Json()) == FERTIG) fertige.emplace_back(zahl(e, "zeit"), i);
        ++i;
      }
      std::stable_sort(fertige.begin(), fertige.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      const std::size_t weg = std::min(fertige.size(), dateien.size() - MAX_EINTRAEGE);
      std::vector<bool> streichen(dateien.size(), false);
      for (std::size_t n = 0; n < weg; ++n) streichen[fertige[n].second] = true;
      Json neu = Json::object();
      i = 0;
      for (auto& [k, e] : dateien.items()) {
        if (!streichen[i++]) neu[k] = std::move(e);
      }
      dateien = std::move(neu);
    }
    doc["v"] = 1;
    doc["ordner"] = ordner.string();
    doc["ab_ns"] = ab_ns.load();
    doc["dateien"] = dateien;
  }
  json_text::DumpOptions form;
  form.indent = 1;
  form.ensure_ascii = false;
  const std::string bytes = json_text::dump(doc, form);
  std::error_code ec;
  if (zpfad.has_parent_path()) ec = file_ops::create_directories(zpfad.parent_path());
  if (!ec) {
    atomic_file::Options wie;
    wie.partial = fs::path(zpfad.string() + ".teil");
    ec = atomic_file::replace(zpfad, bytes, wie);
  }
  if (ec) log().warning("Wachordner: Zustand nicht gespeichert ({})", ec.message());
}

std::pair<int, int> Wachordner::zahlen() const {
  std::lock_guard l(z_->sperre);
  int offen = 0;
  for (const auto& [k, e] : z_->dateien.items()) {
    const Json s = e.value("status", Json());
    if (s == WARTET || s == LAEUFT) ++offen;
  }
  return {z_->erledigt, offen};
}

std::vector<VerlaufEintrag> Wachordner::verlauf(int n) const {
  std::lock_guard l(z_->sperre);
  std::vector<const Json*> alle;
  for (const auto& [k, e] : z_->dateien.items()) alle.push_back(&e);
  std::stable_sort(alle.begin(), alle.end(),
                   [](const Json* a, const Json* b) { return zahl(*a, "zeit") > zahl(*b, "zeit"); });
  if (n < 0) n = 0;
  if (alle.size() > static_cast<std::size_t>(n)) alle.resize(static_cast<std::size_t>(n));
  std::vector<VerlaufEintrag> aus;
  for (const Json* e : alle) {
    const std::string status = text(*e, "status");
    if (status != FERTIG && status != FEHLER && status != LAEUFT) continue;
    const std::string pfad = text(*e, "pfad");
    const auto schnitt = pfad.find_last_of("/\\");
    aus.push_back({pfad, schnitt == std::string::npos ? pfad : pfad.substr(schnitt + 1), status, zahl(*e, "zeit"),
                   text(*e, "ergebnis")});
  }
  return aus;
}

void Wachordner::neu_beginnen() {
  z_->ab_ns = z_->opt.jetzt_ns();
  z_->speichere();
}

std::int64_t Wachordner::ab_ns() const { return z_->ab_ns.load(); }

}  // namespace quorvel::eingaenge::wachordner
