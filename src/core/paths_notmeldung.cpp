#include <cstdio>

#include "core/paths.h"
#include "core/paths_intern.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"
#include "platform/message_box.h"

namespace quorvel::paths {
namespace {

bool gesetzt(std::string_view name) {
  return !platform::raw_environment_variable(name).value_or("").empty();
}

std::string qt_plattform() {
  std::string value = platform::raw_environment_variable("QT_QPA_PLATFORM").value_or("");
  return text::lower_utf8(text::strip_utf8(value));
}

}  // namespace

void intern::kein_ordner_melden(const std::string& variable, const std::vector<Verworfen>& versucht) {
  std::string text =
      "Quorvel findet keinen Ordner, in dem es seine Daten ablegen kann.\n\n"
      "Windows meldet fuer %" +
      variable +
      "% einen Namen, unter dem sich nichts anlegen laesst, und keiner der Ausweichorte ging "
      "auch:\n";
  if (versucht.empty()) text += "  (kein einziger Ort zu bilden)";
  for (std::size_t i = 0; i < versucht.size(); ++i) {
    if (i > 0) text += "\n";
    text += "  " + versucht[i].quelle + ": " + versucht[i].pfad + "  (" + versucht[i].grund + ")";
  }
  text +=
      "\n\nDas liegt am Windows-Profil, nicht an Quorvel. Ein Neustart des Rechners oder eine "
      "Anmeldung als anderer Benutzer hilft meistens.";
  notmeldung("Quorvel kann nicht starten", text);
}

bool kasten_zeigen() {
  if (gesetzt("QUORVEL_KEIN_KASTEN")) return false;
  if (im_testlauf()) return false;
  return qt_plattform() != "offscreen";
}

void notmeldung(std::string_view titel, std::string_view text) noexcept {
  try {
    std::string zeilen = "\n" + std::string(titel) + "\n" + std::string(text) + "\n";
    std::fputs(zeilen.c_str(), stderr);
    std::fflush(stderr);
  } catch (...) {
  }
  try {
    if (!kasten_zeigen()) return;
    platform::message_box(text, titel, platform::MB_ICONERROR | platform::MB_OK);
  } catch (...) {
  }
}

}  // namespace quorvel::paths
