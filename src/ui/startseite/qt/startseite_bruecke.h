#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>

// The QML start page's bridge to its own arrangement: the column layout,
// the grid and the tool dock of startseite.json. It loads the file once,
// keeps the data in memory and saves the whole data after every accepted
// change; a failed save keeps the change and is shown in speicherFehler.
// Builds on the Qt-free start page rules and QtQml only.
namespace quorvel::startseite {

class StartseiteBruecke : public QObject {
  Q_OBJECT
  Q_PROPERTY(int stand READ _get_stand NOTIFY geaendert)
  Q_PROPERTY(bool speicherFehler READ _get_fehler NOTIFY geaendert)

 public:
  using Json = nlohmann::ordered_json;

  // Without `ordner` the file lies in the app data folder, asked anew at
  // every load and save.
  explicit StartseiteBruecke(std::optional<std::filesystem::path> ordner = std::nullopt, QObject* parent = nullptr);

  int _get_stand() const { return stand_; }
  bool _get_fehler() const { return fehler_; }

 public Q_SLOTS:
  QVariantList katalog();
  QVariantList holen(const QString& klasse);
  QString klasseFuer(double breite);
  bool angepasst(const QString& klasse);
  bool verschieben(const QString& klasse, const QString& bid, const QString& zone, int index);
  bool entfernen(const QString& klasse, const QString& bid);
  bool hinzufuegen(const QString& klasse, const QString& bid);
  bool groesseSetzen(const QString& klasse, const QString& bid, const QString& groesse);
  bool setzen(const QString& klasse, const QVariant& liste);
  bool zuruecksetzen(const QString& klasse);
  QVariantList rasterHolen(const QString& klasse);
  QVariantList rasterStandard(const QString& klasse);
  QVariantList rasterKatalog();
  bool rasterSetzen(const QString& klasse, const QVariant& liste);
  int rasterZeilen(const QString& klasse);
  bool rasterSetzenZ(const QString& klasse, const QVariant& liste, int zeilen);
  bool rasterEntfernen(const QString& klasse);
  QVariantList dockHolen(const QVariant& verfuegbar);
  QString dockAnheften(const QString& art, const QVariant& verfuegbar);
  QString dockLoesen(const QString& art, const QVariant& verfuegbar);
  QString dockUmschalten(const QString& art, const QVariant& verfuegbar);

 Q_SIGNALS:
  void geaendert();

 private:
  std::filesystem::path _pfad() const;
  const Json& _holen();
  bool _uebernehmen(Json daten);
  bool _bearbeiten(const QString& klasse, const std::function<Json(const Json&)>& schritt);
  bool _raster_speichern(const QString& klasse, const QVariant& liste, const Json& zeilen);
  QString _dock(const std::function<Json(const Json&)>& schritt);

  std::optional<std::filesystem::path> ordner_;
  std::optional<Json> daten_;
  // A file stands at the path that could not be read or set aside; it is
  // moved aside before the first save may write there.
  bool gesperrt_ = false;
  int stand_ = 0;
  bool fehler_ = false;
};

// The owner's one start page bridge, made at the first call and kept on the
// owner as its attribute "startseite_bruecke".
StartseiteBruecke* bruecke_anhaengen(QObject& backend);

}  // namespace quorvel::startseite
