#pragma once

#include "core/qt/tokens.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string_view>

// The facade through which the program sets the look of its widgets: one
// style sheet on the application, the active palette for painter code, and a
// change signal for pages that cache colours.
namespace quorvel::ui::theme {

using PaletteRef = std::shared_ptr<const tokens::Palette>;

// Empty mode means "dark", empty accent DEFAULT_ACCENT. Builds and keeps the
// new palette, sets the sheet on `app` when it has a styleSheet property
// (an error there reaches the caller before any listener runs), then calls
// the listeners.
PaletteRef apply(QObject* app, std::string_view mode = "dark", std::string_view accent = {});

// Before the first apply: the dark palette with the default accent.
PaletteRef current();

// Called with the new palette at every later apply; dropped once `context`,
// when given, is destroyed.
void on_change(std::function<void(const PaletteRef&)> cb, QObject* context = nullptr);

}  // namespace quorvel::ui::theme
