// Video chip: state, registers, ports, DMA and the renderer's shared machinery.
#pragma once

#include <cstdint>

#include "core.h"

#include "machine.h"

enum : uint32_t {
    VDP_SAVE_SIZE = 66886,
    VDP_LINE_CLOCKS = 3420,
    // Line clock at which the first pixel of the picture is shown (H counter 0x00); a
    // pixel lasts 10 master clocks in H32 and 8 in H40, the video chip's access slots two
    // pixels.
    VDP_H32_FIRST_PIXEL = 760,
    VDP_H40_FIRST_PIXEL = 780,
};

typedef void (*VdpIrqOut)(int level);
typedef void (*VdpDataWrite)(uint32_t data);
typedef uint32_t (*VdpDataRead)(void);
typedef void (*VdpLineFunc)(int line);
typedef void (*VdpPatternFunc)(int count);

struct VdpColumnRange {
    uint8_t left;
    uint8_t right;
    uint8_t enable;
};

struct VdpState {
    uint8_t regs[32];
    uint8_t vram[0x10000];
    uint16_t cram[64];
    uint16_t vsram[64];
    uint8_t sprite_cache[1024];

    uint16_t addr;
    uint16_t command_latch;
    uint8_t code;
    uint8_t pending;
    uint16_t fifo[4];
    uint32_t fifo_next;
    uint32_t fifo_slot_time[4];
    uint32_t fifo_two_slots;
    const uint16_t *fifo_slot_table;
    uint32_t fifo_slot_count;
    int32_t deferred_control;  // also the Game Gear CRAM byte latch

    uint32_t dma_remaining;
    uint16_t dma_source;
    uint8_t dma_kind;
    uint32_t dma_fill_pending;
    uint32_t dma_end_cycle;

    uint16_t status;
    uint8_t h_irq_pending;  // VDP_HINT_PENDING or 0
    uint8_t v_irq_pending;  // VDP_VINT_PENDING or 0
    uint8_t h_int_counter;
    uint32_t vint_cycle;
    uint32_t hblank_start;
    uint32_t hblank_end;
    uint16_t current_line;
    uint16_t frame_lines;
    uint16_t vcount_last;
    const uint8_t *hcount_table;
    uint32_t hv_latch;
    uint8_t interlaced;
    uint8_t interlace_mode2;
    uint8_t odd_field;
    uint16_t sms_vscroll;
    uint16_t collision_position;

    uint16_t plane_a_base;
    uint16_t window_base;
    uint16_t plane_b_base;
    uint16_t sprite_table_base;
    uint16_t hscroll_base;
    uint16_t sprite_table_mask;
    uint16_t sprite_cache_mask;
    uint8_t border;
    uint8_t hscroll_line_mask;
    uint8_t plane_column_mask;
    uint8_t plane_row_shift;
    uint16_t plane_line_mask;
    uint16_t sprite_pixel_budget;

    VdpIrqOut irq_late;
    VdpIrqOut irq_now;
    VdpDataWrite write_data_68k;
    VdpDataRead read_data_68k;
    VdpDataWrite write_data_z80;
    VdpDataRead read_data_z80;
    VdpLineFunc bg_renderer;
    VdpLineFunc sprite_renderer;
    VdpLineFunc sprite_scanner;
    VdpPatternFunc pattern_converter;

    uint8_t pattern_dirty[2048];
    uint16_t dirty_list[2048];
    uint16_t dirty_count;
};

extern VdpState vdp;

// Register bits. Registers 0 and 1 mean other things on the 8-bit chips (the TMS9918
// modes and Mode 4) than in Mode 5: a bit with two names is one bit, read by the mode.
enum : uint8_t {
    VDP_R0_M2 = 0x02,                  // 8-bit: mode bit M2
    VDP_R0_HV_LATCH = 0x02,            // Mode 5: the HV counter holds its value
    VDP_R0_M4 = 0x04,                  // 8-bit: Mode 4
    VDP_R0_FULL_COLOUR = 0x04,         // Mode 5: all three bits of each colour component
    VDP_R0_SPRITE_SHIFT = 0x08,        // Mode 4: sprites 8 pixels to the left
    VDP_R0_HINT_ENABLE = 0x10,         // line interrupt
    VDP_R0_LEFT_COLUMN_BLANK = 0x20,   // Mode 4: the first 8 pixels show the backdrop
    VDP_R0_LOCK_TOP_ROWS = 0x40,       // Mode 4: lines 0-15 do not scroll sideways
    VDP_R0_LOCK_RIGHT_COLUMNS = 0x80,  // Mode 4: columns 24-31 do not scroll vertically

