// Game files in their four forms, console and region detection, BIOS images.
#include "rom_loader.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "cartridge/adaptors.h"
#include "cartridge/md_cart.h"
#include "cartridge/sms_mappers.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/disc_image.h"
#include "cd_hw/megacd.h"
#include "config.h"
#include "host.h"
#include "machine.h"

// The folder has no trailing separator, is empty for a path without one, and is cut to 255
// characters. It changes only when a load succeeds.
char rom_game_folder[256];

namespace {

// Only the pointer is kept, so a message must be a literal or lie in static storage.
const char *load_error = "";
const char *load_warning = "";
// Holds the region found in the last image, before any configured override, so that
// rom_detect_region can be called without a buffer to apply changed settings.
uint8_t last_detected_region = REGION_USA;
// Set by the first save and not reset here, so the saved kinds remain those from before a light
// gun title changed port 2.
bool port_kinds_saved = false;
uint8_t saved_port_kinds[2];

enum : uint32_t {
    MB = 1024u * 1024,
    DISC_ROM_LIMIT = 8 * MB,  // the Mega CD's memories share the slot beyond this
    COPIER_HEADER = 512,
    INTERLEAVE_BLOCK = 16 * 1024,
};

// The offset is compared first, because size - offset would wrap around for an offset past the
// end.
bool bytes_at(const uint8_t *buf, uint32_t size, uint32_t offset, const char *text)
{
    uint32_t n = (uint32_t)std::strlen(text);
    return offset <= size && size - offset >= n && std::memcmp(buf + offset, text, n) == 0;
}

// Swapping twice restores the data. The last byte of an odd-sized image stays where it is.
void swap_pairs(uint8_t *buf, uint32_t size)
{
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        uint8_t t = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = t;
    }
}

// Copies len header bytes from offset, as far as the image reaches, and terminates them.
void copy_field(char *dst, const uint8_t *buf, uint32_t size, uint32_t offset, uint32_t len)
{
    // The destination needs len + 1 bytes. An offset at or past the end of the image gives an
    // empty string.
    uint32_t n = 0;
    if (offset < size) n = size - offset < len ? size - offset : len;
    if (n) std::memcpy(dst, buf + offset, n);
    dst[n] = 0;
}

// Runs of spaces collapse to one.
void copy_squeezed(char *dst, const uint8_t *buf, uint32_t size, uint32_t offset, uint32_t len)
{
    // Titles are padded with spaces, and the name searches expect single ones: "MAD DOG   MCCREE"
    // becomes "MAD DOG MCCREE". A leading space is kept, reduced to one.
    uint32_t out = 0;
    for (uint32_t i = 0; i < len && offset + i < size; i++) {
        uint8_t c = buf[offset + i];
        if (out > 0 && c == ' ' && dst[out - 1] == ' ') continue;
        dst[out++] = (char)c;
    }
    dst[out] = 0;
}

// A word that does not fit in the image reads as 0, so a short file gives zero fields rather than
// a read past its end.
uint32_t be16(const uint8_t *buf, uint32_t size, uint32_t offset)
{
    if (offset + 2 > size) return 0;
    return (uint32_t)buf[offset] << 8 | buf[offset + 1];
}

uint32_t be32(const uint8_t *buf, uint32_t size, uint32_t offset)
{
    return be16(buf, size, offset) << 16 | be16(buf, size, offset + 2);
}

bool field_has(const char *field, const char *text) { return std::strstr(field, text) != nullptr; }

