#pragma once

#include <chrono>
#include <memory>

#include "account/anfragen.h"
#include "account/erneuerung.h"
#include "account/signatur_ring.h"
#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "config_folder.h"
#include "core/config.h"
#include "core/paths.h"
#include "laufender_dienst.h"

// A main bridge against the real account service, in-process on a free
// loopback port of its own: the client trusts the service's signing keys and
// talks to its address; everything is put back after the test.
namespace quorvel::start::testing_bruecke {

class BrueckeAmDienst : public testing::ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    testing::widget_app();
    paths::nutzerordner_vergessen();
    vorbereiten();
    auto e = testing::sofort_bestaetigend(work() / "konto-dienst");
    einstellen(e);
    dienst_ = std::make_unique<testing::LaufenderDienst>(std::move(e));
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(&cfg);
  }
  void TearDown() override {
    if (b) b->arbeit_beenden(std::chrono::seconds(10));
    b.reset();
    dienst_.reset();
    paths::nutzerordner_vergessen();
    ConfigFolderTest::TearDown();
  }
  // What a test needs put back before the service starts.
  virtual void vorbereiten() {}
  // The test's own service settings.
  virtual void einstellen(konto::Einstellungen&) {}

  std::unique_ptr<testing::LaufenderDienst> dienst_;
  config::Config cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
};

}  // namespace quorvel::start::testing_bruecke
