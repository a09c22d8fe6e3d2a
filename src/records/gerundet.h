#pragma once

// The records' one way to shorten a number to a few decimal places.
namespace quorvel::records {

// The decimal with `stellen` places nearest to the value `x` really holds,
// a tie going to the even last digit: 0.125 gives 0.12 and 2.675 (stored
// a little below) 2.67, where scaling, rounding and scaling back gives 0.13
// and 2.68.
double gerundet(double x, int stellen);

}  // namespace quorvel::records
