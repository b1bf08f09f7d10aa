// Rewind ring. Entry at X: u64 offset where writing continued, runs, the end run, then
// u64 X as the trailer (at offset 0 when the entry wrapped; writing then goes on at 8).
// Runs describe the older frame against the newer: u16 n, u16 k (skip k equal words,
// copy n words), u16 0 + u32 k (skip k >= 65536 words), u16 0 + u32 0 (end).
#include "rewind.h"

#include <cstdlib>
#include <cstring>

#include "ops/rewind_ops.h"
#include "core/byte_order.h"

namespace {

// Defaults until the machine is bound: a snapshot size of 0 makes alloc_history refuse, so no ring
// exists.
int no_size(void) { return 0; }
int never(void) { return 0; }
int no_save(uint8_t *, int) { return 0; }
int no_load(const uint8_t *, int) { return 0; }
void nothing(void) {}

// Layout of what follows the S bytes of machine state in each record. The sound area has a fixed
// size, 4 bytes per stereo sample frame, so that records are equally long and can be compared word
// by word.
const int64_t offset_picture = 0;  // relative to S
const int64_t offset_viewport = REWIND_PICTURE_BYTES;
const int64_t offset_sound_count = offset_viewport + 4 * REWIND_VIEWPORT_FIELDS;
const int64_t offset_sound = offset_sound_count + 4;
const int64_t offset_state_size = offset_sound + 4 * REWIND_SOUND_FRAMES;
const int64_t record_tail = offset_state_size + 4;

// The newest frame is held whole in one of two record buffers; older frames exist only as
// differences in the ring. Going back means applying the last entry to the newest buffer, so
// entries can be undone only from the newest end, while room is made by dropping from the oldest.
struct RewindRing {
    bool created;
    uint8_t *ring;
    int64_t ring_size;
    int64_t snapshot;  // S
    int64_t record;    // R
    int64_t worst;     // W
    uint8_t *frames;   // two records
    // newest and scratch point at the two halves of frames and swap roles on each completed push.
    uint8_t *newest;
    uint8_t *scratch;
    int64_t write_pos;
    int64_t oldest_pos;
    int count;
    // Set while the newest buffer holds a frame not yet popped. It is included in count but has no
    // ring entry.
    bool pending;
    bool skip_next;
    int16_t sound[REWIND_SOUND_FRAMES * 2];
    int sound_count;
};

RewindRing history;
int64_t ring_bytes_wanted = 256LL * 1048576;

// newest and scratch are left pointing into freed memory, so created must be checked before they
// are used.
void free_history(void)
{
    std::free(history.ring);
    std::free(history.frames);
    history.ring = nullptr;
    history.frames = nullptr;
    history.created = false;
}

void empty_history(void)
{
    // Bytes 0 to 7 are reserved for the trailer of an entry that wrapped, so entries start at 8.
    // Equal write and oldest positions mean an empty ring.
    history.write_pos = 8;
    history.oldest_pos = 8;
    history.count = 0;
    history.pending = false;
    history.skip_next = false;
    history.sound_count = 0;
}

// Discards the old history first, so a failure leaves rewind switched off rather than running on
// the former buffers.
int alloc_history(void)
{
    free_history();
    int64_t s = rewind_machine.snapshot_size ? rewind_machine.snapshot_size() : 0;
    // Records are compared as 16-bit words, so an odd snapshot size is refused.
    if (s <= 0 || (s & 1)) return 0;
    history.snapshot = s;
    history.record = rewind_record_size(s);
    history.worst = rewind_worst_entry(s);
    history.ring_size = ring_bytes_wanted;
    // Room for at least four worst-case entries means an entry starting at 8 cannot reach the
    // wrap, and dropping old entries can always make space.
    if (history.ring_size < 4 * history.worst) return 0;
    history.ring = (uint8_t *)std::malloc((size_t)history.ring_size);
    history.frames = (uint8_t *)std::calloc(1, (size_t)(2 * history.record));
    if (!history.ring || !history.frames) {
        free_history();
        return 0;
    }
    history.newest = history.frames;
    history.scratch = history.frames + history.record;
    empty_history();
    history.created = true;
    return 1;
}

// Equal 16-bit words from word 0 of both, at most limit.
int64_t equal_words(const uint8_t *a, const uint8_t *b, int64_t limit)
{
    int64_t i = 0;
    while (i + 4 <= limit && std::memcmp(a + 2 * i, b + 2 * i, 8) == 0) i += 4;
    while (i < limit && get_le16(a + 2 * i) == get_le16(b + 2 * i)) i++;
    return i;
}

// Words of a literal run starting at a differing word: up to the first pair of equal
// words, at most limit.
int64_t literal_words(const uint8_t *newer, const uint8_t *older, int64_t limit)
{
    int64_t n = 1;
    while (n < limit) {
        // A single equal word stays inside the literal run: skipping it would save 2 bytes but
        // cost a 4-byte run header. Two equal words save the 4 bytes a new header costs, which is
        // what keeps rewind_worst_entry a true upper bound.
        if (get_le16(newer + 2 * n) == get_le16(older + 2 * n) &&
            (n + 1 >= limit || get_le16(newer + 2 * n + 2) == get_le16(older + 2 * n + 2)))
            break;
        n++;
    }
    return n;
}

int64_t free_bytes(void)
{
    // The result is 8 less than the gap up to the oldest entry. In a ring of 1000 bytes, oldest
    // 508 and write 108 give 391 + 1 = 392; an empty ring gives -9, wrapped to 991, plus 1 = 992.
    int64_t d = (history.oldest_pos - history.write_pos - 9) % history.ring_size;
    if (d < 0) d += history.ring_size;
    return d + 1;
}

// The first 8 bytes of an entry hold the position of the next one. The caller adjusts count.
void drop_oldest(void) { history.oldest_pos = (int64_t)get_le64(history.ring + history.oldest_pos); }

// Writes the entry describing the newest buffer (older frame) against the scratch (newer);
// 0 when it would not fit its worst-case room (never for a sound encoder).
int write_entry(void)
{
    // Makes worst-case room before encoding, since the entry's real length is known only
    // afterwards.
    while (free_bytes() <= history.worst && history.oldest_pos != history.write_pos) {
        drop_oldest();
        history.count--;
    }
    const int64_t x = history.write_pos;
    uint8_t *const base = history.ring;
    const int64_t limit = x + history.worst - 14;  // room kept for the end run and trailer
    int64_t p = x + 8;
    const uint8_t *h = history.scratch;
    const uint8_t *o = history.newest;
    int64_t g = history.record / 2;
    for (;;) {
        int64_t eq = equal_words(h, o, g);
        // The rest of the record is equal and needs no run. Two identical frames thus give 22
        // bytes: link 8, end run 6, trailer 8.
        if (eq >= g) break;
        g -= eq;
        h += 2 * eq;
        o += 2 * eq;
        uint32_t k = (uint32_t)eq;
        // Too long for the u16 skip: 70000 equal words become a long skip of 70000 followed by a
        // literal run whose own skip is 0.
        if (eq > 65535) {
            if (p + 6 > limit) return 0;
            put_le16(base + p, 0);
            put_le32(base + p + 2, (uint32_t)eq);
            p += 6;
            k = 0;
        }
        // At least 1, because the word here differs. That leaves n = 0 free to mark a long skip or
        // the end.
        int64_t n = literal_words(h, o, g < 65535 ? g : 65535);
        if (p + 4 + 2 * n > limit) return 0;
        put_le16(base + p, (uint32_t)n);
        put_le16(base + p + 2, k);
        std::memcpy(base + p + 4, o, (size_t)(2 * n));
        p += 4 + 2 * n;
        g -= n;
        h += 2 * n;
        o += 2 * n;
    }
    put_le16(base + p, 0);
    put_le32(base + p + 2, 0);
    p += 6;
    int64_t next;
    // Wraps unless another worst-case entry fits from here. With a ring of 100000 and a worst case
    // of 20000, an entry whose runs end at 80000 puts its trailer there and the next starts at
    // 80008; that one's runs end at 100000 at the latest, exactly the ring's end.
    if (p + history.worst > history.ring_size) {
        put_le64(base, (uint64_t)x);
        next = 8;
        // Writing goes on at 8: an oldest entry there would look like an empty ring.
        if (history.oldest_pos == 8 && x != 8) {
            drop_oldest();
            history.count--;
        }
    } else {
        put_le64(base + p, (uint64_t)x);
        next = p + 8;
    }
    put_le64(base + x, (uint64_t)next);
    history.write_pos = next;
    history.count++;
    return 1;
}

// Walks the runs of the entry at x without applying them; 1 when they fit the record.
int entry_valid(int64_t x)
{
    const uint8_t *base = history.ring;
    // The runs end before the trailer, or at the ring's end for an entry that wrapped.
    const int64_t end = history.write_pos > x ? history.write_pos - 8 : history.ring_size;
    int64_t p = x + 8;
    int64_t g = history.record / 2;
    for (;;) {
        if (p + 2 > end) return 0;
        uint32_t n = get_le16(base + p);
        if (n == 0) {
            if (p + 6 > end) return 0;
            uint32_t k = get_le32(base + p + 2);
            p += 6;
            if (k == 0) return 1;
            // A long skip below 65536 is never written by write_entry, so it marks damaged data,
            // as does a skip past the end of the record.
            if (k < 65536 || (int64_t)k > g) return 0;
            g -= k;
            continue;
        }
        if (p + 4 + 2 * (int64_t)n > end) return 0;
        int64_t k = get_le16(base + p + 2);
        if (k + (int64_t)n > g) return 0;
        g -= k + n;
        p += 4 + 2 * (int64_t)n;
    }
}

// Turns the newer frame into the older one in place: skipped words are equal in both and stay,
// literal words are overwritten with the older values.
void apply_entry(int64_t x, uint8_t *frame)
{
    const uint8_t *base = history.ring;
    int64_t p = x + 8;
    uint8_t *w = frame;
    for (;;) {
        uint32_t n = get_le16(base + p);
        if (n == 0) {
            uint32_t k = get_le32(base + p + 2);
            p += 6;
            if (k == 0) return;
            w += 2 * (int64_t)k;
            continue;
        }
        uint32_t k = get_le16(base + p + 2);
        w += 2 * (int64_t)k;
        std::memcpy(w, base + p + 4, 2 * (size_t)n);
        w += 2 * (int64_t)n;
        p += 4 + 2 * (int64_t)n;
    }
}

int64_t newest_entry_start(void)
{
    if (history.write_pos < 8 || history.write_pos > history.ring_size) return -1;
    // The trailer always lies just before write_pos. After a wrap write_pos is 8, so the same read
    // finds it at offset 0.
    uint64_t x = get_le64(history.ring + history.write_pos - 8);
    if (x < 8 || x + 8 > (uint64_t)history.ring_size) return -1;
    return (int64_t)x;
}

// Steps back one frame, leaving it in the newest buffer. A pending frame is already there and only
// loses its mark; otherwise the last entry is checked, applied and removed from the ring.
int decode_newest(void)
{
    if (history.pending) {
        history.pending = false;
        history.count--;
        return 1;
    }
    if (history.write_pos == history.oldest_pos) return 0;
    int64_t x = newest_entry_start();
    if (x < 0 || !entry_valid(x)) return 0;
    apply_entry(x, history.newest);
    // Moving the write position back to the entry's start removes it; the next entry overwrites
    // it.
    history.write_pos = x;
    history.count--;
    return 1;
}

}  // namespace

