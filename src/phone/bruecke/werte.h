#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QVariant>

// The service's JSON values as the interface reads them: objects as maps,
// arrays as lists, whole numbers as int where they fit.
namespace quorvel::handy::bruecke {

QVariant als_variant(const nlohmann::ordered_json& wert);

}  // namespace quorvel::handy::bruecke
