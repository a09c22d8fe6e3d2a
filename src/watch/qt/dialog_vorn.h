#pragma once

#include <string>
#include <utility>

#include "watch/dialog_wache.h"

// The interface's side of the file-dialog guard.
namespace quorvel::dialog_wache {

// Brings Qt's open modal dialog (or modal window) to the front, restoring
// it when minimised. Interface thread; never raises.
void nach_vorn_qt() noexcept;

// The process's guard, bringing the open dialog to the front by Qt.
DialogWache& wache();

// The short form of wache().einzeln for the bridges.
template <class F, class R>
R einzeln(F&& oeffne, R leer, const std::string& name = "") {
  return wache().einzeln(std::forward<F>(oeffne), std::move(leer), name);
}

}  // namespace quorvel::dialog_wache
