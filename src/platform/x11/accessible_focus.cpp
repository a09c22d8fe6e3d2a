#include "platform/x11/accessible_focus.h"

#include <atspi/atspi.h>

namespace quorvel::platform::x11 {
namespace {

// How many objects one search may look at: a program with a huge tree
// (a long list, a spreadsheet) must not keep the bus thread for good.
constexpr int MOST_OBJECTS = 4000;
constexpr int DEEPEST = 40;
// Each bus call gives up after this long: a program that answers nothing
// for a second is not merely slow.
constexpr int CALL_TIMEOUT_MS = 1000;

struct Search {
  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + FOCUS_LONGEST_SEARCH;
  int seen = 0;
  bool failed = false;
};

bool ok(GError*& error) {
  if (!error) return true;
  g_clear_error(&error);
  return false;
}

bool has_state(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  if (!states) return false;
  const bool has = atspi_state_set_contains(states, state);
  g_object_unref(states);
  return has;
}

FocusKind kind_of(AtspiAccessible* object) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(object, &error);
  if (!ok(error)) return FocusKind::unclear;
  if (role == ATSPI_ROLE_PASSWORD_TEXT) return FocusKind::password;
  switch (role) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_TERMINAL:
      return FocusKind::text;
    default:
      return has_state(object, ATSPI_STATE_EDITABLE) ? FocusKind::text : FocusKind::none;
  }
}

// The focused object below `object`, depth first.
AtspiAccessible* focused_below(AtspiAccessible* object, int depth, Search& search) {
  if (++search.seen > MOST_OBJECTS || depth > DEEPEST || std::chrono::steady_clock::now() > search.until) {
    search.failed = true;
    return nullptr;
  }
  if (depth > 0 && has_state(object, ATSPI_STATE_FOCUSED)) return static_cast<AtspiAccessible*>(g_object_ref(object));
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(object, &error);
  if (!ok(error)) {
    search.failed = true;
    return nullptr;
  }
  for (gint i = 0; i < count && !search.failed; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
    if (!ok(error) || !child) continue;
    AtspiAccessible* found = focused_below(child, depth + 1, search);
    g_object_unref(child);
    if (found) return found;
  }
  return nullptr;
}

// The object's address on the bus: the program's connection and the path.
std::string address_of(AtspiAccessible* object) {
  const AtspiObject* o = ATSPI_OBJECT(object);
  return std::string(o->app && o->app->bus_name ? o->app->bus_name : "") + " " + (o->path ? o->path : "");
}

}  // namespace

Focus AccessibleFocus::focus_of(std::uint32_t pid) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return {};
  GError* error = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop, &error);
  Focus focus{ok(error) ? FocusKind::none : FocusKind::unclear, 0};
  for (gint i = 0; i < apps && focus.kind == FocusKind::none; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    if (!ok(error) || !app) continue;
    const guint app_pid = atspi_accessible_get_process_id(app, &error);
    if (ok(error) && app_pid == pid) {
      Search search;
      AtspiAccessible* focused = focused_below(app, 0, search);
      // The library answers from the states it keeps, which follow the
      // program's notices and so lag behind a move it made a moment ago:
      // the object found is asked afresh, and when it has lost the focus
      // (or none was found) the whole program is searched afresh.
      if (focused) atspi_accessible_clear_cache(focused);
      if (!search.failed && (!focused || !has_state(focused, ATSPI_STATE_FOCUSED))) {
        if (focused) g_object_unref(focused);
        atspi_accessible_clear_cache(app);
        search = Search{};
        focused = focused_below(app, 0, search);
      }
      if (focused) {
        focus = {kind_of(focused), number_of(address_of(focused))};
        g_object_unref(focused);
      } else if (search.failed) {
        focus.kind = FocusKind::unclear;
      }
      g_object_unref(app);
      break;
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return focus;
}

std::uint32_t AccessibleFocus::number_of(const std::string& object) {
  // Numbers are never reused while this lives; should they run out, the
  // count starts over, and only a number handed out long ago can recur.
  if (numbers_.size() + 1 >= (std::size_t{1} << FOCUS_OBJECT_BITS)) numbers_.clear();
  return numbers_.try_emplace(object, static_cast<std::uint32_t>(numbers_.size() + 1)).first->second;
}

AccessibleFocus::AccessibleFocus() : worker_([this](std::stop_token stop) { serve(stop); }) {}

AccessibleFocus::~AccessibleFocus() {
  worker_.request_stop();
  cv_.notify_all();
}

Focus AccessibleFocus::ask(std::uint32_t pid, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const std::uint64_t number = ++asked_;
  pid_ = pid;
  cv_.notify_all();
  if (!cv_.wait_for(lock, limit, [&] { return answered_ >= number; })) return {};
  return answered_ == number ? answer_ : Focus{};
}

void AccessibleFocus::serve(std::stop_token stop) {
  // Only a fresh start that reached the bus may make calls: the library
  // aborts the program on a call without one.
  // The bus's notices (programs that came or went) arrive on a main
  // context of this thread's own, read before each question; the
  // program's interface thread never sees them.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  const bool bus = atspi_init() == 0;
  if (bus) {
    atspi_set_main_context(context);
    atspi_set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS);
  }
  std::uint64_t done = 0;
  std::unique_lock lock(mutex_);
  while (cv_.wait(lock, stop, [&] { return asked_ > done; })) {
    const std::uint64_t number = asked_;
    const std::uint32_t pid = pid_;
    lock.unlock();
    while (g_main_context_iteration(context, FALSE)) {
    }
    const Focus focus = bus ? focus_of(pid) : Focus{};
    lock.lock();
    done = number;
    answered_ = number;
    answer_ = focus;
    cv_.notify_all();
  }
  lock.unlock();
  // The next one made in this process connects afresh (to the bus of its
  // own session, in tests).
  atspi_exit();
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace quorvel::platform::x11
