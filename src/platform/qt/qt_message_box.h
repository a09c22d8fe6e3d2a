#pragma once

#include <QString>

#include <optional>

#include "platform/message_box.h"

// The last-resort message as a real modal box of Qt's widgets.
namespace quorvel::platform::qt {

// Shows the box and waits for it: the answer is the button pressed. On the
// interface thread of a widget application, or before any application
// exists on the main thread (a short-lived one is made for the box); none
// anywhere else, and without a display.
std::optional<int> show_message_box(const MessageBoxShown& box);

// Registers the box as the real one behind message_box: shown where a
// display is there, stderr elsewhere. Safe before the application exists.
void install_message_box();

// Whether a display is there to show a box on: a platform other than
// offscreen and minimal, with its display named where it needs one.
bool display_present();
// The same for the platform named `plattform` (Qt's, or the variable's before
// an application exists; empty: Qt's own choice).
bool display_present(const QString& plattform);

}  // namespace quorvel::platform::qt
