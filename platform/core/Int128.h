// A 128-bit integer for exact intermediate results of 64-bit fixed-point arithmetic.
#pragma once

__extension__ typedef __int128 Int128;
