#pragma once

namespace quorvel::testing {

// A stand-in for llama-server, written as an executable script: answers
// /health with 200 only for the key it found in its environment, and
// nothing else.
inline constexpr const char* LLAMA_ERSATZ = R"(#!/usr/bin/env python3
import http.server, os, sys
port = int(sys.argv[sys.argv.index("--port") + 1])
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        gut = self.headers.get("Authorization") == "Bearer " + os.environ.get("LLAMA_API_KEY", "")
        self.send_response(200 if gut else 401)
        self.end_headers()
    def log_message(self, *a):
        pass
http.server.HTTPServer(("127.0.0.1", port), H).serve_forever()
)";

}  // namespace quorvel::testing
