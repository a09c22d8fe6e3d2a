#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

// Building a tool window's QML content in slices while the application is
// idle, instead of in one go at its first opening (which held the whole
// interface for about 0.4 s), and letting the built, never shown window
// paint once invisibly so that its first showing is as fast as every later
// one. When either runs is the owner's decision; neither checks for idle
// time of its own.
namespace quorvel::ui_qml::vorbau {

inline constexpr int _NACHSEHEN_MS = 8;

// Compiles beside the interface thread and creates between frames, paced by
// the view's own incubation controller, with the result a direct load would
// give: the same root in the same view. `fertig` comes exactly once for a
// build that ends and never after `abbrechen`.
class Vorbau : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* wurzel READ wurzel)
  Q_PROPERTY(QString fehler READ fehler)
  Q_PROPERTY(bool laeuft READ laeuft)

 public:
  Vorbau(QQuickView* ansicht, QUrl adresse, const QVariantMap& eigenschaften = {}, QObject* parent = nullptr);
  ~Vorbau() override;

  QObject* wurzel() const { return wurzel_; }
  QString fehler() const { return fehler_; }
  bool laeuft() const { return komponente_ && !ende_; }

  void starte();
  // Finishes at once; `fertig` has come when it returns.
  void vollende();
  // Builds and reports nothing more, for an owner tearing its window down.
  void abbrechen();

 Q_SIGNALS:
  void fertig();

 private:
  void _schau();
  void _schluss(QObject* teil, const QString& fehler);
  void _raeume();
  void neue_komponente(QQmlComponent::CompilationMode modus);

  QPointer<QQuickView> ansicht_;
  QUrl adresse_;
  QVariantMap eigenschaften_;
  QPointer<QQmlComponent> komponente_;
  std::unique_ptr<QQmlIncubator> brueter_;
  QPointer<QObject> wurzel_;
  QString fehler_;
  bool ende_ = false;
  QTimer* uhr_;
};

inline constexpr QPoint _DRAUSSEN{-32000, -32000};
inline constexpr int _DRAUSSEN_GRENZE = -30000;
inline constexpr int _ANZEICHNEN_BILDER = 2;
inline constexpr int _ANZEICHNEN_HOECHSTENS_MS = 600;

// One invisible showing of a built window: fully transparent, far beside
// every screen, without focus, input or taskbar entry; after two frames (or
// the limit) it is hidden again and stands exactly as before.
class Anzeichnen : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool laeuft READ laeuft)
  Q_PROPERTY(int bilder READ bilder)

 public:
  struct Optionen {
    // Frames count only once this answers true; asked every 16 ms.
    std::function<bool()> warte_auf;
    std::optional<int> hoechstens_ms;
  };

  Anzeichnen(QQuickView* ansicht, QObject* parent = nullptr, Optionen optionen = {});
  ~Anzeichnen() override;

  bool laeuft() const { return laeuft_; }
  int bilder() const { return bilder_; }
  int grenze_ms() const;

  // False: the window is visible already, gone, or did not take the
  // changes (every change then taken back).
  bool starte();

 public Q_SLOTS:
  void beende();

 Q_SIGNALS:
  void fertig();

 private:
  struct Vorher {
    Qt::WindowFlags flags;
    double deckkraft;
    QPoint lage;
  };

  void _schau();
  void _bild();
  void _stelle_zurueck();

  QPointer<QQuickView> ansicht_;
  std::function<bool()> warte_auf_;
  bool steht_ = true;
  bool laeuft_ = false;
  int bilder_ = 0;
  std::optional<Vorher> vorher_;
  QTimer* uhr_;
  QTimer* nachsehen_;
  QMetaObject::Connection bild_verbindung_;
};

}  // namespace quorvel::ui_qml::vorbau