    VDP_R1_SPRITE_ZOOM = 0x01,  // 8-bit: sprites at twice their size
    VDP_R1_SPRITE_16 = 0x02,    // 8-bit: 16-pixel sprites
    VDP_R1_MODE5 = 0x04,
    VDP_R1_M3 = 0x08,           // 8-bit: mode bit M3
    VDP_R1_V30 = 0x08,          // Mode 5: 240 lines
    VDP_R1_M1 = 0x10,           // 8-bit: mode bit M1
    VDP_R1_DMA_ENABLE = 0x10,   // Mode 5
    VDP_R1_VINT_ENABLE = 0x20,  // frame interrupt
    VDP_R1_DISPLAY_ENABLE = 0x40,
    VDP_R1_VRAM_16K = 0x80,  // TMS9918: the 16K memory's address layout

    VDP_R11_COLUMN_VSCROLL = 0x04,  // vertical scroll by pairs of columns
    VDP_R11_EXT_INT_ENABLE = 0x08,  // level 2 interrupt from the controller port

    VDP_R12_H40 = 0x01,  // 320 pixels wide
    VDP_R12_INTERLACE = 0x02,
    VDP_R12_DOUBLE_INTERLACE = 0x06,  // both interlace bits: double resolution
    VDP_R12_SHADOW_HIGHLIGHT = 0x08,

    VDP_R17_WINDOW_RIGHT = 0x80,  // the window lies right of the split
    VDP_R18_WINDOW_DOWN = 0x80,   // the window lies below the split
    VDP_WINDOW_SPLIT = 0x1F,      // field of registers 17 and 18: the split's position
    VDP_R23_SOURCE_HIGH = 0x7F,   // field of register 23: DMA source address bits 17-23
    VDP_R23_DMA_NOT_68K = 0x80,   // fill or copy; clear for a transfer from 68000 memory
};

// The pending flags hold the value of their own enable bit, so that register & flag
// tells whether a pending interrupt reaches the CPU.
enum : uint8_t {
    VDP_HINT_PENDING = VDP_R0_HINT_ENABLE,
    VDP_VINT_PENDING = VDP_R1_VINT_ENABLE,
};

// Status register bits. The 8-bit chips keep the fifth sprite's number in bits 0-4.
enum : uint16_t {
    VDP_STATUS_PAL = 0x001,
    VDP_STATUS_DMA = 0x002,
    VDP_STATUS_HBLANK = 0x004,
    VDP_STATUS_VBLANK = 0x008,
    VDP_STATUS_FIFTH_SPRITE = 0x01F,
    VDP_STATUS_ODD_FIELD = 0x010,
    VDP_STATUS_COLLISION = 0x020,
    VDP_STATUS_SPRITE_OVERFLOW = 0x040,
    VDP_STATUS_VINT = 0x080,  // frame interrupt pending
    VDP_STATUS_FIFO_FULL = 0x100,
    VDP_STATUS_FIFO_EMPTY = 0x200,
};

