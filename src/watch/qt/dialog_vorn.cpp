#include "watch/qt/dialog_vorn.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <typeinfo>

#include "core/call_stack.h"
#include "core/logging.h"

namespace quorvel::dialog_wache {
namespace {

template <class F>
void versuchen(F&& schritt, const char* meldung) noexcept {
  try {
    schritt();
  } catch (const std::exception& e) {
    logging::get("dialog_wache")
        .log(logging::Level::Debug, meldung, call_stack::demangle(typeid(e).name()) + ": " + e.what());
  } catch (...) {
    logging::get("dialog_wache").log(logging::Level::Debug, meldung);
  }
}

}  // namespace

void nach_vorn_qt() noexcept {
  QWidget* widget = nullptr;
  try {
    widget = QApplication::activeModalWidget();
  } catch (...) {
  }
  if (widget) {
    versuchen(
        [widget] {
          if (widget->isMinimized()) widget->showNormal();
          widget->raise();
          widget->activateWindow();
        },
        "modales Widget nicht nach vorn zu holen");
    return;
  }
  QWindow* fenster = nullptr;
  try {
    fenster = QGuiApplication::modalWindow();
  } catch (...) {
  }
  if (!fenster) return;
  versuchen(
      [fenster] {
        fenster->raise();
        fenster->requestActivate();
      },
      "modales Fenster nicht nach vorn zu holen");
}

DialogWache& wache() {
  static auto* w = new DialogWache(nach_vorn_qt);
  return *w;
}

}  // namespace quorvel::dialog_wache
