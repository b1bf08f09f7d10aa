// CHD images: opening (with the CD image cache), the track list from the CD track
// metadata, and frames through the hunk buffer.
#include <chd_reader.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/config.h"
#include "base/host.h"
#include "disc_chd.h"
#include "disc_files.h"
#include "disc_image.h"

namespace {

// The file layer takes offsets as long, which is 32 bits wide on some systems. An offset that does
// not fit is answered with zero bytes read, where the cast would change its value.
size_t layer_read(void *context, uint64_t offset, void *buffer, size_t size)
{
    if (offset > (uint64_t)LONG_MAX) return 0;
    return disc_file_read_at((FILE *)context, (long)offset, buffer, size);
}

// An unknown size (-1) is reported as 0, since the cast to an unsigned type would turn it into a
// huge file.
uint64_t layer_size(void *context)
{
    long n = disc_file_size((FILE *)context);
    return n < 0 ? 0 : (uint64_t)n;
}

// Limits the log to one line per opened image, however many hunks fail; disc_chd_open clears it.
bool hunk_fault_logged;

// What libchdr's refusal of an image means to the user.
const char *chd_open_refusal(int rc)
{
    switch (rc) {
    case CHD_ERR_NOT_CHD: return "The file is not a CHD image.";
    case CHD_ERR_VERSION: return "The CHD image is of an older version than 5, which this program does not read.";
    case CHD_ERR_HEADER: return "The CHD image is damaged: its header does not fit the file.";
    case CHD_ERR_CODEC: return "The CHD image is packed with a codec this program does not know.";
    case CHD_ERR_MAP: return "The CHD image is damaged: its map of hunks does not check out.";
    case CHD_ERR_NO_MEMORY: return "There is not enough memory to open the CHD image.";
    case CHD_ERR_PARENT: return "The CHD image needs a parent image, which this program does not open.";
    case CHD_ERR_METADATA: return "The CHD image is damaged: its metadata do not check out.";
    default: return "The CHD image could not be read.";
    }
}

}  // namespace

int chd_open_with_cache(FILE *file, ChdFile **out)
{
    const ChdIo io = {file, layer_read, layer_size};
    int rc = chd_open(&io, out);
    if (rc == CHD_OK && core_config.cd_image_cache && !lib32x_active()) {
        // A failed precache leaves rc at CHD_OK: the image stays open and is read from the file.
        if (chd_precache(*out) == CHD_OK) log_printf("CD Image Cache: the disc image is in memory");
        else log_printf("CD Image Cache: not enough memory, the disc is read from the file");
    }
    return rc;
}

// The pointer leads into the single hunk buffer, so it holds only until a call loads another hunk
// or the image is closed. With hunks of 19,584 bytes (8 frames), position 24,480 gives hunk 1 and
// byte 4,896 in it, its third frame.
const uint8_t *disc_chd_frame(int64_t position)
{
    DiscImage &d = disc_image;
    // Negative positions must be stopped here: division rounds toward zero, so -2,448 would pass
    // as hunk 0 and the remainder would point before the buffer.
    if (!d.chd || position < 0 || d.hunk_bytes == 0) return nullptr;
    const ChdHeader *h = chd_get_header(d.chd);
    int64_t hunk = position / d.hunk_bytes;
    if (hunk >= h->hunk_count) return nullptr;
    if (hunk != d.hunk_number) {
        int rc = chd_read_hunk(d.chd, (uint32_t)hunk, d.hunk);
        if (rc != CHD_OK) {
            // Never the data of another hunk: this one reads as zeros.
            std::memset(d.hunk, 0, d.hunk_bytes);
            if (!hunk_fault_logged)
                log_printf("CD image: hunk %u of the CHD cannot be read (%d); it reads as zeros", (unsigned)hunk, rc);
            hunk_fault_logged = true;
        }
        // Set after a failed read too, so the zeros count as this hunk's content and the read is
        // not repeated for each of its frames.
        d.hunk_number = (int32_t)hunk;
    }
    return d.hunk + position % d.hunk_bytes;
}

namespace {

struct ChdTrackText {
    int number, frames, pregap, postgap;
    char type[16], subtype[16], pregap_type[16], pregap_subtype[16];
};

// Metadata entry d of the CD track list: 1 with the fields, 0 when the list ends there.
int read_track_text(ChdFile *chd, int d, ChdTrackText *t)
{
    char text[256];
    uint32_t length = 0;
    int fields = 0, wanted = 0;
    std::memset(t, 0, sizeof *t);
    if (chd_get_metadata(chd, CHD_META_CD_TRACK2, (uint32_t)d, text, sizeof text - 1, &length) == CHD_OK) {
        // Keeps the terminating zero written next inside the 256 bytes of text.
        if (length > 255) return 0;
        text[length] = 0;
        wanted = 8;
        fields = std::sscanf(
            text, "TRACK:%d TYPE:%15s SUBTYPE:%15s FRAMES:%d PREGAP:%d PGTYPE:%15s PGSUB:%15s POSTGAP:%d", &t->number,
            t->type, t->subtype, &t->frames, &t->pregap, t->pregap_type, t->pregap_subtype, &t->postgap);
    } else if (chd_get_metadata(chd, CHD_META_CD_TRACK, (uint32_t)d, text, sizeof text - 1, &length) == CHD_OK) {
        if (length > 255) return 0;
        text[length] = 0;
        // The shorter form has no gap fields; they keep the zeros of the memset, which means no
        // pregap and no postgap.
        wanted = 4;
        fields =
            std::sscanf(text, "TRACK:%d TYPE:%15s SUBTYPE:%15s FRAMES:%d", &t->number, t->type, t->subtype, &t->frames);
    } else {
        return 0;
    }
    if (fields != wanted || t->number != d + 1 || t->frames < 0 || t->pregap < 0 || t->postgap < 0) return 0;
    // Values that no disc of 99 minutes holds end the list too.
    if (t->frames > DISC_MAX_FRAMES || t->pregap > DISC_MAX_FRAMES || t->postgap > DISC_MAX_FRAMES) return 0;
    return 1;
}

}  // namespace

