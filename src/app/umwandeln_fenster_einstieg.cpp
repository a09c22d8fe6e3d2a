// The notice window of the right-click conversion as a module of its own.
// The windowless module loads it only once its process collects and
// converts: the many processes that merely hand their files over never map
// Qt, and a process without a display goes on without a window instead of
// ending in Qt's fatal error.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/anlauf/entscheidung.h"
#include "app/anlauf/modul.h"
#include "ui/qml/umwandeln_fenster.h"

namespace {

namespace ex = quorvel::eingaenge::explorer_umwandeln;

bool gesetzt(const char* name) {
  const char* wert = std::getenv(name);
  return wert != nullptr && *wert != '\0';
}

// Qt would find a display: some platform is named, or an X server answers.
bool anzeige_da() {
  if (!gesetzt("DISPLAY") && !gesetzt("WAYLAND_DISPLAY") && !gesetzt("QT_QPA_PLATFORM")) return false;
  return quorvel::anlauf::anzeige_erreichbar();
}

void melden(char* fehler, std::size_t laenge, const char* text) {
  if (fehler != nullptr && laenge > 0) std::snprintf(fehler, laenge, "%s", text);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ex::Fenster* quorvel_umwandeln_fenster_bauen(
    ex::Lauf* lauf, ex::Sammelstelle* st, char* fehler, std::size_t laenge) noexcept {
  try {
    if (lauf == nullptr) {
      melden(fehler, laenge, "no run");
      return nullptr;
    }
    if (!anzeige_da()) {
      melden(fehler, laenge, "no display");
      return nullptr;
    }
    return new quorvel::ui_qml::umwandeln_fenster::HinweisFenster(*lauf, st);
  } catch (const std::exception& e) {
    melden(fehler, laenge, e.what());
  } catch (...) {
    melden(fehler, laenge, "unknown error");
  }
  return nullptr;
}
