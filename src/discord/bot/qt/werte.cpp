#include "discord/bot/qt/werte.h"

#include <nlohmann/json.hpp>

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace quorvel::discord_bot::bruecke {

QVariant als_qvariant(const nlohmann::ordered_json& wert) {
  switch (wert.type()) {
    case nlohmann::json::value_t::object: {
      QVariantMap m;
      for (const auto& [k, v] : wert.items()) m.insert(QString::fromStdString(k), als_qvariant(v));
      return m;
    }
    case nlohmann::json::value_t::array: {
      QVariantList l;
      for (const auto& v : wert) l.append(als_qvariant(v));
      return l;
    }
    case nlohmann::json::value_t::string:
      return QString::fromStdString(wert.get<std::string>());
    case nlohmann::json::value_t::boolean:
      return wert.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return qlonglong(wert.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return qulonglong(wert.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return wert.get<double>();
    default:
      return {};
  }
}

nlohmann::ordered_json als_json(const QVariant& wert, bool ganz) {
  switch (wert.typeId()) {
    case QMetaType::QVariantMap: {
      auto o = nlohmann::ordered_json::object();
      const auto m = wert.toMap();
      for (auto it = m.constBegin(); it != m.constEnd(); ++it) o[it.key().toStdString()] = als_json(*it);
      return o;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      auto a = nlohmann::ordered_json::array();
      for (const auto& v : wert.toList()) a.push_back(als_json(v));
      return a;
    }
    case QMetaType::QString:
      return wert.toString().toStdString();
    case QMetaType::Bool:
      return wert.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
      return static_cast<std::int64_t>(wert.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return static_cast<std::uint64_t>(wert.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = wert.toDouble();
      if (ganz && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
      return d;
    }
    default:
      return nullptr;
  }
}

}  // namespace quorvel::discord_bot::bruecke
