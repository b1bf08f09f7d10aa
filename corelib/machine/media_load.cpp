// Media detection and loading.
#include "media_load.h"

#include <cstdlib>
#include <cstring>

#include "cart.h"
#include "io_chip.h"
#include "lumo.h"
#include "lumo_systems.h"
#include "media.h"
#include "vgm.h"

namespace {

// Compares up to n characters with ASCII letters folded to lower case. Both texts ending together
// before n counts as a match, so neither is read past its terminator.
bool same_text_n(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? (char)(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? (char)(b[i] + 32) : b[i];
        if (x != y) return false;
        if (!x) return true;
    }
    return true;
}

// The test goes through lm_ext_equal, so case is ignored and the whole extension has to match.
bool one_of(const char *ext, const char *const *list, int n)
{
    for (int i = 0; i < n; i++)
        if (lm_ext_equal(ext, list[i])) return true;
    return false;
}

// The text after the path's last ".", at most 7 characters.
void path_ext(const char *path, char ext[8])
{
    ext[0] = 0;
    const char *dot = path ? std::strrchr(path, '.') : nullptr;
    if (dot) {
        // strncpy writes no terminator when 7 or more characters follow the dot, hence the
        // explicit zero in the last place.
        std::strncpy(ext, dot + 1, 7);
        ext[7] = 0;
    }
}

const char DISC_TEXT[] = "SEGADISCSYSTEM";

// Reads up to 14 bytes from at, so the caller needs 14 bytes at offset 0 and 30 bytes for the test
// at offset 16.
bool disc_text_at(const uint8_t *b, int at) { return same_text_n((const char *)b + at, DISC_TEXT, 14); }

int header_kind(const char *text)
{
    // Tested before the SEGA prefix, because a text such as "SEGA PICO " satisfies both and would
    // otherwise be taken for a Mega Drive header.
    if (std::strstr(text, " PICO ")) return MEDIA_PICO;
    if (std::strncmp(text, "SEGA", 4) == 0 || std::strncmp(text, " SEG", 4) == 0) return MEDIA_MD;
    return 0;
}

// Cartridge byte n of a loaded image: 8-bit images in file order, others in host words.
uint8_t image_byte(const uint8_t *image, uint32_t n, bool is_sms) { return is_sms ? image[n] : cart_byte(image, n); }

// Goes byte by byte through image_byte, since a 16-bit image is held in host words and a plain
// memcmp could see swapped pairs.
bool image_text_at(const uint8_t *image, uint32_t size, uint32_t at, const char *text, bool is_sms)
{
    size_t n = std::strlen(text);
    // The sum is made in 64 bits so that a large offset cannot wrap round and pass the size test.
    if ((uint64_t)at + n > size) return false;
    for (size_t i = 0; i < n; i++)
        if (image_byte(image, at + (uint32_t)i, is_sms) != (uint8_t)text[i]) return false;
    return true;
}

}  // namespace

