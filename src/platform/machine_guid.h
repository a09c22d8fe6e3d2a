#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "platform/clock.h"

// MachineGuid below HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Cryptography: the
// identity Windows gives one installation. This system's counterpart is the
// machine id of systemd (/etc/machine-id), handed out in the GUID's
// 8-4-4-4-12 form.
namespace quorvel::platform {

// The machine GUID in lower case, or the empty text when none can be read.
// Waits at most `deadline` on `clock` for the answer and gives up at once
// when `stop` is requested, so the quit sequence never waits for it.
std::string machine_guid(Clock& clock, Micros deadline, std::stop_token stop = {});

// Test knobs: the read answers (from the file), hangs until its deadline or
// its stop, or finds no value; `set_machine_id_file` reads another file (an
// empty path restores /etc/machine-id).
enum class MachineGuidKnob { Answers, Hangs, Missing };
void set_machine_guid_knob(MachineGuidKnob knob);
void set_machine_id_file(std::filesystem::path file);

}  // namespace quorvel::platform
