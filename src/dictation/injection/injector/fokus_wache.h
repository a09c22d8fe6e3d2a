#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/win32_types.h"

class QObject;
class QGuiApplication;

// Does a text field of this application hold the keyboard focus, and in
// which of its windows? The toolkit reports every focus change on the
// interface thread; any thread may ask. Only a sure yes is a yes: a wrong
// yes writes a dictation into a window without a cursor.
namespace quorvel::injector {

using platform::Hwnd;

// Class-name fragments of text inputs.
bool ist_eingabe_klasse(const std::optional<std::string>& name);

// A focus field of another program's kind: a native child-window edit
// control of ours that has the focus in `vorn`.
bool _natives_eingabefeld(std::optional<Hwnd> vorn);

class Fokuswache {
 public:
  // One report; `ist_feld` none lets the class name decide; an `hwnd` of 0 or
  // none records no window.
  void melden(const std::string& klasse, std::optional<bool> ist_feld = std::nullopt,
              bool passwort = false, std::optional<Hwnd> hwnd = std::nullopt);
  bool eigenes_eingabefeld_fokussiert(std::optional<Hwnd> vorn = std::nullopt);

 private:
  std::mutex fokus_lock_;
  std::string fokus_klasse_;
  bool fokus_ist_feld_ = false;
  bool fokus_passwort_ = false;
  std::optional<Hwnd> fokus_hwnd_;
  bool fokus_gemeldet_ = false;
};

// The process's one report.
Fokuswache& fokuswache();

void fokus_melden(const std::string& klasse, std::optional<bool> ist_feld = std::nullopt,
                  bool passwort = false, std::optional<Hwnd> hwnd = std::nullopt);
bool _eigenes_eingabefeld_fokussiert(std::optional<Hwnd> vorn = std::nullopt);

// Toolkit side; interface thread only.
std::optional<Hwnd> _fokus_fenster_hwnd();
void _fokus_geaendert(QObject* obj) noexcept;
// Hangs the watch on focusObjectChanged (once); false off the interface
// thread, without an application object, or on failure.
bool fokus_wache_anmelden(QGuiApplication* app = nullptr);

}  // namespace quorvel::injector
