#include "files/konverter/ausfuehrung.h"
#include "files/konverter/medien/wachen.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include "core/logging.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace quorvel::konverter::ziele_tonwerk {
namespace {

using erkennung::Typ;

std::shared_ptr<const Registry> eigene() {
  static const auto r = std::make_shared<const Registry>(
      Registry{[](const std::string& id) { return ziele_verstehen::ist_verstehen(id); },
               [](ziele_verstehen::VerstehenZiel z) { ziele_verstehen::registriere(std::move(z)); }});
  return r;
}

std::atomic<std::shared_ptr<const Registry>>& registry_slot() {
  static std::atomic<std::shared_ptr<const Registry>> s{eigene()};
  return s;
}

std::shared_ptr<const Registry> registry() { return registry_slot().load(); }

std::set<Typ> typen(const std::string& id) {
  if (id == "text_aus_bild") return {Typ::BILD};
  if (id == "vorlesen") return {Typ::DOKUMENT};
  return {Typ::DOKUMENT, Typ::AUDIO, Typ::VIDEO};
}

int ordnung(const std::string& id) { return id == "text_aus_bild" ? 40 : id == "vorlesen" ? 50 : 60; }

ziele_verstehen::VerstehenErgebnis weiterreichen(const std::string& id, const ziele_verstehen::VerstehenAuftrag& a,
                                              const ausfuehrung::Fortschritt& melde, const fehler::Abbruch& abbruch) {
  ausfuehrung::Auftrag auftrag(a.quelle, id);
  if (a.extra.is_object() && !a.extra.empty()) auftrag.optionen.extra = a.extra;
  auftrag.ausgabe_ordner = a.ausgabe_ordner;
  const auto ergebnis = ausfuehrung::umwandeln(auftrag, melde, abbruch);
  ziele_verstehen::VerstehenErgebnis aus;
  aus.ausgaben = {ergebnis.ausgabe};
  aus.hinweise = ergebnis.hinweise;
  return aus;
}

ziele_verstehen::Pruefung pruefe(const std::string& id, const erkennung::Erkannt& e) {
  for (const auto& z : alle_ziele_fuer(e, ziele::faehigkeiten())) {
    if (z.id == id) return {z.verfuegbar, z.grund, z.hinweis};
  }
  return {false, texte::T("konv.m.passtNicht", "Dieses Ziel passt nicht zu dieser Datei."), {}};
}

struct Zeile {
  const char* code;
  const char* schluessel;
  const char* k_code;
};
constexpr Zeile UEBERSETZUNG[] = {
    {"paket_fehlt", "tonwerk.m.encoderFehlt", "K-PAKET-FEHLT"},
    {"stimme_unbekannt", "tonwerk.m.stimmeUnbekannt", "K-STIMME"},
    {"sprache_unbekannt", "tonwerk.m.spracheUnbekannt", "K-SPRACHE"},
    {"pdf_geschuetzt", "tonwerk.m.pdfGeschuetzt", "K-PDF-GESCHUETZT"},
    {"pdf_defekt", "tonwerk.m.pdfDefekt", "K-PDF-DEFEKT"},
    {"bild_unlesbar", "tonwerk.m.bildDefekt", "K-BILD-DEFEKT"},
};

const char* modell_satz(const std::string& ziel_fn) {
  if (ziel_fn == "_text_aus_bild") return "tonwerk.m.modellOcr";
  if (ziel_fn == "_stille") return "tonwerk.m.modellVad";
  return "tonwerk.m.modellStimme";
}

}  // namespace

void registry_setzen(std::optional<std::shared_ptr<const Registry>> r) { registry_slot().store(r ? *r : eigene()); }

std::set<std::string> angemeldete_verstehen() {
  const auto r = registry();
  std::set<std::string> aus;
  if (!r) return aus;
  try {
    for (const auto& id : VERSTEHEN())
      if (r->ist_verstehen(id)) aus.insert(id);
  } catch (const std::exception& e) {
    logging::get("konverter.ziele_tonwerk")
        .log(logging::Level::Warning, "Registry von W1 nicht lesbar", typeid(e).name());
    return {};
  } catch (...) {
    logging::get("konverter.ziele_tonwerk").log(logging::Level::Warning, "Registry von W1 nicht lesbar");
    return {};
  }
  return aus;
}

std::vector<std::string> registriere_verstehen() {
  const auto r = registry();
  if (!r) return {};
  for (const auto& id : VERSTEHEN()) {
    ziele_verstehen::VerstehenZiel z;
    z.id = id;
    z.name = t("tonwerk.ziel." + id);
    z.endung = id == "text_aus_bild" ? ".txt" : ".m4a";
    z.typen = typen(id);
    z.ordnung = ordnung(id);
    z.ausfuehren = [id](const ziele_verstehen::VerstehenAuftrag& a, const ausfuehrung::Fortschritt& melde,
                        const fehler::Abbruch& abbruch) { return std::optional(weiterreichen(id, a, melde, abbruch)); };
    z.pruefe = [id](const erkennung::Erkannt& e) { return pruefe(id, e); };
    r->registriere(std::move(z));
  }
  return VERSTEHEN();
}

std::optional<fehler::KonverterFehler> fehler_aus(const std::exception_ptr& exc, const std::string& ziel_fn) {
  try {
    std::rethrow_exception(exc);
  } catch (const fehler::NichtBereit& n) {
    const std::string technisch = "NichtBereit:" + n.code;
    if (n.code == "modell_fehlt") return fehler::KonverterFehler(t(modell_satz(ziel_fn)), technisch, "K-MODELL-FEHLT");
    for (const auto& z : UEBERSETZUNG) {
      if (n.code == z.code) return fehler::KonverterFehler(t(z.schluessel), technisch, z.k_code);
    }
    if (n.code == "paar_fehlt") {
      const std::string paar = n.detail.empty() ? "-" : n.detail;
      const auto strich = paar.find('-');
      const std::string von = paar.substr(0, strich);
      const std::string nach = strich == std::string::npos ? std::string() : paar.substr(strich + 1);
      return fehler::KonverterFehler(t("tonwerk.m.paarFehlt", {{"von", von}, {"nach", nach}}), "", "K-PAAR");
    }
    return fehler::KonverterFehler(t("tonwerk.m.rechnen"), technisch, "K-RECHNEN");
  } catch (...) {
    return std::nullopt;
  }
}

arbeiter::Arbeiter umhuellt(std::string name, arbeiter::Arbeiter worker) {
  return [name = std::move(name), worker = std::move(worker)](
             const erkennung::Erkannt& e, const ziele::Ziel& z, const ziele::Optionen& o, const ziele::Faehigkeiten& f,
             const std::filesystem::path& tmp, const ausfuehrung::Fortschritt& melde, const fehler::Abbruch& ab) {
    try {
      return worker(e, z, o, f, tmp, melde, ab);
    } catch (const fehler::KonverterFehler&) {
      throw;
    } catch (const fehler::KonverterAbbruch&) {
      throw;
    } catch (...) {
      const auto exc = std::current_exception();
      auto k = fehler_aus(exc, name);
      if (!k) throw;
      k->ursache = exc;
      throw *k;
    }
  };
}

std::string dauertext(double s) {
  const auto ganz = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::nearbyint(s)));
  const auto sek = ganz % 60;
  return std::to_string(ganz / 60) + ":" + (sek < 10 ? "0" : "") + std::to_string(sek);
}

int kerne() { return medien::kerne(); }

}  // namespace quorvel::konverter::ziele_tonwerk