// Expects the image in file byte order, so it has to run before rom_load_game swaps the pairs.
void parse_md_header(const uint8_t *buf, uint32_t size)
{
    RomHeaderInfo &h = rom_header_info;
    copy_field(h.console, buf, size, 0x100, 16);
    copy_field(h.maker_date, buf, size, 0x110, 16);
    copy_squeezed(h.domestic_name, buf, size, 0x120, 48);
    copy_squeezed(h.overseas_name, buf, size, 0x150, 48);
    copy_field(h.type, buf, size, 0x180, 2);
    copy_field(h.product_code, buf, size, 0x182, 12);
    h.header_checksum = (uint16_t)be16(buf, size, 0x18E);
    uint32_t sum = 0;
    // Sums big-endian words from 0x200 to the end of the image, not to the end address in the
    // header. A lone last byte counts as the high half of a word, and the sum is then cut to 16
    // bits.
    for (uint32_t i = 0x200; i < size; i += 2) sum += (uint32_t)buf[i] << 8 | (i + 1 < size ? buf[i + 1] : 0);
    h.computed_checksum = (uint16_t)sum;
    h.rom_start = be32(buf, size, 0x1A0);
    h.rom_end = be32(buf, size, 0x1A4);
    copy_field(h.region, buf, size, 0x1F0, 16);
    // A letter's place in this string is its bit number: 'J' sets bit 0 and 'C' bit 12. Reordering
    // the string would change the meaning of the peripherals field.
    static const char letters[] = "J6KPBFL40RTVCMG";
    for (uint32_t i = 0x190; i < 0x19E && i < size; i++) {
        // Zero bytes are skipped because strchr would find the string's terminator and set bit 15.
        const char *p = buf[i] ? std::strchr(letters, buf[i]) : nullptr;
        if (p) h.peripherals |= (uint16_t)(1u << (p - letters));
    }
}

void parse_8bit_header(const uint8_t *buf, uint32_t size)
{
    // The first place that holds the signature wins. Requiring all 16 bytes lets the fields below
    // be read without further size checks.
    static const uint32_t places[] = {0x1FF0, 0x3FF0, 0x7FF0};
    uint32_t h = 0;
    bool found = false;
    for (uint32_t place : places) {
        if (place + 16 <= size && bytes_at(buf, size, place, "TMR SEGA")) {
            h = place;
            found = true;
            break;
        }
    }
    if (!found) return;
    RomHeaderInfo &r = rom_header_info;
    r.header_checksum = get_le16(buf + h + 10);
    // The digits are stored lowest first. Bytes 0x76, 0x70 and 0x21 at offsets 12 to 14 print as
    // 027076-1, where the last digit is the low nibble of the third byte.
    std::snprintf(r.product_code, sizeof r.product_code, "%02d%02x%02x-%d", buf[h + 14] >> 4, buf[h + 13], buf[h + 12],
                  buf[h + 14] & 0xF);
    uint8_t code = buf[h + 15];
    const char *name = nullptr;
    switch (code >> 4) {
    case 3: name = "SMS Japan"; break;
    case 4: name = "SMS Export"; break;
    case 5: name = "GG Japan"; break;
    case 6: name = "GG Export"; break;
    case 7: name = "GG International"; break;
    default: break;
    }
    if (name) std::snprintf(r.region, sizeof r.region, "%s", name);
    else std::snprintf(r.region, sizeof r.region, "Unknown (%d)", code >> 4);
    // Indexed by the size nibble: 0xC gives 0x7FFF, a 32 KB image, and 0 gives 0x3FFFF. Codes
    // without an entry give an end of 0.
    static const uint32_t ends[16] = {0x3FFFF, 0x7FFFF, 0xFFFFF, 0,      0,      0,      0,      0,
                                      0,       0,       0x1FFF,  0x3FFF, 0x7FFF, 0xBFFF, 0xFFFF, 0x1FFFF};
    r.rom_end = ends[code & 0xF];
    r.rom_start = 0;
}

uint8_t md_header_region(void)
{
    const char *r = rom_header_info.region;
    // Whole words must be tested before the letters: read letter by letter, "EUR" would contain a
    // 'U' and come out as USA.
    if (!std::strncmp(r, "eur", 3) || !std::strncmp(r, "EUR", 3) || !std::strncmp(r, "Eur", 3)) return REGION_EUROPE;
    if (!std::strncmp(r, "jap", 3) || !std::strncmp(r, "JAP", 3)) return REGION_JAPAN;
    if (!std::strncmp(r, "usa", 3) || !std::strncmp(r, "USA", 3)) return REGION_USA;
    // Bit 0 is Japan, bit 1 Japan PAL, bit 2 USA and bit 3 Europe. Letters, raw values below 16
    // and hexadecimal digits all add to the same set, and the tests below rank it. "JUE" gives
    // USA, while "A" (10) holds bits 3 and 1 and gives Europe.
    unsigned flags = 0;
    for (int i = 0; i < 4; i++) {
        unsigned char c = (unsigned char)std::toupper((unsigned char)r[i]);
        // Letter codes come first: 'E' is Europe, not the hexadecimal digit 14.
        if (c == 'U') flags |= 4;
        else if (c == 'J' || c == 'K') flags |= 1;
        else if (c == 'E') flags |= 8;
        else if (c < 16) flags |= c;
        else if (c >= '0' && c <= '9') flags |= c - '0';
        else if (c >= 'A' && c <= 'F') flags |= c - 'A' + 10;
    }
    if (flags & 4) return REGION_USA;
    if (flags & 1) return REGION_JAPAN;
    if (flags & 8) return REGION_EUROPE;
    if (flags & 2) return REGION_JAPAN_PAL;
    return REGION_USA;
}

