#pragma once

#include "core/logging.h"
#include "files/abschrift_weiter/dienst/dienst.h"

namespace quorvel::abschrift_weiter::dienst {

// One running job or chain run. `ordner`, `art`, `variante`, `abbruch` and
// `ki` are fixed when it starts; `schritt`, `schritte` and `stand` change
// only under the service's lock.
struct Dienst::Job {
  std::string ordner;
  std::string art;
  std::string variante;
  std::shared_ptr<core::CancelEvent> abbruch = std::make_shared<core::CancelEvent>();
  int schritt = 0;
  int schritte = 0;
  std::shared_ptr<ablaeufe::LaufStand> stand;
  KiWahl ki;
};

// What the service's files share.
logging::Channel& kanal();
std::string als_text(const Json& w);
const Json& option(const Json& optionen, const char* name);

}  // namespace quorvel::abschrift_weiter::dienst
