#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ci_pflicht.h"

// A PostgreSQL 15 server of the tests' own: a cluster made in a temporary
// folder, listening on a free loopback port, run as an unprivileged user
// when the tests run as root (the server refuses root). It ends with the
// object, also when a test fails, and takes its folder with it.
namespace quorvel::testing {

class PostgresServer {
 public:
  // Makes and starts the cluster; null with the reason in `why_not` when
  // that cannot be done on this machine. Without `durable` commits skip
  // fsync: the tests kill the service, never the machine.
  static std::unique_ptr<PostgresServer> start(std::string& why_not, bool durable = false);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  int port() const { return port_; }
  // A connection URL for `database` on this server.
  std::string url(const std::string& database) const;
  // Creates a new empty database of a name no other caller gets and returns
  // its URL; empty (and the server's complaint in `why_not`) on failure.
  std::string new_database(std::string& why_not);
  // pg_ctl restart: every connection is cut, the server comes back on the
  // same port. True when it is accepting connections again.
  bool restart();

 private:
  PostgresServer(std::filesystem::path folder, bool durable) : folder_(std::move(folder)), durable_(durable) {}
  bool start_cluster();
  // False with what the tool said in `complaint_`.
  bool pg_ctl(const std::string& action, const std::vector<std::string>& extra);

  std::filesystem::path folder_;
  bool durable_;
  int port_ = 0;
  int databases_ = 0;
  std::string complaint_;
};

// Where PostgreSQL cannot start the test is skipped with the reason, except
// under CI, where the server packages are installed and a skip would hide
// that the backend went untested.
inline bool postgres_required() { return im_ci(); }

}  // namespace quorvel::testing

// Ends the current test when `server` is null: a skip with `why_not`, or a
// failure under CI.
#define QUORVEL_SKIP_WITHOUT_POSTGRES(server, why_not)                          \
  do {                                                                         \
    if (!(server)) {                                                           \
      if (::quorvel::testing::postgres_required()) FAIL() << (why_not);        \
      GTEST_SKIP() << (why_not);                                               \
    }                                                                          \
  } while (false)
