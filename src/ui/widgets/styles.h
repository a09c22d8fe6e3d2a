#pragma once

#include "core/qt/tokens.h"

#include <string>

// The one style sheet of the widget layer, rendered from a palette. Widgets
// take its rules through object names and the dynamic properties role,
// variant, kind, hoverable and badge.
namespace quorvel::ui::styles {

// Pure: the same palette always gives the same text.
std::string build_qss(const tokens::Palette& p);

}  // namespace quorvel::ui::styles
