/*
 * Decodes the video chip's memories into text pages, pictures and cell descriptions, and carries
 * out the palette, VRAM and file actions. bind() points B at the main core's arrays or at the 32X
 * library's regions, and must succeed before any helper reads registers or VRAM through B. Writes
 * go through memory_space_write instead. Drawing a picture also leaves its caption and the plane
 * geometry behind for the later caption and cell text calls. File and color dialogs are reached
 * through vdp_view_host, whose default functions do nothing.
 */
#include "vdp_view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine.h"
#include "memory_spaces.h"
#include "ops/lib32x_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "base/translation.h"
#include "vdp.h"

// Passed to the host's reg_edit by the Edit Register button. vdp_reg_edit_begin takes -1, like any
// number out of range, as register 0.
int vdp_view_register_line = -1;

namespace {

// These defaults report failure, so the callers stop quietly: no "dumped" notice after a save, no
// data to write or free after a load.
bool no_save(void *, const char *, const char *, const char *, const void *, size_t) { return false; }
uint8_t *no_load(void *, const char *, const char *, uint32_t *length)
{
    *length = 0;
    return nullptr;
}
int no_reg_edit(void *, int) { return 0; }
bool no_color(void *, uint32_t, uint32_t *) { return false; }

// Being constexpr, it lets vdp_view_host be filled before any code runs, so its function pointers
// are never null at startup.
constexpr VdpViewHost absent_vdp_view_host(void)
{
    VdpViewHost h = {};
    h.save_file = no_save;
    h.load_file = no_load;
    h.reg_edit = no_reg_edit;
    h.pick_color = no_color;
    return h;
}

}  // namespace

VdpViewHost vdp_view_host = absent_vdp_view_host();

