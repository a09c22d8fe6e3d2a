#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/zwischenablage_bild.h"

// The feedback dialog's two offers: the reply address and the screen clip.
namespace quorvel::fenster {

QString Hauptbruecke::accountEmail() const {
  try {
    const auto st = _account_state();
    // A guest's synthetic address is no address a reply could reach.
    return st ? QString::fromStdString(st->anzeige_email()) : QString();
  } catch (...) {
    return {};
  }
}

QString Hauptbruecke::grabClipboardImage() const {
  try {
    // The clipboard is read on the interface thread only; the width cap
    // keeps the encoding there short.
    const QClipboard* ablage = QGuiApplication::clipboard();
    return zwischenablage_bild::als_png_adresse(ablage ? ablage->image() : QImage());
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::fenster
