#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/logging.h"

namespace quorvel::testing {

// Keeps the messages of every record handed to it, for any thread.
class LogFang : public logging::Handler {
 public:
  std::vector<std::string> zeilen() {
    std::lock_guard l(m_);
    return zeilen_;
  }

 protected:
  void emit(const logging::Record& r) override {
    std::lock_guard l(m_);
    zeilen_.push_back(r.message);
  }

 private:
  std::mutex m_;
  std::vector<std::string> zeilen_;
};

}  // namespace quorvel::testing