namespace {

enum : uint8_t {
    R0_HINT = 0x10,
    R1_DISPLAY = 0x40,
    R1_VINT = 0x20,
    R1_DMA = 0x10,
    R1_V30 = 0x08,
    R1_MODE5 = 0x04,
    R11_VSCROLL_2CELL = 0x04,
    // Two bits, and h40() accepts either of them.
    R12_H40 = 0x81,
    R12_SHADOW = 0x08,
};

const char LIB_NO_VIEW[] = "The 32X library has no video chip view: use the Plugins folder of the newest zip.";
const char NOT_MD[] = "This view is for Mega Drive games (the video chip of the other consoles works differently).";
const char MODE4[] = "The game has the video chip in its old Master System mode now.";
const char NETPLAY_REFUSAL[] = "The video chip cannot be changed during netplay";
const char BIN_FILTER[] = "Binary files (*.bin)|*.bin|All files (*.*)|*.*";

// The three memories, bound anew for every producer and action.
struct Binding {
    // Bytes are swapped within each 16-bit word, so read it through vram_byte or vram_word.
    const uint8_t *vram;
    // 64 colors. Without the library they are packed as BBBGGGRRR in nine bits; vdp_view_cram_rgb
    // handles both forms.
    const uint16_t *cram;
    const uint8_t *regs;
    bool library;  // CRAM in the chip's 0000 BBB0 GGG0 RRR0 form
};
Binding B;

// 0 bound, 1 the library lacks the memories, 2 not a Mega Drive family machine.
int bind(void)
{
    // Cleared first, so a failed bind leaves null pointers and not those of an earlier game. After
    // a result other than 0 nothing may be read through B.
    B = Binding{};
    if (memory_game_32x()) {
        uint32_t vs = 0, cs = 0, rs = 0;
        uint8_t *v = lib32x_ops.memory(LIB32X_REGION_VRAM, &vs);
        uint8_t *c = lib32x_ops.memory(LIB32X_REGION_CRAM, &cs);
        uint8_t *r = lib32x_ops.memory(LIB32X_REGION_VDP_REGS, &rs);
        // Shorter regions than the chip's would be read past their end.
        if (!v || !c || !r || vs < 0x10000 || cs < 128 || rs < VDP_VIEW_REGISTERS) return 1;
        // The library's sizes are in bytes: 128 bytes of CRAM are the 64 words read here.
        B = Binding{v, (const uint16_t *)c, r, true};
        return 0;
    }
    if (!model_is_md_family(console_model)) return 2;
    B = Binding{vdp.vram, vdp.cram, vdp.regs, false};
    return 0;
}

const char *bind_message(int result) { return result == 1 ? LIB_NO_VIEW : NOT_MD; }

bool pal(void) { return memory_game_32x() ? lib32x_ops.frame_rate() < 55 : pal_mode != 0; }

uint8_t reg(int n) { return B.regs[n]; }
bool h40(void) { return (reg(12) & R12_H40) != 0; }
bool v30(void) { return (reg(1) & R1_V30) != 0; }
// Also the bound for link_chain, whose order arrays hold 80 entries for the larger case.
int sprite_limit(void) { return h40() ? 80 : 64; }
// Only three register bits count: 30 hex gives C000.
uint32_t plane_a_address(void) { return ((uint32_t)reg(2) << 10) & 0xE000; }
uint32_t plane_b_address(void) { return (uint32_t)(reg(4) & 7) << 13; }
// H40 ignores one more low bit than H32: register value 2E gives B000 in H40 and B800 in H32.
uint32_t window_address(void) { return ((uint32_t)reg(3) << 10) & (h40() ? 0xF000 : 0xF800); }
// The 80 sprites of H40 take 640 bytes, so the table lies on a 1024-byte boundary there and on a
// 512-byte one in H32: 7F gives FC00 or FE00.
uint32_t sprite_address(void) { return (uint32_t)(reg(5) & (h40() ? 0x7E : 0x7F)) << 9; }
uint32_t hscroll_address(void) { return ((uint32_t)reg(13) << 10) & 0xFFFF; }
// Only the low two bits are used, so the caller can pass the register shifted and unmasked. The
// value 2 is treated as 32 tiles.
int plane_tiles(int field)
{
    static const int sizes[4] = {32, 64, 32, 128};
    return sizes[field & 3];
}

// The mask wraps addresses at 64 KB, so a table near the end of VRAM continues at 0 and does not
// run past the array.
uint8_t vram_byte(uint32_t a) { return B.vram[(a & 0xFFFF) ^ 1]; }
uint32_t vram_word(uint32_t a) { return ((uint32_t)vram_byte(a) << 8) | vram_byte(a + 1); }

int ram_kind(void) { return memory_game_32x() ? MEM_32X_RAM : MEM_RAM; }
// A negative result from memory_space_read means no byte there; it is shown as 0.
uint8_t ram_byte(uint32_t a)
{
    int b = memory_space_read(ram_kind(), a & 0xFFFF);
    return b < 0 ? 0 : (uint8_t)b;
}

// Written by vdp_view_picture_page and returned by vdp_view_caption, so it describes the last
// picture drawn.
char caption[200];
// Width in tiles and VRAM address of a plane as last drawn. vdp_view_cell_text needs both to turn
// a pointed cell into its entry.
struct PlaneGeometry {
    int width;
    uint32_t address;
};
PlaneGeometry geometry[3];  // Plane A, Plane B, Window

const char *on_off(bool b) { return b ? "on" : "off"; }
// Bits 1 and 2 of register 12: 02 reads as "on", 06 as "double", and the remaining pattern 04 as
// "off".
const char *interlace_word(int r12)
{
    int mode = (r12 >> 1) & 3;
    return mode == 3 ? "double" : mode == 1 ? "on" : "off";
}

void fill(uint32_t *p, size_t n, uint32_t c)
{
    for (size_t i = 0; i < n; i++) p[i] = c;
}

// The link chain from sprite 0: at most the limit's number of entries, ending after an
// entry whose link is 0 or past the limit.
int link_chain(int order[80])
{
    // The count is what stops a chain that loops without reaching 0, such as 0, 1, 2, 1, 2. Such a
    // chain fills the order with repeated numbers up to the limit.
    int limit = sprite_limit(), n = 0, s = 0;
    while (n < limit) {
        order[n++] = s;
        int link = vdp_view_read_sprite(s).link;
        if (link == 0 || link >= limit) break;
        s = link;
    }
    return n;
}

const char *flag(bool on, const char *text) { return on ? tr(text) : ""; }

const char *const register_names[VDP_VIEW_REGISTERS] = {"Mode 1",
                                                        "Mode 2",
                                                        "Plane A Address",
                                                        "Window Address",
                                                        "Plane B Address",
                                                        "Sprite Address",
                                                        "(Unused)",
                                                        "Backdrop Color",
                                                        "(Unused)",
                                                        "(Unused)",
                                                        "H Interrupt Counter",
                                                        "Mode 3",
                                                        "Mode 4",
                                                        "H Scroll Address",
                                                        "(Unused)",
                                                        "Auto Increment",
                                                        "Plane Size",
                                                        "Window Horizontal",
                                                        "Window Vertical",
                                                        "DMA Length Low",
                                                        "DMA Length High",
                                                        "DMA Source Low",
                                                        "DMA Source Mid",
                                                        "DMA Source High"};

// One named register bit. Bits without an entry are labelled by vdp_reg_bit_label with their
// number alone.
struct BitText {
    int reg, bit;
    const char *text;
};
const BitText bit_texts[] = {
    {0x00, 1, "HV counter stop"},           {0x00, 2, "Palette select (leave on)"},
    {0x00, 4, "H interrupt enable"},        {0x01, 2, "Mega Drive mode (leave on)"},
    {0x01, 3, "V30 (240 lines, PAL)"},      {0x01, 4, "DMA enable"},
    {0x01, 5, "V interrupt enable"},        {0x01, 6, "Display enable"},
    {0x01, 7, "128 KB VRAM mode"},          {0x0B, 0, "H scroll mode, low bit"},
    {0x0B, 1, "H scroll mode, high bit"},   {0x0B, 2, "V scroll by 2 columns"},
    {0x0B, 3, "External interrupt enable"}, {0x0C, 0, "H40 (320 pixels)"},
    {0x0C, 1, "Interlace, low bit"},        {0x0C, 2, "Interlace, high bit"},
    {0x0C, 3, "Shadow / highlight"},        {0x0C, 7, "H40 (320 pixels), with bit 0"},
};

// The position carries the meaning: the low two bits are the palette, and 4 or more selects RAM.
// The Tiles picture and the cell text both rely on this order.
const char *const tile_options[8] = {"VRAM, Palette 0", "VRAM, Palette 1", "VRAM, Palette 2", "VRAM, Palette 3",
                                     "RAM, Palette 0",  "RAM, Palette 1",  "RAM, Palette 2",  "RAM, Palette 3"};
const char *const sprite_orders[2] = {"Link Chain", "Table Order"};

// The order must follow the VDP_PAGE_ numbers, as the names are looked up by page. The button
// texts are in the order of the numbers tested in vdp_view_button, and the double && shows as a
// single ampersand on a Windows button.
const ChipViewPage vdp_pages[VDP_PAGES] = {
    {"Registers", false, nullptr, 0, 1, {"Edit Register..."}, 1, false, 0, false},
    {"Palette", true, nullptr, 0, 2, {"Dump Pal", "Load Pal", "YY-CHR Pal", "Gray && Rainbow"}, 4, false, 16, false},
    {"Tiles", true, tile_options, 8, 2, {"Dump VRAM", "Load VRAM"}, 2, false, 8, true},
    {"Sprites", false, sprite_orders, 2, 1, {"Dump"}, 1, false, 0, false},
    {"Plane A", true, nullptr, 0, 1, {}, 0, false, 8, true},
    {"Plane B", true, nullptr, 0, 1, {}, 0, false, 8, true},
    {"Window", true, nullptr, 0, 1, {}, 0, false, 8, true},
    {"Sprite Layer", true, nullptr, 0, 1, {}, 0, false, 0, false},
    {"Sprite Preview", true, chip_view_sprite_options, CHIP_VIEW_SPRITE_OPTIONS, 6, {}, 0, false, 0, false},
    {"H Scroll", true, nullptr, 0, 2, {}, 0, false, 0, false},
    {"V Scroll", true, nullptr, 0, 2, {}, 0, false, 0, false},
};

void say(const char *text) { notice_ops.notify(text); }

// True means the action must be dropped; the player has then already been told why.
bool refuse_netplay(void)
{
    if (!netplay_ops.active()) return false;
    say(tr(NETPLAY_REFUSAL));
    return true;
}

// Takes each color as two bytes, high byte first, starting at color 0. The count must not exceed
// the 128 bytes of CRAM.
void write_cram_bytes(const uint8_t *bytes, int count)
{
    for (int i = 0; i < count; i++) memory_space_write(MEM_CRAM, i, bytes[i]);
}

}  // namespace

