#include "notes/verbrauch/diktate.h"

#include "core/file_ops.h"
#include "core/json_text.h"
#include "notes/verbrauch/anzeige.h"
#include "notes/verbrauch/dateien.h"
#include "notes/verbrauch/texte.h"
#include "notes/verbrauch/zeittexte.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<const char*, 7> SCHLUESSEL{"beginn_unix", "dauer_s",    "spitze_ram", "spitze_reserviert",
                                                "spitze_cpu",  "spitze_gpu", "spitze_vram"};

Json zahl_oder_null(const std::optional<double>& v) { return v ? Json(*v) : Json(); }

struct Kaputt : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Only what the finishing step writes is taken: a record whose texts could
// not be formed would fail the page on every refresh.
double zahl(const Json& e, const char* name) {
  const Json& v = e.at(name);
  if (!v.is_number() || !std::isfinite(v.get<double>())) throw Kaputt(name);
  return v.get<double>();
}

std::optional<double> zahl_oder_nichts(const Json& e, const char* name) {
  if (e.at(name).is_null()) return std::nullopt;
  return zahl(e, name);
}

DiktatWerte satz_lesen(const Json& e) {
  if (!e.is_object() || e.size() != SCHLUESSEL.size()) throw Kaputt("Satz");
  for (const char* name : SCHLUESSEL) {
    if (!e.contains(name)) throw Kaputt(name);
  }
  const double dauer_s = std::trunc(zahl(e, "dauer_s"));
  if (std::fabs(dauer_s) > 9.0e15) throw Kaputt("dauer_s");
  DiktatWerte d{};
  d.beginn_unix = zahl(e, "beginn_unix");
  d.dauer_s = static_cast<decltype(d.dauer_s)>(dauer_s);
  d.spitze_ram = zahl(e, "spitze_ram");
  d.spitze_reserviert = zahl_oder_nichts(e, "spitze_reserviert");
  d.spitze_cpu = zahl(e, "spitze_cpu");
  d.spitze_gpu = zahl_oder_nichts(e, "spitze_gpu");
  d.spitze_vram = zahl_oder_nichts(e, "spitze_vram");
  return d;
}

std::string zwei(std::int64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(v));
  return b;
}

}  // namespace

void DiktatLauf::aufnehmen(const Probe& p) {
  ++proben;
  for (int g : GROESSEN) {
    const auto v = p.gesamt.wert(g);
    if (v) spitzen[g] = spitzen[g] ? std::max(*spitzen[g], *v) : *v;
  }
}

std::optional<DiktatWerte> diktat_abschliessen(const DiktatLauf& d, double sek_jetzt) {
  if (d.proben == 0) return std::nullopt;
  DiktatWerte w{};
  w.beginn_unix = d.beginn;
  w.dauer_s = static_cast<decltype(w.dauer_s)>(std::nearbyint(sek_jetzt - d.sek));
  w.spitze_ram = d.spitzen[RAM].value_or(0.0);
  w.spitze_reserviert = d.spitzen[RESERVIERT];
  w.spitze_cpu = d.spitzen[CPU].value_or(0.0);
  w.spitze_gpu = d.spitzen[GPU];
  w.spitze_vram = d.spitzen[VRAM];
  return w;
}

void diktat_einreihen(std::vector<DiktatWerte>& liste, const DiktatWerte& neu) {
  liste.insert(liste.begin(), neu);
  if (liste.size() > DIKTATE_MAX) liste.resize(DIKTATE_MAX);
}

std::string diktate_json(const std::vector<DiktatWerte>& liste) {
  Json a = Json::array();
  for (const auto& d : liste) {
    Json e = Json::object();
    e["beginn_unix"] = d.beginn_unix;
    e["dauer_s"] = static_cast<std::int64_t>(d.dauer_s);
    e["spitze_ram"] = d.spitze_ram;
    e["spitze_reserviert"] = zahl_oder_null(d.spitze_reserviert);
    e["spitze_cpu"] = d.spitze_cpu;
    e["spitze_gpu"] = zahl_oder_null(d.spitze_gpu);
    e["spitze_vram"] = zahl_oder_null(d.spitze_vram);
    a.push_back(std::move(e));
  }
  return json_text::dump(a, {.ensure_ascii = false});
}

std::error_code diktate_speichern(const std::filesystem::path& daten, const std::vector<DiktatWerte>& liste) {
  return atomar(daten / DIKTATE_DATEI, diktate_json(liste));
}

std::vector<DiktatWerte> diktate_laden(const std::filesystem::path& daten) noexcept {
  const auto pfad = daten / DIKTATE_DATEI;
  try {
    std::string text;
    if (const auto ec = file_ops::read(pfad, text)) {
      if (ec == std::errc::no_such_file_or_directory) return {};
      throw Kaputt("lesen");
    }
    const Json wurzel = json_text::parse(text);
    if ((wurzel.is_object() || wurzel.is_string()) && wurzel.empty()) return {};
    if (wurzel.is_string() && wurzel.get_ref<const std::string&>().empty()) return {};
    if (!wurzel.is_array()) throw Kaputt("Wurzel");
    // One bad record discards the whole file, also beyond the kept ones.
    std::vector<DiktatWerte> liste;
    for (const auto& e : wurzel) liste.push_back(satz_lesen(e));
    if (liste.size() > DIKTATE_MAX) liste.resize(DIKTATE_MAX);
    return liste;
  } catch (...) {
    beiseite(pfad, "Diktatverbrauch beschädigt");
    return {};
  }
}

std::string dauer(std::int64_t s) {
  s = std::max<std::int64_t>(s, 0);
  const std::int64_t stunden = s / 3600;
  const std::int64_t minuten = s / 60 % 60;
  const std::int64_t sekunden = s % 60;
  if (stunden != 0) return std::to_string(stunden) + ":" + zwei(minuten) + ":" + zwei(sekunden) + " h";
  if (minuten != 0) return std::to_string(minuten) + ":" + zwei(sekunden) + " min";
  return std::to_string(sekunden) + " s";
}

std::vector<DiktatZeile> diktat_zeilen(const std::vector<DiktatWerte>& d, double jetzt, std::size_t maximal) {
  std::vector<DiktatZeile> zeilen;
  for (std::size_t i = 0; i < d.size() && i < maximal; ++i) {
    const DiktatWerte& w = d[i];
    DiktatZeile z;
    z.wann = wann(w.beginn_unix, jetzt);
    z.dauer = dauer(static_cast<std::int64_t>(w.dauer_s));
    z.ram = speicher(w.spitze_ram);
    z.reserviert = wert_text(RESERVIERT, w.spitze_reserviert);
    z.cpu = prozent(w.spitze_cpu);
    z.gpu = wert_text(GPU, w.spitze_gpu);
    z.vram = wert_text(VRAM, w.spitze_vram);
    z.beschreibung = "Diktat " + z.wann + ", Dauer " + z.dauer + ", höchstens " + z.ram + " Arbeitsspeicher genutzt, " +
                     z.reserviert + " reserviert, " + z.cpu + " Prozessor, Grafik " + z.gpu + ", Grafikspeicher " +
                     z.vram;
    zeilen.push_back(std::move(z));
  }
  return zeilen;
}

}  // namespace quorvel::sprachnotizen::verbrauch
