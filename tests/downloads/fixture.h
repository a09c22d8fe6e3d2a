#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "../models/downloader/download_fixture.h"
#include "core/paths.h"
#include "downloads/dienst.h"
#include "downloads/freigabe.h"
#include "downloads/schluessel.h"
#include "models/models_catalog.h"

// The real download service in-process on a free loopback port, over a
// release folder made by its own command from a pins file of the test's,
// with the fake public hub on 127.0.0.1: the pinned multilingual model lies
// there under its hub address, which answers with a redirect of its own to
// the hub's file store, as the real hub's does. The download layer follows
// plain-http redirects to that hub only; every other pin stays a placeholder.
namespace quorvel::downloads {

namespace fs = std::filesystem;

class DienstTest : public downloader::DownloadTest {
 protected:
  static constexpr std::int64_t GROESSE = 300000;
  static constexpr unsigned SAAT = 7;
  static constexpr const char* REPO = "testhub/whisper";
  static constexpr const char* HUB_NAME = "ggml-large-v3-turbo-q5_0.bin";
  static constexpr const char* PFAD = "models/multilingual/ggml-large-v3-turbo.bin";

  void SetUp() override {
    DownloadTest::SetUp();
    for (const char* name : {"HF_HUB_CACHE", "HUGGINGFACE_HUB_CACHE", "HF_HOME"}) ::unsetenv(name);
    sha = sha256::hex(Host::bytes(SAAT, 0, GROESSE));
    std::string text;
    ASSERT_FALSE(file_ops::read(models_catalog::standard_quellen().pins, text));
    pins = nlohmann::ordered_json::parse(text);
    pins["hub_basis"] = "http://127.0.0.1:" + std::to_string(hub.port());
    pins["whisper_ggml"]["repo"] = REPO;
    pins["whisper_ggml"]["revision"] = revision;
    pins["multilingual"]["ggml"] = {{"size", GROESSE}, {"sha256", sha}};
    // Parakeet's shipped pins would add rows of their own to the redirect
    // table; the tests count the rows of the Whisper files they pin.
    if (pins.contains("parakeet")) pins["parakeet"]["hf_stand"] = "PLATZHALTER-parakeet";
    pins_datei = work() / "pins.json";
    testing::write_file(pins_datei, pins.dump());
    models_catalog::laden({pins_datei, {}});
    paths::set_frozen_for_tests(true);
    cdn("/cdn/" + sha, GROESSE, SAAT);
    freigabe = work() / "freigabe";
    machen();
    dienst = std::make_unique<Dienst>(Einstellungen{freigabe, "127.0.0.1", 0});
    dienst->starten();
    downloader::set_netzeinstellungen({dienst->basis(), {{"127.0.0.1", 1}, {"127.0.0.1", 1}}});
    const std::string erlaubt = "http://127.0.0.1:" + std::to_string(hub.port()) + "/";
    downloader::intern::set_umleitungs_seam([erlaubt](const std::string& url) { return url.rfind(erlaubt, 0) == 0; });
  }
  void TearDown() override {
    downloader::intern::set_umleitungs_seam({});
    dienst.reset();
    paths::set_frozen_for_tests(std::nullopt);
    models_catalog::laden();
    DownloadTest::TearDown();
  }

  // The release folder made again from the test's pins.
  Freigabebericht machen(Freigabeauftrag a = {}) {
    a.ordner = freigabe;
    a.model_pins = pins_datei;
    if (a.version.empty()) a.version = "1.2.3";
    if (a.jetzt == 0) a.jetzt = 1'800'000'000;
    return freigabe_machen(a, schluessel());
  }
  Freigabeschluessel schluessel() const { return Freigabeschluessel::laden(work() / "daten" / "release.key"); }

  // The hub's address of the pinned file, and `mal` redirects of it to the
  // file store (the hub's own redirect, once per request).
  std::string hub_pfad() const { return "/" + std::string(REPO) + "/resolve/" + revision + "/" + HUB_NAME; }
  void hub_leitet_um(int mal, const std::string& ziel) {
    hub.datei(hub_pfad(), GROESSE, SAAT);
    hub.fehler(hub_pfad(), std::vector<Host::Fehler>(static_cast<std::size_t>(mal), Host::umleitung(ziel)));
  }
  void cdn(const std::string& pfad, std::int64_t groesse, unsigned saat) { hub.datei(pfad, groesse, saat); }
  std::string server_url(const std::string& pfad) const { return dienst->basis() + "/" + pfad; }

  const std::string revision = std::string(40, 'e');
  std::string sha;
  nlohmann::ordered_json pins;
  fs::path pins_datei;
  fs::path freigabe;
  Host& hub = host;
  std::unique_ptr<Dienst> dienst;
  testing::EnvRestore hf_{{"HF_HUB_CACHE", "HUGGINGFACE_HUB_CACHE", "HF_HOME"}};
};

}  // namespace quorvel::downloads