const ChipViewDescriptor vdp_view_descriptor = {"VDP Viewer",     vdp_pages,       VDP_PAGES, vdp_view_text_page,
                                                vdp_view_picture, vdp_view_button, nullptr,   vdp_view_cell_text,
                                                vdp_view_caption};

// Three palette lines: grays rising twice, grays falling twice, then a rainbow. Each word is 0BGR
// in hex digits, so 22E is mostly red.
const uint16_t vdp_view_gray_rainbow_words[48] = {
    0x000, 0x222, 0x444, 0x666, 0x888, 0xAAA, 0xCCC, 0xEEE, 0x000, 0x222, 0x444, 0x666, 0x888, 0xAAA, 0xCCC, 0xEEE,
    0xEEE, 0xCCC, 0xAAA, 0x888, 0x666, 0x444, 0x222, 0x000, 0xEEE, 0xCCC, 0xAAA, 0x888, 0x666, 0x444, 0x222, 0x000,
    0x22E, 0x26E, 0x2CE, 0x2EE, 0x2E8, 0x2E4, 0x4E2, 0xAE2, 0xEE2, 0xEA2, 0xE42, 0xE24, 0xE28, 0xE2E, 0xC2E, 0x62E};

const char *vdp_register_name(int r) { return r >= 0 && r < VDP_VIEW_REGISTERS ? register_names[r] : ""; }

// Returns 1 with B bound and message untouched, or 0 with the reason in message, which may be
// null.
int vdp_view_check(char *message, int size)
{
    int b = bind();
    // The mode bit is tested only after a successful bind, because B has no registers otherwise.
    const char *why = b ? bind_message(b) : !(reg(1) & R1_MODE5) ? MODE4 : nullptr;
    if (!why) return 1;
    if (message && size > 0) format_string(message, size, "%s", tr(why));
    return 0;
}

// Returns 0xRRGGBB, or black when nothing can be bound. It binds for itself, so callers need no
// check first.
uint32_t vdp_view_cram_rgb(int entry)
{
    if (bind()) return 0;
    uint32_t c = B.cram[entry & 0x3F];
    uint32_t r, g, b;
    // White is EEE in the library's form and 1FF in the packed one; both give 7, 7, 7.
    if (B.library) r = (c >> 1) & 7, g = (c >> 5) & 7, b = (c >> 9) & 7;
    else r = c & 7, g = (c >> 3) & 7, b = (c >> 6) & 7;
    // Spreads 0-7 over 0-255: 7 becomes 255 and 3 becomes 109.
    return (r * 255 / 7) << 16 | (g * 255 / 7) << 8 | (b * 255 / 7);
}

// Reads one 8-byte table entry; B must be bound and the number is not checked. Positions stay as
// stored, 128 more than on the screen.
VdpSpriteEntry vdp_view_read_sprite(int number)
{
    VdpSpriteEntry s{};
    uint32_t a = sprite_address() + 8u * (uint32_t)number;
    uint32_t w0 = vram_word(a), w2 = vram_word(a + 4), w3 = vram_word(a + 6);
    // The size byte keeps each dimension less 1, width above height: 0D is 4 tiles wide and 2
    // high.
    uint8_t size = vram_byte(a + 2), link = vram_byte(a + 3);
    s.x = (int)(w3 & 0x1FF);
    s.y = (int)(w0 & 0x3FF);
    s.width = ((size >> 2) & 3) + 1;
    s.height = (size & 3) + 1;
    s.link = link & 0x7F;
    s.tile = (int)(w2 & 0x7FF);
    // An attribute word of A801 splits into priority 1, palette 1, no V flip, H flip and tile 1.
    s.palette = (int)((w2 >> 13) & 3);
    s.priority = (int)((w2 >> 15) & 1);
    s.hflip = (int)((w2 >> 11) & 1);
    s.vflip = (int)((w2 >> 12) & 1);
    return s;
}

