#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phone/handy/schluessel.h"

// The pairing code text behind the QR code, and the PC's private IPv4
// addresses at which a phone in the home network reaches the receiver.
// Qt-free; may include core.
namespace quorvel::handy::qr {

inline constexpr std::string_view QR_VORSATZ = "quorvel-koppeln:1:";

// Strict dotted-decimal IPv4 inside 10/8, 172.16/12 or 192.168/16.
bool ist_privat(std::string_view a);

// Where the addresses come from: the host name's IPv4 addresses and the local
// address of the route a UDP socket connected to a target would take (no
// packet is sent). The real system's unless a test passes its own.
struct NetzQuellen {
  std::function<std::vector<std::string>()> host_adressen;
  std::function<std::optional<std::string>(const std::string& ziel)> route_zu;
};
NetzQuellen system_netz();

// The routes' addresses first (in probe order), then the host name's; only
// private ones, each once. Never raises.
std::vector<std::string> private_ipv4_adressen(const NetzQuellen& netz = system_netz()) noexcept;

// std::invalid_argument "Token muss 16 Byte lang sein" before anything else.
std::string qr_text(const schluessel::PcSchluessel& pc, std::string_view pc_name, std::string_view token,
                    double bis, double port, const std::optional<std::vector<std::string>>& adressen = std::nullopt,
                    std::string_view relay = {}, const NetzQuellen& netz = system_netz());

// The JSON object of a pairing code text; every defect is std::invalid_argument.
nlohmann::ordered_json lies_qr_text(std::string_view text);

}  // namespace quorvel::handy::qr
