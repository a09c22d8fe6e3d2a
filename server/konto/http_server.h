#pragma once

// How the service's HTTP server takes many clients at once. The load
// benchmark's bare handler uses the same, so the two compare like for like.

#include <string>

namespace httplib {
class Server;
}

namespace quorvel::konto {

// Workers, kept-alive connections and no delayed acknowledgements.
void http_einrichten(httplib::Server& server);
// Binds to `adresse` (`port` 0: a free one) with a listen queue long enough
// for a burst of new connections; the port, or -1.
int http_binden(httplib::Server& server, const std::string& adresse, int port);

}  // namespace quorvel::konto
