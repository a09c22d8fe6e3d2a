#pragma once

#include <memory>

#include "platform/anmeldedaten.h"

// The credential calls over the desktop's keyring (the Secret Service on the
// session bus, through libsecret). Each entry is one item of the default
// collection with the attributes target, type and user; its secret is the
// blob as raw bytes.
namespace quorvel::platform::cred::linux_keyring {

// Null when there is no session bus to reach a keyring on.
std::shared_ptr<CredApi> bind();

// Drops libsecret's connection to the keyring service, so the next call
// connects anew (a test that started its own bus ends with this).
void disconnect();

}  // namespace quorvel::platform::cred::linux_keyring