RewindMachine rewind_machine = {no_size, never, no_save, no_load, nothing, nullptr, nullptr};

int64_t rewind_record_size(int64_t snapshot) { return snapshot + record_tail; }

// Assumes every word differs: the record itself, a 4-byte header per 65535 words, and 22 bytes for
// link, end run and trailer. A record of 200000 bytes has 100000 words, so two headers: 200000 + 8
// + 22 = 200030.
int64_t rewind_worst_entry(int64_t snapshot)
{
    int64_t r = rewind_record_size(snapshot);
    return r + 4 * ((r / 2 + 65534) / 65535) + 22;
}

int rewind_size_for_index(int index)
{
    static const int sizes[] = {128, 256, 512, 768};
    return index >= 0 && index < 4 ? sizes[index] : 256;
}

void rewind_init(void)
{
    history.created = false;
    history.ring = nullptr;
    history.frames = nullptr;
}

// With a ring in use, the change reallocates it and loses the stored frames; otherwise the size is
// only remembered for the next allocation.
int rewind_set_size(int mib)
{
    ring_bytes_wanted = (mib <= 0 ? 256 : (int64_t)mib) * 1048576;
    if (history.created) return alloc_history();
    return 1;
}

void rewind_enable(int on)
{
    if (on) {
        if (!history.created) alloc_history();
    } else {
        free_history();
    }
}

