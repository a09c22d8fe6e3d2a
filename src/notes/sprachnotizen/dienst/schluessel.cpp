#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/groq/cloud.h"
#include "notes/sprachnotizen/groq/geheimnis.h"

#include <exception>

namespace quorvel::sprachnotizen::dienst {

void SprachnotizDienst::schluessel_setzen(const std::string& text) {
  auto g = std::make_shared<const groq::Geheimnis>(text);
  schluessel_->speichern(std::move(g));
  {
    std::lock_guard halten(lock_);
    titel_neu_ = true;
  }
  umbau_pruefen();
}

void SprachnotizDienst::schluessel_entfernen() {
  schluessel_->loeschen();
  {
    std::lock_guard halten(lock_);
    titel_neu_ = true;
  }
  umbau_pruefen();
}

std::pair<bool, std::string> SprachnotizDienst::schluessel_pruefen() {
  groq::GeheimnisPtr g;
  try {
    g = schluessel_->lesen();
  } catch (const std::exception&) {
    return {false, "Der Schlüssel ließ sich nicht lesen"};
  }
  if (!g) return {false, "Es ist noch kein Schlüssel gespeichert"};
  const std::string basis = umg_.groq_basis.empty() ? std::string(groq::GROQ_BASIS) : umg_.groq_basis;
  auto [urteil, satz] = groq::schluessel_pruefen(basis, g);
  return {urteil == groq::GUELTIG, std::move(satz)};
}

}  // namespace quorvel::sprachnotizen::dienst
