#include "core/logging.h"

#include <algorithm>
#include <map>
#include <shared_mutex>

namespace quorvel::logging {
namespace {

// One lock for the channel tree and every channel's level and handler list.
std::shared_mutex& tree_mutex() {
  static std::shared_mutex m;
  return m;
}

std::map<std::string, std::unique_ptr<Channel>, std::less<>>& channels() {
  static std::map<std::string, std::unique_ptr<Channel>, std::less<>> all;
  return all;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warning: return "WARNING";
    case Level::Error: return "ERROR";
    case Level::Critical: return "CRITICAL";
    case Level::NotSet: break;
  }
  return "NOTSET";
}

std::string default_format(const Record& record) {
  std::string text = record.channel + ": " + record.message;
  if (!record.exception_text.empty()) text += "\n" + record.exception_text;
  if (!record.stack_text.empty()) text += "\n" + record.stack_text;
  return text;
}

void Handler::handle(Record& record) {
  std::lock_guard lock(mutex_);
  if (record.level < level_) return;
  for (const auto& f : filters_) {
    if (!f->filter(record)) return;
  }
  emit(record);
}

void Handler::set_level(Level level) {
  std::lock_guard lock(mutex_);
  level_ = level;
}

Level Handler::level() const {
  std::lock_guard lock(mutex_);
  return level_;
}

void Handler::add_filter(std::shared_ptr<Filter> filter) {
  std::lock_guard lock(mutex_);
  filters_.push_back(std::move(filter));
}

void Handler::remove_filter(const std::shared_ptr<Filter>& filter) {
  std::lock_guard lock(mutex_);
  std::erase(filters_, filter);
}

std::vector<std::shared_ptr<Filter>> Handler::filters() const {
  std::lock_guard lock(mutex_);
  return filters_;
}

void Handler::set_formatter(Formatter formatter) {
  std::lock_guard lock(mutex_);
  formatter_ = std::move(formatter);
}

std::string Handler::format(const Record& record) const {
  std::lock_guard lock(mutex_);
  return formatter_ ? formatter_(record) : default_format(record);
}

void Handler::set_marker(const std::string& name, bool value) {
  std::lock_guard lock(mutex_);
  for (auto& [n, v] : markers_) {
    if (n == name) {
      v = value;
      return;
    }
  }
  markers_.emplace_back(name, value);
}

bool Handler::marker(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (const auto& [n, v] : markers_) {
    if (n == name) return v;
  }
  return false;
}

Channel& get(std::string_view name) {
  {
    std::shared_lock lock(tree_mutex());
    auto& all = channels();
    if (auto it = all.find(name); it != all.end()) return *it->second;
  }
  Channel* parent = nullptr;
  if (!name.empty()) {
    auto dot = name.rfind('.');
    parent = &get(dot == std::string_view::npos ? std::string_view() : name.substr(0, dot));
  }
  std::unique_lock lock(tree_mutex());
  auto& all = channels();
  auto [it, inserted] = all.try_emplace(std::string(name), nullptr);
  if (inserted) {
    it->second = std::make_unique<Channel>(std::string(name));
    it->second->parent_ = parent;
  }
  return *it->second;
}

void Channel::set_level(Level level) {
  std::unique_lock lock(tree_mutex());
  level_ = level;
}

Level Channel::level() const {
  std::shared_lock lock(tree_mutex());
  return level_;
}

Level Channel::effective_level() const {
  std::shared_lock lock(tree_mutex());
  for (const Channel* c = this; c; c = c->parent_) {
    if (c->level_ != Level::NotSet) return c->level_;
  }
  return Level::NotSet;
}

bool Channel::enabled_for(Level level) const { return level >= effective_level(); }

void Channel::add_handler(std::shared_ptr<Handler> handler) {
  std::unique_lock lock(tree_mutex());
  if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) {
    handlers_.push_back(std::move(handler));
  }
}

void Channel::remove_handler(const std::shared_ptr<Handler>& handler) {
  std::unique_lock lock(tree_mutex());
  std::erase(handlers_, handler);
}

std::vector<std::shared_ptr<Handler>> Channel::handlers() const {
  std::shared_lock lock(tree_mutex());
  return handlers_;
}

void Channel::set_propagate(bool propagate) {
  std::unique_lock lock(tree_mutex());
  propagate_ = propagate;
}

void Channel::log(Level level, std::string message, std::string exception_text,
                  std::string stack_text) noexcept {
  try {
    if (!enabled_for(level)) return;
    Record record{name_, level, std::move(message), std::move(exception_text),
                  std::move(stack_text), std::chrono::system_clock::now()};
    // Collect the handlers first: emitting runs without the tree lock, so a
    // handler may itself log or change handlers.
    std::vector<std::shared_ptr<Handler>> chain;
    {
      std::shared_lock lock(tree_mutex());
      for (const Channel* c = this; c; c = c->propagate_ ? c->parent_ : nullptr) {
        chain.insert(chain.end(), c->handlers_.begin(), c->handlers_.end());
      }
    }
    for (const auto& h : chain) {
      try {
        h->handle(record);
      } catch (...) {
        // A failing handler must not take the caller down or stop the others.
      }
    }
  } catch (...) {
  }
}

}  // namespace quorvel::logging