inline bool vdp_mode5(void) { return (vdp.regs[1] & VDP_R1_MODE5) != 0; }
inline bool vdp_display_enabled(void) { return (vdp.regs[1] & VDP_R1_DISPLAY_ENABLE) != 0; }
inline bool vdp_h40(void) { return (vdp.regs[12] & VDP_R12_H40) != 0; }
// DMA length in words (registers 19-20); 0 stands for 0x10000.
inline uint32_t vdp_dma_length(void) { return ((uint32_t)vdp.regs[20] << 8) | vdp.regs[19]; }
// The low 16 bits of the DMA source word address (registers 21-22).
inline uint32_t vdp_dma_source(void) { return ((uint32_t)vdp.regs[22] << 8) | vdp.regs[21]; }
// Register 23 bits 6-7: 0 or 1 a transfer from 68000 memory, 2 a fill, 3 a copy.
inline uint32_t vdp_dma_kind(void) { return (uint32_t)vdp.regs[23] >> 6; }
// The backdrop colour of register 7: a CRAM index in Mode 5, a colour of the second
// palette in Mode 4 and the TMS modes.
inline uint32_t vdp_backdrop_colour(void) { return vdp.regs[7] & 0x3Fu; }
inline uint32_t vdp_backdrop_colour_m4(void) { return vdp.regs[7] & 0x0Fu; }
// The TMS text mode's foreground colour (register 7 bits 4-7).
inline uint32_t vdp_text_colour_tms(void) { return (uint32_t)vdp.regs[7] >> 4; }
// The current line lies in the picture, not in the border or blanking.
inline bool vdp_line_active(void) { return (int32_t)vdp.current_line < frame_bitmap.viewport.h; }

// Lifecycle and registers.
void vdp_init(void);
void vdp_reset(void);
// The video chip's save-state block, VDP_SAVE_SIZE bytes. The loader replays the
// registers through the normal writes; it returns 0 and changes nothing when length is
// short of the block.
uint32_t vdp_save_state(uint8_t *buffer);
uint32_t vdp_load_state(const uint8_t *buffer, uint32_t length);
void vdp_write_register(uint32_t reg, uint32_t data, uint32_t cycles);
int vdp_irq_ack_68k(int level);
void vdp_update_vcount_last(void);
void vdp_select_m5_renderers(void);
void vdp_select_tms_bg(void);
void vdp_recompute_colors_m5(void);
void vdp_recompute_colors_m4(void);
void vdp_mark_all_dirty(int count);
// Called before the reset that a state load starts with, given the VDP block to be
// loaded: render_reset then keeps the pattern cache, and the next vdp_load_state converts
// again only the rows whose VRAM differs from the present one, or were waiting.
void vdp_hold_pattern_cache(const uint8_t *next_block);
bool vdp_pattern_cache_held(void);
void vdp_set_width(int h40);

// Pattern dirty marking for a VRAM byte address.
inline void vdp_mark_dirty(uint32_t a)
{
    uint32_t p = (a >> 5) & 0x7FF;
    uint8_t bit = (uint8_t)(1u << ((a >> 2) & 7));
    if (vdp.pattern_dirty[p] == 0) vdp.dirty_list[vdp.dirty_count++] = (uint16_t)p;
    vdp.pattern_dirty[p] |= bit;
}

// DMA and access timing.
void vdp_dma_update(uint32_t cycles);
void vdp_dma_from_68k_bus(uint32_t n);
void vdp_dma_from_work_ram(uint32_t n);
void vdp_dma_from_io_area(uint32_t n);
void vdp_dma_fill(uint32_t n);
void vdp_dma_copy(uint32_t n);
void vdp_dma_start(uint32_t cycles, int from_68k);
void vdp_fifo_wait(void);
// The master clock of the video-memory write being made: its slot in a running DMA, else
// the 68000's counter.
uint32_t vdp_write_cycle(void);
void vdp_start_fill(uint32_t cycles, int from_68k);
extern const uint16_t vdp_slots_h32[28];
extern const uint16_t vdp_slots_h40[30];

