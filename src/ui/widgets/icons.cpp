#include "ui/widgets/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include <fstream>
#include <iterator>
#include <mutex>
#include <tuple>

#include "core/lru_memo.h"
#include "core/paths.h"
#include "platform/process.h"
#include "core/text/utf8_text.h"
#include "watch/qt/zeichenflaeche.h"

namespace quorvel::ui::icons {
namespace fs = std::filesystem;
namespace {

std::mutex& test_mu() {
  static std::mutex mu;
  return mu;
}
std::optional<fs::path>& test_dir() {
  static std::optional<fs::path> dir;
  return dir;
}

std::optional<double>& test_ratio() {
  static std::optional<double> r;
  return r;
}

double bildschirm_ratio() {
  if (test_ratio()) return *test_ratio();
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

LruMemo<std::string, std::string, 256>& texte() {
  static LruMemo<std::string, std::string, 256> c;
  return c;
}
LruMemo<std::pair<std::string, std::string>, QByteArray, 512>& getoent() {
  static LruMemo<std::pair<std::string, std::string>, QByteArray, 512> c;
  return c;
}
LruMemo<std::tuple<std::string, std::string, int>, QPixmap, 512>& bilder() {
  static LruMemo<std::tuple<std::string, std::string, int>, QPixmap, 512> c;
  return c;
}

std::string lesen(std::string_view name) {
  // QML asks by names from image URLs: a name stays inside the icon folder.
  bool ausserhalb = name.find_first_of("/\\") != std::string_view::npos || name.find("..") != std::string_view::npos;
  if (name.empty() || ausserhalb) return {};
  std::ifstream in(_icons_dir() / (std::string(name) + ".svg"), std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.bad() || text::repair_utf8(text) != text ? std::string() : text;
}

QPixmap zeichnen(std::string_view name, std::string_view color, int size) {
  QByteArray bytes = tinted_svg(name, color);
  if (bytes.isEmpty() || size <= 0) return {};
  double ratio = bildschirm_ratio();
  int seite = static_cast<int>(size * ratio);
  QPixmap bild(seite, seite);
  if (!zeichenflaeche::malbar(&bild)) return {};
  bild.fill(Qt::transparent);
  QSvgRenderer renderer(bytes);
  QPainter painter(&bild);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, bild.width(), bild.height()));
  painter.end();
  bild.setDevicePixelRatio(ratio);
  return bild;
}

}  // namespace

fs::path _icons_dir() {
  {
    std::lock_guard lock(test_mu());
    if (test_dir()) return *test_dir();
  }
  fs::path wurzel = QUORVEL_QUELLEN_WURZEL;
  if (paths::is_frozen()) {
    if (fs::path exe = platform::own_executable(); !exe.empty()) wurzel = exe.parent_path();
  }
  return wurzel / "assets" / "icons";
}

std::string _svg_text(std::string_view name) {
  return texte().hole(std::string(name), [&] { return lesen(name); });
}

QByteArray tinted_svg(std::string_view name, std::string_view color) {
  return getoent().hole({std::string(name), std::string(color)}, [&] {
    std::string text = _svg_text(name);
    if (text.empty()) return QByteArray();
    constexpr std::string_view WORT = "currentColor";
    for (size_t pos = text.find(WORT); pos != std::string::npos; pos = text.find(WORT, pos + color.size())) {
      text.replace(pos, WORT.size(), color);
    }
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
  });
}

QPixmap pixmap(std::string_view name, std::string_view color, int size) {
  return bilder().hole({std::string(name), std::string(color), size}, [&] { return zeichnen(name, color, size); });
}

QIcon icon(std::string_view name, std::string_view color, int size) { return QIcon(pixmap(name, color, size)); }

void svg_text_cache_clear() { texte().leeren(); }
void tinted_svg_cache_clear() { getoent().leeren(); }
void pixmap_cache_clear() { bilder().leeren(); }

void _set_icons_dir_for_tests(std::optional<fs::path> dir) {
  std::lock_guard lock(test_mu());
  test_dir() = std::move(dir);
}

void _set_ratio_for_tests(std::optional<double> ratio) { test_ratio() = ratio; }

}  // namespace quorvel::ui::icons
