// The Paprium cartridge's controller: its RAM window and registers, the two unpackers,
// the commands, object drawing, the sound-effect voices with their echo, the soundtrack,
// the pattern player and the saved block.
#include "paprium.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backup_ram.h"
#include "base/bus_banks.h"
#include "cart_machine.h"
#include "base/host.h"
#include "base/machine_globals.h"
#include "cpu68k.h"
#include "md_cart.h"
#include "mp3_decoder.h"
#include "paprium_entry.h"
#include "sound_chips/bandbuf.h"

PapriumState paprium_state;
uint32_t paprium_random_seed = 1;

namespace {

// RAM window registers (68000 addresses = block offsets).
enum : uint32_t {
    PAP_REG_FLAG = 0x1800,
    PAP_RANDOM_FIRST = 0x1880,
    PAP_RANDOM_LAST = 0x1AFF,
    PAP_ACTIVITY = 0x1B98,
    PAP_SPRITE_TABLE = 0x0B00,
    PAP_DMA_LIST = 0x1400,
    PAP_PARAMS_P = 0x1E10,
    PAP_PARAMS_Q = 0x1E20,
    PAP_DMA_COUNT = 0x1F16,
    PAP_SPRITE_COUNT = 0x1F18,
    PAP_FRAME_DONE = 0x1F1C,
    PAP_SPRITE_COPY = 0x1F20,
    PAP_STATUS1 = 0x1FE4,
    PAP_STATUS2 = 0x1FE6,
    PAP_COMMAND = 0x1FEA,
    PAP_STREAM_WINDOW = 0xC000,
    PAP_OBJECTS = 0x0F80,
    PAP_REGISTER = 0xA14101,
};

enum : uint32_t {
    PAP_SCRATCH_BYTES = 0x10000,
    PAP_SPRITE_LIMIT = 94,
    PAP_OBJECT_SLOTS = 49,
    PAP_SAVE_SLOT_BYTES = 1920,
    PAP_MIX_RATE = 48000,
    PAP_ECHO_BUFFER = 12000,
};

uint8_t *const B = paprium_state.block;
uint8_t scratch_draw[PAP_SCRATCH_BYTES];
uint8_t scratch_picture[PAP_SCRATCH_BYTES];
int32_t echo_left[PAP_ECHO_BUFFER];
int32_t echo_right[PAP_ECHO_BUFFER];
uint8_t register_byte = 1;

// The current track and the four kept decoded since the last reset (music 23, 33, 34, 35).
Mp3Track current_track;
Mp3Track kept_tracks[4];
const uint32_t kept_numbers[4] = {23, 33, 34, 35};
uint32_t music_before = 0;  // the music number of the mixer's previous call

uint32_t get32(uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, B + at, 4);
    return v;
}
void put32(uint32_t at, uint32_t v) { std::memcpy(B + at, &v, 4); }
uint16_t get16(uint32_t at)
{
    uint16_t v;
    std::memcpy(&v, B + at, 2);
    return v;
}
void put16(uint32_t at, uint16_t v) { std::memcpy(B + at, &v, 2); }
uint8_t byte68(uint32_t a) { return B[a ^ 1]; }
void put_byte68(uint32_t a, uint8_t v) { B[a ^ 1] = v; }

uint16_t param_p(int i) { return get16(PAP_PARAMS_P + 2 * i); }
uint16_t param_q(int i) { return get16(PAP_PARAMS_Q + 2 * i); }
uint32_t pair(uint16_t high, uint16_t low) { return (uint32_t(high) << 16) | low; }

uint32_t rom_size(void) { return cart_rom_size(); }
uint8_t rom_byte(uint32_t at) { return at < rom_size() ? md_cart.rom[at ^ 1] : 0; }
uint32_t rom_word(uint32_t at) { return (uint32_t(rom_byte(at)) << 8) | rom_byte(at + 1); }
uint32_t rom_long(uint32_t at) { return (rom_word(at) << 16) | rom_word(at + 2); }

bool unpack_offset_ok(uint32_t offset) { return rom_size() >= 16 && int32_t(offset) >= 0 && offset < rom_size() - 16; }
void unpack(uint32_t offset, uint8_t *destination, uint32_t capacity)
{
    if (unpack_offset_ok(offset)) paprium_decompress(offset, destination, capacity);
}

// ---- Unpacker ----------------------------------------------------------------------

// Output written as the 68000 sees it (byte n at n XOR 1), inside its destination; input
// read from the ROM and never past its end.
struct Unpacker {
    uint32_t in;
    uint8_t *out;
    uint32_t capacity;
    uint32_t n;
    bool bad;

    uint8_t next(void)
    {
        if (in >= rom_size()) {
            bad = true;
            return 0;
        }
        return md_cart.rom[(in++) ^ 1];
    }
    void put(uint8_t v)
    {
        if ((n ^ 1) >= capacity) {
            bad = true;
            return;
        }
        out[n ^ 1] = v;
        ++n;
    }
    void copy_back(uint32_t distance, uint32_t length)
    {
        // A match may overlap its own output; it may not reach before the start.
        if (distance == 0 || distance > n) {
            bad = true;
            return;
        }
        for (uint32_t i = 0; i < length && !bad; ++i) put(out[(n - distance) ^ 1]);
    }
    void literals(uint32_t count)
    {
        for (uint32_t i = 0; i < count && !bad; ++i) put(next());
    }
    // Each zero byte adds 255, the first non-zero byte ends the extension.
    uint32_t extension(void)
    {
        uint32_t sum = 0;
        for (;;) {
            const uint8_t b = next();
            if (bad) return 0;
            if (b) {
                if (sum > 0x1000000) bad = true;
                return sum + b;
            }
            sum += 255;
            if (sum > 0x1000000) {
                bad = true;
                return 0;
            }
        }
    }
};

