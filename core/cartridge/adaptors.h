// Game Genie and Action Replay: cheat adaptors between the console and the cartridge.
#pragma once

#include <cstdint>

struct GameGenieState {
    uint8_t enabled;
    uint16_t regs[32];
    uint16_t old[6];
    uint16_t data[6];
    uint32_t addr[6];
};

struct ActionReplayState {
    uint8_t type;      // 0 absent, 2, 0x12 or 0x22
    uint8_t sw;        // 0 off, 1 on (codes applied), 2 trainer
    uint8_t position;  // the adaptor's switch as the player set it: 0 off, 1 on, 2 trainer
    uint8_t applied;   // the four codes are written into the ROM
    uint16_t regs[13];
    uint16_t old[4];
    uint16_t data[4];
    uint32_t addr[4];
    uint8_t ram[0x10000];
};

extern GameGenieState game_genie;
extern ActionReplayState action_replay;

void game_genie_init(void);
void game_genie_shutdown(void);
void game_genie_reset(int hard);
uint32_t game_genie_read8(uint32_t address);
uint32_t game_genie_read16(uint32_t address);
void game_genie_write8(uint32_t address, uint32_t data);
void game_genie_write16(uint32_t address, uint32_t data);

void action_replay_init(void);
void action_replay_shutdown(void);
void action_replay_reset(int hard);
// Moves the adaptor's switch (0 off, 1 on, 2 trainer); takes effect at once.
void action_replay_set_switch(uint8_t position);
void action_replay_reg_write(uint32_t address, uint32_t data);
void action_replay_exit_write(uint32_t address, uint32_t data);
void action_replay_ram_write8(uint32_t address, uint32_t data);