int vdp_view_text_page(int page, int option, ChipViewLine *lines, int room)
{
    int n = 0;
    if (room <= 0) return 0;
    // Uses bind() alone and not vdp_view_check, so the registers can still be read while the chip
    // is in its old mode.
    if (page == VDP_PAGE_REGISTERS) {
        int b = bind();
        if (b) {
            format_string(lines[0], CHIP_VIEW_LINE, "%s", tr(bind_message(b)));
            return 1;
        }
        // One line for each register, from the top, makes the line number equal to the register
        // number. vdp_view_double_click depends on it, so nothing may be put above them.
        for (int r = 0; r < VDP_VIEW_REGISTERS && n < room; r++)
            format_string(lines[n++], CHIP_VIEW_LINE, "%02X  %-20s %02X", r, tr(register_names[r]), reg(r));
        if (n < room) format_string(lines[n++], CHIP_VIEW_LINE, " ");
        if (n < room)
            format_string(lines[n++], CHIP_VIEW_LINE, "Display %s, %s mode, %s, %s", tr(on_off(reg(1) & R1_DISPLAY)),
                          h40() ? "H40" : "H32", v30() ? "V30" : "V28", pal() ? "PAL" : "NTSC");
        if (n < room)
            format_string(lines[n++], CHIP_VIEW_LINE,
                          "Interrupts: V %s, H %s;  DMA %s;  Interlace %s;  Shadow / Highlight %s",
                          tr(on_off(reg(1) & R1_VINT)), tr(on_off(reg(0) & R0_HINT)), tr(on_off(reg(1) & R1_DMA)),
                          tr(interlace_word(reg(12))), tr(on_off(reg(12) & R12_SHADOW)));
        if (n < room)
            format_string(lines[n++], CHIP_VIEW_LINE,
                          "Plane A %04X, Plane B %04X, Window %04X, Sprites %04X, H scroll %04X", plane_a_address(),
                          plane_b_address(), window_address(), sprite_address(), hscroll_address());
        return n;
    }
    if (page != VDP_PAGE_SPRITES) return 0;
    // The refusal is written into lines[0] and counts as a page of one line.
    if (!vdp_view_check(lines[0], CHIP_VIEW_LINE)) return 1;
    int limit = sprite_limit();
    if (option == 0)
        format_string(lines[n++], CHIP_VIEW_LINE,
                      "Sprite Table at %04X, up to %d sprites, in the order the chip draws them (the link chain).",
                      sprite_address(), limit);
    else
        format_string(lines[n++], CHIP_VIEW_LINE, "Sprite Table at %04X, %d sprites, in the order of the table.",
                      sprite_address(), limit);
    if (n < room) format_string(lines[n++], CHIP_VIEW_LINE, "No.  X     Y     Size  Tile  Pal  Pri  Flip  Link");
    int order[80];
    int count = 0;
    // The chain may be shorter than the table, while table order lists each slot, linked or not.
    if (option == 0) count = link_chain(order);
    else
        for (count = 0; count < limit; count++) order[count] = count;
    // Positions are printed less 128, so a sprite at the screen's top left corner reads 0, 0 and
    // one hidden to the left has a negative X.
    for (int i = 0; i < count && n < room; i++) {
        VdpSpriteEntry s = vdp_view_read_sprite(order[i]);
        std::snprintf(lines[n++], CHIP_VIEW_LINE, "%2d   %-4d  %-4d  %dx%d   %03X   %d    %d    %c%c    %d", order[i],
                      s.x - 128, s.y - 128, s.width, s.height, s.tile, s.palette, s.priority, s.hflip ? 'H' : '-',
                      s.vflip ? 'V' : '-', s.link);
    }
    return n;
}

// Draws one 8 x 8 tile without clipping, so the caller must keep it inside the picture. Color 0 is
// painted like the rest, unlike in vdp_view_draw_sprite.
void vdp_view_draw_tile(uint32_t *picture, int picture_width, int x, int y, int tile, int palette, bool hflip,
                        bool vflip, bool from_ram)
{
    uint32_t colors[16];
    // The 16 colors are fetched once, as each vdp_view_cram_rgb call binds the memories again.
    for (int i = 0; i < 16; i++) colors[i] = vdp_view_cram_rgb(palette * 16 + i);
    uint32_t base = (uint32_t)(tile & 0x7FF) * 32;
    for (int row = 0; row < 8; row++) {
        int sr = vflip ? 7 - row : row;
        for (int col = 0; col < 8; col++) {
            int sc = hflip ? 7 - col : col;
            // A row is 4 bytes with two pixels in each, the left one in the high half. With H
            // flip, column 0 takes source pixel 7: byte 3, low half.
            uint32_t a = base + (uint32_t)sr * 4 + (uint32_t)sc / 2;
            uint8_t byte = from_ram ? ram_byte(a) : vram_byte(a);
            int pixel = (sc & 1) ? byte & 15 : byte >> 4;
            picture[(size_t)(y + row) * (size_t)picture_width + (size_t)(x + col)] = colors[pixel];
        }
    }
}

// Draws a sprite of up to 4 x 4 tiles over what is already in the picture, with x and y as its top
// left pixel.
void vdp_view_draw_sprite(uint32_t *picture, int width, int height, int x, int y, const VdpSpriteEntry &s)
{
    uint32_t colors[16];
    for (int i = 0; i < 16; i++) colors[i] = vdp_view_cram_rgb(s.palette * 16 + i);
    for (int i = 0; i < s.width; i++)
        for (int j = 0; j < s.height; j++) {
            // Tiles run down each column before the next one: in a sprite 3 tiles high, the top of
            // the second column is the first tile plus 3. A flip reverses the order of the tiles
            // as well as the pixels inside them.
            int tile = (s.tile + (s.vflip ? s.height - 1 - j : j) + s.height * (s.hflip ? s.width - 1 - i : i)) & 0x7FF;
            for (int row = 0; row < 8; row++) {
                int sr = s.vflip ? 7 - row : row;
                for (int col = 0; col < 8; col++) {
                    int sc = s.hflip ? 7 - col : col;
                    uint8_t byte = vram_byte((uint32_t)tile * 32 + (uint32_t)sr * 4 + (uint32_t)sc / 2);
                    int pixel = (sc & 1) ? byte & 15 : byte >> 4;
                    int px = x + 8 * i + col, py = y + 8 * j + row;
                    // Color 0 is transparent, and pixels outside the picture are dropped. Nothing
                    // wraps round to the other side.
                    if (!pixel || px < 0 || py < 0 || px >= width || py >= height) continue;
                    picture[(size_t)py * (size_t)width + (size_t)px] = colors[pixel];
                }
            }
        }
}

