#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/start/lokales_netz.h"

// Proof between two starts of the same user on the single-instance port. A
// loopback port can be reached by every user and held by any program; so
// both ends prove that they know the user's secret (a file only the user can
// read, like extern.json) before a request is obeyed or a holder of the port
// is taken for the running instance. The secret never crosses the line:
// each side answers the other's fresh challenge with an HMAC-SHA256 that
// also names the port, so a program that passes the lines on to our instance
// on another port cannot stand in for it.
//
// The holder of the port speaks first and proves itself before a second start
// tells it anything but a fresh challenge:
//   instance: "beweis " challenge LF
//   start:    challenge LF
//   instance: proof LF
//   start:    proof LF, message, end of sending
// A caller whose first line is no challenge takes no part in the proof: the
// external trigger's client answers the greeting with its own line.
namespace quorvel::start::beweis {

inline constexpr const char* DATEI = "einzelinstanz.json";
// The instance's greeting: this word, then its challenge.
inline constexpr std::string_view KOPF = "beweis ";
// How long a second start gives the holder of the port to greet and prove
// itself; the instance answers from the moment it holds the port.
inline constexpr std::chrono::milliseconds ANTWORT_FRIST{1000};

// The user's secret in `appdata` (64 hexadecimal characters), made on first
// use in a file of mode 0600; nullopt when it can be neither read nor made.
std::optional<std::string> geheimnis(const std::filesystem::path& appdata) noexcept;

enum class Ausgang { Zugestellt, Fremd, Unerreichbar };

// The sending side: connects, lets the holder of the port prove itself within
// `antwort_frist`, proves itself, sends `nachricht`, closes. A holder that
// does not greet as our instance is Fremd and has received nothing.
// `bewiesen` runs once the holder's proof holds, before the message leaves:
// what a second start grants the instance waits for that proof.
Ausgang zustellen(int port, std::string_view geheimnis, std::string_view nachricht,
                  std::chrono::milliseconds verbinden_frist = std::chrono::milliseconds(1000),
                  std::chrono::milliseconds antwort_frist = ANTWORT_FRIST,
                  const std::function<void()>& bewiesen = {});

// The receiving side of an accepted connection, which the instance opens
// with its greeting: the challenge it sent, or nullopt when it could not.
std::optional<std::string> begruessen(const netz::Socket& verbindung);
// Whether the caller's first line after the greeting is a second start's
// challenge. Every other line is not meant for the proof.
bool ist_antwort(std::string_view zeile);
// The rest of the receiving side, once `antwort` is the caller's challenge to
// the greeting's `eigene`: proves itself and reads the sender's proof and
// message. The message when the proof holds; nullopt otherwise.
std::optional<std::string> annehmen(const netz::Socket& verbindung, std::string_view geheimnis,
                                    std::string_view eigene, std::string_view antwort, std::size_t max_bytes);

}  // namespace quorvel::start::beweis
