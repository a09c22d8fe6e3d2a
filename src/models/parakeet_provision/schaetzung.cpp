#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/json_text.h"
#include "core/paths_shared.h"
#include "models/models_catalog.h"
#include "models/parakeet_provision/intern.h"
#include "models/parakeet_provision/parakeet_provision.h"

// What a route still moves through the line and what it needs on the disk.
// Lines count bytes; disks count each file in whole blocks. One function per
// question and route, so the card, the message and the space check that
// fails name the same number.
namespace quorvel::parakeet_provision {

namespace {

bool ist_modell(std::string_view asset) { return asset == models_catalog::PARAKEET_MODELL_ASSET; }

const models_catalog::Dateien& hf_dateien() { return models_catalog::katalog().PARAKEET_HF_DATEIEN; }

// The sizes of `name` and `name.part` that are regular files; errors count 0.
template <typename Zaehlen>
std::int64_t je_kandidat(const fs::path& dl, std::string_view name, Zaehlen zaehlen) {
  std::int64_t summe = 0;
  for (const std::string& endung : {std::string(), std::string(".part")}) {
    fs::path pfad = paths::unter(dl, std::string(name) + endung);
    std::error_code ec;
    if (!fs::is_regular_file(pfad, ec)) continue;
    auto groesse = fs::file_size(pfad, ec);
    if (!ec) summe += zaehlen(static_cast<std::int64_t>(groesse));
  }
  return summe;
}

std::int64_t info_groesse(const Json& info) {
  auto it = info.find("size");
  if (it == info.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) return 0;
  if (!it->is_number_integer()) throw std::invalid_argument("manifest size is no whole number");
  return it->get<std::int64_t>();
}

}  // namespace

std::int64_t _auf_bloecke(std::int64_t bytes) {
  if (bytes <= 0) return 0;
  return (bytes + BLOCK - 1) / BLOCK * BLOCK;
}

std::vector<std::string> _puffernamen(std::string_view asset) {
  std::vector<std::string> namen{std::string(asset)};
  if (ist_modell(asset)) {
    for (const auto& [name, pin] : hf_dateien()) namen.push_back(name);
  }
  return namen;
}

std::int64_t _puffer_datei(const fs::path& dl, std::string_view name) {
  return je_kandidat(dl, name, [](std::int64_t g) { return g; });
}

std::int64_t _puffer_inhalt(const fs::path& dl, const std::vector<std::string>& namen) {
  std::int64_t summe = 0;
  for (const auto& name : namen) summe += _puffer_datei(dl, name);
  return summe;
}

std::int64_t _puffer_bloecke(const fs::path& dl, const std::vector<std::string>& namen) {
  std::int64_t summe = 0;
  for (const auto& name : namen) summe += je_kandidat(dl, name, _auf_bloecke);
  return summe;
}

std::vector<std::pair<std::string, std::int64_t>> _offener_rest(const fs::path& dl) {
  std::vector<std::pair<std::string, std::int64_t>> rest;
  for (const auto& [name, pin] : hf_dateien()) {
    rest.emplace_back(name, std::max<std::int64_t>(0, pin.size - _puffer_datei(dl, name)));
  }
  return rest;
}

std::int64_t _neu_zu_belegen(const fs::path& dl) {
  std::int64_t summe = 0;
  for (const auto& [name, pin] : hf_dateien()) {
    summe += std::max<std::int64_t>(0, _auf_bloecke(pin.size) - _puffer_bloecke(dl, {name}));
  }
  return summe;
}

std::int64_t _entpackt_bytes(std::string_view asset) {
  return ist_modell(asset) ? models_catalog::PARAKEET_MODELL_BYTES : models_catalog::PARAKEET_LAUFZEIT_BYTES;
}

std::int64_t _verschnitt(std::string_view asset) {
  if (!ist_modell(asset)) return models_catalog::PARAKEET_LAUFZEIT_VERSCHNITT;
  std::int64_t summe = NENNUNG;
  for (const auto& [name, pin] : hf_dateien()) summe += _auf_bloecke(pin.size) - pin.size;
  return summe;
}

std::int64_t _paketbeilage(std::string_view asset, bool zip_weg) {
  return zip_weg && ist_modell(asset) ? _auf_bloecke(models_catalog::PARAKEET_LIZENZTEXT_BYTES) : 0;
}

Json _marker_inhalt(std::string_view asset, const Mitglieder& mitglieder) {
  Json members = Json::array();
  for (const auto& [name, groesse] : mitglieder) members.push_back(name);
  Json marker = Json::object();
  marker["asset"] = std::string(asset);
  marker["members"] = std::move(members);
  return marker;
}

std::int64_t _marker_bytes(std::string_view asset, bool zip_weg) {
  if (!ist_modell(asset)) return models_catalog::PARAKEET_LAUFZEIT_MARKER_BYTES;
  Mitglieder mitglieder;
  for (const auto& name : pflicht_modell()) mitglieder.emplace_back(name, 0);
  mitglieder.emplace_back(std::string(BEILAGEN[0]), 0);
  if (zip_weg) mitglieder.emplace_back(std::string(BEILAGEN[1]), 0);
  return static_cast<std::int64_t>(json_text::dump(_marker_inhalt(asset, mitglieder)).size());
}

std::int64_t _dazu(std::string_view asset, bool zip_weg) {
  return _verschnitt(asset) + _paketbeilage(asset, zip_weg) + _auf_bloecke(_marker_bytes(asset, zip_weg));
}

std::int64_t _bleibt_liegen(std::string_view asset, const fs::path& dl, bool zip_weg) {
  return std::max<std::int64_t>(
      0, _entpackt_bytes(asset) + _dazu(asset, zip_weg) - _puffer_bloecke(dl, _puffernamen(asset)));
}

std::int64_t _zip_obergrenze(std::string_view asset) {
  return _entpackt_bytes(asset) + _paketbeilage(asset, true) + NENNUNG + ZIP_AUFSCHLAG;
}

std::int64_t _voraussichtlich(std::string_view asset, const Json& info, const std::optional<fs::path>& dl) {
  if (std::int64_t groesse = info_groesse(info); groesse > 0) return groesse;
  if (dl && !dl->empty()) {
    fs::path zip = *dl / std::string(asset);
    std::error_code ec;
    if (fs::is_regular_file(zip, ec)) {
      auto groesse = fs::file_size(zip, ec);
      if (!ec) return static_cast<std::int64_t>(groesse);
    }
  }
  return _zip_obergrenze(asset);
}

std::int64_t _leitung_zip(const fs::path& dl, std::string_view asset, const Json& info) {
  return std::max<std::int64_t>(0, _voraussichtlich(asset, info, dl) - _puffer_inhalt(dl, {std::string(asset)}));
}

std::int64_t _leitung_hf(const fs::path& dl, std::string_view, const Json&) {
  std::int64_t summe = 0;
  for (const auto& [name, rest] : _offener_rest(dl)) summe += rest;
  return summe;
}

std::int64_t _bedarf_zip(const fs::path& dl, std::string_view asset, const Json& info) {
  const std::int64_t zip = _auf_bloecke(_voraussichtlich(asset, info, dl));
  const std::int64_t marker = _auf_bloecke(_marker_bytes(asset, true));
  // The marker is written after the archive is gone, into the room it left.
  return std::max<std::int64_t>(0, zip - _puffer_bloecke(dl, {std::string(asset)})) + _entpackt_bytes(asset) +
         _verschnitt(asset) + _paketbeilage(asset, true) + std::max<std::int64_t>(0, marker - zip);
}

std::int64_t _bedarf_hf(const fs::path& dl, std::string_view asset, const Json&) {
  return _neu_zu_belegen(dl) + NENNUNG + _auf_bloecke(_marker_bytes(asset, false));
}

std::int64_t groesse_bytes(const std::optional<Manifest>& manifest) {
  std::int64_t summe = 0;
  for (const auto& wahl : _wege_je_schritt(_manifest_oder_bekannt(manifest))) {
    summe += _leitung(wahl.weg, wahl.dl, wahl.asset, wahl.info).value_or(0);
  }
  return summe;
}

std::int64_t platzbedarf_bytes(const std::optional<Manifest>& manifest) {
  std::int64_t hoechst = 0;
  std::int64_t belegt = 0;
  for (const auto& wahl : _wege_je_schritt(_manifest_oder_bekannt(manifest))) {
    hoechst = std::max(hoechst, belegt + wahl.platz);
    belegt += _bleibt_liegen(wahl.asset, wahl.dl, wahl.weg.weg == Weg::Zip);
  }
  return hoechst > 0 ? hoechst + downloader::PLATZ_RESERVE : 0;
}

std::int64_t platzbedarf_mb(const std::optional<Manifest>& manifest) {
  return mb_aufgerundet(platzbedarf_bytes(manifest));
}

std::int64_t mb_aufgerundet(const nlohmann::json& bytes) {
  std::int64_t zahl = 0;
  if (bytes.is_number_integer()) {
    zahl = bytes.get<std::int64_t>();
  } else if (bytes.is_number_float()) {
    double wert = bytes.get<double>();
    if (!std::isfinite(wert) || std::fabs(wert) >= 9.2e18) return 0;
    zahl = static_cast<std::int64_t>(wert);
  } else if (bytes.is_string()) {
    const auto& text = bytes.get_ref<const std::string&>();
    auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), zahl);
    if (fehler != std::errc() || ende != text.data() + text.size()) return 0;
  } else {
    return 0;
  }
  if (zahl <= 0) return 0;
  return zahl / 1000000 + (zahl % 1000000 != 0 ? 1 : 0);
}

}  // namespace quorvel::parakeet_provision
