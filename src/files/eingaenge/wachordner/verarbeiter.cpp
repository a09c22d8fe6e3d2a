#include "files/eingaenge/wachordner/verarbeiter.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "core/cancel_event.h"
#include "files/konverter/konverter.h"

namespace quorvel::eingaenge::wachordner {

namespace fs = std::filesystem;

Umwandler echter_umwandler() {
  Umwandler u;
  u.erkenne = [](const fs::path& p) { return konverter::erkenne(p); };
  u.ziele_fuer = [](const konverter::Erkannt& e) { return konverter::ziele_fuer(e); };
  u.umwandeln = [](const konverter::Auftrag& a, const konverter::Abbruch& abbruch) {
    return konverter::umwandeln(a, {}, abbruch);
  };
  return u;
}

KonverterVerarbeiter::KonverterVerarbeiter(std::optional<Umwandler> daza, std::vector<std::string> ziel_ids)
    : daza_(std::move(daza)), ids_(std::move(ziel_ids)) {
  if (ids_.empty()) ids_.assign(ZIEL_IDS.begin(), ZIEL_IDS.end());
}

const Umwandler& KonverterVerarbeiter::k() {
  if (!daza_) daza_ = echter_umwandler();
  return *daza_;
}

std::optional<konverter::Ziel> KonverterVerarbeiter::ziel_fuer(const std::string& pfad) {
  const auto& u = k();
  const auto ziele = u.ziele_fuer(u.erkenne(fs::path(pfad)));
  for (const auto& id : ids_) {
    for (const auto& z : ziele) {
      if (z.id == id && z.verfuegbar) return z;
    }
  }
  for (const auto& z : ziele) {
    std::string name = z.name.text();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (z.gruppe == "verstehen" && z.verfuegbar && name.find("text") != std::string::npos) return z;
  }
  return std::nullopt;
}

std::string KonverterVerarbeiter::verarbeite(const std::string& pfad, const std::function<bool()>& abbruch) {
  const auto& u = k();
  const auto ziel = ziel_fuer(pfad);
  if (!ziel) throw KeinZiel();
  konverter::Abbruch token;
  core::CancelEvent fertig;
  std::jthread waechter;
  if (abbruch) {
    waechter = std::jthread([&] {
      while (!fertig.wait_for(std::chrono::milliseconds(200))) {
        try {
          if (abbruch()) {
            token.setzen();
            return;
          }
        } catch (...) {
          return;  // the conversion runs on without cancel
        }
      }
    });
    ::pthread_setname_np(waechter.native_handle(), "wachordner-abbr");
  }
  struct Ende {
    core::CancelEvent& fertig;
    std::jthread& waechter;
    ~Ende() {
      fertig.set();
      if (waechter.joinable()) waechter.join();
    }
  } ende{fertig, waechter};
  const auto ergebnis = u.umwandeln(konverter::Auftrag(fs::path(pfad), ziel->id), token);
  return ergebnis.ausgabe.string();
}

}  // namespace quorvel::eingaenge::wachordner