// Works from the surest evidence to the weakest: extensions that settle the kind alone, the disc
// text, the cartridge header, the Master System mark, then the extension again, and last the 68000
// start values. Nothing is loaded or changed; a handle opened here is closed again before
// returning.
int detect_media(const char *path, const uint8_t *data, int data_size)
{
    static const char *const md_exts[] = {"gen", "smd", "md", "32x"};
    static const char *const sms_exts[] = {"sms", "gg", "sg", "sc"};
    static const uint32_t sms_offsets[] = {0x7FF0, 0x3FF0, 0x1FF0};
    char ext[8];
    path_ext(path, ext);
    if (lm_ext_equal(ext, "srm") || lm_ext_equal(ext, "gz")) return MEDIA_NONE;
    // Settled by name alone, since a sheet or a compressed disc image does not show the disc text
    // in its own first bytes.
    if (lm_ext_equal(ext, "cue") || lm_ext_equal(ext, "chd")) return MEDIA_CD;
    if (lm_ext_equal(ext, "vgm") || lm_ext_equal(ext, "vgz")) return MEDIA_VGM;

    uint8_t head[512];
    uint32_t size;
    LmFile *f = nullptr;
    if (data) {
        // The tests below index head up to 0x1A3, so anything shorter than 512 bytes is turned
        // away, from memory or from a file.
        if (data_size < 512) return MEDIA_NONE;
        std::memcpy(head, data, 512);
        size = (uint32_t)data_size;
    } else {
        f = lm_open(path);
        if (!f) return MEDIA_NONE;
        if (lm_read(head, 512, f) != 512) {
            lm_close(f);
            return MEDIA_NONE;
        }
        size = f->size;
    }
    // The handle's extension is preferred because for an archive it can differ from the path's, as
    // with a .gg entry inside a .zip.
    const char *handle_ext = f && f->ext[0] ? f->ext : ext;
    int kind = 0;
    if (disc_text_at(head, 0) || disc_text_at(head, 16)) kind = MEDIA_CD;

    // The header text at 0x100, or for a copier image the Master System mark at 0x81F0.
    char text[17] = "";
    bool copier = false;
    uint32_t text_at = 0x100;
    // A size of whole 16 KB blocks plus 512 bytes points to a copier header in front. It shifts
    // the mark at 0x7FF0 to 0x7FF0 + 0x200 = 0x81F0; a file of 0x8200 bytes has the remainder
    // 0x200 and just holds those 16 bytes.
    if (!kind && size >= 0x4200 && size % 0x4000 == 0x200) {
        copier = true;
        text_at = 0x81F0;
    }
    if (!kind) {
        if (data) {
            if (size >= text_at + 16) std::memcpy(text, data + text_at, 16);
        } else if (lm_seek(f, (int)text_at, 0) == (int)text_at) {
            if (lm_read(text, 16, f) != 16) text[0] = 0;
        }
        text[16] = 0;
        // The -2 marks a copier image without the mark. Being nonzero it skips the search of the
        // plain offsets, and being negative it still reaches the extension test below.
        if (copier) kind = std::strncmp(text, "TMR SEGA", 8) == 0 ? MEDIA_SMS : -2;
        else kind = header_kind(text);
    }
    if (!kind) {
        for (uint32_t at : sms_offsets) {
            char mark[16];
            bool have;
            // The comma expression copies only once the size test has passed, so a short buffer is
            // never read beyond its end.
            if (data) have = size >= at + 0x10 && (std::memcpy(mark, data + at, 16), true);
            else have = lm_seek(f, (int)at, 0) == (int)at && lm_read(mark, 16, f) == 16;
            if (have && std::strncmp(mark, "TMR SEGA", 8) == 0) {
                kind = MEDIA_SMS;
                break;
            }
        }
    }
    if (kind <= 0) {
        if (one_of(handle_ext, md_exts, 4)) kind = MEDIA_MD;
        else if (one_of(handle_ext, sms_exts, 4)) kind = MEDIA_SMS;
        else if (lm_ext_equal(handle_ext, "pco")) kind = MEDIA_PICO;
        else {
            // Judged as a 68000 program.
            uint32_t reset = ((uint32_t)head[5] << 16 | (uint32_t)head[6] << 8 | head[7]);
            uint32_t rom_start = ((uint32_t)head[0x1A1] << 16 | (uint32_t)head[0x1A2] << 8 | head[0x1A3]);
            // The reset address is the low 24 bits of the big-endian vector at 4: bytes 00 02 00
            // at 5 to 7 give 0x200. A 68000 program has to start inside its own image, so an
            // address at or beyond size speaks against one.
            if (reset >= size) {
                lprintf("bad MD reset vector, assuming SMS\n");
                kind = MEDIA_SMS;
            } else if (rom_start != 0) {
                lprintf("bad MD rom start, assuming SMS\n");
                kind = MEDIA_SMS;
            } else {
                kind = MEDIA_MD;
            }
        }
    }
    // f is null when the bytes came from data; lm_close accepts that and just returns -1.
    lm_close(f);
    return kind;
}

