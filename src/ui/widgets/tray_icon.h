#pragma once

#include <QIcon>
#include <QString>

#include <optional>

// The tray's pulse-bar symbol, painted at run time so that its colour can
// carry the dictation state without a set of image files.
namespace quorvel::ui::tray {

// The symbol on one 64 x 64 pixmap (ratio 1; Qt scales it for the tray).
// Without a colour, or with the empty text, every bar keeps its own colour;
// a live run shows cold white bars and a ring to tell it from an installed
// copy. An unpaintable canvas gives an empty icon.
QIcon make_icon(const std::optional<QString>& color = std::nullopt);

}  // namespace quorvel::ui::tray
