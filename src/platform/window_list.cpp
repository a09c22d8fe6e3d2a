#include "platform/window_list.h"

#include "platform/backend.h"

namespace quorvel::platform {

std::shared_ptr<WindowListApi> window_list_api() {
  // The desktops that can list windows offer it on their window facility,
  // so the list always belongs to the desktop window_api() answers for.
  return std::dynamic_pointer_cast<WindowListApi>(window_api());
}

}  // namespace quorvel::platform