bool rewind_is_ready(void) { return history.created; }

int rewind_count(void) { return history.created ? history.count : 0; }

void rewind_reset_for_game(void)
{
    int64_t s = rewind_machine.snapshot_size ? rewind_machine.snapshot_size() : 0;
    // The same snapshot size lets the buffers be reused; a different one changes the record layout
    // and needs a new allocation.
    if (history.created && s == history.snapshot) empty_history();
    else if (history.created) alloc_history();
}

void rewind_push(const int16_t *sound, int sample_frames)
{
    if (!history.created || !rewind_machine.recording_allowed()) return;
    // The first permitted push after a pop is dropped; rewind_pop sets the flag.
    if (history.skip_next) {
        history.skip_next = false;
        return;
    }
    // The new frame first: a state that cannot be saved leaves the history as it was.
    uint8_t *frame = history.scratch;
    const int64_t s = history.snapshot;
    int size = rewind_machine.state_save(frame, (int)s);
    if (size <= 0 || size > s) return;
    uint8_t *tail = frame + s;
    if (rewind_machine.picture) std::memcpy(tail + offset_picture, rewind_machine.picture, REWIND_PICTURE_BYTES);
    int32_t viewport[REWIND_VIEWPORT_FIELDS] = {};
    if (rewind_machine.viewport_get) rewind_machine.viewport_get(viewport);
    for (int i = 0; i < REWIND_VIEWPORT_FIELDS; i++) put_le32(tail + offset_viewport + 4 * i, (uint32_t)viewport[i]);
    int frames = sample_frames < 0 || !sound           ? 0
                 : sample_frames > REWIND_SOUND_FRAMES ? REWIND_SOUND_FRAMES
                                                       : sample_frames;
    put_le32(tail + offset_sound_count, (uint32_t)frames);
    for (int i = 0; i < 2 * frames; i++) put_le16(tail + offset_sound + 2 * i, (uint16_t)sound[i]);
    // Cleared because the buffer still holds an older frame, whose leftover sound would otherwise
    // show up as differences in the entry.
    std::memset(tail + offset_sound + 4 * frames, 0, (size_t)(4 * (REWIND_SOUND_FRAMES - frames)));
    put_le32(tail + offset_state_size, (uint32_t)size);

    // Nothing pending with entries left means frames were popped. The newest buffer holds the
    // popped frame, so the one before it is decoded first and the new frame is chained to that.
    if (!history.pending && history.write_pos != history.oldest_pos) {
        if (decode_newest()) history.pending = true, history.count++;
        else empty_history();  // a damaged ring cannot be chained to
    }
    if (!history.pending) {
        history.pending = true;
        history.count++;
    } else if (!write_entry()) {
        // If the entry could not be written, the history restarts with the new frame alone.
        empty_history();
        history.pending = true;
        history.count = 1;
    }
    // The new frame becomes the newest, and the old buffer is free to receive the next one.
    history.scratch = history.newest;
    history.newest = frame;
}

