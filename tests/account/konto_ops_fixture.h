#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "account/account.h"
#include "core/atomic_file.h"
#include "sitzung_fixture.h"

// An account operation against the fake account server, with answers
// scripted in the order of their keys and the bodies read back the same way.
namespace quorvel::testing {

class KontoOpsTest : public SitzungTest {
 protected:
  struct Antwort {
    int status;
    account::Json body = account::Json::object();
  };
  // The next requests of `pfad` answer so, one per attempt.
  void skript(const std::string& pfad, const std::vector<Antwort>& folge) {
    std::vector<FakeKontoServer::Skript> s;
    for (const Antwort& a : folge) s.push_back(FakeKontoServer::text(a.status, a.body.dump(), "application/json"));
    fake.skript(pfad, std::move(s));
  }
  // The bodies sent to `pfad`, keys in the order they were sent.
  std::vector<account::Json> bodies(const std::string& pfad) const {
    std::vector<account::Json> b;
    for (const auto& a : anfragen_an(pfad)) b.push_back(a.roh.empty() ? account::Json() : account::Json::parse(a.roh));
    return b;
  }

  // A signed-in session of `name` with an hour left, stored; as it reads back.
  account::AccountState anmelden(const std::string& name) {
    account::save_state(sitzung(name));
    return account::load_state();
  }

  std::string datei_bytes() const {
    std::error_code ec;
    if (!std::filesystem::exists(datei(), ec)) return "<fehlt>";
    std::ifstream f(datei(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // Where nothing listens: binding port 1 takes privileges nobody uses here.
  static std::string ohne_server() { return "http://127.0.0.1:1"; }
};

// The same with anna signed in, and the disk's faults cleared afterwards.
class AngemeldetOpsTest : public KontoOpsTest {
 protected:
  void SetUp() override {
    KontoOpsTest::SetUp();
    anna = anmelden("anna");
  }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    KontoOpsTest::TearDown();
  }
  account::AccountState anna;
};

}  // namespace quorvel::testing
