#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "sessions/screen/vorschau_qt/vorschau_faden.h"

class QQuickWindow;
class QTimer;

// The live screen preview as QML sees it: a painted item that hands its
// wishes to one preview thread, paints the last frame it got, and grabs only
// while it is switched on and can be seen.
namespace quorvel::bildschirm_vorschau {

inline constexpr const char* MODUL = "Quorvel.Vorschau";
inline constexpr int FUELL_STRECKEN = 0;
inline constexpr int FUELL_EINPASSEN = 1;
inline constexpr int FUELL_FUELLEN = 2;
inline constexpr int PRUEF_MS = 250;

// What the element needs of its thread; the real one is a VorschauFaden.
class FadenSchnitt {
 public:
  virtual ~FadenSchnitt() = default;
  virtual void setze(std::optional<bool> aktiv, std::optional<SchirmWahl> wahl, std::optional<double> rate,
                     std::optional<Welt> welt, std::optional<std::uint32_t> farbe) = 0;
  virtual void beenden() = 0;
  virtual void gui_kosten(double kosten_s) = 0;
};

// The three reports a thread may make; each raises ElementWeg once the
// element is gone.
struct Rueckrufe {
  std::function<void(const QImage&)> auf_bild;
  std::function<void(const std::string&, const std::string&)> auf_status;
  std::function<void()> auf_weg;
};

using FadenFabrik = std::function<std::shared_ptr<FadenSchnitt>(Rueckrufe)>;
using FensterQuelle = std::function<std::vector<Rechteck>()>;

// Test seams, looked up whenever an element is made or checks; none: the
// real thread and the real own windows. Interface thread.
void faden_fabrik_setzen(std::optional<FadenFabrik> fabrik);
void fenster_quelle_setzen(std::optional<FensterQuelle> quelle);

// COLORREF 0x00BBGGRR of a colour.
std::uint32_t farbref(const QColor& farbe);

// Makes `import Quorvel.Vorschau 1.0` work; harmless on later calls. Before
// the first QML file is loaded.
void registriere();

class Briefkasten;

class BildschirmVorschauDaza : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QVariant bildschirm READ _get_wahl WRITE _set_wahl NOTIFY bildschirmChanged)
  Q_PROPERTY(bool aktiv READ _get_aktiv WRITE _set_aktiv NOTIFY aktivChanged)
  Q_PROPERTY(int bilderProSekunde READ _get_rate WRITE _set_rate NOTIFY bilderProSekundeChanged)
  Q_PROPERTY(int fuellmodus READ _get_fuell WRITE _set_fuell NOTIFY fuellmodusChanged)
  Q_PROPERTY(double radius READ _get_radius WRITE _set_radius NOTIFY radiusChanged)
  Q_PROPERTY(QColor abdeckFarbe READ _get_abdeck WRITE _set_abdeck NOTIFY abdeckFarbeChanged)
  Q_PROPERTY(QString status READ _get_status NOTIFY statusChanged)
  Q_PROPERTY(QString grund READ _get_grund NOTIFY statusChanged)
  Q_PROPERTY(bool hatBild READ _get_hat_bild NOTIFY hatBildChanged)

 public:
  explicit BildschirmVorschauDaza(QQuickItem* parent = nullptr);
  // Ends the thread; a report still on its way finds the mailbox closed.
  ~BildschirmVorschauDaza() override;

  QVariant _get_wahl() const { return wahl_; }
  void _set_wahl(const QVariant& wert);
  bool _get_aktiv() const { return aktiv_; }
  void _set_aktiv(bool wert);
  int _get_rate() const { return rate_; }
  void _set_rate(double wert);
  int _get_fuell() const { return fuell_; }
  void _set_fuell(int wert);
  double _get_radius() const { return radius_; }
  void _set_radius(double wert);
  QColor _get_abdeck() const { return abdeck_; }
  void _set_abdeck(const QColor& wert);
  QString _get_status() const { return status_; }
  QString _get_grund() const { return grund_; }
  bool _get_hat_bild() const { return bild_.has_value(); }

  void paint(QPainter* painter) override;
  // Where the frame goes in item coordinates; empty when nothing can be
  // painted.
  QRectF bild_rechteck() const;
  bool takt_laeuft() const;

 Q_SIGNALS:
  void bildschirmChanged();
  void aktivChanged();
  void bilderProSekundeChanged();
  void fuellmodusChanged();
  void radiusChanged();
  void abdeckFarbeChanged();
  void statusChanged();
  void hatBildChanged();
  void bildschirmWeg();
  void bildKam(const QImage& bild);
  void statusKam(const QString& status, const QString& grund);
  void wegKam();

 public Q_SLOTS:
  void _bild_da(const QImage& bild);
  void _status_da(const QString& status, const QString& grund);
  void _pruefen();
  void _fenster_gewechselt(QQuickWindow* fenster);

 protected:
  void componentComplete() override;

 private:
  void _male(QPainter& painter);
  bool _fenster_sichtbar() const;
  bool _verdeckt() const;

  QVariant wahl_;
  bool aktiv_ = true;
  int rate_ = RATE_STANDARD;
  int fuell_ = FUELL_EINPASSEN;
  double radius_ = 8.0;
  QColor abdeck_;
  QString status_;
  QString grund_;
  std::optional<QImage> bild_;
  QPointer<QQuickWindow> fenster_beobachtet_;
  std::shared_ptr<Briefkasten> kasten_;
  std::shared_ptr<FadenSchnitt> faden_;
  QTimer* takt_ = nullptr;
};

}  // namespace quorvel::bildschirm_vorschau
