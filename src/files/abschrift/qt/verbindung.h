#pragma once

#include "files/abschrift/dienst.h"

#include <functional>
#include <memory>
#include <optional>

class QObject;

// Plugs the transcription's providers into the running application: every
// provider asks the main bridge anew when called (a session control that
// comes later is found without wiring again), nothing is asked while wiring.
namespace quorvel::abschrift::verbindung {

using Json = nlohmann::ordered_json;

// The session control's providers for file transcription, built anew on
// every request.
struct AbschriftAnbieter {
  std::function<lauf::Weg()> weg;
  std::function<std::filesystem::path()> basis;
  std::function<std::string()> besitzer;
  std::function<bool()> grafikkarte;
  std::function<dienst::Nachbearbeite()> nachbearbeite;
  std::function<std::pair<bool, lauf::T>()> bereit;
  std::function<double()> faktor;
};

// What the wiring reads of the main bridge, each read at the moment a
// provider needs it; any part may be missing.
struct Hauptseite {
  std::function<std::optional<AbschriftAnbieter>()> abschrift_anbieter;  // none: no session control
  std::function<QObject*()> sitzung_bibliothek;                          // its slot "aktualisieren"
  std::function<Json(const std::string& funktion, const Json& info)> modellwahl_pruefe;
};

// Wires `d` (the shared service when null) to the main bridge `backend`;
// the providers answer as without a session control once `backend` is
// gone. A second call replaces every provider.
dienst::Dienst& verbinde(QObject* backend, Hauptseite seite, dienst::Dienst* d = nullptr);

// Posts the library's "aktualisieren" to the library's own thread and
// returns at once; a library that is gone by then gets nothing.
void bibliothek_auffrischen(QObject* bibliothek);

}  // namespace quorvel::abschrift::verbindung
