#pragma once

#include <string>

class QCoreApplication;
class QObject;
class QQmlApplicationEngine;

// When Qt Quick cannot set up a window's scene graph (no graphics device,
// memory exhausted) and nobody listens to the window's error signal, Qt ends
// the whole program. So every Quick window gets a listener: the error is
// logged and counted, that window stays empty until Qt tries again, and the
// program and its dictation go on. Windows are found through their engines,
// one by one, and by a sweep every second as a net. Nothing here raises.
namespace quorvel::szenengraph_wache {

inline constexpr int RUNDGANG_MS = 1000;
inline constexpr const char* MERKMAL = "_quorvel_szenengraph_wache";

// True for a Quick window (connected now or before), false otherwise.
bool anbinden(QObject* fenster) noexcept;
// Every window the engine has or will create.
bool engine_anbinden(QQmlApplicationEngine* engine) noexcept;
// Connects every window of the application; the number of Quick windows.
int rundgang() noexcept;
// The sweep now and every RUNDGANG_MS (one timer however often called).
bool einrichten(QCoreApplication* app = nullptr) noexcept;
int fehler_gezaehlt() noexcept;
std::string letzter_fehler();
// Test seam: count and last message back to nothing.
void zuruecksetzen();

}  // namespace quorvel::szenengraph_wache