// Overrides the header's region for particular images, recognised by product code, checksum or
// both. It needs a parsed header; an image that matches nothing keeps the region passed in.
uint8_t md_region_exceptions(uint8_t region)
{
    const RomHeaderInfo &h = rom_header_info;
    if (field_has(h.product_code, "T-45033") && h.header_checksum == 0x0F81) return REGION_EUROPE;
    if (field_has(h.product_code, "T-69046-50") || field_has(h.product_code, "T-120106-00") ||
        field_has(h.product_code, "T-97126 -50") || field_has(h.product_code, "T-113026-50") ||
        field_has(h.product_code, "T-70096 -00") || (h.header_checksum == 0 && h.computed_checksum == 0x1F7F))
        return REGION_EUROPE;
    if (h.computed_checksum == 0x532E && field_has(h.product_code, "1011-00")) return REGION_JAPAN;
    return region;
}

// Reads a BIOS file into dst; 0 when it is missing or empty.
int32_t read_bios_file(const char *name, uint8_t *dst, uint32_t max)
{
    const char *path = path_resolve(name);
    if (!path) return 0;
    char copy[512];
    std::snprintf(copy, sizeof copy, "%s", path);
    char ext[4] = {0};
    int32_t n = game_file_read(copy, dst, max, ext);
    if (n < 0) return 0;
    // The answer can exceed max when the file is longer than the space, so it is cut to the bytes
    // that dst can hold.
    return n > (int32_t)max ? (int32_t)max : n;
}

// The game's path with its extension replaced; false when it does not fit.
bool sibling_path(char *out, size_t out_size, const char *path, const char *ext)
{
    size_t len = std::strlen(path);
    size_t cut = len;
    // The search runs backwards and stops at a separator, so a dot in a folder name is not taken
    // for the extension: "games.v1/sonic" gets the new extension appended.
    for (size_t i = len; i > 0; i--) {
        char c = path[i - 1];
        if (c == '/' || c == '\\') break;
        if (c == '.') {
            cut = i - 1;
            break;
        }
    }
    if (cut + std::strlen(ext) + 1 > out_size) return false;
    std::memcpy(out, path, cut);
    std::strcpy(out + cut, ext);
    return true;
}

// The result of the open is not returned. The caller asks the drive whether a disc is loaded, and
// a disc that is already there is left alone.
void try_sibling_disc(const char *path, const char *ext)
{
    char name[512];
    // The disc's first sector must not land on the cartridge ROM already loaded.
    static uint8_t sector[2048];
    if (!cd_drive_disc_loaded() && sibling_path(name, sizeof name, path, ext))
        disc_image_open(name, sector, sizeof sector);
}

void set_port2_gun(uint8_t kind, int32_t x, int32_t y)
{
    // The user's own port kinds must be saved before they are overwritten, as the next load puts
    // them back.
    rom_remember_port_kinds();
    input_state.system[0] = 1;
    input_state.system[1] = kind;
    input_state.gun_x_offset = x;
    input_state.gun_y_offset = y;
}

void apply_light_gun_titles(void)
{
    struct GunTitle {
        const char *name;
        uint8_t kind;
        int32_t x, y;
    };
    // Names are matched as substrings of the overseas title, and the first match ends the search.
    // Each row gives the device kind and the aiming offsets.
    static const GunTitle titles[] = {
        {"MENACER", 3, 82, 0},        {"T2 ; THE ARCADE GAME", 3, 133, -8}, {"BODY COUNT", 3, 68, -24},
        {"CORPSE KILLER", 3, 64, -8}, {"CRIME PATROL", 3, 61, 0},           {"MAD DOG II THE LOST GOLD", 3, 70, 18},
        {"MAD DOG MCCREE", 3, 49, 0}, {"WHO SHOT JOHNNY ROCK?", 3, 60, 30},
    };
    const char *name = rom_header_info.overseas_name;
    for (const GunTitle &t : titles) {
        if (field_has(name, t.name)) {
            set_port2_gun(t.kind, t.x, t.y);
            return;
        }
    }
    if (field_has(name, "LETHAL ENFORCERS") || field_has(name, "SNATCHER"))
        set_port2_gun(4, field_has(name, "GUN FIGHTERS") ? 24 : 0, 0);
}

