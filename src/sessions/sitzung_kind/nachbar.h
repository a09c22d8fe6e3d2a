#pragma once

// Who is on the other end of a loopback connection: only a process of our
// own user may drive a recording or be driven by it, since every local
// user can reach a loopback port.
namespace quorvel::sitzung_kind {

// The connected TCP socket `fd` leads to a process of this user on this
// machine. False when that cannot be told. Never raises.
bool eigener_nutzer(int fd) noexcept;

}  // namespace quorvel::sitzung_kind