int32_t unpack_run_length(Unpacker &u)
{
    for (;;) {
        const uint8_t control = u.next();
        if (u.bad) return -1;
        if (control == 0) break;
        const uint32_t count = control & 0x3F;
        switch (control >> 6) {
        case 0: u.literals(count); break;
        case 1: {
            const uint8_t v = u.next();
            for (uint32_t i = 0; i < count && !u.bad; ++i) u.put(v);
            break;
        }
        case 2: {
            const uint8_t d = u.next();
            if (!u.bad) u.copy_back(d, count);
            break;
        }
        default:
            for (uint32_t i = 0; i < count && !u.bad; ++i) u.put(0);
            break;
        }
        if (u.bad) return -1;
    }
    put32(PAP_STREAM_LEFT, u.n);
    return 0;
}

int32_t unpack_lz(Unpacker &u)
{
    uint32_t e = 0;
    for (;;) {
        const uint32_t t = u.next();
        if (u.bad) return -1;
        if (t >= 64) {
            const uint32_t length = t >= 128 ? ((t >> 5) & 3) + 5 : (t & 0x20) ? 4 : 3;
            const uint32_t distance = ((t >> 2) & 7) + 1 + u.next() * 8;
            if (!u.bad) u.copy_back(distance, length);
            u.literals(t & 3);
            e = t & 3;
        } else if (t >= 32) {
            uint32_t length = (t & 31) + 2;
            if ((t & 31) == 0) length = 31 + 2 + u.extension();
            const uint32_t b0 = u.next(), b1 = u.next();
            if (!u.bad) u.copy_back(b1 * 64 + (b0 >> 2) + 1, length);
            u.literals(b0 & 3);
            e = b0 & 3;
        } else if (t >= 16) {
            uint32_t length = (t & 7) + 2;
            if ((t & 7) == 0) length = 7 + 2 + u.extension();
            const uint32_t b0 = u.next(), b1 = u.next();
            if (u.bad) return -1;
            const uint32_t distance = 0x4000 + ((t & 8) << 11) + b1 * 64 + (b0 >> 2);
            if (distance == 0x4000) {
                put32(PAP_STREAM_LEFT, u.n);
                return int32_t(u.n);
            }
            u.copy_back(distance, length);
            u.literals(b0 & 3);
            e = b0 & 3;
        } else if (e != 0) {
            const uint32_t b = u.next();
            if (!u.bad) {
                if (e == 4) u.copy_back((t >> 2) + b * 4 + 2049, 3);
                else u.copy_back((t >> 2) + b * 4 + 1, 2);
            }
            u.literals(t & 3);
            e = t & 3;
        } else {
            uint32_t count = (t & 15) + 3;
            if ((t & 15) == 0) count = 15 + 3 + u.extension();
            u.literals(count);
            e = 4;
        }
        if (u.bad) return -1;
    }
}

// ---- Tracks ------------------------------------------------------------------------

const char *const track_names[63] = {
    nullptr,
    "02 90's Acid Dub Character Select.mp3",
    "08 90's Dance.mp3",
    "42 1988 Commercial.mp3",
    "05 Asian Chill.mp3",
    "31 Bad Dudes vs Paprium.mp3",
    "43 Blade FM.mp3",
    "03 Bone Crusher.mp3",
    nullptr,
    nullptr,
    nullptr,
    "26 Club Shuffle.mp3",
    "23 Continue.mp3",
    nullptr,
    "07 Cool Groove.mp3",
    "36 Cyberpunk Ninja.mp3",
    "35 Cyberpunk Funk.mp3",
    "30 Cyber Interlude.mp3",
    "21 Cyborg Invasion.mp3",
    "44 Dark Alley.mp3",
    "29 Dark & Power Mad.mp3",
    "24 Intro.mp3",
    "27 Dark Rock.mp3",
    "04 Drumbass Boss.mp3",
    "45 Dubstep Groove.mp3",
    "15 Electro Acid Funk.mp3",
    nullptr,
    "28 Evolve.mp3",
    "33 Funk Enhanced Mix.mp3",
    "41 Game Over.mp3",
    "46 Gothic.mp3",
    nullptr,
    "13 Hard Rock.mp3",
    "22 Hardcore BP1.mp3",
    "11 Hardcore BP2.mp3",
    "38 Hardcore BP3.mp3",
    "40 Score.mp3",
    "47 House.mp3",
    "17 Indie Shuffle.mp3",
    "25 Indie Break Beat.mp3",
    "16 Jazzy Shuffle.mp3",
    nullptr,
    "19 Neo Metal.mp3",
    "14 Neon Rider.mp3",
    nullptr,
    nullptr,
    "09 Retro Beat.mp3",
    "20 Sadness.mp3",
    nullptr,
    "18 Slow Asian Beat.mp3",
    "48 Slow Mood.mp3",
    "49 Smooth Coords.mp3",
    "10 Spiral.mp3",
    "12 Stage Clear.mp3",
    "32 Summer Breeze.mp3",
    "06 Techno Beats.mp3",
    "50 Tension.mp3",
    "01 Theme of Paprium.mp3",
    "39 Ending.mp3",
    "34 Transe.mp3",
    "37 Urban.mp3",
    "51 Water.mp3",
    "52 Waterfront Beat.mp3",
};

int kept_index(uint32_t music)
{
    for (int i = 0; i < 4; ++i)
        if (kept_numbers[i] == music) return i;
    return -1;
}

Mp3Track *track_of(uint32_t music)
{
    const int k = kept_index(music);
    return k >= 0 ? &kept_tracks[k] : &current_track;
}

// "<folder>\paprium\<name>", with the folder's own separator (or "paprium\" alone).
void track_path(const char *name, char *out, size_t size)
{
    const char *folder = paprium_recognition.folder;
    char base[528];
    out[0] = 0;
    if (folder[0]) {
        const char sep = std::strchr(folder, '\\') ? '\\' : '/';
        std::snprintf(base, sizeof base, "%s%cpaprium%c", folder, sep, sep);
    } else {
        std::snprintf(base, sizeof base, "paprium/");
    }
    const size_t a = std::strlen(base), b = std::strlen(name);
    if (a + b < size) {
        std::memcpy(out, base, a);
        std::memcpy(out + a, name, b + 1);
    }
}