void keep_game_folder(const char *path)
{
    // For "roms/a.bin" this keeps "roms". Both separator styles count, and the last one found is
    // used.
    size_t cut = 0;
    for (size_t i = 0; path[i]; i++)
        if (path[i] == '/' || path[i] == '\\') cut = i;
    if (cut > sizeof rom_game_folder - 1) cut = sizeof rom_game_folder - 1;
    std::memcpy(rom_game_folder, path, cut);
    rom_game_folder[cut] = 0;
}

// The extension is taken as a name's last three characters, which is why the two-letter ones
// include their dot. Anything unknown is treated as a Mega Drive image.
uint8_t model_from_extension(const char *ext)
{
    char e[4] = {0};
    for (int i = 0; i < 3 && ext[i]; i++) e[i] = (char)std::tolower((unsigned char)ext[i]);
    if (!std::strcmp(e, "sms")) return MODEL_SMS2;
    if (!std::strcmp(e, ".gg")) return MODEL_GAME_GEAR;
    if (!std::strcmp(e, ".sg")) return MODEL_SG1000;
    return MODEL_MEGA_DRIVE;
}

// Undoes the Mega Drive file forms in place; returns the image length, 0 when the file
// is too short for its form.
uint32_t unwrap_md_forms(uint8_t *buf, uint32_t size, const char *ext, bool *interleaved_out)
{
    char e[4] = {0};
    for (int i = 0; i < 3 && ext[i]; i++) e[i] = (char)std::tolower((unsigned char)ext[i]);
    // This form has four extra bytes in front and one at the end, with the rest XORed with 0x40. A
    // 10-byte file leaves the five bytes from offset 4 to 8.
    if (!std::strcmp(e, "mdx")) {
        if (size <= 5) return 0;
        for (uint32_t i = 4; i < size; i++) buf[i - 4] = buf[i] ^ 0x40;
        size -= 5;
    }
    // The texts are SEGA MEGA DRIVE and SEGA GENESIS with each byte pair exchanged. Finding one at
    // either place means the whole image is byte-swapped.
    static const uint32_t places[] = {0x100, 0x80100};
    for (uint32_t place : places) {
        if (bytes_at(buf, size, place, "ESAGM GE ARDVI E") || bytes_at(buf, size, place, "ESAGG NESESI")) {
            swap_pairs(buf, size);
            break;
        }
    }
    *interleaved_out = !bytes_at(buf, size, 0x100, "SEGA") && size % 1024 == COPIER_HEADER;
    return size;
}

// Copier images: a 512-byte header, then 16 KB blocks holding the odd bytes in their
// first half and the even bytes in their second.
void deinterleave(uint8_t *buf, uint32_t size)
{
    // The block is copied out first because the result is written over its source. Byte 0 comes
    // from block offset 8192 and byte 1 from offset 0. A final piece shorter than 16 KB is left
    // unchanged.
    static uint8_t block[INTERLEAVE_BLOCK];
    const uint32_t half = INTERLEAVE_BLOCK / 2;
    for (uint32_t b = 0; b + INTERLEAVE_BLOCK <= size; b += INTERLEAVE_BLOCK) {
        std::memcpy(block, buf + b, INTERLEAVE_BLOCK);
        for (uint32_t i = 0; i < half; i++) {
            buf[b + 2 * i] = block[half + i];
            buf[b + 2 * i + 1] = block[i];
        }
    }
}

// The machine description that a load changes before it knows whether it will succeed. A new
// global set on the way through rom_load_game needs a place here if a failure must undo it.
struct SavedDescription {
    uint8_t console_model, detected_model, region_bits, pal_mode, last_region;
    uint32_t system_clock_hz;
    RomHeaderInfo header;
};

