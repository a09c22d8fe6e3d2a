#include "notes/cloud/abgleich.h"

#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/logging.h"
#include "core/text/utf.h"

#include <nlohmann/json.hpp>

#include <set>

namespace quorvel::sprachnotizen::notizen_cloud {

namespace fs = std::filesystem;

namespace {

std::string fehler_von(const Json& a) {
  const auto it = a.is_object() ? a.find("fehler") : a.end();
  return a.is_object() && it != a.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Basis basis_eintrag(const Json& e) {
  Basis b;
  if (!e.is_object()) return b;
  b.rev = rev_von(e);
  const auto fp = e.find("fp");
  if (fp != e.end() && fp->is_array() && fp->size() == 4 && (*fp)[0].is_string() && (*fp)[1].is_string() &&
      (*fp)[2].is_number_integer() && (*fp)[3].is_boolean()) {
    b.fp = Fingerabdruck{(*fp)[0].get<std::string>(), (*fp)[1].get<std::string>(), (*fp)[2].get<int>(),
                         (*fp)[3].get<bool>()};
  }
  const auto weg = e.find("geloescht");
  b.geloescht = weg != e.end() && weg->is_boolean() && weg->get<bool>();
  return b;
}


}  // namespace

void fehler_pruefen(int st, const nlohmann::ordered_json& d, const std::optional<std::string>& konto_zustand,
                    const std::function<void()>& binden_faellig) {
  const std::string f = fehler_von(d);
  if (st == 401) throw Stopp("nicht_gekoppelt");
  if (st == 403 && f == "aus") throw Stopp("aus");
  if (st == 403 && f == "einwilligung") throw Stopp("einwilligung_fehlt");
  if (st == 403 && f == "konto") {
    if (binden_faellig) binden_faellig();
    throw Stopp(konto_zustand.value_or("konto_fehlt"));
  }
  if (st == 429 && f == "tagesgrenze") throw Stopp("tagesgrenze");
  if (st >= 500) throw Stopp(std::string(STOERUNG));
}

nlohmann::ordered_json Abgleich::zustand_laden(const std::string& pc_id, const fs::path& ordner) const {
  Json frisch = Json::object();
  frisch["version"] = 1;
  frisch["pc_id"] = pc_id;
  frisch["ordner"] = ordner.string();
  frisch["seit"] = 0;
  frisch["basis"] = Json::object();
  std::string roh;
  if (file_ops::read(daten_ / ZUSTAND_DATEI, roh) || !text::is_valid_utf8(roh)) return frisch;
  const Json z = json_text::parse_or_discarded(roh, {.reject_bom = false});
  if (z.is_discarded() || !z.is_object()) return frisch;
  const auto p = z.find("pc_id");
  const auto o = z.find("ordner");
  const auto b = z.find("basis");
  if (p == z.end() || *p != pc_id || o == z.end() || *o != ordner.string() || b == z.end() || !b->is_object()) {
    return frisch;
  }
  return z;
}

void Abgleich::zustand_speichern(const nlohmann::ordered_json& zustand) const {
  try {
    json_atomar(daten_ / ZUSTAND_DATEI, zustand);
  } catch (const std::system_error& e) {
    logging::get("quorvel.notizen_cloud").error("Notizen-Cloud: Zustand nicht gespeichert ({})", e.code().message());
    throw Stopp(std::string(STOERUNG));
  }
}

std::string Abgleich::notizen(CloudApi& api, const std::string& pc_id, const fs::path& ordner) {
  Json zustand = zustand_laden(pc_id, ordner);
  std::map<std::string, Basis> basis;
  for (auto it = zustand["basis"].begin(); it != zustand["basis"].end(); ++it) basis[it.key()] = basis_eintrag(*it);

  Scan scan = lokal_scannen(ordner);
  std::set<std::string> frisch;
  std::vector<Lokal> zu_geben = scan.doppelt;
  for (const auto& l : scan.ohne_id) {
    if (hochladbar(l.notiz)) zu_geben.push_back(l);
  }
  for (const auto& l : zu_geben) {
    const std::string neu = neue_kennung();
    std::string name;
    try {
      name = schreiben_gegen(ordner, l.id, l.roh, [](typen::Notiz&) {}, neu);
    } catch (const ablage::AblageFehler&) {
      continue;
    } catch (const std::system_error&) {
      continue;
    }
    auto [lokal, _] = datei_lesen(ordner, name);
    if (!lokal) continue;
    scan.mit_id.insert_or_assign(neu, std::move(*lokal));
    frisch.insert(neu);
  }

  const long long seit = json_wert::als_ganzzahl(zustand.value("seit", Json(0))).value_or(0);
  bool voll = erster || seit == 0;
  for (const auto& [id, _] : scan.mit_id) {
    if (voll) break;
    if (!basis.contains(id) && !frisch.contains(id)) voll = true;
  }
  auto [status, antwort] = api.liste(voll ? 0 : seit);
  pruefen(status, antwort);
  const auto liste = antwort.find("notizen");
  if (status != 200 || liste == antwort.end() || !liste->is_array()) throw Stopp(std::string(STOERUNG));
  std::map<std::string, Json> cloud;
  for (const auto& satz : *liste) {
    if (cloud_gueltig(satz)) cloud.insert_or_assign(satz["id"].get<std::string>(), satz);
  }
  const auto rev = antwort.find("rev");
  const long long neue_rev = rev != antwort.end() && json_wert::wahr(*rev) ? json_wert::als_ganzzahl(*rev).value_or(0) : 0;

  std::set<std::string> lokal_ids, korb_ids;
  for (const auto& [id, _] : scan.mit_id) lokal_ids.insert(id);
  for (const auto& [id, _] : scan.korb) korb_ids.insert(id);
  const Waechter w = waechter(basis, lokal_ids, scan.gesperrt, korb_ids, cloud, scan.unvollstaendig);

  Aktionen a{api, ordner, basis, pruefen, melden};
  bool fehler = false;
  std::set<std::string> alle = lokal_ids;
  for (const auto& [id, _] : cloud) alle.insert(id);
  for (const auto& [id, _] : basis) alle.insert(id);
  alle.insert(korb_ids.begin(), korb_ids.end());

  auto schluss = [&] {
    Json b = Json::object();
    for (const auto& [id, eintrag] : basis) b[id] = als_json(eintrag);
    zustand["basis"] = std::move(b);
    zustand_speichern(zustand);
  };
  try {
    for (const auto& u : alle) {
      if (scan.gesperrt.contains(u) || w.sperre.contains(u)) continue;
      const auto l = scan.mit_id.find(u);
      const Lokal* L = l == scan.mit_id.end() ? nullptr : &l->second;
      const auto k = scan.korb.find(u);
      const auto c = cloud.find(u);
      const Json* C = c == cloud.end() ? nullptr : &c->second;
      const auto b = basis.find(u);
      const std::optional<Basis> B = b == basis.end() ? std::nullopt : std::optional<Basis>(b->second);
      const Entscheidung e = entscheiden(L ? &L->notiz : nullptr, k != scan.korb.end(), B, C, frisch.contains(u), voll);
      try {
        switch (e.schritt) {
          case Schritt::NICHTS:
            break;
          case Schritt::HOCH:
            a.hoch(u, *L, e.basis_rev, e.wieder);
            break;
          case Schritt::KONFLIKT:
            a.konflikt(u, *L, *C);
            break;
          case Schritt::LOKAL_SETZEN:
            a.lokal_setzen(u, *L, *C);
            break;
          case Schritt::LOKAL_NEU:
            a.lokal_neu(u, *C);
            break;
          case Schritt::LOKAL_IN_KORB:
            a.lokal_in_korb(*L);
            break;
          case Schritt::AUS_KORB:
            a.aus_korb(u, k->second, *C);
            break;
          case Schritt::CLOUD_LOESCHEN:
            a.cloud_loeschen(u);
            break;
        }
        if (e.basis_aus_c) basis[u] = basis_aus(*C);
      } catch (const Einzel&) {
        fehler = true;
      }
    }
    if (!fehler && w.sperre.empty()) {
      zustand["seit"] = neue_rev;
      erster = false;
    }
  } catch (...) {
    schluss();
    throw;
  }
  schluss();
  if (w.auffaellig) return std::string(ORDNER_AUFFAELLIG);
  if (a.voll) return std::string(CLOUD_VOLL);
  return std::string(BEREIT);
}

}  // namespace quorvel::sprachnotizen::notizen_cloud
