// The media file layer over the platform's file streams: plain files, ZIP entries (stored
// or deflated), CSO images (2,048-byte blocks, each stored or raw-deflated) and CHD images
// (hunks of 2,448-byte CD frames, read one hunk at a time).
#include "media.h"

#include <chd_reader.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "lumo.h"
#include "lumo_bytes.h"
#include "media_zip.h"

namespace {

// Gives callers one read, seek and close interface over several containers. lm_open picks the
// container by extension and returns an LmFile, whose type tag routes each later call to the
// matching reader. ZIP and plain files keep their place in the underlying stream, so a backward
// seek in deflated data restarts the entry. CSO and CHD keep only a byte position, and the next
// read works out the block or hunk from it. The last deflated CSO block and the last CHD hunk stay
// in memory, so small sequential reads need not go back to the file.
const uint32_t ZIP_INPUT_BYTES = 16384;
const uint32_t ZIP_SKIP_BYTES = 16384;
const uint32_t ZIP_MESSAGE_DISTANCE = 4194304;
const uint32_t CSO_BLOCK = 2048;
// Size of the compressed-block buffer and also the modulus read_cso applies to a block's length,
// so the two uses must stay equal.
const uint32_t CSO_COMPRESSED = 4096;
// A frame is a 2,352-byte sector followed by 96 bytes of subcode.
const uint32_t CHD_FRAME = 2448;
const uint32_t CD_SECTOR = 2352;

// The header comes first, so the LmFile address handed to callers is also the address of this
// allocation, and the one free in lm_close releases both.
struct LmZipStream {
    LmFile header;
    ZipArchive *archive;
    ZipEntry *entry;
    z_stream stream;
    uint8_t input[ZIP_INPUT_BYTES];
    uint32_t data_start;
    uint32_t position;
    ZipEntry chosen;  // the entry's fields, kept past later listings
};

// open_cso enlarges the structure so that index runs on past its one declared entry. The entry
// after the last block gives that block's end.
struct LmCso {
    uint8_t compressed[CSO_COMPRESSED];
    uint8_t block[CSO_BLOCK];
    uint8_t cso_header[24];
    // Where the underlying stream stands, tracked so that sequential reads skip the seek.
    uint32_t file_position;
    uint32_t read_position;
    // The block whose deflated bytes are in compressed, or -1 for none. What block holds is not
    // tracked.
    int32_t held_block;
    uint32_t blocks;
    uint32_t index[1];  // blocks + 1 entries
};

// The header comes first for the same reason as in LmZipStream. io is kept in the structure
// because chd_open is given its address.
struct LmChd {
    LmFile header;
    uint32_t position;
    uint32_t sector_size;
    ChdFile *chd;
    uint32_t bytes_per_unit;
    uint32_t units_per_hunk;
    uint8_t *hunk_buffer;
    int32_t held_hunk;
    uint32_t hunk_count;
    RFILE *stream;
    ChdIo io;
    uint8_t fault_logged;
};

const char *const rom_exts[] = {"bin", "gen", "smd", "md", "32x", "pco", "iso", "sms", "gg", "sg", "sc"};

}  // namespace

bool lm_ext_equal(const char *a, const char *b)
{
    for (;; a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
        if (x != y) return false;
        if (!x) return true;
    }
}