// Finds the file holding the first track, reads its first 32 bytes for the disc text, and lets the
// text decide between ISO and BIN over what the sheet says. The region comes from one byte of the
// boot code.
int LumoCdCheck(const char *path, int *region)
{
    char *track = nullptr;
    int type = 0;
    char ext[8];
    path_ext(path, ext);
    const char *open_path = path;
    // Tries the path as a cue sheet first and then as a CHD. Failing is an error only when the
    // extension names that very format; otherwise the path itself is opened as a bare image and
    // type stays 0.
    for (int chd = 0; chd < 2 && !track; chd++) {
        if (LumoSystems.mcd.first_track(path, chd, &track, &type)) {
            open_path = track;
        } else if (lm_ext_equal(ext, chd ? "chd" : "cue")) {
            return -1;
        }
    }
    LmFile *f = lm_open(open_path);
    // Released only after lm_open, because open_path may point at this string.
    std::free(track);
    if (!f) return 0;
    uint8_t buf[0x230] = {0};
    int got = lm_read(buf, 32, f);
    if (got < 32) {
        lm_close(f);
        return -1;
    }
    bool iso_text = disc_text_at(buf, 0), bin_text = disc_text_at(buf, 16);
    int kind;
    if (iso_text || bin_text) {
        kind = iso_text && !bin_text ? 1 : 2;
        // Type 0 means no sheet gave a type, so it agrees with either layout. With a sheet, ISO
        // text expects type 1 and BIN text type 2; a mismatch is only logged and the text wins.
        bool wrong = iso_text && bin_text ? true : iso_text ? type > 1 : type != 0 && type != 2;
        if (wrong) log_event(".cue has wrong type: %i\n", iso_text && bin_text ? 1 : type);
    } else if (type == 0) {
        lm_close(f);
        return 0;
    } else {
        kind = type == 1 ? 1 : type;
    }
    // A BIN sector has 16 bytes ahead of its data, so the same byte lies at 0x20B + 0x10 = 0x21B.
    int at = kind == 1 ? 0x20B : 0x21B;
    // Stays 0 if the seek or the read fails, which then counts as USA (4), as does any value other
    // than 0x64 and 0xA1.
    uint8_t r = 0;
    if (lm_seek(f, at, 0) == at) lm_read(&r, 1, f);
    lm_close(f);
    int found = r == 0x64 ? 8 : r == 0xA1 ? 1 : 4;
    lprintf("detected %s Sega/Mega CD image with %s region\n", kind == 1 ? "ISO" : "BIN",
            found == 8   ? "EU"
            : found == 1 ? "JAP"
                         : "USA");
    if (region) *region = found;
    return iso_text || bin_text ? kind : type;
}