int paprium_load_track(const char *path, Mp3Track *track)
{
    if (!host_file_exists(path)) {
        const char *name = path;
        for (const char *p = path; *p; ++p)
            if (*p == '/' || *p == '\\') name = p + 1;
        size_t size = 0;
        if (uint8_t *data = host_archive_member_read(paprium_recognition.archive_path, name, &size)) {
            const int result = mp3_decode_memory(data, size, track);
            std::free(data);
            return result;
        }
    }
    return mp3_decode_file(path, track);
}

// ---- Drawing -----------------------------------------------------------------------

bool objects_have(uint32_t at, uint32_t bytes)
{
    return at < PAPRIUM_OBJECT_BYTES && bytes <= PAPRIUM_OBJECT_BYTES - at;
}
uint32_t obj32(uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, paprium_state.objects + at, 4);
    return v;
}
uint32_t obj24(uint32_t at)
{
    const uint8_t *p = paprium_state.objects + at;
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

void sprite_entry(uint32_t at, uint16_t y, uint16_t size_link, uint16_t attribute, uint16_t x)
{
    put16(at, y);
    put16(at + 2, size_link);
    put16(at + 4, attribute);
    put16(at + 6, x);
}

void draw_pieces(uint32_t L, uint16_t F, int32_t x, int32_t y)
{
    if (!objects_have(L, 2)) return;
    const uint32_t pieces = paprium_state.objects[L ^ 1];
    uint32_t c = get16(PAP_SPRITE_COUNT);
    uint32_t alloc_ram = get32(PAP_ALLOC_RAM), alloc_vram = get32(PAP_ALLOC_VRAM);
    const bool flip = F & 0x0800;
    for (uint32_t k = 0; k < pieces; ++k) {
        const uint32_t at = L + 8 * k;
        if (!objects_have(at, 10)) break;
        const uint8_t *piece = paprium_state.objects + at;
        const int8_t dy = int8_t(piece[2]), dx = int8_t(piece[3]);
        const uint8_t size = piece[5];
        uint16_t G, W;
        std::memcpy(&G, piece + 6, 2);
        std::memcpy(&W, piece + 8, 2);
        x += flip ? -dx : dx;
        y += dy;
        if (c >= PAP_SPRITE_LIMIT || G == 0) continue;
        const int32_t h = (size & 3) + 1, w = ((size >> 2) & 3) + 1;
        const bool visible =
            y > 127 && y + 8 * h < 368 && (flip ? (x - 8 * w < 448 && x > 127) : (x + 8 * w > 127 && x < 448));
        if (visible) {
            const uint16_t attribute =
                uint16_t(alloc_vram / 32 + ((F ^ W) & 0x1800) + ((W & 0x8000) ? 0x8000 : (F & 0x8000)) +
                         ((W & 0x6000) ? (W & 0x6000) : (F & 0x6000)));
            const uint16_t sx = uint16_t(flip ? x - 8 * w : x);
            const uint16_t shape = uint16_t(((h - 1) << 8) + ((w - 1) << 10));
            if (c < 80) {
                sprite_entry(PAP_SPRITE_TABLE + 8 * c, uint16_t(y), uint16_t(shape + c + 1), attribute, sx);
            } else {
                if (c == 80) {
                    B[PAP_SPRITE_TABLE + 8 * 79 + 2] = 1;
                    std::memcpy(B + PAPRIUM_SPRITES2, B + PAP_SPRITE_TABLE, 8);
                    B[PAPRIUM_SPRITES2 + 2] = 14;
                    c = 81;
                }
                sprite_entry(PAPRIUM_SPRITES2 + 8 * (c - 80), uint16_t(y), uint16_t(shape + c - 79), attribute, sx);
            }
            ++c;
        }
        // Graphics are staged and listed for DMA whether the piece shows or not.
        const uint32_t bytes = uint32_t(w * h * 32);
        const uint32_t table = paprium_state.gfx_table;
        const uint32_t from = table + rom_long(table + 4 * G);
        std::memset(scratch_draw, 0, sizeof scratch_draw);
        unpack(from, scratch_draw, sizeof scratch_draw);
        const uint32_t source = (W & 0x1FF) * 32u;
        const uint32_t dma_count = get16(PAP_DMA_COUNT);
        const uint32_t entry = PAP_DMA_LIST + 16 * dma_count;
        if (alloc_ram < 0x10000 && bytes <= 0x10000 - alloc_ram && source + bytes <= sizeof scratch_draw &&
            entry + 16 <= 0x10000) {
            std::memcpy(B + alloc_ram, scratch_draw + source, bytes);
            const uint32_t words = bytes / 2;
            const uint16_t list[8] = {0x8F02,
                                      uint16_t(0x9300 + (words & 0xFF)),
                                      uint16_t(0x9500 + ((alloc_ram >> 1) & 0xFF)),
                                      uint16_t(0x9400 + ((words >> 8) & 0xFF)),
                                      0x9700,
                                      uint16_t(0x9600 + ((alloc_ram >> 9) & 0xFF)),
                                      uint16_t(0x4000 + (alloc_vram & 0x3FFF)),
                                      uint16_t(0x80 + ((alloc_vram >> 14) & 0xFF))};
            for (int i = 0; i < 8; ++i) put16(entry + 2 * i, list[i]);
            put16(PAP_DMA_COUNT, uint16_t(dma_count + 1));
        }
        put16(PAP_SPRITE_COUNT, uint16_t(c));
        alloc_ram += bytes;
        alloc_vram += bytes;
    }
    put32(PAP_ALLOC_RAM, alloc_ram);
    put32(PAP_ALLOC_VRAM, alloc_vram);
}

void draw_object(uint32_t d)
{
    if (d >= PAP_OBJECT_SLOTS) return;
    const uint32_t rec = PAP_OBJECTS + 16 * d;
    const uint16_t A = get16(rec), N = get16(rec + 2), S = get16(rec + 4), F = get16(rec + 8);
    const uint16_t R = get16(rec + 10), X = get16(rec + 12), Y = get16(rec + 14);
    const uint32_t tab_at = ((S & 0x7FFFu) + 1) * 4;
    if (!objects_have(tab_at, 4)) return;
    const uint32_t T = obj32(tab_at);
    const uint32_t fp = PAP_FRAME_PTRS + 4 * d;
    uint32_t p = get32(fp);
    uint32_t r = R;
    auto animation = [&](uint32_t number, uint32_t *out) {
        const uint32_t at = T + 4 * number;
        if (!objects_have(at, 4)) return false;
        *out = obj32(at);
        return true;
    };
    if (R == 1) {
        r = 1;
        put16(rec + 10, 0);
        if (!animation(A, &p)) return;
    }
    while (p != 0 && p != 0xFFFFFFFFu) {
        if (!objects_have(p, 8)) return;
        const uint32_t L = obj24(p);
        if (L == 0) return;
        uint32_t next = p + 4;
        bool draw = false;
        if (paprium_state.objects[p + 3] & 0x80) {
            draw = true;
        } else if (N == 0xFFFF) {
            next = obj24(p + 4);
            draw = true;
        } else if (r != 0) {
            draw = true;
        }
        if (draw) {
            put32(fp, next);
            draw_pieces(L, F, X, Y);
            return;
        }
        r = 1;
        put16(rec + 10, 0);
        if (!animation(N, &p)) return;
    }
    put16(rec, 0);
}

// ---- Commands ----------------------------------------------------------------------

int voice_of(uint8_t d)
{
    if (d & 1) return 0;
    for (int k = 1; k < 8; ++k)
        if (d & (1 << k)) return k;
    return -1;
}

uint32_t voice_at(int k) { return PAPRIUM_VOICES + 100u * uint32_t(k); }

void start_effect(uint32_t d)
{
    const uint32_t entry = paprium_state.sfx_table + 8 * d;
    const uint32_t start = rom_long(entry), format = rom_byte(entry + 4);
    const uint32_t length = (uint32_t(rom_byte(entry + 5)) << 16) + rom_word(entry + 6);
    const uint16_t mask = param_p(0);
    int chosen = -1;
    for (int k = 0; k < 8 && chosen < 0; ++k)
        if ((mask & (1 << k)) && get32(voice_at(k) + PAP_V_REMAINING) == 0) chosen = k;
    if (chosen < 0) {
        uint32_t oldest = 0;
        for (int k = 0; k < 8; ++k)
            if ((mask & (1 << k)) && get32(voice_at(k) + PAP_V_AGE) > oldest) {
                oldest = get32(voice_at(k) + PAP_V_AGE);
                chosen = k;
            }
    }
    if (chosen < 0) chosen = 0;
    const uint32_t v = voice_at(chosen);
    put32(v + PAP_V_VOLUME, param_p(1));
    put32(v + PAP_V_PAN, param_p(2));
    put32(v + PAP_V_FLAGS, param_p(3));
    put32(v + PAP_V_FORMAT, format);
    put32(v + PAP_V_NUMBER, d);
    put32(v + PAP_V_PHASE, 0);
    put32(v + PAP_V_LOOP, 0);
    put32(v + PAP_V_AGE, 0);
    put32(v + PAP_V_CLEARED, 0);
    put32(v + PAP_V_PARAM, 0);
    put32(v + PAP_V_POSITION, start);
    put32(v + PAP_V_START, start);
    put32(v + PAP_V_REMAINING, length);
    if (param_p(3) & PAP_VOICE_FLAG_ECHO) {
        const uint32_t side = get32(PAP_ECHO_SIDE);
        put32(v + PAP_V_ECHO_SIDE, side & 1);
        put32(PAP_ECHO_SIDE, side + 1);
    }
}

void start_music(uint32_t m)
{
    const uint32_t table = paprium_state.music_table;
    unpack(table + rom_long(table + m * 4), B + PAPRIUM_PATTERN, 0x8000);
    put32(PAP_STREAM_LEFT, 0);
    put32(PAP_ROW, 0);
    put32(PAP_TICK, 0);
    put32(PAP_FRAME, 0);
    std::memset(B + PAPRIUM_CHANNELS, 0, 26 * 100);
    for (uint32_t ch = 0; ch < 26; ++ch) {
        const uint32_t at = PAPRIUM_CHANNELS + 100 * ch;
        put32(at, 128);
        put32(at + 4, 128);
        put32(at + 36, B[PAPRIUM_PATTERN + ((42 + ch) ^ 1)]);
    }
    paprium_music_select(m, 1);
}

void scaled_copy(void)
{
    const uint32_t from = param_p(0), to = param_p(1), scale = param_p(2);
    if (scale == 0) return;
    const uint32_t step = 0x400000u / scale;
    uint32_t s = param_p(3), acc = 0;
    for (uint32_t c = 0; c < 128; ++c) {
        const uint32_t A = ((c & 4) ? 0x600u : 0x200u) + (c >> 3) * 64 + ((c >> 1) & 1);
        const bool inside = c >= from && c < to;
        for (uint32_t r = 0; r < 32; ++r) {
            const uint32_t a = A + 2 * r;
            if (!inside) {
                if (!(c & 1)) put_byte68(a, 0);
                continue;
            }
            const uint8_t v = B[PAPRIUM_PICTURE + ((s + 128 * r) & 0xFFF)];
            if (c & 1) put_byte68(a, uint8_t(byte68(a) + (v & 0xF)));
            else put_byte68(a, uint8_t(v << 4));
        }
        if (inside && s < 64) {
            acc += 0x10000;
            while (step && acc >= step) {
                acc -= step;
                ++s;
            }
        }
    }
}

}  // namespace