namespace {

bool is_rom_ext(const char *ext)
{
    for (const char *e : rom_exts)
        if (lm_ext_equal(ext, e)) return true;
    return false;
}

// The file's size, with the stream put back at the start; -1 when it cannot be had.
int64_t stream_size(RFILE *f)
{
    if (rfseek(f, 0, 2) != 0) return -1;
    int64_t n = rftell(f);
    if (rfseek(f, 0, 0) != 0) return -1;
    return n;
}

// Sizes past 32 bits are held at 0xFFFFFFFF rather than wrapping to a small number.
uint32_t clamp_size(int64_t n) { return n < 0 ? 0 : n > 0xFFFFFFFF ? 0xFFFFFFFFu : (uint32_t)n; }

// ZIP ------------------------------------------------------------------------------------

LmFile *open_zip(ZipArchive *zip)
{
    // An entry with a game's extension wins; only without one is the first entry of
    // 32 KiB or more taken.
    ZipEntry chosen;
    bool have = false, have_by_ext = false;
    char chosen_ext[4] = "";
    // A 40 KiB text file listed before game.md is taken at first, then replaced, and the loop
    // stops there. A later large entry without a game's extension does not replace the first.
    for (ZipEntry *z = readzip(zip); z && !have_by_ext; z = readzip(zip)) {
        char ext[4];
        lm_name_ext(z->name, ext);
        bool by_ext = is_rom_ext(ext);
        if (by_ext || (!have && z->uncompressed_size >= 32768)) {
            chosen = *z;
            chosen.name = nullptr;
            std::memcpy(chosen_ext, ext, sizeof ext);
            have = true;
            have_by_ext = by_ext;
        }
    }
    // The archive is owned here: each failure from this point closes it. seekcompresszip must come
    // before rftell, which takes the start of the entry's data from the stream's position.
    if (!have || seekcompresszip(zip, &chosen) != 0) {
        closezip(zip);
        return nullptr;
    }
    int64_t data_start = rftell(zip->stream);
    LmZipStream *z = (LmZipStream *)std::calloc(1, sizeof(LmZipStream));
    if (!z || data_start < 0) {
        std::free(z);
        closezip(zip);
        return nullptr;
    }
    // Negative window bits mean raw deflate, as ZIP entries carry no zlib header. It is set up for
    // stored entries too, so close_zip can end it without asking.
    int rc = inflateInit2(&z->stream, -15);
    if (rc != Z_OK) {
        log_event("zip: inflateInit2 %d\n", rc);
        std::free(z);
        closezip(zip);
        return nullptr;
    }
    z->header.file = z;
    z->header.type = LM_ZIP;
    z->header.size = chosen.uncompressed_size;
    std::memcpy(z->header.ext, chosen_ext, sizeof chosen_ext);
    z->archive = zip;
    z->chosen = chosen;
    z->entry = &z->chosen;
    z->data_start = (uint32_t)data_start;
    return &z->header;
}

int read_zip(void *buffer, int count, LmZipStream *z)
{
    if (z->entry->method == 0) {
        // A stored entry's reads end at its end.
        uint32_t left = z->position < z->header.size ? z->header.size - z->position : 0;
        uint32_t want = (uint32_t)count < left ? (uint32_t)count : left;
        size_t got = want ? rfread(buffer, 1, want, z->archive->stream) : 0;
        z->position += (uint32_t)got;
        return (int)got;
    }
    z_stream &s = z->stream;
    s.next_out = (Bytef *)buffer;
    s.avail_out = (uInt)count;
    while (s.avail_out > 0) {
        // Input left over from the last call is used first; the file is read again only when it
        // runs out.
        if (s.avail_in == 0) {
            size_t got = rfread(z->input, 1, ZIP_INPUT_BYTES, z->archive->stream);
            if (got == 0) break;
            s.next_in = z->input;
            s.avail_in = (uInt)got;
        }
        int rc = inflate(&s, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) {
            log_event("zip: inflate: %d\n", rc);
            return 0;
        }
    }
    int made = count - (int)s.avail_out;
    z->position += (uint32_t)made;
    return made;
}

// With origin 2 the offset counts back from the end: size 1,000 and offset 100 give 900. Targets
// below 0 or past 32 bits are refused with the position unchanged.
int seek_zip(LmZipStream *z, int offset, int origin)
{
    int64_t target = origin == 0   ? offset
                     : origin == 1 ? (int64_t)z->position + offset
                                   : (int64_t)z->header.size - offset;
    if (target < 0 || target > 0xFFFFFFFF) return -1;
    if (z->entry->method == 0) {
        if (rfseek(z->archive->stream, (int64_t)z->data_start + target, 0) != 0) return -1;
        z->position = (uint32_t)target;
        return (int)z->position;
    }
    if (target < z->position) {
        // Deflated data cannot run backwards: start again from the entry's start.
        if (rfseek(z->archive->stream, z->data_start, 0) != 0) return -1;
        // Buffered input belongs to the old place and would corrupt the restarted stream.
        // inflateReset then starts afresh without allocating the decoder again.
        z->stream.avail_in = 0;
        z->stream.next_in = nullptr;
        inflateReset(&z->stream);
        z->position = 0;
    }
    // Deflated data moves forward only by being decoded and thrown away: going from 1,000 to
    // 40,000 takes two reads of 16,384 bytes and one of 6,232.
    uint32_t distance = (uint32_t)target - z->position;
    if (distance > ZIP_MESSAGE_DISTANCE && LumoIn.message_cb) LumoIn.message_cb("Decompressing data...");
    static uint8_t scratch[ZIP_SKIP_BYTES];
    while (distance > ZIP_SKIP_BYTES) {
        int got = read_zip(scratch, ZIP_SKIP_BYTES, z);
        if (got < (int)ZIP_SKIP_BYTES) return (int)z->position;
        distance -= ZIP_SKIP_BYTES;
    }
    if (distance) read_zip(scratch, (int)distance, z);
    return (int)z->position;
}

void close_zip(LmZipStream *z)
{
    inflateEnd(&z->stream);
    closezip(z->archive);
}

// CSO ------------------------------------------------------------------------------------

LmFile *open_cso(const char *path)
{
    RFILE *f = rfopen(path, "rb");
    if (!f) return nullptr;
    LmCso *cso = (LmCso *)std::calloc(1, sizeof(LmCso));
    LmFile *file = (LmFile *)std::calloc(1, sizeof(LmFile));
    if (!cso || !file || rfread(cso->cso_header, 1, 24, f) != 24 || std::memcmp(cso->cso_header, "CISO", 4) != 0) {
        if (cso && file) log_event("cso: bad header\n");
        goto fail;
    }
    {
        uint32_t block_size = get32(cso->cso_header + 16);
        if (block_size != CSO_BLOCK) {
            log_event("cso: bad block size (%u)\n", block_size);
            goto fail;
        }
        uint32_t total = get32(cso->cso_header + 8);
        // Rounds down, so a 5,000-byte image has 2 blocks and its reads end at 4,096.
        uint32_t blocks = total / CSO_BLOCK;
        size_t bytes = sizeof(LmCso) + 4 * (size_t)blocks;
        LmCso *grown = (LmCso *)std::realloc(cso, bytes);
        if (!grown) goto fail;
        cso = grown;
        log_event("allocated %i bytes for CSO struct\n", (int)bytes);
        uint8_t raw[4096];
        // The blocks + 1 entries come in pieces of up to 1,024, which is what raw holds: 2,500
        // blocks take pieces of 1,024, 1,024 and 453.
        for (uint32_t i = 0; i <= blocks;) {
            uint32_t n = blocks + 1 - i < 1024 ? blocks + 1 - i : 1024;
            if (rfread(raw, 4, n, f) != n) {
                log_event("cso: premature EOF\n");
                goto fail;
            }
            for (uint32_t k = 0; k < n; k++) cso->index[i + k] = get32(raw + 4 * k);
            i += n;
        }
        cso->blocks = blocks;
        cso->file_position = clamp_size(rftell(f));
        cso->read_position = 0;
        cso->held_block = -1;
        file->file = f;
        file->param = cso;
        file->size = total;
        file->type = LM_CSO;
        lm_name_ext(path, file->ext);
        return file;
    }
fail:
    std::free(cso);
    std::free(file);
    rfclose(f);
    return nullptr;
}

// The file offset of index entry i; false when it lies past what a 32-bit offset holds.
bool cso_offset(const LmCso *cso, uint32_t i, uint32_t *out)
{
    // Header byte 21 is a left shift for every index entry: 0x1000 with a shift of 2 is offset
    // 0x4000. The entry's top bit is masked off because it is a flag, not part of the offset.
    uint32_t shift = cso->cso_header[21];
    uint64_t v = (uint64_t)(cso->index[i] & 0x7FFFFFFF);
    if (shift >= 32 || (v << shift) > 0xFFFFFFFFu) return false;
    *out = (uint32_t)(v << shift);
    return true;
}

bool cso_seek_to(RFILE *f, LmCso *cso, uint32_t offset)
{
    if (offset == cso->file_position) return true;
    cso->file_position = 0xFFFFFFFF;  // unknown until the seek succeeds
    if (rfseek(f, offset, 0) != 0) return false;
    cso->file_position = offset;
    return true;
}

int read_cso(void *buffer, int count, LmFile *file)
{
    LmCso *cso = (LmCso *)file->param;
    RFILE *f = (RFILE *)file->file;
    uint8_t *out = (uint8_t *)buffer;
    // Reads stop at the image's size and at the last whole block the index describes.
    uint32_t end = cso->blocks * CSO_BLOCK < file->size ? cso->blocks * CSO_BLOCK : file->size;
    if (cso->read_position >= end) return 0;
    uint32_t wanted = (uint32_t)count < end - cso->read_position ? (uint32_t)count : end - cso->read_position;
    int done = 0;
    while (wanted > 0) {
        uint32_t b = cso->read_position / CSO_BLOCK, o = cso->read_position % CSO_BLOCK;
        // A whole, aligned block goes straight into the caller's buffer. A partial one is built in
        // cso->block and the wanted part copied: position 5,000 is block 2, offset 904.
        bool direct = o == 0 && wanted >= CSO_BLOCK;
        uint8_t *target = direct ? out : cso->block;
        uint32_t offset;
        if (!cso_offset(cso, b, &offset)) {
            log_event("cso: read failed @ %08x\n", cso->index[b] & 0x7FFFFFFF);
            break;
        }
        // The top bit marks a block stored as it is, 2,048 bytes long.
        if (cso->index[b] & 0x80000000u) {
            if (!cso_seek_to(f, cso, offset)) break;
            size_t got = rfread(target, 1, CSO_BLOCK, f);
            cso->file_position = offset + (uint32_t)got;
            if (got < CSO_BLOCK) break;
        } else {
            uint32_t next;
            if (!cso_offset(cso, b + 1, &next)) {
                log_event("cso: read failed @ %08x\n", offset);
                break;
            }
            // The index holds no lengths: a block runs up to the next entry's offset. The
            // remainder keeps the length below the 4,096 bytes of the buffer.
            uint32_t length = (next - offset) % CSO_COMPRESSED;
            // Repeated small reads in one block reuse its deflated bytes but inflate them again.
            // The tag is cleared before the read, so a failure cannot leave it naming a
            // half-filled buffer.
            if ((int32_t)b != cso->held_block) {
                cso->held_block = -1;
                if (!cso_seek_to(f, cso, offset)) {
                    log_event("cso: read failed @ %08x\n", offset);
                    break;
                }
                size_t got = length ? rfread(cso->compressed, 1, length, f) : 0;
                cso->file_position = offset + (uint32_t)got;
                if (got != length) {
                    log_event("cso: read failed @ %08x\n", offset);
                    break;
                }
                cso->held_block = (int32_t)b;
            }
            z_stream s;
            std::memset(&s, 0, sizeof s);
            int rc = inflateInit2(&s, -15);
            if (rc == Z_OK) {
                s.next_in = cso->compressed;
                s.avail_in = length;
                s.next_out = target;
                s.avail_out = CSO_BLOCK;
                rc = inflate(&s, Z_FINISH);
                // A block that inflates short reads as zeros past its data.
                std::memset(target + (CSO_BLOCK - s.avail_out), 0, s.avail_out);
                inflateEnd(&s);
            }
            if (rc != Z_STREAM_END && rc != Z_OK) {
                log_event("cso: uncompress failed @ %08x with %i\n", offset, rc);
                break;
            }
        }
        uint32_t n = CSO_BLOCK;
        if (!direct) {
            n = CSO_BLOCK - o < wanted ? CSO_BLOCK - o : wanted;
            std::memcpy(out, cso->block + o, n);
        }
        out += n;
        done += (int)n;
        wanted -= n;
        cso->read_position += n;
    }
    return done;
}

// CHD ------------------------------------------------------------------------------------

LmFile *open_chd(const char *path)
{
    RFILE *f = rfopen(path, "rb");
    if (!f) return nullptr;
    LmChd *c = (LmChd *)std::calloc(1, sizeof(LmChd));
    if (!c) {
        rfclose(f);
        return nullptr;
    }
    c->stream = f;
    c->io = ChdIo{f, lm_chd_stream_read, lm_chd_stream_size};
    if (chd_open(&c->io, &c->chd) != CHD_OK) {
        std::free(c);
        rfclose(f);
        return nullptr;
    }
    const ChdHeader *h = chd_get_header(c->chd);
    // Frames must hold a whole sector and fill the hunk: no copy runs past the hunk.
    bool usable = h->hunk_bytes != 0 && h->hunk_bytes % CHD_FRAME == 0 && h->unit_bytes >= CD_SECTOR &&
                  h->hunk_bytes % h->unit_bytes == 0;
    c->hunk_buffer = usable ? (uint8_t *)std::malloc(h->hunk_bytes) : nullptr;
    // An unsuitable layout and a failed allocation both end here, since an unusable image is given
    // no buffer.
    if (!c->hunk_buffer) {
        chd_close(c->chd);
        std::free(c);
        rfclose(f);
        return nullptr;
    }
    c->bytes_per_unit = h->unit_bytes;
    c->units_per_hunk = h->hunk_bytes / h->unit_bytes;
    c->hunk_count = h->hunk_count;
    c->held_hunk = -1;
    c->position = 0;
    c->sector_size = CD_SECTOR;
    c->header.file = c;
    c->header.type = LM_CHD;
    // Counts sector bytes without subcode: 24,480 logical bytes are 10 frames, so the size is
    // 23,520. lm_sectorsize does not change it.
    c->header.size = clamp_size((int64_t)(h->logical_bytes / CHD_FRAME * CD_SECTOR));
    lm_name_ext(path, c->header.ext);
    return &c->header;
}

// The CHD reader works through the stream, so it is closed before the stream is.
void close_chd(LmChd *c)
{
    chd_close(c->chd);
    std::free(c->hunk_buffer);
    rfclose(c->stream);
}

}  // namespace

