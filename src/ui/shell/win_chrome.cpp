#include "ui/shell/win_chrome.h"

#include <utility>

namespace quorvel::ui_qml::win_chrome {
namespace {

Bindungen& gebunden() {
  static Bindungen b;
  return b;
}

bool frage(const std::function<bool(Hwnd)>& f, Hwnd hwnd) noexcept {
  if (hwnd == 0 || !f) return false;
  try {
    return f(hwnd);
  } catch (...) {
    return false;
  }
}

}  // namespace

void binden(Bindungen bindungen) { gebunden() = std::move(bindungen); }

bool ist_fenster(Hwnd hwnd) noexcept { return frage(gebunden().ist_fenster, hwnd); }
bool stile_pruefen(Hwnd hwnd) noexcept { return frage(gebunden().stile_pruefen, hwnd); }
bool ist_maximiert(Hwnd hwnd) noexcept { return frage(gebunden().ist_maximiert, hwnd); }
bool ist_minimiert(Hwnd hwnd) noexcept { return frage(gebunden().ist_minimiert, hwnd); }
bool ist_vollbild(Hwnd hwnd) noexcept { return frage(gebunden().ist_vollbild, hwnd); }
bool maximieren(Hwnd hwnd) noexcept { return frage(gebunden().maximieren, hwnd); }
bool minimieren(Hwnd hwnd) noexcept { return frage(gebunden().minimieren, hwnd); }
bool wiederherstellen(Hwnd hwnd) noexcept { return frage(gebunden().wiederherstellen, hwnd); }
bool vollbild_umschalten(Hwnd hwnd) noexcept { return frage(gebunden().vollbild_umschalten, hwnd); }
bool vordergrund_erzwingen(Hwnd hwnd) noexcept { return frage(gebunden().vordergrund_erzwingen, hwnd); }

Filter install(QCoreApplication& app, QWindow& fenster, Ausnahmen ausnahmen, const InstallOptionen& optionen) noexcept {
  if (!gebunden().install) return nullptr;
  try {
    return gebunden().install(app, fenster, std::move(ausnahmen), optionen);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace quorvel::ui_qml::win_chrome
