#include "files/abschrift/fehler.h"

namespace quorvel::abschrift::fehler {

void pruefe_abbruch(const AbbruchArg& abbruch) {
  if (const auto* token = std::get_if<Abbruch>(&abbruch)) {
    token->pruefen();
  } else if (const auto* frage = std::get_if<std::function<bool()>>(&abbruch)) {
    if (*frage && (*frage)()) throw KonverterAbbruch();
  }
}

}  // namespace quorvel::abschrift::fehler