SavedDescription save_description(void)
{
    return SavedDescription{console_model,        detected_model,  region_bits,    pal_mode,
                            last_detected_region, system_clock_hz, rom_header_info};
}

// Restores the description but not the image: the buffer may already be overwritten, so the ROM
// size becomes 0. It returns 0 so that rom_load_game can return the result directly.
int fail(const SavedDescription &s, const char *why)
{
    console_model = s.console_model;
    detected_model = s.detected_model;
    region_bits = s.region_bits;
    pal_mode = s.pal_mode;
    last_detected_region = s.last_region;
    system_clock_hz = s.system_clock_hz;
    rom_header_info = s.header;
    cart_set_rom_size(0);
    load_error = why;
    load_warning = "";
    return 0;
}

}  // namespace

const char *rom_load_error(void) { return load_error; }
const char *rom_load_warning(void) { return load_warning; }

void rom_remember_port_kinds(void)
{
    // A second save would record the gun set up for a title instead of the user's choice.
    if (port_kinds_saved) return;
    saved_port_kinds[0] = input_state.system[0];
    saved_port_kinds[1] = input_state.system[1];
    port_kinds_saved = true;
}

void rom_parse_header(const uint8_t *buffer, uint32_t size)
{
    // Cleared first because the parsers fill only the fields they find, and the peripheral bits
    // are added with OR. A null buffer therefore leaves an empty header.
    std::memset(&rom_header_info, 0, sizeof rom_header_info);
    if (!buffer) return;
    if (model_is_md_family(console_model)) parse_md_header(buffer, size);
    else parse_8bit_header(buffer, size);
}

void rom_detect_region(const uint8_t *buffer, uint32_t size)
{
    if (buffer) {
        uint8_t region;
        // The disc case comes before the family test, as a disc takes its region from a byte of
        // its first sector and not from the cartridge header.
        if (console_model == MODEL_MEGA_CD) {
            // A disc: the region byte of its first sector's header.
            uint8_t b = size > 0x20B ? buffer[0x20B] : 0;
            region = b == 0x64 ? REGION_EUROPE : b == 0xA1 ? REGION_JAPAN : REGION_USA;
        } else if (model_is_md_family(console_model)) {
            region = md_region_exceptions(md_header_region());
        } else {
            region = eightbit_cart_region();
        }
        // Stored before the configured region is applied, so returning to automatic selection
        // brings the detected region back.
        last_detected_region = region;
    }
    uint8_t region = last_detected_region;
    switch (core_config.region) {
    case 1: region = REGION_USA; break;
    case 2: region = REGION_EUROPE; break;
    case 3: region = REGION_JAPAN; break;
    case 4: region = REGION_JAPAN_PAL; break;
    default: break;
    }
    region_bits = region;
    // Bit 6 of the region marks a 50 Hz machine. The video mode setting further down changes
    // pal_mode alone and leaves the clock with the region.
    if (region & 0x40) {
        pal_mode = 1;
        system_clock_hz = MASTER_CLOCK_PAL;
    } else {
        pal_mode = 0;
        system_clock_hz = MASTER_CLOCK_NTSC;
    }
    if (core_config.vdp_mode == 1) pal_mode = 0;
    else if (core_config.vdp_mode == 2) pal_mode = 1;
}

