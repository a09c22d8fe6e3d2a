#include "ui/widgets/theme.h"

#include "ui/widgets/styles.h"
#include "ui/widgets/zuhoerer.h"

#include <QMetaProperty>
#include <QString>

#include <mutex>

namespace quorvel::ui::theme {
namespace {

struct Zustand {
  std::mutex mu;
  PaletteRef aktuell = std::make_shared<const tokens::Palette>(tokens::palette("dark", tokens::DEFAULT_ACCENT));
  Zuhoerer<PaletteRef> zuhoerer;
};

Zustand& zustand() {
  static Zustand z;
  return z;
}

void setze_sheet(QObject* app, const tokens::Palette& p) {
  if (app == nullptr) return;
  const QMetaObject* meta = app->metaObject();
  int index = meta->indexOfProperty("styleSheet");
  if (index < 0 || !meta->property(index).isWritable()) return;
  meta->property(index).write(app, QString::fromStdString(styles::build_qss(p)));
}

}  // namespace

PaletteRef apply(QObject* app, std::string_view mode, std::string_view accent) {
  auto neu = std::make_shared<const tokens::Palette>(
      tokens::palette(mode.empty() ? "dark" : mode, accent.empty() ? tokens::DEFAULT_ACCENT : accent));
  Zustand& z = zustand();
  {
    std::lock_guard lock(z.mu);
    z.aktuell = neu;
  }
  setze_sheet(app, *neu);
  z.zuhoerer.rufe(neu);
  return neu;
}

PaletteRef current() {
  Zustand& z = zustand();
  std::lock_guard lock(z.mu);
  return z.aktuell;
}

void on_change(std::function<void(const PaletteRef&)> cb, QObject* context) {
  zustand().zuhoerer.add(std::move(cb), context);
}

}  // namespace quorvel::ui::theme
