#include "notes/cloud/abgleich_regeln.h"

#include "core/json_wert.h"

#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::notizen_cloud {

namespace {

bool geloescht(const nlohmann::ordered_json& satz) {
  const auto it = satz.find("geloescht");
  return it != satz.end() && it->is_boolean() && it->get<bool>();
}

Entscheidung mit(int zeile, Schritt s, bool basis_aus_c = false) {
  Entscheidung e;
  e.zeile = zeile;
  e.schritt = s;
  e.basis_aus_c = basis_aus_c;
  return e;
}

Entscheidung hoch(int zeile, long long rev, bool wieder, bool neu = false) {
  Entscheidung e = mit(zeile, Schritt::HOCH);
  if (!neu) e.basis_rev = rev;
  e.wieder = wieder;
  return e;
}

}  // namespace

long long rev_von(const nlohmann::ordered_json& satz) {
  if (!satz.is_object()) return 0;
  const auto it = satz.find("rev");
  if (it == satz.end()) return 0;
  return json_wert::als_ganzzahl(*it).value_or(0);
}

Entscheidung entscheiden(const typen::Notiz* L, bool im_korb, const std::optional<Basis>& B,
                         const nlohmann::ordered_json* C, bool frisch, bool voll) {
  const bool c_neu = C && (!B || rev_von(*C) > B->rev);
  const bool c_weg = C && geloescht(*C);
  if (L) {
    if (!B) {
      if (!C) return frisch || voll ? hoch(1, 0, false, true) : mit(2, Schritt::NICHTS);
      if (c_weg) return hoch(3, rev_von(*C), true);
      if (fp_lokal(*L) == fp_cloud(*C)) return mit(4, Schritt::NICHTS, true);
      return mit(5, Schritt::KONFLIKT);
    }
    const bool l_neu = !B->fp || fp_lokal(*L) != *B->fp || B->geloescht;
    if (!l_neu && !c_neu) return mit(6, Schritt::NICHTS);
    if (!l_neu) return c_weg ? mit(7, Schritt::LOKAL_IN_KORB, true) : mit(8, Schritt::LOKAL_SETZEN, true);
    if (!c_neu) return hoch(9, B->rev, B->geloescht);
    if (c_weg) return hoch(10, rev_von(*C), true);
    if (fp_lokal(*L) == fp_cloud(*C)) return mit(11, Schritt::NICHTS, true);
    return mit(12, Schritt::KONFLIKT);
  }
  if (im_korb) {
    if (!B) return mit(13, Schritt::NICHTS);
    if (C && !c_weg && c_neu) return mit(14, Schritt::AUS_KORB, true);
    if (B->geloescht) {
      if (C && c_weg && c_neu) return mit(15, Schritt::NICHTS, true);
      return mit(16, Schritt::NICHTS);
    }
    return mit(17, Schritt::CLOUD_LOESCHEN);
  }
  if (!B) return C && !c_weg ? mit(18, Schritt::LOKAL_NEU, true) : mit(21, Schritt::NICHTS);
  if (C && !c_weg && c_neu) return mit(19, Schritt::LOKAL_NEU, true);
  if (B->geloescht) {
    if (C && !c_weg) return mit(20, Schritt::NICHTS);
    if (C && c_weg && c_neu) return mit(22, Schritt::NICHTS, true);
    return mit(23, Schritt::NICHTS);
  }
  return mit(24, Schritt::CLOUD_LOESCHEN);
}

Waechter waechter(const std::map<std::string, Basis>& basis, const std::set<std::string>& lokal,
                  const std::set<std::string>& gesperrt, const std::set<std::string>& korb,
                  const std::map<std::string, nlohmann::ordered_json>& cloud, bool unvollstaendig) {
  Waechter w;
  for (const auto& [id, b] : basis) {
    if (b.geloescht) continue;
    ++w.aktiv;
    if (lokal.contains(id) || gesperrt.contains(id) || korb.contains(id)) continue;
    const auto c = cloud.find(id);
    if (c != cloud.end() && rev_von(c->second) > b.rev) continue;
    w.schwund.insert(id);
  }
  const auto n = static_cast<long long>(w.schwund.size());
  w.auffaellig = n >= 3 && 2 * n > w.aktiv;
  if (w.auffaellig || unvollstaendig) w.sperre = w.schwund;
  return w;
}

}  // namespace quorvel::sprachnotizen::notizen_cloud
