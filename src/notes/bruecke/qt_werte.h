#pragma once

#include <QVariant>

#include <nlohmann/json_fwd.hpp>

// JSON values as QML receives them (objects as maps, arrays as lists, null
// as an invalid QVariant) and back. Safe on any thread.
namespace quorvel::sprachnotizen_bruecke {

QVariant als_variant(const nlohmann::ordered_json& wert);
QVariantMap als_map(const nlohmann::ordered_json& objekt);
QVariantList als_liste(const nlohmann::ordered_json& reihe);
nlohmann::ordered_json als_json(const QVariant& wert);

}  // namespace quorvel::sprachnotizen_bruecke
