#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

// The two image sources of every engine of the main window: tinted line
// icons ("image://lucide/<name>/<RRGGBB>[/AA]") and pill-skin previews
// ("image://pillskin/<skin>/<bg>/<preset>[/<accent>[/blur]]"). Each engine
// gets its own instances, so an engine thrown away takes its caches along.
namespace quorvel::ui_qml {

// Served from the GUI thread and from QML's image loader at once: the cache
// is locked only for look-up and store, rendering runs outside the lock.
class LucideImageProvider : public QQuickImageProvider {
 public:
  static constexpr int _DEFAULT = 32;
  static constexpr int _HIDPI_LIMIT = 64;
  static constexpr std::size_t GRENZE = 1024;

  LucideImageProvider();

  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
  static QImage _render(const std::string& name, const std::string& color, int w, int h);

  std::size_t cache_groesse() const;

 private:
  using Schluessel = std::tuple<std::string, std::string, int, int>;
  using Liste = std::list<std::pair<Schluessel, QImage>>;

  mutable std::mutex sperre_;
  Liste cache_;  // least recently used first
  std::map<Schluessel, Liste::iterator> index_;
};

// Draws through a pill widget, so only on the GUI thread; a request from
// QML's loader thread gets a transparent placeholder and never waits.
class PillSkinImageProvider : public QQuickImageProvider {
 public:
  static constexpr std::size_t GRENZE = 240;

  PillSkinImageProvider();

  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
  static QImage _render(const std::string& skin_id, const std::string& bg, const std::string& preset,
                        const std::string& accent, int w, int h);
  static QImage _weichzeichnen(const QImage& img);
  static bool _im_gui_faden();

  std::size_t cache_groesse() const { return reihe_.size(); }

 private:
  using Schluessel = std::tuple<std::string, std::string, std::string, std::string, int, int, bool>;
  std::map<Schluessel, QImage> cache_;
  std::vector<Schluessel> reihe_;  // insertion order, oldest first
};

// The pieces of a provider id between "/", empty ones dropped.
std::vector<std::string> id_teile(const QString& id);
// A premultiplied ARGB image filled transparent (null when it cannot be had).
QImage leeres_bild(int w, int h);

}  // namespace quorvel::ui_qml
