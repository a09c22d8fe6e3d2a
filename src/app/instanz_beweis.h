#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/lokales_netz.h"

// Proof between two starts of the same user on the single-instance port. A
// loopback port can be reached by every user and held by any program; so
// both ends prove that they know the user's secret (a file only the user can
// read, like extern.json) before a request is obeyed or a holder of the port
// is taken for the running instance. The secret never crosses the line:
// each side answers the other's fresh challenge with an HMAC-SHA256.
namespace quorvel::start::beweis {

inline constexpr const char* DATEI = "einzelinstanz.json";
// First line of a proving connection: this word, a blank, the challenge.
inline constexpr std::string_view KOPF = "beweis ";
// How long a second start waits for the running instance to answer; its
// listener may start only a few seconds after it bound the port.
inline constexpr std::chrono::milliseconds ANTWORT_FRIST{12000};

// The user's secret in `appdata` (64 hexadecimal characters), made on first
// use in a file of mode 0600; nullopt when it can be neither read nor made.
std::optional<std::string> geheimnis(const std::filesystem::path& appdata) noexcept;

// 32 fresh hexadecimal characters.
std::string herausforderung();

std::string mac(std::string_view geheimnis, std::string_view rolle, std::string_view eigene,
                std::string_view fremde);
bool gleich(std::string_view a, std::string_view b) noexcept;

enum class Ausgang { Zugestellt, Fremd, Unerreichbar };

// The sending side: connects, proves both ways, sends `nachricht`, closes.
Ausgang zustellen(int port, std::string_view geheimnis, std::string_view nachricht,
                  std::chrono::milliseconds verbinden_frist = std::chrono::milliseconds(1000),
                  std::chrono::milliseconds antwort_frist = ANTWORT_FRIST);

// The receiving side, after the first line `kopf` arrived: answers the
// challenge and reads the sender's proof and message. The message when the
// proof holds; nullopt otherwise.
std::optional<std::string> annehmen(const netz::Socket& verbindung, std::string_view geheimnis,
                                    std::string_view kopf, std::size_t max_bytes);

}  // namespace quorvel::start::beweis
