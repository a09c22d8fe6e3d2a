#pragma once

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "dienst_fixture.h"
#include "speicher_postgres.h"

namespace quorvel::konto::testing {

// The service on each storage backend, with one account signed up and in:
// `access` is its access token, `ort` the PostgreSQL database when on that
// backend. Without a PostgreSQL server that backend's cases are skipped.
class DienstJeSpeicher : public DienstTest, public ::testing::WithParamInterface<speicher::testing::Backend> {
 protected:
  explicit DienstJeSpeicher(std::string adresse) : adresse_(std::move(adresse)) {}

  void SetUp() override {
    if (GetParam().postgres) {
      auto& pg = speicher::testing::postgres();
      QUORVEL_SKIP_WITHOUT_POSTGRES(pg.server, pg.warum_nicht);
    }
    DienstTest::SetUp();
    access = anmelden(adresse_)["access"];
  }
  void einstellen(Einstellungen& e) override {
    if (GetParam().postgres) e.speicher_ort = ort = speicher::testing::frische_datenbank();
  }

  std::string access;
  std::string ort;

 private:
  std::string adresse_;
};

}  // namespace quorvel::konto::testing
