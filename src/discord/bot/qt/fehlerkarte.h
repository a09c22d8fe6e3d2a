#pragma once

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <stdexcept>
#include <string_view>

// The error map the voice bot's window shows for a failed job: a fixed code
// word and an everyday sentence, never the failure's own message; and the
// loose-value conversions the window's results go through.
namespace quorvel::discord_bot::bruecke {

// The service's code could not be brought in.
class DienstFehlt : public std::runtime_error {
 public:
  DienstFehlt() : std::runtime_error("dienst_fehlt") {}
};

// {code, text}: the service error's own code and sentence; "dienst_fehlt"
// for a service that cannot be had; "unbekannt" with the empty text for any
// other failure, for an empty code and for a code that is a number (an HTTP
// status, not a code word). Never raises.
QVariantMap fehler_aus(std::exception_ptr fehler) noexcept;
QVariantMap fehlerkarte(std::string_view code, std::string_view text);

// A copy of `wert` when it is a map, else an empty map.
QVariantMap als_karte(const QVariant& wert);
// The maps of `wert`, copied in order, when it is a list; else empty.
QVariantList als_liste(const QVariant& wert);

}  // namespace quorvel::discord_bot::bruecke
