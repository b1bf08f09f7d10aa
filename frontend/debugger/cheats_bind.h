// Fills the shell's cheat hooks (cheat_ops, the reset, state and netplay orders) and the
// 8-bit mappers' bank-switch hook with the cheat engine, its files and Cheat Search.
#pragma once

void cheats_bind(void);