// Expects vdp_view_check to have passed and does not know the buffer's size. The largest picture
// is a plane of 128 x 128 tiles, 1024 x 1024 pixels.
void vdp_view_picture_page(int page, int option, uint32_t *pixels, int *width, int *height)
{
    *width = *height = 0;
    // A page without a picture thus ends with an empty caption and a size of 0, which
    // vdp_view_picture reports as failure.
    caption[0] = 0;
    switch (page) {
    case VDP_PAGE_PALETTE: {
        *width = 256, *height = 64;
        // Each color is a 16 x 16 square: four palette lines down, 16 entries across.
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 256; x++) pixels[y * 256 + x] = vdp_view_cram_rgb((y / 16) * 16 + x / 16);
        format_string(caption, sizeof caption,
                      "The 64 colors of the 4 palette lines. Point at one for its value, double-click to change it.");
        break;
    }
    case VDP_PAGE_TILES: {
        *width = 256, *height = 512;
        bool ram = option >= 4;
        // 32 tiles to a row: tile 33 goes to pixel 8, 8.
        for (int t = 0; t < 2048; t++)
            vdp_view_draw_tile(pixels, 256, (t & 31) * 8, (t >> 5) * 8, t, option & 3, false, false, ram);
        format_string(caption, sizeof caption,
                      "All 2048 tiles of %s, 32 to a row. Point at one for its details, click to lock it.",
                      tr(ram ? "the 68000's RAM (as if it were VRAM)" : "VRAM"));
        break;
    }
    case VDP_PAGE_PLANE_A:
    case VDP_PAGE_PLANE_B:
    case VDP_PAGE_WINDOW: {
        int w, h;
        uint32_t base;
        // The window's size comes from the screen width mode, not from the plane size register.
        if (page == VDP_PAGE_WINDOW) {
            w = h40() ? 64 : 32, h = 32, base = window_address();
        } else {
            // Register 16 keeps the width in its low bits and the height four bits up: 01 is 64 x
            // 32 tiles.
            w = plane_tiles(reg(16)), h = plane_tiles(reg(16) >> 4);
            base = page == VDP_PAGE_PLANE_A ? plane_a_address() : plane_b_address();
        }
        *width = w * 8, *height = h * 8;
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++) {
                // Entries are 2 bytes, stored row by row: in a plane 64 wide, row 1, column 2 is
                // at base + 132.
                uint32_t e = vram_word(base + 2u * (uint32_t)(r * w + c));
                vdp_view_draw_tile(pixels, w * 8, c * 8, r * 8, (int)(e & 0x7FF), (int)((e >> 13) & 3), (e >> 11) & 1,
                                   (e >> 12) & 1, false);
            }
        // Kept so that cell text uses the layout this picture was drawn with, even if the game
        // changes its registers afterwards.
        geometry[page - VDP_PAGE_PLANE_A] = PlaneGeometry{w, base};
        format_string(caption, sizeof caption,
                      "%s: %d x %d tiles at %04X. Point at a tile for its details, click to lock.",
                      tr(vdp_pages[page].name), w, h, base);
        break;
    }
    case VDP_PAGE_SPRITE_LAYER: {
        *width = 512, *height = 512;
        // The field starts filled with the backdrop color that register 7 selects.
        fill(pixels, 512 * 512, vdp_view_cram_rgb(reg(7) & 0x3F));
        int order[80];
        int n = link_chain(order);
        // Drawn from the end of the chain to its start, because sprites earlier in the chain lie
        // in front and must be painted last.
        for (int i = n - 1; i >= 0; i--) {
            VdpSpriteEntry s = vdp_view_read_sprite(order[i]);
            // Y has 10 bits but the field is 512 high, so the top bit is dropped to bring the
            // sprite into the picture.
            vdp_view_draw_sprite(pixels, 512, 512, s.x, s.y & 0x1FF, s);
        }
        // The visible screen begins at 128, 128 in sprite coordinates: a height of 224 puts the
        // frame on rows 128 to 351.
        int W = h40() ? 320 : 256, H = v30() ? 240 : 224;
        for (int x = 128; x < 128 + W; x++) pixels[128 * 512 + x] = pixels[(127 + H) * 512 + x] = 0x808080;
        for (int y = 128; y < 128 + H; y++) pixels[y * 512 + 128] = pixels[y * 512 + 127 + W] = 0x808080;
        format_string(caption, sizeof caption, "%d sprites in the chain. The gray frame is the screen (%d x %d).", n, W,
                      H);
        break;
    }
    case VDP_PAGE_SPRITE_PREVIEW: {
        // An option outside 0-79 shows sprite 0.
        int number = option > 79 || option < 0 ? 0 : option;
        *width = 128, *height = 44;
        fill(pixels, 128 * 44, 0x202020);
        VdpSpriteEntry s = vdp_view_read_sprite(number);
        vdp_view_draw_sprite(pixels, 128, 44, 0, 0, s);
        // A strip below the sprite shows its 16 palette colors, 8 pixels each. The largest sprite
        // ends at row 31, so the two never overlap.
        for (int y = 34; y <= 41; y++)
            for (int x = 0; x < 128; x++) pixels[y * 128 + x] = vdp_view_cram_rgb(s.palette * 16 + x / 8);
        format_string(caption, sizeof caption, "Sprite %d: %d x %d tiles at %d, %d; tile %03X, palette %d%s%s%s",
                      number, s.width, s.height, s.x - 128, s.y - 128, s.tile, s.palette,
                      flag(s.priority, ", priority"), flag(s.hflip, ", H flip"), flag(s.vflip, ", V flip"));
        break;
    }
    case VDP_PAGE_H_SCROLL: {
        // The graph is turned: each column stands for a screen line and the height for its scroll
        // value.
        int w = v30() ? 240 : 224;
        *width = w, *height = 256;
        fill(pixels, (size_t)w * 256, 0x181818);
        for (int y = 0; y <= 240; y += 16)
            for (int x = 0; x < w; x++) pixels[y * w + x] = 0x303030;
        for (int x = 0; x < w; x += 8)
            for (int y = 0; y < 256; y += 2) pixels[y * w + x] = 0x282828;
        int mode = reg(11) & 3;
        uint32_t table = hscroll_address();
        for (int line = 0; line < w; line++) {
            uint32_t off = mode == 0 ? 0 : mode == 3 ? 4u * (uint32_t)line : 4u * (uint32_t)(line & ~7);
            uint32_t a = vram_word(table + off), b = vram_word(table + off + 2);
            // The 10-bit value is divided by 4 to fit 256 rows: 0 lies on the bottom row, 1023 on
            // the top one. Plane B is drawn second, so green covers red where they meet.
            pixels[(255 - ((a >> 2) & 0xFF)) * w + line] = 0xFF6060;
            pixels[(255 - ((b >> 2) & 0xFF)) * w + line] = 0x60FF60;
        }
        format_string(caption, sizeof caption,
                      "H scroll, %s (the table is at %04X). Plane A red, Plane B green; the height is 0 to 1023.",
                      tr(mode == 0   ? "the whole screen"
                         : mode == 3 ? "every line"
                                     : "every 8 lines"),
                      table);
        break;
    }
    case VDP_PAGE_V_SCROLL: {
        *width = 320, *height = 260;
        fill(pixels, 320 * 260, 0x181818);
        bool columns = (reg(11) & R11_VSCROLL_2CELL) != 0;
        // Either 20 groups 16 pixels wide or one across the picture; both fill its width of 320.
        int groups = columns ? 20 : 1, gw = columns ? 16 : 320;
        for (int g = 0; g < groups; g++) {
            // B has no vertical scroll memory, so these words come through memory_space_read. A
            // byte that cannot be read counts as 0.
            auto word = [](int offset) {
                int hi = memory_space_read(MEM_VSRAM, offset), lo = memory_space_read(MEM_VSRAM, offset + 1);
                return (uint32_t)((hi < 0 ? 0 : hi) << 8 | (lo < 0 ? 0 : lo));
            };
            // A group has Plane A's word and then Plane B's, 4 bytes in all. Dividing by 8 brings
            // 0-1023 to a bar of 0-127 pixels.
            int ha = (int)((word(4 * g) >> 3) & 0x7F), hb = (int)((word(4 * g + 2) >> 3) & 0x7F);
            for (int x = g * gw + 1; x <= g * gw + gw - 2; x++) {
                // Plane A's bars grow up from row 127 and Plane B's from row 257, so even full
                // bars stay apart.
                for (int k = 0; k < ha; k++) pixels[(127 - k) * 320 + x] = 0xFF6060;
                for (int k = 0; k < hb; k++) pixels[(257 - k) * 320 + x] = 0x60FF60;
            }
        }
        format_string(caption, sizeof caption,
                      "V scroll, %s. Plane A red (above), Plane B green (below); the height is 0 to 1023.",
                      tr(columns ? "every 2 columns of tiles (20 of them)" : "the whole screen"));
        break;
    }
    default: break;
    }
}

