#pragma once

#include "platform/com_api.h"

// The media transport controls over MPRIS: every `org.mpris.MediaPlayer2.*`
// name on the session bus is a player, its source the program that owns the
// name. Blocking libdbus calls on a private connection, so the ducking
// thread and the guardian use it alike, with no event loop of the toolkit.
namespace quorvel::platform::mpris {

// The manager's statics on a new connection to the session bus;
// REGDB_E_CLASSNOTREG when there is no session bus.
com::HRESULT statics(void** out);

}  // namespace quorvel::platform::mpris
