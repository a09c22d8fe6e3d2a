#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/local_time.h"
#include "data_folders.h"
#include "records/rettung/rettung.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::rettung::testing {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A fresh rescue store per test: own data folders, a fixed time zone, a wall
// clock the test sets, and an active owner the test names.
class RettungTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    stellen(lokal(2025, 3, 1, 9, 5, 7));
    local_time::set_clock([this] {
      return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(uhr_.load())));
    });
    set_owner_quelle([this] {
      std::lock_guard lock(owner_mutex_);
      ++owner_fragen_;
      return owner_fragen_ > owner_wechsel_nach_ ? zweiter_owner_ : owner_;
    });
  }
  void TearDown() override {
    set_owner_quelle(nullptr);
    local_time::set_clock(nullptr);
    atomic_file::set_fault_injector(nullptr);
    file_ops::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }

  static double lokal(int jahr, int monat, int tag, int h, int m, int s) {
    std::tm t{};
    t.tm_year = jahr - 1900;
    t.tm_mon = monat - 1;
    t.tm_mday = tag;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return static_cast<double>(std::mktime(&t));
  }
  void stellen(double sekunden) { uhr_ = sekunden; }
  double jetzt() const { return uhr_.load(); }

  void owner(const std::string& key) {
    std::lock_guard lock(owner_mutex_);
    owner_ = key;
    owner_fragen_ = 0;
    owner_wechsel_nach_ = SIZE_MAX;
  }
  // From the (n+1)th question on, the active owner is `danach`.
  void owner_wechselt(std::size_t n, const std::string& danach) {
    std::lock_guard lock(owner_mutex_);
    owner_fragen_ = 0;
    owner_wechsel_nach_ = n;
    zweiter_owner_ = danach;
  }

  fs::path store() const { return appdata() / "Quorvel" / std::string(ORDNER_NAME); }
  fs::path laufend() const { return store() / std::string(LAUFEND_NAME); }

  static std::vector<float> ton(std::size_t n, float wert = 0.25f) { return std::vector<float>(n, wert); }

  // A save of `sekunden` seconds of audio at `zeit` for `owner_key`.
  fs::path gesichert(double zeit, const std::string& owner_key, double sekunden = 1.0, const std::string& grund = "D-401") {
    SichernAngaben a;
    a.zeit = zeit;
    a.owner_key = owner_key;
    a.grund = grund;
    auto pfad = sichere(ton(static_cast<std::size_t>(sekunden * 16000)), a);
    EXPECT_TRUE(pfad.has_value());
    return pfad.value_or(fs::path());
  }

  static Json neben(const fs::path& pfad) { return json_text::parse(quorvel::testing::read_file(_neben(pfad))); }
  static void neben_setzen(const fs::path& pfad, const Json& daten) {
    json_text::DumpOptions roh;
    roh.ensure_ascii = false;
    quorvel::testing::write_file(_neben(pfad), json_text::dump(daten, roh));
  }

  // The names at the top of the rescue folder, sorted.
  std::vector<std::string> namen() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(store(), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::vector<std::string> namen_von(const std::vector<Eintrag>& eintraege) {
    std::vector<std::string> out;
    for (const auto& e : eintraege) out.push_back(e.name());
    return out;
  }

  // Modified `tage` days before the test's clock.
  void aelter_machen(const fs::path& pfad, double tage) const {
    const auto damals = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(jetzt() - tage * 86400)));
    fs::last_write_time(pfad, std::chrono::file_clock::from_sys(damals));
  }

 private:
  std::atomic<double> uhr_{0};
  std::mutex owner_mutex_;
  std::string owner_ = "local";
  std::string zweiter_owner_;
  std::size_t owner_fragen_ = 0;
  std::size_t owner_wechsel_nach_ = SIZE_MAX;
};

// The bytes of a WAV file with the given form; `daten_laenge` is what the
// header claims, the file holds `frames` frames.
inline std::string wav_datei(int kanaele, int bits, int rate, std::uint32_t frames,
                             std::optional<std::uint32_t> daten_laenge = std::nullopt) {
  const auto u32 = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const auto u16 = [](std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  };
  const std::uint32_t block = static_cast<std::uint32_t>(kanaele * bits / 8);
  const std::uint32_t daten = frames * block;
  std::string s = "RIFF";
  u32(s, 36 + daten);
  s += "WAVEfmt ";
  u32(s, 16);
  u16(s, 1);
  u16(s, static_cast<std::uint16_t>(kanaele));
  u32(s, static_cast<std::uint32_t>(rate));
  u32(s, static_cast<std::uint32_t>(rate) * block);
  u16(s, static_cast<std::uint16_t>(block));
  u16(s, static_cast<std::uint16_t>(bits));
  s += "data";
  u32(s, daten_laenge.value_or(daten));
  for (std::uint32_t i = 0; i < daten; ++i) s += static_cast<char>(i % 7);
  return s;
}

}  // namespace quorvel::rettung::testing