// Detects first, then takes down the old game, loads a BIOS or cartridge image, checks it, inserts
// it, and for a disc opens the disc last. An image belongs to this function until LumoCartInsert,
// so the refusals before that unmap it themselves.
int LumoLoadMedia(const char *path, const uint8_t *data, int data_size, const char *carthw_cfg,
                  LumoBiosCallback bios_cb, LumoCartCallback cart_cb, LumoLoadedCallback loaded_cb)
{
    int kind = detect_media(path, data, data_size);
    if (kind == MEDIA_NONE) return -1;

    // The old game's hardware flags decide what has to be shut down, so this must come before they
    // are cleared.
    if ((LumoIn.hardware & HW_MCD) && LumoSystems.mcd.made()) LumoSystems.mcd.disc_unload();
    if (LumoIn.hardware & HW_VGM) vgm_finish();
    LumoCartUnload();
    LumoIn.hardware = 0;
    LumoIn.quirks = 0;

    if (kind == MEDIA_SMS) LumoIn.hardware |= HW_SMS;
    else if (kind == MEDIA_PICO) LumoIn.hardware |= HW_PICO;
    else if (kind == MEDIA_VGM) return vgm_load(path) == 0 ? MEDIA_VGM : -2;

    int cd_type = 0;
    const char *cart_path = nullptr;
    uint8_t *image = nullptr;
    uint32_t image_size = 0;
    bool empty_cart = false;  // the BIOS image stands as a cartridge of size 0
    if (kind == MEDIA_CD) {
        int region = 0;
        cd_type = LumoCdCheck(path, &region);
        if (cd_type <= 0) return -3;
        const char *bios = bios_cb ? bios_cb(&region, path) : nullptr;
        cart_path = cart_cb ? cart_cb(path) : nullptr;
        LmFile *bios_f = bios ? lm_open(bios) : nullptr;
        // A missing BIOS is fatal only without a cartridge to start instead.
        if (!bios_f && !cart_path) {
            lprintf("opening BIOS failed\n");
            return -4;
        }
        if (bios_f) {
            if (LumoCartLoad(bios_f, nullptr, 0, &image, &image_size, 0) != 0) {
                lprintf("reading BIOS failed\n");
                lm_close(bios_f);
                return -2;
            }
            // A block that cannot be made leaves the plain Mega Drive map (LumoMemSetupCD).
            (void)LumoSystems.mcd.create(reinterpret_cast<const uint16_t *>(image), image_size);
            lm_close(bios_f);
        }
        LumoIn.hardware |= HW_MCD;
        // With a cartridge to insert, the BIOS image gives way to it. The size is cleared along
        // with the pointer so that no stale allocation size remains.
        if (cart_path && image) {
            plat_munmap(image, Lumo.rom_alloc_size);
            Lumo.rom_alloc_size = 0;
            image = nullptr;
        }
        empty_cart = image != nullptr;
    }

    LmFile *f = nullptr;
    bool is_sms = kind == MEDIA_SMS;
    if (!empty_cart) {
        const char *from = kind == MEDIA_CD ? cart_path : path;
        // For a disc, data does not apply: what is loaded here is the cartridge named by cart_cb,
        // always from its file.
        if (kind == MEDIA_CD || !data) {
            f = lm_open(from);
            if (!f) {
                lprintf("Failed to open ROM\n");
                return -2;
            }
        }
        int rc = LumoCartLoad(f, kind == MEDIA_CD ? nullptr : data, data_size, &image, &image_size, is_sms);
        if (rc != 0) {
            lprintf(rc == 2 ? "Out of memory\n" : rc == 3 ? "Read failed\n" : "LumoCartLoad() failed.\n");
            lm_close(f);
            return -2;
        }
        const uint32_t alloc = Lumo.rom_alloc_size;
        int refused = 0;
        if (image_size >= 4 && image_text_at(image, image_size, 0, "Lumo", is_sms)) {
            lprintf("savestate selected?\n");
            refused = -1;
        } else if (!is_sms) {
            // An image under 8 bytes has no full vector; the value 0xFFFFFFFF is then at or above
            // any 32-bit size, so the next test refuses it.
            uint32_t reset = image_size >= 8
                                 ? (uint32_t)image_byte(image, 5, false) << 16 |
                                       (uint32_t)image_byte(image, 6, false) << 8 | image_byte(image, 7, false)
                                 : 0xFFFFFFFF;
            if (reset >= image_size) {
                lprintf("bad reset vector\n");
                refused = -1;
            }
        }
        if (refused) {
            plat_munmap(image, alloc);
            Lumo.rom_alloc_size = 0;
            lm_close(f);
            return refused;
        }
        // The size limits keep the four letters inside the image: 0x124 + 4 = 296 and 0x128 + 4 =
        // 300. The upper limit is 128 KB.
        if (!(LumoIn.hardware & HW_MCD) && !is_sms && image_size >= 296 && image_size <= 131072 &&
            (image_text_at(image, image_size, 0x124, "BOOT", false) ||
             (image_size >= 300 && image_text_at(image, image_size, 0x128, "BOOT", false)))) {
            // A Mega CD BIOS started as a cartridge.
            LumoIn.hardware |= HW_MCD;
            (void)LumoSystems.mcd.create(reinterpret_cast<const uint16_t *>(image), image_size);
            // Inserted with size 0 like a BIOS loaded for a disc, but kind is not MEDIA_CD, so the
            // disc steps below are skipped.
            empty_cart = true;
        } else if (kind != MEDIA_CD) {
            if (loaded_cb) loaded_cb(path);
            // A nonzero sms_hardware suppresses the choice by extension, leaving only HW_SMS set.
            if (is_sms && LumoIn.sms_hardware == 0) {
                char ext[8];
                if (f && f->ext[0]) {
                    // Four bytes are the whole field, at most 3 characters and the terminator.
                    std::memcpy(ext, f->ext, 4);
                } else {
                    path_ext(path, ext);
                }
                if (lm_ext_equal(ext, "gg")) {
                    LumoIn.hardware |= HW_GG;
                    lprintf("detected GG ROM\n");
                } else if (lm_ext_equal(ext, "sg")) {
                    LumoIn.hardware |= HW_SG;
                    lprintf("detected SG-1000 ROM\n");
                } else if (lm_ext_equal(ext, "sc")) {
                    LumoIn.hardware |= HW_SC;
                    lprintf("detected SC-3000 ROM\n");
                } else {
                    lprintf("detected SMS ROM\n");
                }
            }
        }
    }
    LumoCartInsert(image, empty_cart ? 0 : image_size, carthw_cfg);
    Lumo.m.no_cartridge = 0;

    if (kind == MEDIA_CD) {
        LumoSystems.mcd.disc_unload();
        if (LumoSystems.mcd.disc_open(path, cd_type) != 0) {
            // The image has been inserted by now, so it is given up through LumoCartUnload instead
            // of being unmapped here.
            LumoCartUnload();
            lm_close(f);
            return -3;
        }
        // An ISO image (type 1) holds bare 2,048-byte sectors; other types are read as full
        // 2,352-byte ones.
        LumoSystems.mcd.disc_load(cd_type == 1 ? 2048 : 2352);
        // Has to follow the clearing above, which runs for every load.
        if (empty_cart) Lumo.m.no_cartridge = 1;
    }
    // quirks was zeroed at the start, so the flag can only have been set during this load.
    if (LumoIn.quirks & QUIRK_FORCE_6BTN) LumoSetInputDevice(0, PORT_PAD_6BTN);
    lm_close(f);
    return kind;
}
