#pragma once

// The download service quorvel-downloads: answers the paths the desktop
// program asks of its releases address from one release folder. A path the
// folder's redirect table names (a public model file, pinned by revision)
// is answered with a redirect to its pinned address; every other path is a
// file of the folder, with ranges, or 404. May include only the standard
// library; the HTTP server stays inside dienst.cpp.

#include <filesystem>
#include <memory>
#include <string>

namespace quorvel::downloads {

// The redirect table's file name inside the release folder.
inline constexpr const char* UMLEITUNGEN = "umleitungen.json";

struct Einstellungen {
  std::filesystem::path ordner;  // the release folder
  std::string adresse = "127.0.0.1";
  int port = 0;  // 0: a free one
};

class Dienst {
 public:
  explicit Dienst(Einstellungen e);
  ~Dienst();
  Dienst(const Dienst&) = delete;
  Dienst& operator=(const Dienst&) = delete;

  // Listens and serves on a thread of its own; the port. Raises
  // std::runtime_error when it cannot listen.
  int starten();
  // Stops serving; open transfers end. Idempotent.
  void anhalten();
  std::string basis() const;  // "http://<adresse>:<port>"

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::downloads
