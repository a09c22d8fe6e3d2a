#pragma once

// How the service's HTTP server takes many clients at once. The load
// benchmark's bare handler uses the same, so the two compare like for like.
// May include the standard library and cpp-httplib.
//
// The library would give every connection a worker for as long as it
// stays open, while its request head trickles in and while it idles
// between requests: a few hundred slow connections took every worker. Here
// connections wait without a worker, in one thread watching them all,
// until a whole request head has arrived; only then a worker parses and
// answers it, and hands a kept-alive connection back to wait again.

#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace quorvel::konto {

struct HttpGrenzen {
  // From a connection's first byte (or its opening) to the end of the
  // request head, however slowly the bytes come.
  int64_t kopf_frist_ms = 10'000;
  // A kept-alive connection without a new request is closed after this.
  int64_t leerlauf_ms = 30'000;
  // Open connections from one address; further ones are closed at once.
  int je_adresse = 32;
  // The largest body a request may declare on a path without a bound of
  // its own (see HttpServer::koerper_grenze).
  size_t koerper_standard = 1024 * 1024;
};

class HttpServer : public httplib::Server {
 public:
  // With certificate and key: TLS. Raises std::runtime_error when they
  // cannot be used.
  explicit HttpServer(HttpGrenzen grenzen = {}, const std::filesystem::path& zertifikat = {},
                      const std::filesystem::path& schluessel = {});
  ~HttpServer() override;
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds to `adresse` (`port` 0: a free one) with a listen queue long
  // enough for a burst of new connections; the port, or -1.
  int binden(const std::string& adresse, int port);
  // Stops accepting, ends the waiting connections and joins the workers
  // once their requests are answered. Call before destruction when
  // listen_after_bind() runs on another thread.
  void anhalten();
  // Raises the largest body the library reads to at least `n` bytes; a
  // larger cap set before stays.
  void koerper_mindestens(size_t n) { payload_max_length_ = std::max(payload_max_length_, n); }
  // The largest body a `methode` request (HEAD counts as GET) on a path the
  // library matches with `muster` may declare. A larger Content-Length is
  // answered 413 from the head alone, the body left unread, and the
  // connection closed; the first bound whose pattern matches applies. The
  // library's own cap is the largest of all, so without these one path's
  // cap would be every path's.
  void koerper_grenze(const std::string& methode, const std::string& muster, size_t max);

 private:
  // Called by the library's accept loop for each new connection: it goes
  // to the waiting room instead of holding a worker.
  bool process_and_close_socket(socket_t sock) override;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::konto