// Seeks on each call, so it does not depend on where lm_chd_stream_size or an earlier read left
// the stream. A failed seek reads as 0 bytes.
size_t lm_chd_stream_read(void *context, uint64_t offset, void *buffer, size_t size)
{
    RFILE *f = (RFILE *)context;
    if (offset > (uint64_t)INT64_MAX || rfseek(f, (int64_t)offset, 0) != 0) return 0;
    return rfread(buffer, 1, size, f);
}

uint64_t lm_chd_stream_size(void *context)
{
    RFILE *f = (RFILE *)context;
    if (rfseek(f, 0, 2) != 0) return 0;
    int64_t n = rftell(f);
    return n < 0 ? 0 : (uint64_t)n;
}

// Finds only extensions of two or three characters: "game.md" gives "md" and "game.bin" gives
// "bin", each copied with its ending zero. Other lengths, a null name and names under four
// characters give an empty string. Case is kept, so callers compare with lm_ext_equal.
void lm_name_ext(const char *name, char ext[4])
{
    ext[0] = 0;
    size_t n = name ? std::strlen(name) : 0;
    if (n < 4) return;
    if (name[n - 3] == '.') std::memcpy(ext, name + n - 2, 3);
    else if (name[n - 4] == '.') std::memcpy(ext, name + n - 3, 4);
}

