#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

class QWidget;
class QWindow;

// One placement for every window: centred on the primary screen's work area,
// whichever screen holds the window or the pointer.
namespace quorvel::ui::zentriere {

// The top-left corner, each half-sum cut toward zero; none while the size is
// unknown (0 or less).
std::optional<QPoint> mitte(const QRect& area, int width, int height);

// Never fails: without an application, a screen or a known size the window
// keeps where Qt put it.
void zentriere(QWidget* widget);
void zentriere(QWindow* window);

}  // namespace quorvel::ui::zentriere
