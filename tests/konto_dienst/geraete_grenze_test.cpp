#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "dienst_je_speicher.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;
using speicher::testing::Backend;

// More than the limit, and no more than the attempts the rate limits let
// through in one window: sign-ins of one account, guest starts of one address.
constexpr int ANMELDUNGEN = 10;
constexpr int GAESTE = 25;

// Sign-ins of one account at once, each from another device, on each
// storage backend: the device limit holds however they interleave.
class GeraeteGrenze : public DienstJeSpeicher {
 protected:
  GeraeteGrenze() : DienstJeSpeicher("grenze@example.org") {}

  // Sends `body` with fingerprint "fp-par-<i>" from `anzahl` threads at
  // once; the answers' statuses.
  std::vector<int> zugleich(const std::string& pfad, const json& body, int anzahl) {
    std::vector<int> status(anzahl, 0);
    std::atomic<int> bereit{0};
    {
      std::vector<std::jthread> faeden;
      for (int i = 0; i < anzahl; ++i) {
        faeden.emplace_back([&, i] {
          httplib::Client c(dienst_->basis());
          c.set_read_timeout(std::chrono::seconds(60));
          json b = body;
          b["fingerprint"] = "fp-par-" + std::to_string(i);
          const std::string text = b.dump();
          ++bereit;
          while (bereit < anzahl) std::this_thread::yield();
          auto res = c.Post(pfad, text, "application/json");
          status[i] = res ? res->status : -1;
        });
      }
    }
    return status;
  }
};

TEST_P(GeraeteGrenze, ConcurrentSignInsNeverPassTheDeviceLimit) {
  // One session is there already (the fixture's).
  const auto status =
      zugleich("/login", {{"email", "grenze@example.org"}, {"password", "richtig-geheim"}}, ANMELDUNGEN);
  EXPECT_EQ(std::count(status.begin(), status.end(), 200), 4) << ::testing::PrintToString(status);
  EXPECT_EQ(std::count(status.begin(), status.end(), 409), ANMELDUNGEN - 4) << ::testing::PrintToString(status);
  EXPECT_EQ(get("/devices", access).body["devices"].size(), 5u);
}

TEST_P(GeraeteGrenze, ConcurrentGuestStartsOfOneDeviceKeyNeverPassTheDeviceLimit) {
  const auto status = zugleich("/gast/start", {{"geraet", std::string(64, 'c')}}, GAESTE);
  EXPECT_EQ(std::count(status.begin(), status.end(), 200), 5) << ::testing::PrintToString(status);
  EXPECT_EQ(std::count(status.begin(), status.end(), 409), GAESTE - 5) << ::testing::PrintToString(status);
  // A device that got in signs in again: it takes its own old place.
  const auto drin = std::find(status.begin(), status.end(), 200) - status.begin();
  auto wieder = post("/gast/start", {{"geraet", std::string(64, 'c')}, {"fingerprint", "fp-par-" + std::to_string(drin)}});
  ASSERT_EQ(wieder.status, 200) << wieder.body.dump();
  EXPECT_EQ(get("/devices", wieder.body["access"]).body["devices"].size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Backends, GeraeteGrenze, ::testing::Values(Backend{"Sqlite"}, Backend{"Postgres", true}),
                         speicher::testing::backend_name);

}  // namespace
}  // namespace quorvel::konto::testing