LmFile *lm_open(const char *path)
{
    if (!path) return nullptr;
    char ext[4];
    lm_name_ext(path, ext);
    if (lm_ext_equal(ext, "zip")) {
        // A .zip file that openzip refuses falls through and is opened as a plain file, while an
        // archive without a usable entry fails the open.
        ZipArchive *zip = openzip(path);
        if (zip) return open_zip(zip);
    } else if (lm_ext_equal(ext, "cso")) {
        return open_cso(path);
    } else if (lm_ext_equal(ext, "chd")) {
        return open_chd(path);
    }
    RFILE *f = rfopen(path, "rb");
    if (!f) return nullptr;
    int64_t size = stream_size(f);
    LmFile *file = size < 0 ? nullptr : (LmFile *)std::calloc(1, sizeof(LmFile));
    if (!file) {
        rfclose(f);
        return nullptr;
    }
    file->file = f;
    file->size = clamp_size(size);
    file->type = LM_PLAIN;
    std::memcpy(file->ext, ext, sizeof ext);
    return file;
}

int lm_read(void *buffer, int count, LmFile *f)
{
    if (!f) return -1;
    if (!buffer || count <= 0) return 0;
    switch (f->type) {
    case LM_PLAIN: return (int)rfread(buffer, 1, (size_t)count, (RFILE *)f->file);
    case LM_ZIP: return read_zip(buffer, count, (LmZipStream *)f->file);
    case LM_CSO: return read_cso(buffer, count, f);
    case LM_CHD: return _lm_read_chd(buffer, count, f, 0);
    default: return 0;
    }
}