// Returns 1 only when a picture was drawn. message is filled when the chip cannot be shown, but
// not for a page that has no picture.
int vdp_view_picture(int page, int option, uint32_t *pixels, int *width, int *height, char *message, int size)
{
    *width = *height = 0;
    if (!vdp_view_check(message, size)) return 0;
    vdp_view_picture_page(page, option, pixels, width, height);
    return *width > 0 && *height > 0;
}

const char *vdp_view_caption(void) { return caption; }

// Describes the cell under the pointer. The text stays empty when the chip cannot be shown and on
// pages without cells to describe.
void vdp_view_cell_text(int page, int option, int column, int row, bool locked, char out[CHIP_VIEW_STATUS])
{
    out[0] = 0;
    const char *prefix = locked ? tr("Locked: ") : "";
    // Besides testing the chip's mode, this binds the memories that vram_word reads below.
    if (!vdp_view_check(nullptr, 0)) return;
    if (page == VDP_PAGE_PALETTE) {
        int n = row * 16 + column;
        // The two bytes are read as the game would see them, so the value printed has the same
        // form with either core.
        int hi = memory_space_read(MEM_CRAM, 2 * n), lo = memory_space_read(MEM_CRAM, 2 * n + 1);
        uint32_t rgb = vdp_view_cram_rgb(n);
        format_string(out, CHIP_VIEW_STATUS,
                      "%sColor %d (line %d, entry %d): $%02X%02X, RGB (%d, %d, %d). Double-click to change it.", prefix,
                      n, row, column, hi & 0xFF, lo & 0xFF, (int)(rgb >> 16), (int)((rgb >> 8) & 0xFF),
                      (int)(rgb & 0xFF));
    } else if (page == VDP_PAGE_TILES) {
        int t = row * 32 + column;
        format_string(out, CHIP_VIEW_STATUS, "%sTile %03X at address %04X (%s)", prefix, t, t * 32,
                      tr(option >= 4 ? "68000 RAM" : "VRAM"));
    } else if (page >= VDP_PAGE_PLANE_A && page <= VDP_PAGE_WINDOW) {
        // The position follows the last picture drawn, but the entry is read now and may already
        // differ from what that picture shows.
        const PlaneGeometry &g = geometry[page - VDP_PAGE_PLANE_A];
        uint32_t a = (g.address + 2u * (uint32_t)(row * g.width + column)) & 0xFFFF;
        uint32_t e = vram_word(a);
        format_string(out, CHIP_VIEW_STATUS, "%s%s tile (%d, %d) at %04X: entry %04X, tile %03X, palette %d%s%s%s",
                      prefix, tr(vdp_pages[page].name), column, row, a, e, e & 0x7FF, (int)((e >> 13) & 3),
                      flag((e >> 15) & 1, ", priority"), flag((e >> 11) & 1, ", H flip"),
                      flag((e >> 12) & 1, ", V flip"));
    }
}

