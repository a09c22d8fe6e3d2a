#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

class QObject;

// Keeps the setters of interface objects on the interface thread. Worker
// threads still end up calling them, and a Qt object touched from a foreign
// thread is the next crash; so each guarded setter asks here first, and a
// call from elsewhere is logged (W-101) and carried over to the interface
// thread instead of running where it arrived.
namespace quorvel::fadenwache {

// Whether the caller runs on the thread of the application object; false
// without one.
bool im_gui_faden() noexcept;

// The guard at the top of the operation `name` ("Pill.set_state") of
// `ziel`. True: run the operation here and now (on the interface thread, or,
// before any bridge exists, logged and then directly). False: the call was
// logged and handed over, queued, as `spaeter`, which runs on the interface
// thread only while `ziel` still exists; the operation returns without
// effect. `spaeter` must hold copies of the arguments.
bool im_gui_faden(std::string_view name, QObject* ziel, std::function<void()> spaeter) noexcept;

// Sets the log path for W-101 lines (also when the rest fails) and builds the
// bridge on the interface thread. True when a bridge stands and the caller is
// on the interface thread; a second call keeps the bridge.
bool einrichten(const std::optional<std::filesystem::path>& log_pfad = std::nullopt) noexcept;

}  // namespace quorvel::fadenwache
