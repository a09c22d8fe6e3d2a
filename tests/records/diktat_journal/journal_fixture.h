#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "data_folders.h"
#include "records/diktat_journal/journal.h"
#include "test_files.h"
#include "test_rettung.h"

namespace quorvel::diktat_journal::testing {

// 2025-09-11 11:38:05 UTC.
inline constexpr double ELF_UHR = 1757590685.0;

class JournalTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    rettung.basis = appdata();
  }
  void TearDown() override {
    journal.reset();
    file_ops::set_fault_injector(nullptr);
    atomic_file::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }

  // A fresh journal on the test's rescue store, its wall clock at `wand`.
  Journal& neu(Naehte naehte = {}) {
    journal.reset();
    if (!naehte.wand) naehte.wand = [this] { return wand.load(); };
    journal = std::make_unique<Journal>(std::move(naehte));
    journal->setze_rettung(rettung.anschluss());
    journal->setze_protokoll([this](const std::string& kontext, const std::string& text) {
      std::lock_guard lock(protokoll_m);
      protokoll.push_back(kontext + ": " + text);
    });
    return *journal;
  }
  Journal& aktiv() {
    Journal& j = journal ? *journal : neu();
    j.aktivieren();
    return j;
  }

  std::vector<std::string> berichte() {
    std::lock_guard lock(protokoll_m);
    return protokoll;
  }
  fs::path journal_datei() const { return rettung.laufend() / "journal.jsonl"; }
  // The file's lines once everything queued is on disk.
  std::vector<nlohmann::ordered_json> zeilen() {
    EXPECT_TRUE(journal->leeren(30.0));
    std::vector<nlohmann::ordered_json> aus;
    std::string text = quorvel::testing::read_file(journal_datei());
    for (std::size_t anfang = 0, ende; (ende = text.find('\n', anfang)) != std::string::npos; anfang = ende + 1)
      aus.push_back(json_text::parse(text.substr(anfang, ende - anfang)));
    return aus;
  }

  std::atomic<double> wand{ELF_UHR};
  TestRettung rettung;
  std::unique_ptr<Journal> journal;
  std::mutex protokoll_m;
  std::vector<std::string> protokoll;
};

inline std::shared_ptr<const std::vector<float>> ton(std::size_t n = 1600) {
  return std::make_shared<const std::vector<float>>(n, 0.25f);
}

}  // namespace quorvel::diktat_journal::testing
