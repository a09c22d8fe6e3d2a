#include "sessions/sitzung_kind/nachbar.h"

#include "platform/tcp.h"

namespace quorvel::sitzung_kind {

bool eigener_nutzer(int fd) noexcept { return platform::loopback_peer_is_own_user(fd); }

}  // namespace quorvel::sitzung_kind