// Needs disc_image empty, as disc_image_close leaves it. The header is written only when the first
// track is data, so the caller clears it beforehand.
int32_t disc_chd_open(FILE *file, uint8_t *header)
{
    DiscImage &d = disc_image;
    ChdFile *chd = nullptr;
    hunk_fault_logged = false;
    int rc = chd_open_with_cache(file, &chd);
    if (rc != CHD_OK) {
        disc_refuse("%s", chd_open_refusal(rc));
        file_close(file);
        return -1;
    }
    uint32_t hunk_bytes = chd_get_header(chd)->hunk_bytes;
    // A frame is handed out as a pointer into one hunk, so no frame may straddle two hunks.
    bool cd_hunks = hunk_bytes && hunk_bytes % DISC_CHD_FRAME_BYTES == 0;
    d.hunk = cd_hunks ? (uint8_t *)std::malloc(hunk_bytes) : nullptr;
    if (!d.hunk) {
        disc_refuse("%s", cd_hunks ? "There is not enough memory to open the CHD image."
                                   : "The CHD image is not a CD image: its hunks do not hold whole CD frames.");
        chd_close(chd);
        file_close(file);
        return -1;
    }
    d.chd = chd;
    d.hunk_bytes = hunk_bytes;
    // Matches no hunk, so the first frame asked for is really read.
    d.hunk_number = -1;

    DiscToc &toc = d.toc;
    int64_t stored = 0;  // frames stored before the track, each track padded to 4 frames
    for (int n = 0; n < DISC_MAX_TRACKS; n++) {
        ChdTrackText t;
        if (!read_track_text(chd, n, &t)) break;
        DiscTrack &track = toc.tracks[n];
        // With a "V" type the pregap frames are stored in the image and counted in FRAMES;
        // otherwise the pregap only moves the track's start on the disc.
        bool stored_pregap = t.pregap_type[0] == 'V';
        if (n == 0) {
            if (std::strcmp(t.type, "MODE1_RAW") == 0) {
                track.type = DISC_TRACK_MODE1;
                d.sector_size = 2352;
            } else if (std::strcmp(t.type, "MODE1") == 0) {
                track.type = DISC_TRACK_MODE1;
                d.sector_size = 2048;
            } else if (std::strcmp(t.type, "MODE2_RAW") == 0) {
                track.type = DISC_TRACK_MODE2;
                d.sector_size = 2352;
            } else if (std::strcmp(t.type, "AUDIO") == 0) {
                track.type = DISC_TRACK_AUDIO;
            } else {
                break;
            }
            track.start = 0;
        } else {
            if (std::strcmp(t.type, "AUDIO") != 0) break;
            track.type = DISC_TRACK_AUDIO;
            track.start = toc.end + t.pregap;
        }
        // Example: track 1 has 1,000 frames, track 2 has 902 with a stored pregap of 150. Track 2
        // then starts at 1,150 with first = 1,150 and ends at 1,902, while stored grows by 904 to
        // 1,904. A track 3 without pregap starts at 1,902 but is stored from 1,904, so its offset
        // is 2 frames, 4,896 bytes.
        int64_t first = stored + (stored_pregap ? t.pregap : 0);
        int64_t end = (int64_t)track.start + t.frames - (stored_pregap ? t.pregap : 0);
        if (end < track.start || end + t.postgap > DISC_MAX_FRAMES ||
            (first - track.start) * DISC_CHD_FRAME_BYTES > INT32_MAX) {
            track = DiscTrack{};
            // An end past the limit makes the check after the loop refuse the whole disc, even
            // when earlier tracks were good.
            toc.end = DISC_MAX_FRAMES + 1;
            break;
        }
        track.file = file;
        track.end = (int32_t)end;
        // A bias, not a position: disc frame * DISC_CHD_FRAME_BYTES + offset gives the byte in the
        // CHD data. It is negative when gaps on the disc are not stored.
        track.offset = (int32_t)((first - track.start) * DISC_CHD_FRAME_BYTES);
        toc.end = (int32_t)(end + t.postgap);
        toc.last = n + 1;
        stored += (t.frames + 3) & ~3;
    }

    if (toc.last > 0 && toc.tracks[0].type != DISC_TRACK_AUDIO) {
        // Works only now that chd, hunk_bytes and the buffer are set. Track 1 starts at frame 0,
        // so its offset alone is the position of its first frame.
        const uint8_t *frame = disc_chd_frame(toc.tracks[0].offset);
        // Raw sectors carry 12 sync bytes and 4 header bytes before the user data.
        if (frame) std::memcpy(header, frame + (d.sector_size == 2352 ? 16 : 0), DISC_HEADER_BYTES);
    }
    if (toc.last > 0 && toc.end <= DISC_MAX_FRAMES) {
        toc.tracks[toc.last].start = toc.end;
        d.loaded = 1;
        return 1;
    }
    disc_refuse("%s",
                toc.end > DISC_MAX_FRAMES
                    ? disc_too_long_text
                    : "The CHD image holds no CD track list (or its first track is of a kind a CD does not have).");
    // The CHD reads through the file, so it is closed first. The reset then drops the tracks'
    // copies of the file pointer, which a later disc_image_close would otherwise close again.
    chd_close(chd);
    std::free(d.hunk);
    file_close(file);
    d = DiscImage{};
    d.hunk_number = -1;
    return -1;
}