int paprium_is_active(void) { return paprium_recognition.recognized; }

const char *paprium_track_name(uint32_t music) { return music < 63 ? track_names[music] : nullptr; }

int32_t paprium_decompress(uint32_t offset, uint8_t *destination, uint32_t capacity)
{
    Unpacker u = {offset + 1, destination, capacity, 0, false};
    const uint8_t format = rom_byte(offset);
    if (offset >= rom_size()) return -1;
    if (format == 0x80) return unpack_run_length(u);
    if (format == 0x81) return unpack_lz(u);
    return format;
}

uint32_t paprium_read8(uint32_t address)
{
    const uint32_t a = address & 0xFFFF;
    if (a == PAP_REG_FLAG) return 0;
    if (a >= PAP_RANDOM_FIRST && a <= PAP_RANDOM_LAST) {
        paprium_random_seed = paprium_random_seed * 1103515245u + 12345u;
        return (paprium_random_seed >> 16) & 0xFF;
    }
    return byte68(a);
}

void paprium_write8(uint32_t address, uint32_t data) { put_byte68(address & 0xFFFF, uint8_t(data)); }

uint32_t paprium_read16(uint32_t address)
{
    const uint32_t a = address & 0xFFFE;
    switch (a) {
    case PAP_STATUS1: return 0xFFBB;
    case PAP_STATUS2: return 0xBCFF;
    case PAP_COMMAND: return 0x7FFF;
    case PAP_STREAM_WINDOW: {
        const uint32_t left = get32(PAP_STREAM_LEFT);
        if (left > 0) {
            const uint32_t mode = get32(PAP_STREAM_MODE);
            const uint32_t block = mode == 2 ? 0x4000 : mode == 7 ? 0x800 : 0;
            const uint32_t n = left < block ? left : block;
            const uint32_t pos = get32(PAP_STREAM_POS);
            // The copy stays inside the stream buffer.
            if (n && pos <= 0x10000 && n <= 0x10000 - pos) {
                std::memmove(B + PAP_STREAM_WINDOW, B + PAPRIUM_STREAM + pos, n);
                put32(PAP_STREAM_POS, pos + n);
                put32(PAP_STREAM_LEFT, left - n);
            }
        }
        return get16(a);
    }
    default: return get16(a);
    }
}

