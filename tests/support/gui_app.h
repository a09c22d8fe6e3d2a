#pragma once

#include <QGuiApplication>

#include "qt_app.h"

namespace quorvel::testing {

inline QGuiApplication& gui_app() { return qt_app<QGuiApplication>(); }

}  // namespace quorvel::testing
