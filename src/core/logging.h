#pragma once

#include <fmt/core.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's own logging facility: named channels in a dotted hierarchy
// ("" is the root), records, handlers and filters.
//
// A record made on a channel goes to that channel's handlers, then to its
// parent's, up to the root (unless a channel stops propagation). Each handler
// runs its filters in order on the one shared record: a filter may rewrite it
// (redaction does), and every later filter and handler sees the rewritten
// record. A filter that answers false drops the record for that handler.
namespace quorvel::logging {

enum class Level : int { NotSet = 0, Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL" ("NOTSET" for NotSet).
std::string_view level_name(Level level);

struct Record {
  std::string channel;
  Level level = Level::Info;
  std::string message;         // arguments are merged in when the record is made
  std::string exception_text;  // optional: a caught exception, formatted
  std::string stack_text;      // optional: a call stack
  std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
};

class Filter {
 public:
  virtual ~Filter() = default;
  // May change the record; false drops it for the handler that runs this filter.
  virtual bool filter(Record& record) = 0;
};

using Formatter = std::function<std::string(const Record&)>;

// "<channel>: <message>", then the exception text and the stack text each
// after an LF, as the standard layout appends them.
std::string default_format(const Record& record);

class Handler {
 public:
  virtual ~Handler() = default;

  // Threshold, then the filters, then emit() under this handler's lock.
  void handle(Record& record);

  void set_level(Level level);
  Level level() const;

  void add_filter(std::shared_ptr<Filter> filter);
  void remove_filter(const std::shared_ptr<Filter>& filter);
  std::vector<std::shared_ptr<Filter>> filters() const;

  void set_formatter(Formatter formatter);
  // The record laid out by the formatter (default_format when none is set).
  std::string format(const Record& record) const;

  // Named true/false marks, so a set-up can recognise its own handlers.
  void set_marker(const std::string& name, bool value);
  bool marker(const std::string& name) const;

  virtual void close() {}

 protected:
  virtual void emit(const Record& record) = 0;

 private:
  mutable std::recursive_mutex mutex_;
  Level level_ = Level::NotSet;
  std::vector<std::shared_ptr<Filter>> filters_;
  Formatter formatter_;
  std::vector<std::pair<std::string, bool>> markers_;
};

class Channel {
 public:
  explicit Channel(std::string name) : name_(std::move(name)) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  const std::string& name() const { return name_; }

  void set_level(Level level);  // NotSet: inherit from the parent
  Level level() const;
  Level effective_level() const;
  bool enabled_for(Level level) const;

  void add_handler(std::shared_ptr<Handler> handler);
  void remove_handler(const std::shared_ptr<Handler>& handler);
  std::vector<std::shared_ptr<Handler>> handlers() const;

  void set_propagate(bool propagate);

  // Makes a record and hands it on; never throws.
  void log(Level level, std::string message, std::string exception_text = {},
           std::string stack_text = {}) noexcept;

  template <class... Args>
  void debug(fmt::format_string<Args...> f, Args&&... args) {
    emit_formatted(Level::Debug, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void info(fmt::format_string<Args...> f, Args&&... args) {
    emit_formatted(Level::Info, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void warning(fmt::format_string<Args...> f, Args&&... args) {
    emit_formatted(Level::Warning, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void error(fmt::format_string<Args...> f, Args&&... args) {
    emit_formatted(Level::Error, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void critical(fmt::format_string<Args...> f, Args&&... args) {
    emit_formatted(Level::Critical, f, std::forward<Args>(args)...);
  }

 private:
  friend Channel& get(std::string_view name);

  template <class... Args>
  void emit_formatted(Level level, fmt::format_string<Args...> f, Args&&... args) noexcept {
    if (!enabled_for(level)) return;
    try {
      log(level, fmt::format(f, std::forward<Args>(args)...));
    } catch (...) {
      log(level, "[log line could not be formatted]");
    }
  }

  std::string name_;
  Channel* parent_ = nullptr;
  Level level_ = Level::NotSet;
  bool propagate_ = true;
  std::vector<std::shared_ptr<Handler>> handlers_;
};

// The channel of that name, created on first request; lives for the process.
Channel& get(std::string_view name);
inline Channel& root() { return get(""); }

}  // namespace quorvel::logging
