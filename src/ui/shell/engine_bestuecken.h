#pragma once

#include <QVariant>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QObject;
class QQmlEngine;

// Fits a fresh engine with everything the pages expect: the main bridge, the
// feature bridges, the tool applications, the window state and the image
// sources. Bridges belong to the Backend, not to an engine: each is made at
// most once per Backend and stored on it as a dynamic property, so a rebuilt
// engine (live reload) hands QML the same objects. One broken bridge never
// stops the window: each is attached under its own guard.
//
// The fixed table of context properties lives here; the feature areas
// register makers for their rows, so this library links none of them. A row
// nobody registered behaves as its missing object.
namespace quorvel::ui_qml {

// Makes the value of one row for a Backend (raising is the row's failure).
using Fabrik = std::function<QVariant(QObject& backend, QQmlEngine& engine)>;
// Runs on every fitting after the row's value was set.
using Danach = std::function<void(QObject& wert, QObject& backend, QQmlEngine& engine)>;

struct Quelle {
  Fabrik machen;
  Danach danach;
};

// For the rows made by feature areas (see the table in the source) and for
// the two preparations "szenengraph_wache" and "bildschirm_vorschau", whose
// maker runs for its effect. Interface thread, before the first fitting.
void quelle_registrieren(std::string_view name, Quelle quelle);
void quellen_vergessen();

// The context names in the order of setting.
std::vector<std::string> kontext_namen();

// Raises what its unguarded steps raise (the Backend, the window's tools,
// the window state); guarded steps are logged or dropped.
void engine_bestuecken(QQmlEngine& engine, QObject& backend);

// A Backend attribute as the window and the fitting store them.
QObject* attribut(const QObject& backend, const char* name);
void attribut_setzen(QObject& backend, const char* name, QObject* wert);

}  // namespace quorvel::ui_qml