// The bytes are in the order write_cram_bytes takes, so a dumped palette can be loaded back
// unchanged.
void vdp_view_palette_bytes(uint8_t out[128])
{
    for (int i = 0; i < 128; i++) {
        int b = memory_space_read(MEM_CRAM, i);
        out[i] = b < 0 ? 0 : (uint8_t)b;
    }
}

// The format has 256 colors of 3 bytes. The game's 64 fill the first 192 bytes and the rest stay
// black.
void vdp_view_yychr_bytes(uint8_t out[768])
{
    std::memset(out, 0, 768);
    for (int n = 0; n < 64; n++) {
        uint32_t c = vdp_view_cram_rgb(n);
        out[3 * n] = (uint8_t)(c >> 16);
        out[3 * n + 1] = (uint8_t)(c >> 8);
        out[3 * n + 2] = (uint8_t)c;
    }
}

// out must hold 65536 bytes. It reads the same memory space that Load VRAM writes, so the byte
// order of a dump fits a later load.
void vdp_view_vram_bytes(uint8_t *out)
{
    for (int i = 0; i < 0x10000; i++) {
        int b = memory_space_read(MEM_VRAM, i);
        out[i] = b < 0 ? 0 : (uint8_t)b;
    }
}

// Joins the lines into one block that the caller must free. If there is no memory it returns null
// and sets the length to 0.
char *vdp_view_sprite_list(ChipViewLine *lines, int count, size_t *length)
{
    size_t n = 0;
    // Two more bytes for each line leave room for CR and LF. strnlen stops at the line's size in
    // case it has no terminator.
    for (int i = 0; i < count; i++) n += strnlen(lines[i], CHIP_VIEW_LINE) + 2;
    char *text = (char *)std::malloc(n + 1);
    if (!text) return *length = 0, nullptr;
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        size_t k = strnlen(lines[i], CHIP_VIEW_LINE);
        std::memcpy(text + at, lines[i], k);
        at += k;
        text[at++] = '\r';
        text[at++] = '\n';
    }
    // The terminator is not counted in length, so it does not get into the saved file.
    text[at] = 0;
    *length = at;
    return text;
}

void vdp_view_gray_rainbow(void)
{
    uint8_t bytes[96];
    for (int i = 0; i < 48; i++) {
        bytes[2 * i] = (uint8_t)(vdp_view_gray_rainbow_words[i] >> 8);
        bytes[2 * i + 1] = (uint8_t)vdp_view_gray_rainbow_words[i];
    }
    write_cram_bytes(bytes, 96);
}