void paprium_write16(uint32_t address, uint32_t data)
{
    const uint32_t a = address & 0xFFFE;
    put16(a, uint16_t(data));
    if (a == PAP_COMMAND) {
        paprium_command(uint16_t(data));
        put16(PAP_COMMAND, uint16_t(get16(PAP_COMMAND) & 0x7FFF));
    }
}

uint32_t paprium_ctrl_read8(uint32_t address)
{
    if ((address & 0xFFFFFF) == PAP_REGISTER) return register_byte;
    return cart_machine_hooks.ctrl_read8(address);
}

void paprium_ctrl_write8(uint32_t address, uint32_t data)
{
    const uint32_t a = address & 0xFFFFFF;
    if (a >= 0xA130F3 && a <= 0xA130FF) return;
    if (a == PAP_REGISTER) {
        register_byte = uint8_t(data);
        return;
    }
    cart_machine_hooks.ctrl_write8(address, data);
}

void paprium_install_handlers(void)
{
    Cpu68kMapEntry &bank0 = cpu68k_main_state.memory_map[0x00];
    bank0.base = reinterpret_cast<uint16_t *>(B);
    bank0.read8 = paprium_read8;
    bank0.read16 = paprium_read16;
    bank0.write8 = paprium_write8;
    bank0.write16 = paprium_write16;
    z80_bank_map[0x00].read = paprium_read8;
    z80_bank_map[0x00].write = paprium_write8;
    Cpu68kMapEntry &bankA1 = cpu68k_main_state.memory_map[0xA1];
    bankA1.read8 = paprium_ctrl_read8;
    bankA1.write8 = paprium_ctrl_write8;
}

void paprium_install(void)
{
    paprium_install_handlers();
    std::memset(B, 0, PAPRIUM_BLOCK_BYTES);
    std::memset(echo_left, 0, sizeof echo_left);
    std::memset(echo_right, 0, sizeof echo_right);
    const uint32_t first = rom_size() < 0x10000 ? rom_size() : 0x10000;
    std::memcpy(B, md_cart.rom, first);
    PapriumState &s = paprium_state;
    s.music_table = rom_long(0x10054);
    const uint32_t base = rom_long(0xAF77C);
    s.sfx_table = rom_long(base + 0x778);
    s.gfx_table = rom_long(base + 0x780);
    std::memset(s.objects, 0, sizeof s.objects);
    unpack(rom_long(0x10014), s.objects, PAPRIUM_OBJECT_BYTES);
    put32(PAP_STREAM_LEFT, 0);
    put16(0x0192, 0x3634);
    B[0x1D1C] = 4;
    B[0x1D2D] = 0x67;
    put32(0x1560, 85753);
    put16(0x1564, 0x0100);
    put32(PAP_ROW, 0xFFFFFFFFu);
    paprium_random_seed = paprium_random_seed * 1103515245u + 12345u;
    put32(PAP_ECHO_SIDE, (paprium_random_seed >> 16) & 0x7FFF);
}

