#include "notes/bruecke/qt_werte.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen_bruecke {

// Through Qt's own JSON reader: one conversion for every shape, and the
// numbers keep the kind (integer or fraction) the text gives them.
QVariant als_variant(const nlohmann::ordered_json& wert) {
  if (wert.is_null()) return {};
  // Broken UTF-8 in a note file shows as replacement characters, never fails.
  const auto text = nlohmann::ordered_json::array({wert}).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
  return doc.array().first().toVariant();
}

QVariantMap als_map(const nlohmann::ordered_json& objekt) {
  return objekt.is_object() ? als_variant(objekt).toMap() : QVariantMap();
}

QVariantList als_liste(const nlohmann::ordered_json& reihe) {
  return reihe.is_array() ? als_variant(reihe).toList() : QVariantList();
}

nlohmann::ordered_json als_json(const QVariant& wert) {
  const QJsonArray huelle{QJsonValue::fromVariant(wert)};
  const auto text = QJsonDocument(huelle).toJson(QJsonDocument::Compact).toStdString();
  const auto j = nlohmann::ordered_json::parse(text, nullptr, false);
  return j.is_array() && !j.empty() ? j[0] : nlohmann::ordered_json();
}

}  // namespace quorvel::sprachnotizen_bruecke