void vdp_view_button(void *window, int page, int button, ChipViewLine *lines, int count)
{
    // Handled before vdp_view_check, so the host gets the request whatever mode the chip is in.
    if (page == VDP_PAGE_REGISTERS) {
        if (button == 0) vdp_view_host.reg_edit(window, vdp_view_register_line);
        return;
    }
    char message[CHIP_VIEW_MESSAGE];
    if (!vdp_view_check(message, sizeof message)) {
        say(message);
        return;
    }
    if (page == VDP_PAGE_PALETTE && button == 0) {
        uint8_t bytes[128];
        vdp_view_palette_bytes(bytes);
        // A false result covers a cancelled dialog as well as a failed write, and in both cases no
        // notice appears.
        if (vdp_view_host.save_file(window, "Dump Palette", "pal.bin", BIN_FILTER, bytes, sizeof bytes))
            say(tr("Palette dumped"));
    } else if (page == VDP_PAGE_PALETTE && button == 1) {
        // Asked before the file dialog opens, so the player does not choose a file only to be
        // refused.
        if (refuse_netplay()) return;
        uint32_t length = 0;
        uint8_t *data = vdp_view_host.load_file(window, "Load Palette", BIN_FILTER, &length);
        if (!data) return;
        // A shorter file is refused before anything is written. From a longer one the first 128
        // bytes are used.
        if (length < 128) {
            say(tr("A palette file is 128 bytes"));
        } else {
            write_cram_bytes(data, 128);
            say(tr("Palette loaded"));
        }
        // The loaded block belongs to this function on both paths, so the host's load_file has to
        // allocate it with malloc.
        std::free(data);
    } else if (page == VDP_PAGE_PALETTE && button == 2) {
        uint8_t bytes[768];
        vdp_view_yychr_bytes(bytes);
        if (vdp_view_host.save_file(window, "Dump YY-CHR Palette", "pal.pal",
                                    "YY-CHR palette (*.pal)|*.pal|All files (*.*)|*.*", bytes, sizeof bytes))
            say(tr("YY-CHR palette dumped"));
    } else if (page == VDP_PAGE_PALETTE && button == 3) {
        if (refuse_netplay()) return;
        vdp_view_gray_rainbow();
        say(tr("Gray and rainbow palette set"));
    } else if (page == VDP_PAGE_TILES && button == 0) {
        // Allocated because 64 KB is a lot for the stack; without memory the button does nothing.
        uint8_t *bytes = (uint8_t *)std::malloc(0x10000);
        if (!bytes) return;
        vdp_view_vram_bytes(bytes);
        if (vdp_view_host.save_file(window, "Dump VRAM", "vram.bin", BIN_FILTER, bytes, 0x10000))
            say(tr("VRAM dumped"));
        std::free(bytes);
    } else if (page == VDP_PAGE_TILES && button == 1) {
        if (refuse_netplay()) return;
        uint32_t length = 0;
        uint8_t *data = vdp_view_host.load_file(window, "Load VRAM", BIN_FILTER, &length);
        if (!data) return;
        if (length < 0x10000) {
            say(tr("A VRAM file is 65536 bytes"));
        } else {
            // Written byte by byte through the memory space, which takes addresses in the game's
            // order and not in the swapped order of B.vram.
            for (int i = 0; i < 0x10000; i++) memory_space_write(MEM_VRAM, i, data[i]);
            say(tr("VRAM loaded"));
        }
        std::free(data);
    } else if (page == VDP_PAGE_SPRITES && button == 0) {
        size_t length = 0;
        // Saves the lines handed in by the caller, so the file has the order the page was built
        // with.
        char *text = vdp_view_sprite_list(lines, count, &length);
        if (!text) return;
        if (vdp_view_host.save_file(window, "Dump Sprite List", "sprites.txt",
                                    "Text files (*.txt)|*.txt|All files (*.*)|*.*", text, length))
            say(tr("Sprite list dumped"));
        std::free(text);
    }
}

void vdp_view_double_click(ChipView &v, int x, int y)
{
    if (v.page == VDP_PAGE_REGISTERS) {
        // Lines below the 24 registers are a blank and the summaries, and have nothing to edit.
        if (v.selected_line >= 0 && v.selected_line < VDP_VIEW_REGISTERS)
            vdp_view_host.reg_edit(v.window, v.selected_line);
        return;
    }
    int col = -1, row = -1;
    if (v.page != VDP_PAGE_PALETTE || !chip_view_hit_cell(v, x, y, &col, &row)) return;
    int n = row * 16 + col;
    if (netplay_ops.active()) {
        say(tr("The palette cannot be changed during netplay"));
        return;
    }
    // Fails without a notice. When it passes, the dialog can open on the color's present value.
    if (!vdp_view_check(nullptr, 0)) return;
    uint32_t chosen = 0;
    if (!vdp_view_host.pick_color(v.window, vdp_view_cram_rgb(n), &chosen)) return;
    // Keeps the top three bits of each 8-bit part: FF8040 gives red 7, green 4, blue 2.
    uint32_t r = (chosen >> 21) & 7, g = (chosen >> 13) & 7, b = (chosen >> 5) & 7;
    // Color FF8040 is written as 04 and then 8E, the chip's word 048E. The high byte has blue
    // alone; the low one has green above red.
    memory_space_write(MEM_CRAM, 2 * n, (int)(b << 1));
    memory_space_write(MEM_CRAM, 2 * n + 1, (int)(g << 5 | r << 1));
    char text[120];
    format_string(text, sizeof text, "Color %d changed (the video chip has 3 bits for each of red, green and blue)", n);
    say(text);
}

// Decides whether the register editor may open and with what. On false the reason has been
// announced and neither output is set.
bool vdp_reg_edit_begin(int line, int *reg_out, int *value)
{
    char message[CHIP_VIEW_MESSAGE];
    if (!vdp_view_check(message, sizeof message)) {
        say(message);
        return false;
    }
    if (refuse_netplay()) return false;
    int r = line >= 0 && line < VDP_VIEW_REGISTERS ? line : 0;
    *reg_out = r;
    *value = reg(r);
    return true;
}

// Also returns 0 when the memories cannot be bound or r is out of range, so a 0 does not prove the
// register holds 0.
int vdp_view_register_value(int r)
{
    if (bind() || r < 0 || r >= VDP_VIEW_REGISTERS) return 0;
    return reg(r);
}

// Reads hex digits up to the first other character and keeps the low byte: "1A5" gives A5, while
// empty text or a leading $ gives 0.
int vdp_reg_edit_parse(const char *text)
{
    unsigned value = 0;
    for (const char *p = text; *p; p++) {
        char c = *p;
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) break;
        // The mask keeps the value within 16 bits, so a long run of digits cannot overflow it.
        value = (value << 4 | (unsigned)d) & 0xFFFF;
    }
    return (int)(value & 0xFF);
}

void vdp_reg_bit_label(int r, int bit, char *out, int size)
{
    for (const BitText &b : bit_texts)
        if (b.reg == r && b.bit == bit) {
            format_string(out, size, "Bit %d: %s", bit, tr(b.text));
            return;
        }
    // No table entry matched, so only the bit number is shown.
    format_string(out, size, "Bit %d", bit);
}

// An r outside the table leaves just the number, as vdp_register_name returns an empty text for
// it.
void vdp_reg_list_entry(int r, char *out, int size)
{
    std::snprintf(out, (size_t)size, "%02X  %s", r, tr(vdp_register_name(r)));
}
