#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/file_ops.h"
#include "core/sha256.h"
#include "data_folders.h"
#include "fake_model_host.h"
#include "models/downloader.h"
#include "models/downloader/intern.h"
#include "models/downloader/transfer.h"
#include "platform/clock.h"
#include "platform/disk_space.h"
#include "platform/tcp.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::downloader {

// Virtual time that records every pause.
class PausenUhr final : public platform::Clock {
 public:
  platform::Micros now() override { return zeit.now(); }
  void sleep_for(platform::Micros d) override {
    pausen.push_back(std::chrono::duration<double>(d).count());
    zeit.advance(d);
  }
  bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, platform::Micros timeout,
                const std::function<bool()>& ready) override {
    return zeit.wait_for(cv, lock, timeout, ready);
  }
  platform::VirtualClock zeit;
  std::vector<double> pausen;
};

// The caller's own cancel: not a standard type, so it always passes.
struct Abbruch : std::runtime_error {
  Abbruch() : std::runtime_error("abgebrochen") {}
};

struct Bericht {
  std::int64_t done, total;
  bool operator==(const Bericht&) const = default;
};

// Every test downloads into its own folder from the loopback host, on
// virtual time, and probes nothing but 127.0.0.1.
class DownloadTest : public testing::DataFolderTest {
 protected:
  using Host = testing::FakeModelHost;

  void SetUp() override {
    DataFolderTest::SetUp();
    set_netzeinstellungen({"http://127.0.0.1:1", {{"127.0.0.1", 1}, {"127.0.0.1", 1}}});
    set_probe([](const std::string& host, int port, double) {
      EXPECT_EQ(host, "127.0.0.1") << "a test probed the outside";
      return host == "127.0.0.1" && platform::host_reachable(host, port, std::chrono::milliseconds(500));
    });
  }
  void TearDown() override {
    intern::set_transport_seam({});
    intern::set_umleitungs_seam({});
    set_probe({});
    set_netzeinstellungen(standard_netzeinstellungen());
    platform::set_statvfs({});
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }

  // A file of `size` bytes at `path` on the host; its SHA-256.
  std::string datei(const std::string& path, std::int64_t size, unsigned seed = 1) {
    host.datei(path, size, seed);
    return sha256::hex(Host::bytes(seed, 0, size));
  }
  std::string ziel(const std::string& name = "m.bin") const { return (work() / "modelle" / name).string(); }
  Optionen mit(std::optional<std::string> sha, std::optional<std::int64_t> size) {
    Optionen o;
    o.sha256 = std::move(sha);
    o.expected_size = size;
    o.uhr = uhr;
    o.progress.report = [this](std::int64_t d, std::int64_t t) { berichte.push_back({d, t}); };
    return o;
  }
  std::size_t anfragen() const { return host.anfragen().size(); }

  // A proxy of the machine must not stand between the tests and the host.
  testing::ScopedEnv ohne_proxy{"no_proxy", "127.0.0.1"};
  Host host;
  std::shared_ptr<PausenUhr> uhr = std::make_shared<PausenUhr>();
  std::vector<Bericht> berichte;
};

// The DownloadError a call throws, for its reason and text.
template <class F>
DownloadError fehler_von(F&& f) {
  try {
    f();
  } catch (const DownloadError& e) {
    return e;
  }
  ADD_FAILURE() << "no DownloadError";
  return DownloadError("");
}

}  // namespace quorvel::downloader
