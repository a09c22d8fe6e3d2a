#include "notes/sprachnotizen/titelgeber.h"

#include "notes/sprachnotizen/prioritaet.h"
#include "notes/sprachnotizen/titel.h"

namespace quorvel::sprachnotizen::titelgeber {

TitelVorschlag notfall_vorschlag(std::string_view wortlaut) {
  return {titel::notfall(wortlaut), prioritaet::ausdruecklich(wortlaut).value_or(typen::PRIORITAET_STANDARD)};
}

}  // namespace quorvel::sprachnotizen::titelgeber
