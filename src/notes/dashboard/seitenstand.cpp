#include "notes/dashboard/seitenstand.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/text/utf.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

namespace quorvel::notiz_dashboard {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

void UebernommeneIds::hinten(const std::string& id) {
  if (const auto it = stelle_.find(id); it != stelle_.end()) {
    ids_.splice(ids_.end(), ids_, it->second);
    return;
  }
  stelle_.emplace(id, ids_.insert(ids_.end(), id));
}

std::vector<std::string> UebernommeneIds::letzte(std::size_t hoechstens) const {
  auto it = ids_.begin();
  if (ids_.size() > hoechstens) std::advance(it, static_cast<std::ptrdiff_t>(ids_.size() - hoechstens));
  return {it, ids_.end()};
}

std::optional<fs::path> stand_pfad(const std::optional<fs::path>& daten) {
  if (!daten) return std::nullopt;
  return *daten / std::string(STAND_DATEI);
}

Seitenstand stand_laden(const std::optional<fs::path>& daten) {
  Seitenstand s;
  const auto pfad = stand_pfad(daten);
  if (!pfad) return s;
  std::string roh;
  if (file_ops::read(*pfad, roh) || !text::is_valid_utf8(roh)) return s;
  const Json d = json_text::parse_or_discarded(roh, {.reject_bom = true, .allow_nonfinite = true});
  if (d.is_discarded() || !d.is_object()) return s;
  if (const auto hey = d.find("hey_quorvel"); hey != d.end() && hey->is_boolean()) s.hey_alt = hey->get<bool>();
  if (const auto ids = d.find("uebernommen"); ids != d.end() && ids->is_array()) {
    for (const Json& id : *ids) {
      if (!id.is_string() || id.get_ref<const std::string&>().empty()) continue;
      if (!s.uebernommen.enthaelt(id.get<std::string>())) s.uebernommen.hinten(id.get<std::string>());
    }
  }
  return s;
}

std::string stand_text(bool hey_quorvel, const UebernommeneIds& uebernommen) {
  Json d = Json::object();
  d["hey_quorvel"] = hey_quorvel;
  d["uebernommen"] = uebernommen.letzte(UEBERNOMMEN_HOECHSTENS);
  return json_text::dump(d, {.indent = 1, .ensure_ascii = false});
}

std::optional<std::string> stand_sichern(const std::optional<fs::path>& daten, bool hey_quorvel,
                                         const UebernommeneIds& uebernommen) {
  const auto pfad = stand_pfad(daten);
  if (!pfad) return std::nullopt;
  std::error_code ec = file_ops::create_directories(*daten);
  if (!ec) {
    atomic_file::Options o;
    o.partial = *daten / (std::string(STAND_DATEI) + "." + std::to_string(::getpid()) + ".neu");
    ec = atomic_file::replace(*pfad, stand_text(hey_quorvel, uebernommen), o);
  }
  if (ec) return "Einstellung nicht gespeichert (" + ec.message() + ")";
  return std::nullopt;
}

}  // namespace quorvel::notiz_dashboard
