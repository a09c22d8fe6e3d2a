#pragma once

#include <QtCore/qnamespace.h>

class QGuiApplication;

// While another program is the active one, the application's clipboard
// object stays mute: no text field of ours opens the clipboard to ask
// whether it can paste, exactly while the target program handles our paste
// keystroke. Becoming active switches it back on with one dataChanged.
// Interface thread only; nothing here raises.
namespace quorvel::ablage_ruhe {

void einrichten(QGuiApplication* app) noexcept;
void anwenden(QGuiApplication* app, bool aktiv) noexcept;
bool _aktiv(QGuiApplication* app) noexcept;
void _zustand(QGuiApplication* app, Qt::ApplicationState zustand) noexcept;

}  // namespace quorvel::ablage_ruhe