// Returns the number of bytes read, -1 when a suitable BIOS is already in place and 0 when there
// is none, so callers compare with 0 and not with a sign. The region must have been detected
// first, since it selects the file.
int32_t rom_load_bios(uint8_t model)
{
    uint8_t *rom = cart_rom_buffer();
    // Moves the region's top two bits to bits 2 and 3, where bios_state records which region's
    // BIOS is loaded.
    uint8_t region = (uint8_t)(region_bits >> 4);
    switch (model) {
    case MODEL_GAME_GEAR:
    case MODEL_GG_SMS: {
        if (bios_state & BIOS_GAME_GEAR) return -1;
        // Both 8-bit BIOS images use the same place in the buffer, so loading either one ends the
        // validity of the other.
        bios_state &= (uint8_t) ~(BIOS_MASTER_SYSTEM | BIOS_GAME_GEAR);
        // A cartridge image that reaches into the BIOS area must not be overwritten.
        if (cart_rom_size() > CART_BIOS_OFFSET) return 0;
        int32_t n = read_bios_file("BIOS\\bios.gg", rom + CART_BIOS_OFFSET, 4 * MB);
        if (n > 0) bios_state |= BIOS_GAME_GEAR;
        return n;
    }
    case MODEL_SMS:
    case MODEL_SMS2: {
        // Unlike the Game Gear's, this BIOS differs by region, so one that is already loaded is
        // reused only if its region bits match.
        if ((bios_state & BIOS_MASTER_SYSTEM) && (bios_state & 0x0C) == region) return -1;
        bios_state &= (uint8_t) ~(BIOS_MASTER_SYSTEM | BIOS_GAME_GEAR);
        if (cart_rom_size() > CART_BIOS_OFFSET) return 0;
        const char *name = region_bits == REGION_USA      ? "BIOS\\bios_U.sms"
                           : region_bits == REGION_EUROPE ? "BIOS\\bios_E.sms"
                                                          : "BIOS\\bios_J.sms";
        int32_t n = read_bios_file(name, rom + CART_BIOS_OFFSET, 4 * MB);
        if (n > 0) bios_state = (uint8_t)((bios_state & 0xF0) | region | BIOS_MASTER_SYSTEM);
        return n;
    }
    case MODEL_MEGA_CD: {
        if ((bios_state & BIOS_MEGA_CD) && (bios_state & 0x0C) == region) return -1;
        const char *name = region_bits == REGION_USA      ? "BIOS\\bios_CD_U.bin"
                           : region_bits == REGION_EUROPE ? "BIOS\\bios_CD_E.bin"
                                                          : "BIOS\\bios_CD_J.bin";
        uint8_t *area = megacd_bios_area();
        int32_t n = read_bios_file(name, area, MEGACD_BIOS_SIZE);
        if (n <= 0) return 0;
        uint8_t kind = 0;
        // The signatures are compared in file order, so this must come before the pairs are
        // swapped below.
        if (bytes_at(area, (uint32_t)n, 0x120, "WONDER-MEGA BOOT")) kind = 1;
        else if (bytes_at(area, (uint32_t)n, 0x120, "WONDERMEGA2 BOOT")) kind = 2;
        else if (bytes_at(area, (uint32_t)n, 0x120, "CDX BOOT ROM    ")) kind = 3;
        megacd_set_bios_kind(kind);
        swap_pairs(area, (uint32_t)n);
        bios_state = (uint8_t)((bios_state & 0xF0) | region | BIOS_MEGA_CD);
        return n;
    }
    default: bios_state &= (uint8_t) ~(BIOS_MEGA_CD | BIOS_MASTER_SYSTEM | BIOS_GAME_GEAR); return 0;
    }
}

// The reason a game file was not read, for each answer of game_file_read.
static const char *game_file_refusal(int32_t answer)
{
    switch (answer) {
    case 0: return "The game file is empty.";
    case GAME_FILE_DAMAGED: return "The archive is damaged: its contents do not check out.";
    case GAME_FILE_PACKING:
        return "The game in the archive is packed in a way this program cannot unpack (bzip2, LZMA or "
               "encryption); only stored and Deflate members are read.";
    case GAME_FILE_TOO_LARGE: return "The file is larger than 256 MB: too large to be a game.";
    case GAME_FILE_SEVEN_ZIP: return "The file is a .7z archive, which has to be unpacked before the game is loaded.";
    case GAME_FILE_NAME_TOO_LONG:
        return "The archive holds a file whose name is too long for a path (over 511 characters), and no game "
               "with a shorter name.";
    case GAME_FILE_NO_GAME: return "The archive holds no game file.";
    case GAME_FILE_NESTED: return "The game in the archive is itself an archive, which has to be unpacked first.";
    default: return "The file may be missing, unreadable, or not a supported game file.";
    }
}

