#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "core/cancel_event.h"
#include "data_folders.h"
#include "files/sprecher/cloud/lauf.h"
#include "files/sprecher/fehler.h"
#include "selbst_zertifikat.h"

namespace quorvel::sprecher::cloud {
namespace {

namespace fs = std::filesystem;
using fehler::SprecherFehler;

// The cloud service, faked on 127.0.0.1 over HTTPS with a certificate of
// the test's own.
class SprecherCloudHttps : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    cert = work() / "cert.pem";
    const fs::path key = work() / "key.pem";
    ASSERT_TRUE(quorvel::testing::selbst_zertifikat(cert, key));
    server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    server->Post(std::string(PFAD), [this](const httplib::Request& r, httplib::Response& a) {
      ++anfragen;
      angekommen.set();
      if (haengen) freigabe.wait_for(std::chrono::seconds(120));
      // The request reaches this thread through a socket, which no race
      // checker sees: the fields it shares go through the lock.
      const std::lock_guard l(mx);
      auth = r.get_header_value("Authorization");
      typ = r.get_header_value("Content-Type");
      // The server reads the form apart; the request's bytes themselves
      // are checked against a fake transport.
      const auto datei = r.get_file_value("file");
      laenge = datei.content.size();
      dateiname = datei.filename + " " + datei.content_type;
      modell = r.get_file_value("model").content;
      a.status = status;
      a.set_content(antwort, "application/json");
    });
    port = server->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    faden = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::yield();
  }
  void setze_antwort(std::string a) {
    const std::lock_guard l(mx);
    antwort = std::move(a);
  }
  void TearDown() override {
    freigabe.set();
    server->stop();
    faden.join();
    DataFolderTest::TearDown();
  }
  HttpsZiel ziel(bool vertraut) const {
    HttpsZiel z;
    z.host = "127.0.0.1";
    z.port = port;
    // Untrusted: verified against another authority than the server's.
    z.ca_datei = vertraut ? cert : work() / "fremd.pem";
    return z;
  }
  std::string lauf(bool vertraut, const core::CancelEvent* abbruch = nullptr) {
    const CloudSprecher c([] { return std::optional<std::string>("sk-geheim"); },
                          std::make_shared<CloudZustimmung>(work() / "z"), https_transport(ziel(vertraut)));
    std::make_shared<CloudZustimmung>(work() / "z")->erteilen("de");
    try {
      TrennOptionen o;
      o.abbrechen = abbruch;
      const auto [e, saetze] = c.trenne(std::vector<float>(16000, 0.1F), o);
      return "ok " + std::to_string(e.anzahl);
    } catch (const SprecherFehler& f) {
      return f.code + "/" + f.detail;
    }
  }

  fs::path cert;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread faden;
  int port = 0;
  std::atomic<int> anfragen{0};
  std::string auth, typ, dateiname, modell;
  std::size_t laenge = 0;
  int status = 200;
  std::atomic<bool> haengen{false};
  std::mutex mx;
  core::CancelEvent angekommen, freigabe;
  std::string antwort = R"({"segments": [{"start": 0, "end": 1, "speaker": "A", "text": "x"}]})";
};

TEST_F(SprecherCloudHttps, ATrustedServerGetsTheRequest) {
  EXPECT_EQ(lauf(true), "ok 1");
  EXPECT_EQ(anfragen, 1);
  const std::lock_guard l(mx);
  EXPECT_EQ(auth, "Bearer sk-geheim");
  EXPECT_EQ(typ.rfind("multipart/form-data; boundary=----quorvel", 0), 0U);
  EXPECT_GT(laenge, 3000U);
  EXPECT_EQ(dateiname, "ton.mp3 audio/mpeg");
  EXPECT_EQ(modell, "gpt-4o-transcribe-diarize");
}

TEST_F(SprecherCloudHttps, AnUntrustedCertificateIsANetworkFailure) {
  ASSERT_TRUE(quorvel::testing::selbst_zertifikat(work() / "fremd.pem", work() / "fremd.key"));
  EXPECT_EQ(lauf(false), "netz/NetzFehler");
  EXPECT_EQ(anfragen, 0);
}

TEST_F(SprecherCloudHttps, ABodyBeyondEightMebibytesIsNoAnswer) {
  setze_antwort(R"({"segments": [], "x": ")" + std::string(9 * 1024 * 1024, 'a') + "\"}");
  EXPECT_EQ(lauf(true), "cloud_antwort/json");
}

// A server that never answers holds the run only until the user cancels.
TEST_F(SprecherCloudHttps, ACancelEndsAHangingRequest) {
  haengen = true;
  core::CancelEvent abbruch;
  std::string ergebnis;
  std::thread lauf_faden([&] { ergebnis = lauf(true, &abbruch); });
  ASSERT_TRUE(angekommen.wait_for(std::chrono::seconds(60)));
  abbruch.set();
  lauf_faden.join();
  EXPECT_EQ(ergebnis, "abgebrochen/");
}

}  // namespace
}  // namespace quorvel::sprecher::cloud
