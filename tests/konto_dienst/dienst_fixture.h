#pragma once

// A service of its own for each test: in-process on a free loopback port,
// data in a fresh folder, a clock the test moves.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "data_folders.h"
#include "konto/dienst.h"

namespace quorvel::konto::testing {

struct Ergebnis {
  int status = 0;
  nlohmann::json body;
  std::string retry_after;  // the header
};

class DienstTest : public ::testing::Test {
 protected:
  void SetUp() override { starten(); }

  virtual void einstellen(Einstellungen&) {}

  void starten() {
    ordner_ = quorvel::testing::fresh_directory("konto");
    Einstellungen e;
    e.datenordner = ordner_;
    e.sofort_bestaetigen = true;
    e.uhr = [this] { return uhr_.load(); };
    einstellen(e);
    dienst_ = std::make_unique<Dienst>(e);
    dienst_->starten();
    client_ = std::make_unique<httplib::Client>(dienst_->basis());
  }

  Ergebnis roh(const std::string& methode, const std::string& pfad, const std::string& body,
               const std::string& token = {}) {
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    auto res = methode == "GET" ? client_->Get(pfad, h) : client_->Post(pfad, h, body, "application/json");
    if (!res) return {};
    Ergebnis e{res->status, nlohmann::json::parse(res->body, nullptr, false), res->get_header_value("Retry-After")};
    return e;
  }
  Ergebnis post(const std::string& pfad, const nlohmann::json& body, const std::string& token = {}) {
    return roh("POST", pfad, body.dump(), token);
  }
  Ergebnis get(const std::string& pfad, const std::string& token = {}) { return roh("GET", pfad, "", token); }

  // Signs up and in; the token answer.
  nlohmann::json anmelden(const std::string& email, const std::string& pw = "richtig-geheim",
                          const std::string& fingerprint = "fp-1") {
    if (post("/signup", {{"email", email}, {"password", pw}}).status != 200) ADD_FAILURE() << "signup " << email;
    auto r = post("/login", {{"email", email}, {"password", pw}, {"fingerprint", fingerprint},
                             {"device_name", "PC"}, {"app_version", "1.0"}});
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body;
  }

  std::string annehmen(const std::string& access) {
    auto s = get("/legal/status?lang=de", access);
    auto r = post("/legal/accept", {{"terms_version", s.body["terms_version"]},
                                    {"privacy_version", s.body["privacy_version"]},
                                    {"language", "de"},
                                    {"accept_terms", true},
                                    {"acknowledge_privacy", true}},
                  access);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body.value("proof", "");
  }

  std::filesystem::path ordner_;
  std::atomic<int64_t> uhr_{1'800'000'000};
  std::unique_ptr<Dienst> dienst_;
  std::unique_ptr<httplib::Client> client_;
};

// The payload of a token, read without checking (the tests check the
// signature separately).
nlohmann::json payload_von(const std::string& token);

}  // namespace quorvel::konto::testing
