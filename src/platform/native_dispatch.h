#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui_api.h"

// Where the messages the system sends or posts to a window of this process
// go first: the toolkit's native event filters, as a window procedure hands
// them over on Windows. The toolkit side registers itself once; without it
// every message gets the system's default handling.
namespace quorvel::platform {

// true: a filter answered the message, with *result as its answer.
using NativeDispatcher = std::function<bool(MSG& msg, std::intptr_t* result)>;

void set_native_dispatcher(NativeDispatcher dispatcher);
bool dispatch_native(MSG& msg, std::intptr_t* result);

}  // namespace quorvel::platform