int lm_read_audio(void *buffer, int count, LmFile *f)
{
    if (!f) return -1;
    if (f->type == LM_CHD) return _lm_read_chd(buffer, count, f, 1);
    return lm_read(buffer, count, f);
}

int lm_seek(LmFile *f, int offset, int origin)
{
    if (!f || origin < 0 || origin > 2) return -1;
    switch (f->type) {
    case LM_PLAIN: {
        RFILE *s = (RFILE *)f->file;
        rfseek(s, offset, origin);
        return (int)rftell(s);
    }
    case LM_ZIP: return seek_zip((LmZipStream *)f->file, offset, origin);
    case LM_CSO:
    case LM_CHD: {
        // Seeking here is arithmetic on the stored position, and origin 2 counts back from the end
        // as in seek_zip. No limit is applied; a read that starts past the last block or hunk
        // returns 0.
        uint32_t *position = f->type == LM_CSO ? &((LmCso *)f->param)->read_position : &((LmChd *)f->file)->position;
        *position = origin == 0   ? (uint32_t)offset
                    : origin == 1 ? *position + (uint32_t)offset
                                  : f->size - (uint32_t)offset;
        return (int)*position;
    }
    default: return -1;
    }
}

// The position is not rescaled: 4,096 is the start of sector 2 at 2,048 bytes, but offset 1,744 in
// sector 1 at 2,352, so set the size before seeking. Sizes above the unit are ignored, which keeps
// each copy inside its frame.
void lm_sectorsize(int sector_size, LmFile *f)
{
    if (!f || f->type != LM_CHD) return;
    LmChd *c = (LmChd *)f->file;
    if (sector_size > 0 && (uint32_t)sector_size <= c->bytes_per_unit) c->sector_size = (uint32_t)sector_size;
}

