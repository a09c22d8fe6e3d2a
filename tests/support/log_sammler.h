#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/logging.h"

namespace quorvel::testing {

// The messages of one log channel while it lives.
class LogSammler {
 public:
  explicit LogSammler(std::string_view kanal) : kanal_(kanal), handler_(std::make_shared<Handler>()) {
    logging::get(kanal_).add_handler(handler_);
  }
  ~LogSammler() { logging::get(kanal_).remove_handler(handler_); }
  LogSammler(const LogSammler&) = delete;
  LogSammler& operator=(const LogSammler&) = delete;

  std::vector<std::string> zeilen() const {
    std::lock_guard lock(handler_->mu);
    return handler_->zeilen;
  }

 private:
  struct Handler : logging::Handler {
    std::mutex mu;
    std::vector<std::string> zeilen;
    void emit(const logging::Record& r) override {
      std::lock_guard lock(mu);
      zeilen.push_back(r.message);
    }
  };
  std::string kanal_;
  std::shared_ptr<Handler> handler_;
};

}  // namespace quorvel::testing
