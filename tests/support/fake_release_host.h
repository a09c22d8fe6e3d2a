#pragma once

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <string>
#include <utility>
#include <vector>

#include "fake_model_host.h"

// The release server of the update tests on 127.0.0.1: the feed naming one
// full release, its package (served with Range, per-path faults from the
// model host underneath), versions.json and killswitch.json.
namespace quorvel::testing {

inline std::string sha256_von(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

class FakeReleaseHost {
 public:
  // The feed's base address (no trailing "/").
  std::string basis() const { return host.url(""); }

  // The feed names `version` in `datei` with these bytes; the package is
  // served under its name. Gives the package's SHA-256.
  std::string freigabe(const std::string& version, const std::string& datei, const std::string& bytes) {
    const std::string sha = sha256_von(bytes);
    host.inhalt("/" + datei, bytes);
    feed({{"version", version}, {"datei", datei}, {"groesse", bytes.size()}, {"sha256", sha}});
    return sha;
  }
  void feed(const nlohmann::json& j) { host.inhalt("/feed.json", j.dump()); }
  void versions(const nlohmann::json& j) { host.inhalt("/versions.json", j.dump()); }
  void killswitch(const std::string& umschlag) { host.inhalt("/killswitch.json", umschlag); }
  void fehler(const std::string& path, std::vector<FakeModelHost::Fehler> folge) { host.fehler(path, std::move(folge)); }

  FakeModelHost host;
};

}  // namespace quorvel::testing
