#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

#include <nlohmann/json.hpp>

#include "files/konverter/erkennung.h"
#include "files/konverter/texte.h"
#include "files/konverter/ziele.h"

// The estimate answer as the tile reads it, for the quick and the measured
// estimate alike; reads only its arguments, so a measuring thread may build it.
namespace quorvel::konverter_bruecke {

QVariantMap antwort(const konverter::erkennung::Erkannt& e, const konverter::ziele::Ziel& ziel,
                    const konverter::ziele::Optionen& opt, const konverter::ziele::Schaetzung& sch, bool gemessen);
QVariantMap schaetz_leer(const std::optional<konverter::texte::T>& grund, const QString& vorher);
// An Understand target's answer: the transcription's time and model check.
QVariantMap schaetz_verstehen(const konverter::erkennung::Erkannt& e, const konverter::ziele::Ziel& ziel);
QVariant json_als_qml(const nlohmann::json& wert);

}  // namespace quorvel::konverter_bruecke
