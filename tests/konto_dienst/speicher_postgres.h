#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "postgres_server.h"

// The PostgreSQL server of this test process, shared by its tests: each
// test takes a database of its own on it.
namespace quorvel::konto::speicher::testing {

struct PostgresLauf {
  std::unique_ptr<quorvel::testing::PostgresServer> server;  // null when it cannot run here
  std::string warum_nicht;
};

// Started at the first call, stopped when the process ends.
PostgresLauf& postgres();

// The URL of a new empty database; raises SpeicherFehler with the reason
// when there is none.
std::string frische_datenbank();

// The backends a test runs on, by name, for tests with a setup of their
// own around the store.
struct Backend {
  std::string name;
  bool postgres = false;
};
inline void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }
inline std::string backend_name(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

// Waits until `erfuellt` holds, bounded so that a store or service that
// never comes back fails the test instead of hanging it.
bool warten_bis(const std::function<bool()>& erfuellt);

// Sets the flag when it goes out of scope, also on a failed assertion, so
// load threads joined after it stop.
struct Anhalten {
  std::atomic<bool>& ende;
  ~Anhalten() { ende = true; }
};

}  // namespace quorvel::konto::speicher::testing
