// The note list's views for the pages and the highlight's end.
#include <algorithm>

#include "notes/bruecke/sprachnotizen_bruecke.h"

namespace quorvel::sprachnotizen_bruecke {

bool SprachnotizenBruecke::istUebernommen(const QString& handy_id) noexcept {
  try {
    const std::string id = handy_id.toStdString();
    return _uebernahme_laeuft.count(id) > 0 || std::find(_uebernommen.begin(), _uebernommen.end(), id) != _uebernommen.end();
  } catch (...) {
    return false;
  }
}

int SprachnotizenBruecke::anzahlOffen() noexcept { return anzahl(); }

void SprachnotizenBruecke::_hervorhebung_ablaufen() noexcept {
  if (_neu_id.empty()) return;
  _neu_id.clear();
  Q_EMIT hervorChanged();
}

void SprachnotizenBruecke::_pruef_vergessen() noexcept { _pruef_gemerkt = false; }

}  // namespace quorvel::sprachnotizen_bruecke
