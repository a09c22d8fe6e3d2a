#include <algorithm>

#include "core/paths_shared.h"
#include "models/models_catalog.h"
#include "models/parakeet_provision/parakeet_provision.h"

// The one route choice: line bytes plus disk bytes, the smaller disk need on
// a tie, the packed route on a full tie. The card, the progress total and the
// attempt order all ask here.
namespace quorvel::parakeet_provision {

namespace {

using WegFn = std::int64_t (*)(const fs::path&, std::string_view, const Json&);

WegFn leitung_fn(Weg weg) { return weg == Weg::Zip ? _leitung_zip : _leitung_hf; }
WegFn bedarf_fn(Weg weg) { return weg == Weg::Zip ? _bedarf_zip : _bedarf_hf; }

std::string zahl(std::int64_t n) { return std::to_string(n); }

// Line and cost of a source the tables know.
struct Bewertung {
  std::int64_t leitung;
  Kosten kosten;
};

Bewertung bewerten(const Quelle& q, const fs::path& dl, std::string_view asset, const Json& info) {
  std::int64_t platz = *_bedarf(q, dl, asset, info);
  return {*_leitung(q, dl, asset, info), _kosten(q, dl, asset, info, platz)};
}

}  // namespace

std::optional<std::int64_t> _leitung(const Quelle& q, const fs::path& dl, std::string_view asset, const Json& info) {
  if (!q.weg) return std::nullopt;
  return leitung_fn(*q.weg)(dl, asset, info);
}

std::optional<std::int64_t> _bedarf(const Quelle& q, const fs::path& dl, std::string_view asset, const Json& info) {
  if (!q.weg) return std::nullopt;
  return bedarf_fn(*q.weg)(dl, asset, info);
}

std::int64_t _voll(Weg weg, const fs::path& dl, std::string_view asset, const Json& info) {
  return weg == Weg::Zip ? _voraussichtlich(asset, info, dl) : models_catalog::parakeet_hf_bytes();
}

std::string _wegname(const Quelle& q) {
  if (!q.weg) return q.name;
  return *q.weg == Weg::Zip ? "das geschnuerte Paket" : "die Einzeldateien";
}

Quelle _quelle_zip() { return {"_quelle_zip", quelle_zip, Weg::Zip}; }
Quelle _quelle_hf() { return {"_quelle_hf", quelle_hf, Weg::Hf}; }

std::vector<Quelle> _quellen_fuer(std::string_view asset) {
  if (asset == models_catalog::PARAKEET_MODELL_ASSET) return {_quelle_zip(), _quelle_hf()};
  return {_quelle_zip()};
}

Kosten _kosten(const Quelle& weg, const fs::path& dl, std::string_view asset, const Json& info, std::int64_t platz) {
  return {_leitung(weg, dl, asset, info).value_or(0) + platz, platz};
}

Quelle _guenstigster_weg(const fs::path& dl, std::string_view asset, const Json& info,
                         const std::vector<std::pair<Quelle, std::int64_t>>& wege) {
  const Quelle* beste = nullptr;
  Kosten beste_kosten{};
  for (const auto& [weg, platz] : wege) {
    Kosten k = _kosten(weg, dl, asset, info, platz);
    if (!beste || k < beste_kosten) {
      beste = &weg;
      beste_kosten = k;
    }
  }
  return *beste;
}

std::vector<Schritt> _schritte() {
  return {{laufzeit_asset(), laufzeit_dir(), laufzeit_installiert},
          {std::string(models_catalog::PARAKEET_MODELL_ASSET), modell_dir(), modell_installiert}};
}

std::vector<WegWahl> _wege_je_schritt(const Manifest& manifest) {
  std::vector<WegWahl> wahl;
  for (const auto& schritt : _schritte()) {
    if (schritt.installiert()) continue;
    Json info = Json::object();
    if (auto it = manifest.find(schritt.asset); it != manifest.end() && it->is_object() && !it->empty()) info = *it;
    fs::path dl = paths::neben(schritt.ordner, ".dl");
    std::vector<std::pair<Quelle, std::int64_t>> wege;
    for (auto& q : _quellen_fuer(schritt.asset)) {
      std::int64_t platz = *_bedarf(q, dl, schritt.asset, info);
      wege.emplace_back(std::move(q), platz);
    }
    if (wege.empty()) continue;
    Quelle gewaehlt = _guenstigster_weg(dl, schritt.asset, info, wege);
    std::int64_t platz = *_bedarf(gewaehlt, dl, schritt.asset, info);
    wahl.push_back({schritt.asset, dl, info, std::move(gewaehlt), platz});
  }
  return wahl;
}

std::vector<Quelle> _reihe_nach_kosten(const std::string& asset, const fs::path& dl, const Json& info) {
  std::vector<Quelle> reihe = _quellen_fuer(asset);
  if (reihe.size() < 2) return reihe;
  std::vector<std::pair<Quelle, Bewertung>> bewertet;
  for (const auto& q : reihe) bewertet.emplace_back(q, bewerten(q, dl, asset, info));
  std::stable_sort(bewertet.begin(), bewertet.end(),
                   [](const auto& a, const auto& b) { return a.second.kosten < b.second.kosten; });
  std::vector<Quelle> nach;
  for (const auto& [q, b] : bewertet) nach.push_back(q);
  if (nach.front().weg == reihe.front().weg) return nach;
  const Bewertung& erst = bewertet.front().second;
  const Bewertung sonst = bewerten(reihe.front(), dl, asset, info);
  _melde(asset + ": " + _wegname(nach.front()) + " kostet zusammen " +
         zahl(sonst.kosten.first - erst.kosten.first) + " Byte weniger als " + _wegname(reihe.front()) +
         " (Leitung " + zahl(erst.leitung) + " statt " + zahl(sonst.leitung) + ", Platte " +
         zahl(erst.kosten.second) + " statt " + zahl(sonst.kosten.second) + ") - " + _wegname(nach.front()) +
         " geht zuerst");
  return nach;
}

bool _lohnt_wechsel(const Quelle& quelle, const Quelle& naechste, const fs::path& dl, const std::string& asset,
                    const Json& info) {
  if (!quelle.weg || !naechste.weg) return true;
  const Bewertung jetzt = bewerten(quelle, dl, asset, info);
  const Bewertung dann = bewerten(naechste, dl, asset, info);
  const std::string zahlen = " (Leitung " + zahl(dann.leitung) + " statt " + zahl(jetzt.leitung) + ", Platte " +
                             zahl(dann.kosten.second) + " statt " + zahl(jetzt.kosten.second) + ")";
  if (dann.kosten < jetzt.kosten) {
    _melde(asset + ": der Platz reicht fuer diesen Weg nicht; die naechste Quelle kostet zusammen " +
           zahl(jetzt.kosten.first - dann.kosten.first) + " Byte weniger" + zahlen + " - sie wird genommen");
    return true;
  }
  _melde(asset + ": der Platz reicht fuer diesen Weg nicht. Die naechste Quelle kostet zusammen " +
         zahl(dann.kosten.first - jetzt.kosten.first) + " Byte MEHR" + zahlen +
         ". Es bleibt bei der Absage, damit der Nutzer die " + zahl(jetzt.kosten.second) +
         " Byte freiraeumen kann, statt unbemerkt mehr zu laden");
  return false;
}

void _umweg_melden(const Quelle& quelle, const Quelle& naechste, const fs::path& dl, const std::string& asset,
                   const Json& info) {
  if (!quelle.weg || !naechste.weg) return;
  const Bewertung jetzt = bewerten(quelle, dl, asset, info);
  const Bewertung dann = bewerten(naechste, dl, asset, info);
  if (dann.kosten.first <= jetzt.kosten.first) return;
  _melde(asset + ": " + _wegname(naechste) + " kostet zusammen " + zahl(dann.kosten.first - jetzt.kosten.first) +
         " Byte MEHR als " + _wegname(quelle) + " (Leitung " + zahl(dann.leitung) + " statt " +
         zahl(jetzt.leitung) + ", Platte " + zahl(dann.kosten.second) + " statt " + zahl(jetzt.kosten.second) +
         ") - es bleibt nur dieser Weg");
}

void _billigste_platznot(downloader::DownloadError& e, const std::vector<Platznot>& platznot) {
  if (downloader::grund_von(e) != downloader::GRUND_PLATTE_VOLL) return;
  std::optional<std::pair<std::int64_t, std::int64_t>> beste;  // (noetig, frei)
  Kosten beste_kosten{};
  for (const auto& [fehler, leitung] : platznot) {
    try {
      std::rethrow_exception(fehler);
    } catch (const downloader::DownloadError& d) {
      if (d.noetig <= 0) continue;
      Kosten k{leitung + d.noetig, d.noetig};
      if (!beste || k < beste_kosten) {
        beste = {d.noetig, d.frei};
        beste_kosten = k;
      }
    } catch (...) {
    }
  }
  if (!beste) return;
  if (e.noetig != 0 && e.noetig == beste->first) return;
  e.noetig = beste->first;
  e.frei = beste->second;
}

}  // namespace quorvel::parakeet_provision