void paprium_command(uint16_t word)
{
    const uint8_t c = uint8_t(word >> 8), d = uint8_t(word);
    PapriumState &s = paprium_state;
    switch (c) {
    case 0x84:
        if (rom_size() >= 0x10000) std::memcpy(B + 0x8000, md_cart.rom + 0x8000, 0x8000);
        break;
    case 0x88:
        put_byte68(PAP_REG_FLAG, d & 1);
        put_byte68(PAP_REG_FLAG + 1, uint8_t(((d & 1) << 7) + ((d & 2) << 5)));
        put32(PAP_FLAGS88, d);
        break;
    case 0x8C: start_music(d & 0x7F); break;
    case 0x8D:
        if ((d & 0xF7) == 0) put32(PAP_ROW, 0xFFFFFFFFu);
        break;
    case 0xAD: draw_object(d); break;
    case 0xAE: {
        static const uint16_t first[8] = {0x8F02, 0x9340, 0x9580, 0x9401, 0x9700, 0x9605, 0x7000, 0x0083};
        for (int i = 0; i < 8; ++i) put16(PAP_DMA_LIST + 2 * i, first[i]);
        put16(PAP_DMA_COUNT, 1);
        std::memcpy(B + PAP_SPRITE_COPY,
                    B + (get16(PAP_SPRITE_COUNT) < 80 ? uint32_t(PAP_SPRITE_TABLE) : uint32_t(PAPRIUM_SPRITES2)), 112);
        put32(PAP_ALLOC_RAM, 0x2000);
        put32(PAP_ALLOC_VRAM, 0x0200);
        break;
    }
    case 0xAF: {
        const uint32_t n = get16(PAP_SPRITE_COUNT);
        if (n == 0) {
            std::memset(B + PAP_SPRITE_TABLE, 0, 8);
            std::memset(B + PAPRIUM_SPRITES2, 0, 8);
        } else if (n <= 80) {
            B[PAP_SPRITE_TABLE + 8 * (n - 1) + 2] = 0;
            if (n <= 14) B[PAPRIUM_SPRITES2 + 8 * (n - 1) + 2] = 0;
        } else if (n - 81 < 14) {
            B[PAPRIUM_SPRITES2 + 8 * (n - 81) + 2] = 0;
        }
        if (d == 2) put16(PAP_FRAME_DONE, 1);
        break;
    }
    case 0xB0: std::memset(B + PAP_SPRITE_COPY, 0, 112); break;
    case 0xB1:
        if (get16(PAP_SPRITE_COUNT) == 0) std::memset(B + PAP_SPRITE_TABLE, 0, 8);
        break;
    case 0xC6:
        s.music_table = pair(param_p(0), param_p(1));
        s.sfx_table = pair(param_q(0), param_q(1));
        s.gfx_table = pair(param_q(4), param_q(5));
        unpack(pair(param_q(2), param_q(3)), s.objects, PAPRIUM_OBJECT_BYTES);
        put32(PAP_STREAM_LEFT, 0);
        break;
    case 0xC9: put32(PAP_MUSIC_VOLUME, d); break;
    case 0xCA: put32(PAP_MASTER_VOLUME, d); break;
    case 0xD1: start_effect(d); break;
    case 0xD2: {
        const int k = voice_of(d);
        if (k < 0) break;
        const uint32_t v = voice_at(k);
        if (param_p(0) == 0) put32(v + PAP_V_REMAINING, 0);
        put32(v + PAP_V_PARAM, param_p(0));
        put32(v + PAP_V_LOOP, 0);
        break;
    }
    case 0xD3: {
        const int k = voice_of(d);
        if (k < 0) break;
        const uint32_t v = voice_at(k);
        put32(v + PAP_V_VOLUME, param_p(0));
        put32(v + PAP_V_PAN, param_p(1));
        put32(v + PAP_V_PARAM, param_p(2));
        put32(v + PAP_V_LOOP, 1);
        break;
    }
    case 0xDA: {
        const uint32_t at = param_p(0);
        unpack(pair(param_p(1), param_p(2)), B + PAPRIUM_STREAM + at, 0x10000 - at);
        put32(PAP_STREAM_MODE, d);
        put32(PAP_STREAM_POS, at);
        break;
    }
    case 0xDB:
        put32(PAP_STREAM_LEFT, param_p(2));
        put32(PAP_STREAM_POS, param_p(1));
        break;
    case 0xDF:
        if (d >= 1 && d <= 4 && param_p(0) + PAP_SAVE_SLOT_BYTES <= 0x10000)
            std::memcpy(B + param_p(0), backup_ram.data + (d - 1) * PAP_SAVE_SLOT_BYTES, PAP_SAVE_SLOT_BYTES);
        break;
    case 0xE0:
        if (d >= 1 && d <= 4 && param_p(1) + PAP_SAVE_SLOT_BYTES <= 0x10000)
            std::memcpy(backup_ram.data + (d - 1) * PAP_SAVE_SLOT_BYTES, B + param_p(1), PAP_SAVE_SLOT_BYTES);
        break;
    case 0xF4: {
        std::memset(scratch_picture, 0, sizeof scratch_picture);
        unpack(pair(param_p(0), param_p(1)), scratch_picture, sizeof scratch_picture);
        for (uint32_t x = 0; x < 64; ++x)
            for (uint32_t y = 0; y < 64; ++y) {
                const uint8_t b = scratch_picture[(32 * y + x / 2) ^ 1];
                B[PAPRIUM_PICTURE + x * 64 + y] = (x & 1) ? (b & 0xF) : (b >> 4);
            }
        break;
    }
    case 0xF5: scaled_copy(); break;
    default: break;
    }
}

// ---- Sound -------------------------------------------------------------------------

void paprium_music_select(uint32_t music, int reset_position)
{
    put32(PAP_MUSIC, music);
    if (reset_position) put32(PAP_MUSIC_POS, 0);
    put32(PAP_MUSIC_FRAC, 0);
    const char *name = paprium_track_name(music);
    if (!name) {
        put32(PAP_MUSIC, 0);
        return;
    }
    if (kept_index(music) >= 0) return;
    mp3_track_free(&current_track);
    char path[512];
    track_path(name, path, sizeof path);
    if (paprium_load_track(path, &current_track) != 0) {
        mp3_track_free(&current_track);
        put32(PAP_MUSIC, 0);
    }
}

void paprium_load_kept_tracks(void)
{
    for (int i = 0; i < 4; ++i) {
        if (kept_tracks[i].samples) continue;
        char path[512];
        track_path(track_names[kept_numbers[i]], path, sizeof path);
        if (paprium_load_track(path, &kept_tracks[i]) != 0) mp3_track_free(&kept_tracks[i]);
    }
}

void paprium_free_tracks(void)
{
    mp3_track_free(&current_track);
    for (Mp3Track &t : kept_tracks) mp3_track_free(&t);
    music_before = 0;
}