int lm_close(LmFile *f)
{
    if (!f) return -1;
    int rc = 0;
    switch (f->type) {
    case LM_PLAIN: rfclose((RFILE *)f->file); break;
    case LM_ZIP: close_zip((LmZipStream *)f->file); break;
    case LM_CSO:
        std::free(f->param);
        rfclose((RFILE *)f->file);
        break;
    case LM_CHD: close_chd((LmChd *)f->file); break;
    default: rc = -1; break;
    }
    // For ZIP and CHD this frees the whole structure, as the LmFile is its first member. CSO keeps
    // its state in a separate allocation, freed above.
    std::free(f);
    return rc;
}

int _lm_read_chd(void *buffer, int count, LmFile *f, int audio)
{
    if (!f || f->type != LM_CHD || !buffer || count <= 0) return 0;
    LmChd *c = (LmChd *)f->file;
    uint32_t s = audio ? CD_SECTOR : c->sector_size;
    // With 2,048-byte sectors and 8 units per hunk, position 20,000 is sector 9, offset 1,568,
    // which lies in hunk 1, frame 1.
    uint32_t sector = c->position / s, offset = c->position % s;
    uint32_t hunk = sector / c->units_per_hunk, frame = sector % c->units_per_hunk;
    uint8_t *out = (uint8_t *)buffer;
    uint32_t wanted = (uint32_t)count;
    int total = 0;
    while (wanted > 0) {
        if (hunk >= c->hunk_count) break;
        if ((int32_t)hunk != c->held_hunk) {
            int rc = chd_read_hunk(c->chd, hunk, c->hunk_buffer);
            if (rc != CHD_OK) {
                // Never another hunk's data: this one reads as zeros.
                std::memset(c->hunk_buffer, 0, (size_t)c->units_per_hunk * c->bytes_per_unit);
                if (!c->fault_logged) log_event("chd: hunk %u cannot be read (%d)\n", hunk, rc);
                c->fault_logged = 1;
            }
            // Set after a failure too, so the zeros are served again without another attempt until
            // a different hunk is loaded.
            c->held_hunk = (int32_t)hunk;
        }
        // A copy stops at the sector's end, because the next sector starts a whole unit further on
        // in the hunk.
        uint32_t n = s - offset < wanted ? s - offset : wanted;
        const uint8_t *src = c->hunk_buffer + (size_t)frame * c->bytes_per_unit;
        // The swap works on the index, so a read may start or end on an odd byte; 2,352 is even,
        // so the index stays inside the sector.
        if (audio) {
            // The image keeps samples big-endian.
            for (uint32_t i = 0; i < n; i++) out[i] = src[(offset + i) ^ 1];
        } else {
            std::memcpy(out, src + offset, n);
        }
        c->position += n;
        total += (int)n;
        out += n;
        wanted -= n;
        offset = 0;
        if (++frame == c->units_per_hunk) {
            frame = 0;
            hunk++;
        }
    }
    return total;
}
