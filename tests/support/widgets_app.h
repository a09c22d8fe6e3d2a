#pragma once

#include <QApplication>

#include "qt_app.h"

namespace quorvel::testing {

// For test binaries whose code builds widgets.
inline QApplication& widgets_app() { return qt_app<QApplication>(); }

}  // namespace quorvel::testing
