#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QVariant>

// The service's JSON values as the window's variants and back.
namespace quorvel::discord_bot::bruecke {

// Objects become maps (fields in the record's order lost), arrays lists,
// null an invalid variant.
QVariant als_qvariant(const nlohmann::ordered_json& wert);
// `ganz`: a whole double (QML has only one number type) becomes an integer,
// for the fields the service takes as whole numbers only.
nlohmann::ordered_json als_json(const QVariant& wert, bool ganz = false);

}  // namespace quorvel::discord_bot::bruecke
