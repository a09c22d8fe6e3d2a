#pragma once

// Rounding to decimal places as the stored files want it: the exact binary
// value is rounded, a tie going to the even last digit: 0.125 gives 0.12 and
// 2.675 (stored a little below) 2.67, where scaling, rounding and scaling
// back gives 0.13 and 2.68.
namespace quorvel::zahl {

double gerundet(double x, int stellen);

}  // namespace quorvel::zahl
