#include "phone/handy/anbindung.h"

#include "core/logging.h"

namespace quorvel::handy::anbindung {

std::shared_ptr<Dienst> starte_fuer() noexcept { return nullptr; }

void verbinde_oberflaeche(const std::shared_ptr<Dienst>& dienst, QObject* bruecke) {
  if (dienst && bruecke) dienst->oberflaeche_verbinden(*bruecke);
}

void stoppe(const std::shared_ptr<Dienst>& dienst) noexcept {
  if (!dienst) return;
  try {
    dienst->stoppen();
  } catch (const std::exception& e) {
    logging::get("quorvel.handy").log(logging::Level::Error, "[handy] Handy-Notizen: Stopp fehlgeschlagen", e.what());
  } catch (...) {
    logging::get("quorvel.handy").log(logging::Level::Error, "[handy] Handy-Notizen: Stopp fehlgeschlagen");
  }
}

}  // namespace quorvel::handy::anbindung