// Ports.
void vdp_write_control_68k(uint32_t word);
uint32_t vdp_read_status_68k(uint32_t cycles);
uint32_t vdp_read_hv_counter(uint32_t cycles);
void vdp_write_test_register(uint32_t data);
void vdp_write_control_sms(uint32_t byte);
void vdp_write_control_sms_command(uint32_t byte);
void vdp_write_control_tms(uint32_t byte);
void vdp_write_control_z80_m5(uint32_t byte);
uint32_t vdp_read_status_z80(uint32_t cycles);
void vdp_write_data_68k_m5(uint32_t word);
void vdp_write_data_m5(uint32_t word);
uint32_t vdp_read_data_68k_m5(void);
void vdp_write_data_68k_m4(uint32_t word);
uint32_t vdp_read_data_68k_m4(void);
void vdp_write_data_z80_m5(uint32_t byte);
uint32_t vdp_read_data_z80_m5(void);
void vdp_write_data_z80_m4(uint32_t byte);
uint32_t vdp_read_data_z80_m4(void);
void vdp_write_data_sms(uint32_t byte);
void vdp_write_data_gg(uint32_t byte);
void vdp_write_data_sg(uint32_t byte);
void vdp_line_catch_up(uint32_t cycles);
void vdp_set_port_functions(void);
void vdp_build_hcount_tables(void);
extern uint8_t vdp_hcount_h32[3420];
extern uint8_t vdp_hcount_h40[3420];

// Renderer state and the line output.
struct RenderTables {
    uint8_t bg_merge[65536];
    uint8_t sprite_merge[65536];
    uint8_t bg_merge_ste[65536];
    uint8_t sprite_over_sprite[65536];
    uint8_t final_merge_ste[65536];
    uint8_t sprite_merge_8bit[65536];
    uint16_t color_m5[3][512];  // shadow, normal, highlight
    uint16_t color_sms[64];
    uint8_t sprite_cell[1024];
    uint32_t bitplane[65536];
};
extern RenderTables render_tables;
extern uint8_t line_buffer[2][512];
extern uint16_t pixel_palette[256];
extern uint8_t pattern_cache[0x80000];
extern uint8_t sprite_dot_overflow;
extern VdpColumnRange column_split[2];
extern uint8_t sprite_list_count[2];
extern const uint16_t sg_palette[16];
extern const uint8_t tms_to_sms_color[16];

void render_init_tables(void);
void render_reset(void);
void render_update_color_m5(int entry, uint32_t colour);
void render_update_color_m4(int entry, uint32_t value);
void update_pattern_cache_m5(int count);
void update_pattern_cache_m4(int count);
void render_line(int line);
void render_blank_line(int line, int x, int width);
void render_output_line(int line);
// A CRAM write at master clock cycles on a line of the picture while the display is
// off, given before CRAM changes (entry and 9-bit colour): the beam shows the colour.
void render_note_cram_dot(uint32_t cycles, uint32_t entry, uint32_t colour);
// The frame loop at the end of a line with CRAM dots pending: draws the line again with
// them (unless draw is false) and forgets them.
void render_cram_dots(int line, bool draw);
extern uint32_t cram_dots_pending;
void window_clip_setup(void);

// Line renderers, chosen on mode changes.
void render_bg_m5_fullscroll(int line);
void render_bg_m5_vscroll(int line);
void render_bg_m5_vscroll_enhanced(int line);
void render_bg_m5_im2_fullscroll(int line);
void render_bg_m5_im2_vscroll(int line);
// In place of the chosen Mode 5 background renderer on a line of a picture no one sees:
// leaves what the sprites and later lines read. False when the line needs the renderer.
bool render_bg_m5_unseen(int line);
// Merges plane A's line a over plane B's line b in place (bg_merge, or bg_merge_ste).
void render_merge_planes(uint8_t *b, const uint8_t *a, uint32_t width, bool ste);
void render_sprites_m5(int list);
void render_sprites_m5_ste(int list);
void render_sprites_m5_im2(int list);
void render_sprites_m5_im2_ste(int list);
void parse_sprites_m5(int line);
void parse_sprites_m5_im2(int line);
void render_bg_mode4(int line);
void render_sprites_m4(int list);
void parse_sprites_m4(int line);
void render_bg_tms_graphics1(int line);
void render_bg_tms_graphics2(int line);
void render_bg_tms_multicolor(int line);
void render_bg_tms_multicolor_m2(int line);
void render_bg_tms_text(int line);
void render_bg_tms_text_m2(int line);
void render_bg_tms_invalid(int line);
void render_sprites_tms(int list);
void parse_sprites_tms(int line);
extern const VdpLineFunc vdp_bg_renderer_table[16];
