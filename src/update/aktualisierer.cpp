#include "update/aktualisierer.h"

namespace quorvel::update {

void Aktualisierer::check_async(BeiAngebot on_update, BeiLage on_lage) {
  try {
    if (on_lage) on_lage("unerreichbar", "kein Updater");
  } catch (...) {
    // The situation is only shown; a failing display changes nothing.
  }
  if (on_update) on_update("");
}

}  // namespace quorvel::update
