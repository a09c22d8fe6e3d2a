#include "platform/trace.h"

#include <algorithm>

namespace quorvel::platform {

void Trace::add(Micros at, std::string kind, std::string detail, Hwnd hwnd) {
  std::lock_guard guard(mutex_);
  entries_.push_back(TraceEntry{at, std::move(kind), std::move(detail), hwnd});
}

std::vector<TraceEntry> Trace::entries() const {
  std::lock_guard guard(mutex_);
  return entries_;
}

std::vector<TraceEntry> Trace::of_kind(std::string_view kind) const {
  std::lock_guard guard(mutex_);
  std::vector<TraceEntry> found;
  std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(found),
               [&](const TraceEntry& e) { return e.kind == kind; });
  return found;
}

std::size_t Trace::count(std::string_view kind) const {
  std::lock_guard guard(mutex_);
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [&](const TraceEntry& e) { return e.kind == kind; }));
}

void Trace::clear() {
  std::lock_guard guard(mutex_);
  entries_.clear();
}

}  // namespace quorvel::platform