namespace {

const uint8_t volume_curve[256] = {
    0,   3,   7,   11,  14,  18,  21,  24,  27,  30,  33,  36,  39,  41,  44,  47,  49,  52,  54,  56,  59,  61,
    63,  65,  68,  70,  72,  74,  76,  78,  80,  81,  83,  85,  87,  89,  90,  92,  94,  95,  97,  99,  100, 102,
    103, 105, 106, 108, 109, 111, 112, 114, 115, 116, 118, 119, 120, 122, 123, 124, 126, 127, 128, 129, 131, 132,
    133, 134, 135, 136, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155,
    156, 157, 158, 159, 160, 161, 162, 163, 164, 164, 165, 166, 167, 168, 169, 170, 171, 171, 172, 173, 174, 175,
    175, 176, 177, 178, 179, 179, 180, 181, 182, 182, 183, 184, 185, 185, 186, 187, 188, 188, 189, 190, 190, 191,
    192, 193, 193, 194, 195, 195, 196, 197, 197, 198, 199, 199, 200, 201, 201, 202, 202, 203, 204, 204, 205, 206,
    206, 207, 207, 208, 209, 209, 210, 210, 211, 211, 212, 213, 213, 214, 214, 215, 215, 216, 217, 217, 218, 218,
    219, 219, 220, 220, 221, 221, 222, 223, 223, 224, 224, 225, 225, 226, 226, 227, 227, 228, 228, 229, 229, 230,
    230, 231, 231, 232, 232, 233, 233, 234, 234, 234, 235, 235, 236, 236, 237, 237, 238, 238, 239, 239, 240, 240,
    240, 241, 241, 242, 242, 243, 243, 244, 244, 244, 245, 245, 246, 246, 247, 247, 247, 248, 248, 249, 249, 249,
    250, 250, 251, 251, 252, 252, 252, 253, 253, 254, 254, 254, 255, 255,
};

const uint32_t rate_steps[6] = {1, 2, 4, 5, 8, 9};

void voice_restart(uint32_t v)
{
    const uint32_t entry = paprium_state.sfx_table + 8 * get32(v + PAP_V_NUMBER);
    put32(v + PAP_V_POSITION, rom_long(entry));
    put32(v + PAP_V_REMAINING, (uint32_t(rom_byte(entry + 5)) << 16) + rom_word(entry + 6));
}

void pattern_step(void)
{
    const uint32_t R = B[PAPRIUM_PATTERN + 9];
    const uint32_t tb = B[PAPRIUM_PATTERN + 0xB];
    const uint32_t T = (tb ? tb : 256) + 8;
    const uint32_t E = B[PAPRIUM_PATTERN + 0xD];
    const uint32_t row = get32(PAP_ROW), tick = get32(PAP_TICK);
    for (uint32_t i = 0; i < 26; ++i) {
        const uint32_t P = get16(PAPRIUM_PATTERN + ((0xD8 + 2 * (row + R * i)) & 0x7FFE));
        const uint32_t at = P + tick;
        const uint8_t l = at < 0x8000 ? B[PAPRIUM_PATTERN + (at ^ 1)] : 0;
        const uint16_t activity = l ? 224 : 0;
        if (l && E) {
            const uint32_t ch = PAPRIUM_CHANNELS + 100 * i;
            int32_t u = -1;
            const uint32_t events = T - 8 + 8 * l + P;
            for (uint32_t j = 0; j < E; ++j) {
                const uint32_t e = events + 2 * j;
                if (e + 2 > 0x8000) break;
                const uint16_t w16 = get16(PAPRIUM_PATTERN + e);
                if (w16 >= 0x1000) continue;
                const uint32_t type = w16 >> 8, w = w16 & 0xFF;
                switch (type) {
                case 1:
                case 3:
                case 5: put32(ch, 255 - volume_curve[w]); break;
                case 2: put32(ch + 4, w); break;
                case 8: u = int32_t(w); break;
                case 10: u = 0; break;
                case 14: put32(ch + 16, 0); break;
                case 15: put32(ch + 36, w); break;
                default: break;
                }
            }
            if (u >= 0) put32(ch + 12, uint32_t(u));
        }
        put16(PAP_ACTIVITY + 4 * i, activity);
        put16(PAP_ACTIVITY + 4 * i + 2, activity);
    }
    if (tick < T - 1) {
        put32(PAP_TICK, tick + 1);
    } else {
        put32(PAP_TICK, 0);
        put32(PAP_ROW, row + 1 >= R ? 0 : row + 1);
    }
}

}  // namespace

