#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPixmap>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Named line icons in any colour. The tinting is shared with the QML side,
// so widget and QML icons follow one rule.
namespace quorvel::ui::icons {

// The icon's SVG with every exact "currentColor" replaced by `color` as
// given; empty for a missing or unreadable icon. Any thread.
QByteArray tinted_svg(std::string_view name, std::string_view color);

// Square, `size` logical pixels at the primary screen's ratio; null for a
// missing icon or a side below one device pixel. Interface thread.
QPixmap pixmap(std::string_view name, std::string_view color = "#9AA1AC", int size = 18);
QIcon icon(std::string_view name, std::string_view color = "#9AA1AC", int size = 18);

std::string _svg_text(std::string_view name);
std::filesystem::path _icons_dir();

// Empty and null results stay cached until these run.
void svg_text_cache_clear();
void tinted_svg_cache_clear();
void pixmap_cache_clear();

// Test seam: another icon folder; none restores the program's own.
void _set_icons_dir_for_tests(std::optional<std::filesystem::path> dir);
// Test seam: the screen ratio (interface thread); none restores the screen's.
void _set_ratio_for_tests(std::optional<double> ratio);

}  // namespace quorvel::ui::icons
