#include "files/konverter/arbeiter.h"

#include "files/konverter/bild/umwandeln.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/tabellen/tabellen.h"
#include "files/konverter/medien/medien.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <atomic>

namespace quorvel::konverter::arbeiter {
namespace {

std::atomic<std::shared_ptr<const Tabelle>>& slot() {
  static std::atomic<std::shared_ptr<const Tabelle>> t{std::make_shared<const Tabelle>(standard())};
  return t;
}

[[noreturn]] void noch_nicht() {
  throw fehler::KonverterFehler(texte::T("konv.m.nochNicht", "Diese Umwandlung ist noch nicht eingebaut."), "",
                                "K-NOCH-NICHT");
}

}  // namespace

Tabelle standard() {
  Tabelle t;
  t.bild_umwandeln = bild::bild_umwandeln;
  t.bild_probe = bild::bild_probe;
  t.dokumente = dokumente::umwandeln;
  t.tabellen = tabellen::umwandeln;
  t.video_umwandeln = medien::video_umwandeln;
  t.ton_umwandeln = medien::ton_umwandeln;
  t.gif_umwandeln = medien::gif_umwandeln;
  t.tonwerk = ziele_tonwerk::ARBEITER();
  return t;
}

std::shared_ptr<const Tabelle> tabelle() { return slot().load(); }

void tabelle_setzen(std::optional<Tabelle> t) {
  slot().store(std::make_shared<const Tabelle>(t ? std::move(*t) : standard()));
}

Arbeiter oder_noch_nicht(const Arbeiter& a) {
  if (a) return a;
  return [](const erkennung::Erkannt&, const ziele::Ziel&, const ziele::Optionen&, const ziele::Faehigkeiten&,
            const std::filesystem::path&, const ausfuehrung::Fortschritt&,
            const fehler::Abbruch&) -> std::vector<texte::T> { noch_nicht(); };
}

MedienArbeiter oder_noch_nicht(const MedienArbeiter& a) {
  if (a) return a;
  return [](const erkennung::Erkannt&, const ziele::Ziel&, const ziele::Optionen&, const ziele::Faehigkeiten&,
            const std::filesystem::path&, const ausfuehrung::Fortschritt&, const fehler::Abbruch&,
            std::optional<double>, std::optional<double>) -> std::vector<texte::T> { noch_nicht(); };
}

Arbeiter ganz(const MedienArbeiter& a) {
  return [m = oder_noch_nicht(a)](const erkennung::Erkannt& e, const ziele::Ziel& z, const ziele::Optionen& o,
                                  const ziele::Faehigkeiten& f, const std::filesystem::path& teil,
                                  const ausfuehrung::Fortschritt& melde, const fehler::Abbruch& ab) {
    return m(e, z, o, f, teil, melde, ab, std::nullopt, std::nullopt);
  };
}

Umwandler oder_noch_nicht(const Umwandler& u) {
  if (u) return u;
  return [](const std::string&, const std::string&, const std::filesystem::path&,
            const std::filesystem::path&) -> std::vector<texte::T> { noch_nicht(); };
}

}  // namespace quorvel::konverter::arbeiter