void paprium_mix(int samples)
{
    BandLimitedBuffer *buffer = core_audio_state.buffers[3];
    if (!buffer || samples <= 0) return;
    const uint32_t k = bandbuf_clocks_for(buffer, samples);
    const uint32_t music = get32(PAP_MUSIC);
    if (music != music_before) paprium_music_select(music, 0);
    put32(PAP_FRAME, get32(PAP_FRAME) + 1);

    const PapriumState &s = paprium_state;
    const int32_t master = int32_t(get32(PAP_MASTER_VOLUME));
    const int32_t music_volume = int32_t(get32(PAP_MUSIC_VOLUME));
    const bool doubled = get32(PAP_FLAGS88) & 8;
    uint32_t g = get32(PAP_ECHO_POS) % PAPRIUM_ECHO_LENGTH;
    int32_t last_left = int32_t(get32(PAP_LAST_LEFT)), last_right = int32_t(get32(PAP_LAST_RIGHT));
    const uint32_t playing = get32(PAP_MUSIC);
    const Mp3Track *track = playing ? track_of(playing) : nullptr;
    int32_t pos = int32_t(get32(PAP_MUSIC_POS));
    uint32_t frac = get32(PAP_MUSIC_FRAC);

    for (uint32_t i = 0; i < k; ++i) {
        echo_left[g] = echo_right[g] = 0;
        int32_t music_left = 0, music_right = 0;
        if (track && track->samples && track->count >= 2 && track->channels >= 1 && track->rate > 0) {
            const int32_t c = track->channels == 1 ? 1 : 2;
            if (pos < 0 || size_t(pos) + size_t(c) > track->count) pos = 0;
            music_left = track->samples[pos] * music_volume / 256;
            music_right = track->samples[pos + c - 1] * music_volume / 256;
            frac += (uint32_t(track->rate) << 16) / PAP_MIX_RATE;
            if (frac > 0xFFFF) {
                const uint32_t q = (frac - 0x10000) >> 16;
                frac -= 0x10000 + (q << 16);
                pos += c * int32_t(q + 1);
                if (pos < 0 || size_t(pos) >= track->count) pos = 0;
            }
        }
        int32_t left = 0, right = 0;
        for (int n = 0; n < 8; ++n) {
            const uint32_t v = voice_at(n);
            if (get32(v + PAP_V_REMAINING) == 0) continue;
            const uint32_t at = s.sfx_table + get32(v + PAP_V_POSITION);
            if (at >= rom_size()) {
                // A sample outside the ROM ends the effect.
                put32(v + PAP_V_REMAINING, 0);
                put32(v + PAP_V_NIBBLE, 0);
                continue;
            }
            const uint32_t format = get32(v + PAP_V_FORMAT), kind = format & 3;
            const uint32_t b = rom_byte(at);
            const uint32_t nibble = get32(v + PAP_V_NIBBLE);
            int32_t sample = kind == 2 ? (int32_t(nibble ? (b & 0xF) : (b >> 4)) - 8) * 4096 : (int32_t(b) - 128) * 256;
            const int32_t value = int32_t(get32(v + PAP_V_VOLUME)) * sample / 1024;
            const int32_t pan = int32_t(get32(v + PAP_V_PAN));
            const int32_t lp = value * (pan <= 128 ? 128 : 256 - pan) / 128;
            const int32_t rp = value * (pan <= 128 ? pan : 128) / 128;
            left += lp;
            right += rp;
            const uint32_t flags = get32(v + PAP_V_FLAGS);
            if (flags & PAP_VOICE_FLAG_ECHO) {
                if (get32(v + PAP_V_ECHO_SIDE) & 1) echo_left[g] += lp * 33 / 100;
                else echo_right[g] += rp * 33 / 100;
            }
            if (flags & PAP_VOICE_FLAG_LOUDER) {
                left = left * 125 / 100;
                right = right * 125 / 100;
            }
            put32(v + PAP_V_AGE, get32(v + PAP_V_AGE) + 1);
            uint32_t phase = get32(v + PAP_V_PHASE) + 0x10000;
            if (flags & PAP_VOICE_FLAG_LOWER) phase -= 2048;
            if (flags & PAP_VOICE_FLAG_HALF_RATE) phase -= 0x8000;
            const uint32_t rate_index = (format >> 4) & 0xF;
            const uint32_t step = rate_steps[rate_index < 6 ? rate_index : 5] * 0x10000u;
            uint32_t remaining = get32(v + PAP_V_REMAINING);
            uint32_t nib = nibble;
            if (phase >= step) {
                phase -= step;
                --remaining;
                // Unsigned 8-bit samples take one step per byte, 4-bit ones two.
                if (++nib >= (kind ? kind : 1)) {
                    nib = 0;
                    put32(v + PAP_V_POSITION, get32(v + PAP_V_POSITION) + 1);
                }
            }
            put32(v + PAP_V_PHASE, phase);
            put32(v + PAP_V_REMAINING, remaining);
            put32(v + PAP_V_NIBBLE, nib);
            if (remaining == 0) {
                put32(v + PAP_V_NIBBLE, 0);
                if (get32(v + PAP_V_LOOP)) voice_restart(v);
            }
        }
        g = (g + 1) % PAPRIUM_ECHO_LENGTH;
        int32_t out_left = int32_t(int64_t(master) * (left + music_left + echo_left[g]) / 256);
        int32_t out_right = int32_t(int64_t(master) * (right + music_right + echo_right[g]) / 256);
        if (doubled) {
            out_left *= 2;
            out_right *= 2;
        }
        out_left = out_left < -32768 ? -32768 : out_left > 32767 ? 32767 : out_left;
        out_right = out_right < -32768 ? -32768 : out_right > 32767 ? 32767 : out_right;
        if (out_left != last_left || out_right != last_right)
            runahead_add_delta_linear(buffer, i, out_left - last_left, out_right - last_right);
        last_left = out_left;
        last_right = out_right;
    }
    put32(PAP_ECHO_POS, g);
    put32(PAP_LAST_LEFT, uint32_t(last_left));
    put32(PAP_LAST_RIGHT, uint32_t(last_right));
    put32(PAP_MUSIC_POS, uint32_t(pos));
    put32(PAP_MUSIC_FRAC, frac);

    if (get32(PAP_ROW) == 0xFFFFFFFFu) {
        put32(PAP_MUSIC, 0);
    } else if (get32(PAP_FRAME) > 3) {
        put32(PAP_FRAME, 0);
        pattern_step();
    }
    bandbuf_advance(buffer, k);
    music_before = get32(PAP_MUSIC);
}

uint32_t paprium_save_state(uint8_t *out)
{
    std::memcpy(out, B, PAPRIUM_BLOCK_BYTES);
    return PAPRIUM_BLOCK_BYTES;
}

uint32_t paprium_load_state(const uint8_t *in, uint32_t length)
{
    if (!in || length < PAPRIUM_BLOCK_BYTES) return 0;
    std::memcpy(B, in, PAPRIUM_BLOCK_BYTES);
    std::memset(echo_left, 0, sizeof echo_left);
    std::memset(echo_right, 0, sizeof echo_right);
    // Outside input: every position the controller follows is brought into range.
    put32(PAP_ECHO_POS, get32(PAP_ECHO_POS) % PAPRIUM_ECHO_LENGTH);
    if (get32(PAP_STREAM_POS) > 0x10000) put32(PAP_STREAM_POS, 0);
    if (get32(PAP_STREAM_LEFT) > 0x10000 - get32(PAP_STREAM_POS))
        put32(PAP_STREAM_LEFT, 0x10000 - get32(PAP_STREAM_POS));
    for (int n = 0; n < 8; ++n) {
        const uint32_t v = voice_at(n);
        if (paprium_state.sfx_table + uint64_t(get32(v + PAP_V_POSITION)) >= rom_size()) put32(v + PAP_V_REMAINING, 0);
        if (get32(v + PAP_V_NIBBLE) > 1) put32(v + PAP_V_NIBBLE, 0);
    }
    for (uint32_t d = 0; d < PAP_OBJECT_SLOTS; ++d) {
        const uint32_t p = get32(PAP_FRAME_PTRS + 4 * d);
        if (p != 0xFFFFFFFFu && p >= PAPRIUM_OBJECT_BYTES) put32(PAP_FRAME_PTRS + 4 * d, 0);
    }
    const uint32_t row = get32(PAP_ROW);
    if (row != 0xFFFFFFFFu && row >= 256) put32(PAP_ROW, 0);
    if (get32(PAP_TICK) >= 264) put32(PAP_TICK, 0);
    paprium_install_handlers();
    return PAPRIUM_BLOCK_BYTES;
}
