// The set-up's own reading and writing of its proof file.
#include <QVariant>

#include <cmath>
#include <optional>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/kaputt_sicherung.h"
#include "core/text/utf8_text.h"
#include "discord/nachweis/datei.h"
#include "discord/qt/discord_setup.h"

namespace quorvel::discord_einrichtung {

namespace {

namespace fs = std::filesystem;

constexpr const char* STORAGE = "discord.setup.error.storage";
constexpr const char* BEWEIS_FELDER[] = {"step",         "keyStation",  "keySent", "configured",
                                         "testPassed",   "verification", "profileVerified"};

// A file that cannot count; `schema` says whether it is merely of another
// format, which is replaced without keeping a copy.
struct Unlesbar {
  bool schema = false;
};

// A whole decimal number, signed, blanks around it allowed.
std::optional<long long> ganzzahl_aus_text(const std::string& roh) {
  const std::string t(text::strip_utf8(roh));
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (i >= t.size() || t.size() - i > 18) return std::nullopt;
  for (std::size_t k = i; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return std::nullopt;
  }
  return std::stoll(t);
}

int schritt(const Json& daten) {
  const auto it = daten.find("step");
  if (it == daten.end()) return 0;
  long long n = 0;
  if (it->is_boolean()) {
    n = it->get<bool>() ? 1 : 0;
  } else if (it->is_number_integer()) {
    n = it->is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(it->get<unsigned long long>(), 4))
                                 : it->get<long long>();
  } else if (it->is_number_float()) {
    const double d = it->get<double>();
    if (!std::isfinite(d)) throw Unlesbar{};
    n = d > 4 ? 4 : d < 0 ? 0 : static_cast<long long>(std::trunc(d));
  } else if (it->is_string()) {
    const auto zahl = ganzzahl_aus_text(it->get<std::string>());
    if (!zahl) throw Unlesbar{};
    n = *zahl;
  } else {
    throw Unlesbar{};
  }
  return static_cast<int>(std::clamp(n, 0LL, 4LL));
}

int station(const Json& daten) {
  const auto it = daten.find("keyStation");
  if (it == daten.end() || !it->is_number_integer()) return 0;
  for (int n = 0; n <= 3; ++n) {
    if (*it == n) return n;
  }
  return 0;
}

Json als_json(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString: return v.toString().toStdString();
    default: return v.isValid() && !v.isNull() ? Json(v.toString().toStdString()) : Json();
  }
}

bool ist_bool_wahr(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

}  // namespace

void DiscordSetup::_load() {
  std::error_code ec;
  if (!store_ || !fs::exists(*store_, ec)) return;
  const EvidenceReadGuard guard(*store_);
  if (!guard.usable()) {
    stand_["error"] = QString::fromLatin1(STORAGE);
    stand_["phase"] = QStringLiteral("error");
    return;
  }
  _load_saved();
}

void DiscordSetup::_load_saved() {
  bool schema_fehler = false;
  try {
    std::string text;
    if (const auto ec = file_ops::read(*store_, text)) throw std::system_error(ec);
    const Json daten = json_text::parse(text);
    if (!daten.is_object()) throw Unlesbar{};
    const auto s = daten.find("schema");
    if (s == daten.end() || !s->is_number() || *s != SCHEMA) throw Unlesbar{true};
    const bool key_sent = ist_wahr(daten, "keySent");
    bool configured = ist_wahr(daten, "configured") && key_sent;
    const auto kontext = daten.find("contextId");
    const bool passed = configured && ist_wahr(daten, "testPassed") && ist_text(daten, "verification", "manual") &&
                        kontext != daten.end() && kontext->is_string() &&
                        context_ids_.contains(kontext->get<std::string>());
    const bool profil = configured && ist_wahr(daten, "profileVerified") && ist_text(daten, "verification", "profile");
    int step = schritt(daten);
    int key_station = station(daten);
    if (configured && !passed && !profil && key_station < 3) {
      // The page then stands where the user confirms that Discord took the key.
      configured = false;
      key_station = 3;
      step = 1;
    }
    if (step >= 2 && !passed && !profil) step = configured ? 2 : 1;
    stand_["configured"] = configured;
    stand_["testPassed"] = passed;
    stand_["verification"] = QString::fromLatin1(passed ? "manual" : profil ? "profile" : "none");
    stand_["step"] = step;
    stand_["profileVerified"] = profil;
    stand_["keyStation"] = key_station;
    stand_["keySent"] = key_sent;
    geladen_ = _beweis_felder();
    return;
  } catch (const Unlesbar& u) {
    schema_fehler = u.schema;
  } catch (const std::exception&) {
  }
  stand_["error"] = QString::fromLatin1(STORAGE);
  std::error_code ec;
  if (!schema_fehler && fs::exists(*store_, ec)) {
    try {
      kaputt_sicherung::beiseite(*store_, "Discord-Einrichtung nicht lesbar");
    } catch (...) {
    }
  }
}

std::vector<QVariant> DiscordSetup::_beweis_felder() const {
  std::vector<QVariant> felder;
  for (const char* k : BEWEIS_FELDER) felder.push_back(stand_.value(QString::fromLatin1(k)));
  return felder;
}

bool DiscordSetup::_unveraendert_seit_laden() const { return geladen_ && *geladen_ == _beweis_felder(); }

bool DiscordSetup::_persist(const QVariantMap& aenderungen) {
  if (!store_) return true;
  return persist_evidence(*store_, [&] { return _write_saved(aenderungen); });
}

bool DiscordSetup::_write_saved(const QVariantMap& aenderungen) {
  QVariantMap kandidat = stand_;
  for (auto it = aenderungen.begin(); it != aenderungen.end(); ++it) kandidat[it.key()] = it.value();
  Json satz = Json::object();
  for (const char* k : BEWEIS_FELDER) satz[k] = als_json(kandidat.value(QString::fromLatin1(k)));
  satz["schema"] = SCHEMA;
  satz["contextId"] = context_id_;
  if (!write_evidence_file(*store_, satz)) return true;
  const bool manueller_beweis = ist_bool_wahr(kandidat.value("testPassed")) &&
                                kandidat.value("verification").toString() == QLatin1String("manual") &&
                                ist_bool_wahr(kandidat.value("configured")) &&
                                ist_bool_wahr(kandidat.value("keySent"));
  // A complete listening-test proof on disk stays; anything less would
  // otherwise survive a write that meant to take it back.
  if (!manueller_beweis) file_ops::remove(*store_);
  _update({{"error", QString::fromLatin1(STORAGE)}, {"enabled", false}});
  return false;
}

}  // namespace quorvel::discord_einrichtung
