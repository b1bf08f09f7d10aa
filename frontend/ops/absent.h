// The answers every absent module shares: nothing done, nothing there.
#pragma once

inline void absent_nothing(void) {}
inline void absent_nothing_int(int) {}
inline void absent_nothing_text(const char *) {}
inline int absent_zero(void) { return 0; }
inline int absent_zero_int(int) { return 0; }
inline int absent_zero_text(const char *) { return 0; }
