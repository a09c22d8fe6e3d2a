#include "notes/cloud/aktionen.h"

#include "core/json_wert.h"
#include "core/zufall.h"
#include "core/file_ops.h"
#include "notes/sprachnotizen/ablage_ordner.h"

#include <nlohmann/json.hpp>

#include <system_error>

namespace quorvel::sprachnotizen::notizen_cloud {

namespace {

using Json = nlohmann::ordered_json;

std::string fehler_von(const Json& a) {
  const auto it = a.find("fehler");
  return it != a.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Json* objekt(const Json& a, const char* key) {
  const auto it = a.find(key);
  return it != a.end() && it->is_object() ? &*it : nullptr;
}

long long rev_aus(const Json& satz) {
  const auto it = satz.find("rev");
  if (it == satz.end() || !json_wert::wahr(*it)) return 0;
  return json_wert::als_ganzzahl(*it).value_or(0);
}

bool gespeichert(int status) { return status == 200 || status == 201; }

// A refusal of the store, a file error or bytes that are no text: this one
// note failed now.
template <class F>
auto einzeln(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const ablage::AblageFehler&) {
    throw Einzel();
  } catch (const std::system_error&) {
    throw Einzel();
  }
}

}  // namespace

std::string neue_kennung() {
  const std::string h = zufall::uuid4_hex();
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

void Aktionen::hoch(const std::string& u, const Lokal& L, std::optional<long long> basis_rev, bool wieder) {
  hoch_intern(u, L, basis_rev, wieder, false);
}

void Aktionen::hoch_intern(const std::string& u, const Lokal& L, std::optional<long long> basis_rev, bool wieder,
                           bool aus_konflikt) {
  if (!hochladbar(L.notiz)) throw Einzel();
  const Json f = felder(L.notiz);
  auto [status, antwort] = api.speichern(u, f, basis_rev, wieder);
  if (status == 409 && fehler_von(antwort) == "geloescht") {
    if (const Json* aktuell = objekt(antwort, "aktuell")) {
      const long long rev = rev_aus(*aktuell);
      std::tie(status, antwort) = api.speichern(u, f, rev, true);
    }
  }
  if (gespeichert(status)) {
    if (const Json* notiz = objekt(antwort, "notiz")) {
      basis[u] = basis_aus(*notiz);
      return;
    }
  }
  if (status == 409 && fehler_von(antwort) == "konflikt") {
    if (const Json* aktuell_zeiger = objekt(antwort, "aktuell")) {
      const Json aktuell = *aktuell_zeiger;
      if (json_wert::wahr(aktuell.value("geloescht", Json(false)))) {
        auto [s2, a2] = api.speichern(u, f, rev_aus(aktuell), true);
        if (gespeichert(s2)) {
          if (const Json* notiz = objekt(a2, "notiz")) {
            basis[u] = basis_aus(*notiz);
            return;
          }
        }
        fehler_pruefen(s2, a2);
        throw Einzel();
      }
      if (fp_lokal(L.notiz) == fp_cloud(aktuell)) {
        basis[u] = basis_aus(aktuell);
        return;
      }
      // The upload of a conflict's PC version is a new record: a conflict
      // answer to it is the server's fault, and following it would make a
      // new file at every step.
      if (aus_konflikt) throw Einzel();
      konflikt(u, L, aktuell);
      return;
    }
  }
  if (status == 429 && fehler_von(antwort) == "zu_viele") {
    voll = true;
    throw Einzel();
  }
  fehler_pruefen(status, antwort);
  throw Einzel();
}

void Aktionen::konflikt(const std::string& u, const Lokal& L, const nlohmann::ordered_json& C) {
  const std::string neu = neue_kennung();
  const std::string name = einzeln([&] { return schreiben_gegen(ordner, L.id, L.roh, [](typen::Notiz&) {}, neu); });
  if (melden) melden();
  einzeln([&] { return neu_mit_kopf(ordner, notiz_aus_cloud(C), u); });
  basis[u] = basis_aus(C);
  auto [lokal, _] = datei_lesen(ordner, name);
  if (!lokal) return;
  try {
    hoch_intern(neu, *lokal, std::nullopt, false, true);
  } catch (const Einzel&) {
    // The PC version stays a local note under its new id for a later pass.
  }
}

void Aktionen::lokal_setzen(const std::string& u, const Lokal& L, const nlohmann::ordered_json& C) {
  einzeln([&] { return schreiben_gegen(ordner, L.id, L.roh, cloud_uebernehmen(C), u); });
  if (melden) melden();
}

void Aktionen::lokal_neu(const std::string& u, const nlohmann::ordered_json& C) {
  einzeln([&] { return neu_mit_kopf(ordner, notiz_aus_cloud(C), u); });
  if (melden) melden();
}

void Aktionen::lokal_in_korb(const Lokal& L) {
  einzeln([&] {
    std::string jetzt;
    if (auto ec = file_ops::read(ordner / L.id, jetzt)) throw std::system_error(ec);
    if (jetzt != L.roh) throw Einzel();
    return ablage::in_papierkorb(ordner, L.id);
  });
  if (melden) melden();
}

void Aktionen::aus_korb(const std::string& u, const std::string& korb_name, const nlohmann::ordered_json& C) {
  einzeln([&] {
    const std::string name = ablage::aus_papierkorb(ordner, korb_name);
    auto [lokal, _] = datei_lesen(ordner, name);
    if (lokal) schreiben_gegen(ordner, lokal->id, lokal->roh, cloud_uebernehmen(C), u);
    return 0;
  });
  if (melden) melden();
}

void Aktionen::cloud_loeschen(const std::string& u) {
  auto [status, antwort] = api.loeschen(u);
  if (status == 200) {
    if (const Json* notiz = objekt(antwort, "notiz")) {
      basis[u] = basis_aus(*notiz);
      return;
    }
  }
  if (status == 404) {
    const auto it = basis.find(u);
    Basis b = it != basis.end() ? it->second : Basis{0, std::nullopt, false};
    b.geloescht = true;
    basis[u] = b;
    return;
  }
  fehler_pruefen(status, antwort);
  throw Einzel();
}

}  // namespace quorvel::sprachnotizen::notizen_cloud
