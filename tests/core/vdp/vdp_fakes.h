// Test machine for the video chip: fake neighbours and a set-up helper.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct VdpFakes {
    std::vector<int> lines_drawn;  // render_line_hooked calls
    std::vector<int> ntsc_rows;    // NTSC filter calls, by row
    int ntsc_md_calls;
    int ntsc_sms_calls;
    uint8_t special_flags;
    uint8_t boot_cartridge;
    uint8_t io_registers[16];
    std::vector<uint32_t> hook_kinds;
    int watch_addr;  // VRAM byte sampled at each drawn line (-1 none)
    std::vector<int> watched_values;
    std::vector<int> budgets;                     // sprite budget at each drawn line
    std::vector<std::pair<char, int>> irq_calls;  // 'L' late, 'N' now
    std::vector<uint32_t> hook_addresses;
    std::vector<uint32_t> hook_values;
};
extern VdpFakes fakes;

enum { TEST_BITMAP_W = 720, TEST_BITMAP_H = 576 };
extern uint16_t test_bitmap[TEST_BITMAP_W * TEST_BITMAP_H];

// Builds and resets a machine of the given model with every option off.
void vdp_test_machine(uint8_t model, uint8_t pal);
// Mega Drive in Mode 5 with the display on (register 1 = 0x44 | extra), H40 when asked.
void vdp_test_md_mode5(uint8_t pal, bool h40);
// Routes the interrupt outputs into fakes.irq_calls.
void vdp_test_record_irqs(void);
// Records the debugger hook's calls into fakes.
int vdp_test_debug_hook(uint32_t kind, uint32_t size, uint32_t address, uint32_t value);
