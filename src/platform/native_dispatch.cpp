#include "platform/native_dispatch.h"

#include <mutex>

namespace quorvel::platform {
namespace {

struct Registered {
  std::mutex mutex;
  NativeDispatcher dispatcher;
};

Registered& registered() {
  static Registered r;
  return r;
}

}  // namespace

void set_native_dispatcher(NativeDispatcher dispatcher) {
  auto& r = registered();
  std::lock_guard guard(r.mutex);
  r.dispatcher = std::move(dispatcher);
}

bool dispatch_native(MSG& msg, std::intptr_t* result) {
  NativeDispatcher dispatcher;
  {
    auto& r = registered();
    std::lock_guard guard(r.mutex);
    dispatcher = r.dispatcher;
  }
  // The filters re-enter the system (a move they cause sends its own
  // messages), so no lock is held while they run.
  return dispatcher && dispatcher(msg, result);
}

}  // namespace quorvel::platform
