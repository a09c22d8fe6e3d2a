#pragma once

#include <QPointer>

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

class QObject;

// Keeps the setters of interface objects on the interface thread. Worker
// threads still end up calling them, and a Qt object touched from a foreign
// thread is the next crash; so each guarded setter asks here first, and a
// call from elsewhere is logged (W-101) and carried over to the interface
// thread instead of running where it arrived. Under the test runner the guard
// is strict: the violation raises instead of being healed, so a test shows it.
namespace quorvel::fadenwache {

// Stack frames in the attachment of a W-101 line.
inline constexpr int RAHMEN = 6;

// Strict mode from outside; the test runner's per-test variable
// (STRENG_MARKE of watch/faden_streng.h) also makes it strict.
inline std::atomic<bool> streng{false};

// A guarded operation called from a foreign thread in strict mode; the
// message is the W-101 line. A failed assertion, not a run-time condition.
class FadenVerstoss : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Whether the caller runs on the thread of the application object; false
// without one.
bool im_gui_faden() noexcept;

// The guard at the top of the operation `name` ("Pill.set_state") of
// `ziel`. True: run the operation here and now (on the interface thread, or,
// before any bridge exists, logged and then directly). False: the call was
// logged and handed over, queued, as `spaeter`, which runs on the interface
// thread unless `ziel` (when given) is gone by then; the operation returns
// without effect. `spaeter` must hold copies of the arguments. Raises
// FadenVerstoss in strict mode instead of handing over; nothing else.
bool im_gui_faden(std::string_view name, QObject* ziel, std::function<void()> spaeter);

// Runs `fn` on the interface thread: at once when already there or when no
// bridge stands (an error of `fn` then reaches the caller), else queued.
// Writes nothing and is never strict.
void ausfuehren(std::function<void()> fn);

// Whether the Qt object behind `obj` still exists.
template <class T>
bool lebt(const QPointer<T>& obj) noexcept {
  return !obj.isNull();
}

// Sets the log path for W-101 lines (also when the rest fails) and builds the
// bridge on the interface thread. True when a bridge stands and the caller is
// on the interface thread; a second call keeps the bridge.
bool einrichten(const std::optional<std::filesystem::path>& log_pfad = std::nullopt) noexcept;

// Where an error of a carried call goes: the start's net for errors of the
// event loop (this library cannot reach it itself). Without one the error is
// dropped; it never unwinds into Qt's event dispatch.
void fehlerhaken_setzen(std::function<void(std::exception_ptr)> haken) noexcept;

}  // namespace quorvel::fadenwache
