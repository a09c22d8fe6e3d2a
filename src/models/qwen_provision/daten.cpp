#include <mutex>

#include <nlohmann/json.hpp>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "models/models_catalog.h"
#include "models/qwen_provision.h"

// The build data of the Qwen provisioning. The names are fixed here; sizes
// and digests come from one data file, so a delivery build swaps in the real
// values and a test its own small fixtures.
namespace quorvel::qwen_provision {

namespace {

using Json = nlohmann::ordered_json;
using models_catalog::PinsFehler;

struct Stand {
  std::mutex mutex;
  fs::path datei;
  fs::path lizenzen;
  std::shared_ptr<const Pins> pins;
};

Stand& stand() {
  static Stand s;
  return s;
}

const Json& feld(const Json& objekt, std::string_view name) {
  if (!objekt.is_object() || !objekt.contains(name)) throw PinsFehler("qwen pins: missing value " + std::string(name));
  return objekt[std::string(name)];
}

std::string text(const Json& objekt, std::string_view name) {
  const Json& wert = feld(objekt, name);
  if (!wert.is_string()) throw PinsFehler("qwen pins: " + std::string(name) + " is no text");
  return wert.get<std::string>();
}

Datei datei(const Json& objekt, std::string_view name) {
  const Json& eintrag = feld(objekt, name);
  const Json& groesse = feld(eintrag, "size");
  if (!groesse.is_number_integer() || groesse.get<std::int64_t>() < 0) {
    throw PinsFehler("qwen pins: size of " + std::string(name) + " is no byte count");
  }
  return {std::string(name), groesse.get<std::int64_t>(), text(eintrag, "sha256")};
}

std::map<std::string, Datei> archive(const Json& objekt) {
  std::map<std::string, Datei> tabelle;
  for (const auto& [variante, zip] : RUNTIME_ZIPS) {
    Datei d = datei(objekt, variante);
    d.name = std::string(zip);
    tabelle.emplace(std::string(variante), std::move(d));
  }
  return tabelle;
}

template <std::size_t N>
std::vector<Notiz> notizen(const Json& objekt, const std::array<std::string_view, N>& namen) {
  std::vector<Notiz> tabelle;
  for (auto name : namen) tabelle.emplace_back(std::string(name), text(objekt, name));
  return tabelle;
}

std::shared_ptr<const Pins> lesen(const fs::path& pfad) {
  std::string inhalt;
  if (auto ec = file_ops::read(pfad, inhalt)) throw PinsFehler("qwen pins unreadable: " + file_ops::reason(ec));
  Json wurzel;
  try {
    wurzel = json_text::parse(inhalt);
  } catch (const std::exception& e) {
    throw PinsFehler(std::string("qwen pins unreadable: ") + e.what());
  }
  auto p = std::make_shared<Pins>();
  for (auto name : MODELL_NAMEN) p->modell_dateien.push_back(datei(feld(wurzel, "modell_dateien"), name));
  p->runtime = archive(feld(wurzel, "runtime"));
  p->runtime_notice_assets = archive(feld(wurzel, "runtime_notice_assets"));
  p->runtime_notices = notizen(feld(wurzel, "runtime_notices"), RUNTIME_NOTICE_NAMEN);
  p->runtime_webui_notices = notizen(feld(wurzel, "runtime_webui_notices"), RUNTIME_WEBUI_NOTICE_NAMEN);
  p->runtime_basis = text(wurzel, "runtime_basis");
  while (!p->runtime_basis.empty() && p->runtime_basis.back() == '/') p->runtime_basis.pop_back();
  return p;
}

}  // namespace

std::shared_ptr<const Pins> pins() {
  Stand& s = stand();
  std::lock_guard lock(s.mutex);
  if (!s.pins) s.pins = lesen(s.datei.empty() ? paths::app_root() / "assets" / PINS_DATEI : s.datei);
  return s.pins;
}

std::vector<Datei> MODELL_DATEIEN() { return pins()->modell_dateien; }
std::map<std::string, Datei> RUNTIME() { return pins()->runtime; }
std::map<std::string, Datei> RUNTIME_NOTICE_ASSETS() { return pins()->runtime_notice_assets; }
std::vector<Notiz> RUNTIME_NOTICES() { return pins()->runtime_notices; }
std::vector<Notiz> RUNTIME_WEBUI_NOTICES() { return pins()->runtime_webui_notices; }
std::string RUNTIME_BASIS() { return pins()->runtime_basis; }

void set_pins_datei(fs::path datei) {
  Stand& s = stand();
  std::lock_guard lock(s.mutex);
  s.datei = std::move(datei);
  s.pins.reset();
}

void set_lizenzordner(fs::path ordner) {
  Stand& s = stand();
  std::lock_guard lock(s.mutex);
  s.lizenzen = std::move(ordner);
}

fs::path _lizenzordner() {
  Stand& s = stand();
  std::lock_guard lock(s.mutex);
  return s.lizenzen.empty() ? paths::app_root() / "licenses" : s.lizenzen;
}

}  // namespace quorvel::qwen_provision