int rewind_pop(void)
{
    if (!history.created || history.count <= 0) return 0;
    // The frame is used up here, even if loading its state fails below.
    if (!decode_newest()) return 0;
    const uint8_t *frame = history.newest;
    const uint8_t *tail = frame + history.snapshot;
    int32_t size = (int32_t)get_le32(tail + offset_state_size);
    if (size <= 0 || size > history.snapshot || !rewind_machine.state_load(frame, size)) return 0;
    if (rewind_machine.viewport_set) {
        int32_t viewport[REWIND_VIEWPORT_FIELDS];
        for (int i = 0; i < REWIND_VIEWPORT_FIELDS; i++)
            viewport[i] = (int32_t)get_le32(tail + offset_viewport + 4 * i);
        rewind_machine.viewport_set(viewport);
    }
    if (rewind_machine.picture) std::memcpy(rewind_machine.picture, tail + offset_picture, REWIND_PICTURE_BYTES);
    int32_t frames = (int32_t)get_le32(tail + offset_sound_count);
    if (frames < 0 || frames > REWIND_SOUND_FRAMES) frames = 0;
    // Sample frames in reverse order, each keeping its left and right, so it plays backwards.
    for (int i = 0; i < frames; i++) {
        // With 3 sample frames the sources are 2, 1, 0.
        const uint8_t *src = tail + offset_sound + 4 * (frames - 1 - i);
        history.sound[2 * i] = (int16_t)get_le16(src);
        history.sound[2 * i + 1] = (int16_t)get_le16(src + 2);
    }
    history.sound_count = frames;
    rewind_machine.after_restore();
    history.skip_next = true;
    return 1;
}

// The buffer belongs to the ring's state and is overwritten by the next successful pop, so callers
// should use it before then.
const int16_t *rewind_frame_sound(int *count)
{
    if (count) *count = history.sound_count;
    return history.sound;
}

uint8_t *rewind_ring_bytes(int64_t *size)
{
    if (size) *size = history.created ? history.ring_size : 0;
    return history.created ? history.ring : nullptr;
}

// Position of the last entry in the ring, or -1 when there is none; a pending frame alone does not
// count, as it has no entry.
int64_t rewind_newest_entry(void)
{
    if (!history.created || history.write_pos == history.oldest_pos) return -1;
    return newest_entry_start();
}

// The shell's hook group for the ring.
void rewind_ops_bind(void)
{
    rewind_ops.reset = rewind_reset_for_game;
    rewind_ops.push = rewind_push;
    rewind_ops.pop = rewind_pop;
    rewind_ops.count = rewind_count;
    rewind_ops.frame_sound = rewind_frame_sound;
}
