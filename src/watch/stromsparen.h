#pragma once

// The efficiency mode of the own process while the program idles hidden.
// The system is asked only when the mode really changes, so calling this
// every minute costs nothing.
namespace quorvel::stromsparen {

// Raises when the system refuses; the recorded mode then stays as it was.
void effizienzmodus(bool an);

// Test seam: forget the mode, so the next call asks the system again.
void vergessen();

}  // namespace quorvel::stromsparen
