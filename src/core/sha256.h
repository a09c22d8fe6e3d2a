#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quorvel::sha256 {

// SHA-256 of `bytes` as 64 lower-case hex digits; empty only when the
// digest could not be computed (no hash is empty, so callers can tell).
std::string hex(std::string_view bytes);

// A digest fed piece by piece, for files too large to hold in memory.
class Stream {
 public:
  Stream();  // raises std::runtime_error when the digest cannot be started
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void update(std::string_view bytes);
  // The digest of everything fed so far, as hex() gives it; ends the stream.
  std::string hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace quorvel::sha256