int rom_load_game(const char *path)
{
    load_error = "";
    load_warning = "";
    if (!path || !path[0]) {
        load_error = "No game file was given.";
        return 0;
    }
    // Taken before anything is changed, because every later failure goes back to this state.
    SavedDescription saved = save_description();

    game_genie_shutdown();
    action_replay_shutdown();
    // This tests the size of the previous image, so it has to come before the new size is set.
    if (cart_rom_size() > DISC_ROM_LIMIT) cd_drive_set_disc_unloaded();

    uint8_t *rom = cart_rom_buffer();
    uint8_t model;
    uint32_t size;
    // A negative answer is a disc that failed to open, a positive one the bytes read, and 0 means
    // no disc was opened. In that last case the file is tried as a cartridge unless a refusal
    // reason was given.
    int32_t disc = disc_image_open(path, rom, DISC_ROM_LIMIT);
    // A file that is a disc by its name or its data track is never read as a cartridge.
    static char disc_reason[DISC_PATH_CHARS + 200];
    // The text is static because load_error goes on pointing to it after this function returns.
    std::snprintf(disc_reason, sizeof disc_reason, "%s", disc_image_refusal());
    if (disc < 0) return fail(saved, disc_reason[0] ? disc_reason : "The disc image could not be opened.");
    if (disc == 0 && disc_reason[0]) return fail(saved, disc_reason);
    char ext[4] = {0};
    if (disc > 0) {
        model = MODEL_MEGA_CD;
        size = (uint32_t)disc > DISC_ROM_LIMIT ? (uint32_t)DISC_ROM_LIMIT : (uint32_t)disc;
    } else {
        uint32_t limit = cd_drive_disc_loaded() ? (uint32_t)DISC_ROM_LIMIT : (uint32_t)MD_ROM_CAPACITY;
        int cut = 0;
        int32_t n = game_file_read(path, rom, limit, ext, &cut);
        if (n <= 0) {
            bios_state &= (uint8_t) ~(BIOS_MEGA_CD | BIOS_MASTER_SYSTEM | BIOS_GAME_GEAR);
            return fail(saved, game_file_refusal(n));
        }
        // The answer can be larger than the limit when the file was cut, while the buffer holds
        // only limit bytes.
        size = (uint32_t)n > limit ? limit : (uint32_t)n;
        if (cut) {
            load_warning = limit == DISC_ROM_LIMIT
                               ? "The game file is larger than the 8 MB a cartridge may have beside a disc: only its "
                                 "first 8 MB were loaded"
                               : "The game file is larger than the 96 MB the cartridge space holds: only its first "
                                 "96 MB were loaded";
        }
        // The buffer's tail holds the Mega CD and 8-bit BIOS images.
        if (size > DISC_ROM_LIMIT) bios_state &= (uint8_t)~BIOS_MEGA_CD;
        // An image longer than the BIOS offset has overwritten the 8-bit BIOS, so its flags must
        // go or rom_load_bios would report it as still loaded.
        if (size > CART_BIOS_OFFSET) bios_state &= (uint8_t) ~(BIOS_MASTER_SYSTEM | BIOS_GAME_GEAR);
        ext[3] = 0;
        model = model_from_extension(ext);
        // A Pico image named like an 8-bit game is still a Pico game.
        if (model != MODEL_MEGA_DRIVE && bytes_at(rom, size, 0x100, "SEGA PICO")) model = MODEL_MEGA_DRIVE;
        bool interleaved = false;
        if (model == MODEL_MEGA_DRIVE) {
            size = unwrap_md_forms(rom, size, ext, &interleaved);
            if (size == 0) return fail(saved, "The game file is too short for its format.");
        } else {
            // An 8-bit image with a copier header only loses those 512 bytes; its data is not
            // interleaved. A 33280-byte file leaves the remainder 512 and becomes 32768 bytes.
            interleaved = !bytes_at(rom, size, 0x100, "SEGA") && size % 1024 == COPIER_HEADER;
        }
        if (interleaved) {
            size -= COPIER_HEADER;
            // The two ranges overlap, so this has to be memmove.
            std::memmove(rom, rom + COPIER_HEADER, size);
            if (model == MODEL_MEGA_DRIVE) deinterleave(rom, size);
        }
        if (size < (model == MODEL_MEGA_DRIVE ? ROM_MD_MIN_SIZE : ROM_8BIT_MIN_SIZE))
            return fail(saved, "The game file is too short to hold a game.");
    }

    // The order matters: the header parser and the region detection branch on the model, the
    // detection reads the parsed header, and both need the bytes in file order.
    console_model = model;
    cart_set_rom_size(size);
    rom_parse_header(rom, size);
    rom_detect_region(rom, size);

    if (model == MODEL_MEGA_DRIVE) {
        // From here on the image has its byte pairs swapped, so text in it can no longer be
        // compared directly. The checks below use the header fields copied earlier.
        swap_pairs(rom, size);
        const RomHeaderInfo &h = rom_header_info;
        if (field_has(h.console, "SEGA PICO")) {
            console_model = detected_model = MODEL_PICO;
        } else {
            detected_model = MODEL_MEGA_DRIVE;
            // A larger cartridge would overlap the memories of the Mega CD, so the add-on is
            // considered only up to 8 MB.
            if (size <= DISC_ROM_LIMIT && core_config.add_on != ADD_ON_NONE) {
                try_sibling_disc(path, ".chd");
                if ((h.peripherals & PERIPH_CD_ROM) || field_has(h.domestic_name, "FLUX") ||
                    core_config.add_on == ADD_ON_MEGA_CD ||
                    (core_config.add_on == ADD_ON_AUTO && cd_drive_disc_loaded() == 1)) {
                    // An answer of -1 also passes, as the right BIOS is then already loaded.
                    // Without a BIOS the disc is closed again and the game runs as a plain Mega
                    // Drive cartridge.
                    if (rom_load_bios(MODEL_MEGA_CD) != 0) {
                        try_sibling_disc(path, ".iso");
                        console_model = MODEL_MEGA_CD;
                        megacd_set_boot_cartridge(0x40);
                    } else {
                        disc_image_close();
                    }
                } else if (field_has(h.type, "BR")) {
                    // A Mega CD BIOS image opened as a cartridge boots the CD unit.
                    console_model = MODEL_MEGA_CD;
                    uint8_t kind = 0;
                    if (field_has(h.domestic_name, "WONDER-MEGA BOOT")) kind = 1;
                    else if (field_has(h.domestic_name, "WONDERMEGA2 BOOT")) kind = 2;
                    else if (field_has(h.domestic_name, "CDX BOOT ROM")) kind = 3;
                    megacd_set_bios_kind(kind);
                    megacd_set_boot_cartridge(0);
                    uint8_t *area = megacd_bios_area();
                    uint32_t n = size < MEGACD_BIOS_SIZE ? size : MEGACD_BIOS_SIZE;
                    // The image was already swapped above, so it is copied as it is, whereas
                    // rom_load_bios has to swap what it reads. The rest of the area is filled with
                    // 0xFF.
                    std::memmove(area, rom, n);
                    std::memset(area + n, 0xFF, MEGACD_BIOS_SIZE - n);
                    bios_state = (uint8_t)((bios_state & 0xF0) | (region_bits >> 4) | BIOS_MEGA_CD);
                }
            }
        }
    } else {
        detected_model = console_model;
        if (console_model == MODEL_MEGA_CD) {
            if (rom_load_bios(MODEL_MEGA_CD) == 0) {
                // A disc cannot start without the BIOS, so the disc is closed and its flag cleared
                // before the load is given up.
                disc_image_close();
                bios_state &= (uint8_t)~BIOS_MEGA_CD;
                return fail(saved, "The Mega CD BIOS for this disc's region is missing.");
            }
            megacd_set_boot_cartridge(0);
        }
    }

    // Forced console. The Mega Drive keeps the Mega Drive family models and turns an 8-bit
    // one into the Power Base Converter; Pico and oversized images keep theirs under it
    // too. The Game Gear runs any other model's game as a Master System game.
    uint8_t forced = core_config.console;
    if (forced == MODEL_MEGA_DRIVE) {
        if (!model_is_md_family(console_model)) console_model = MODEL_PBC;
    } else if (forced == MODEL_GAME_GEAR) {
        if (console_model != MODEL_GAME_GEAR) console_model = MODEL_GG_SMS;
    } else if (forced != 0) {
        console_model = forced;
    }

    // Undoes the gun of the previous title, and must come before the new title is matched or it
    // would undo that one as well.
    if (port_kinds_saved) {
        input_state.system[0] = saved_port_kinds[0];
        input_state.system[1] = saved_port_kinds[1];
    }
    // The general offset for a kind 3 gun that the user selected. A known title replaces it in the
    // call that follows.
    input_state.gun_x_offset = input_state.system[1] == 3 ? 64 : 0;
    input_state.gun_y_offset = 0;
    apply_light_gun_titles();

    keep_game_folder(path);
    return 1;
}
