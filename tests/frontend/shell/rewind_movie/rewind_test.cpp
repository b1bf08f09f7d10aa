// The rewind ring: frames pushed come back exactly, newest first, through the delta
// entries; damaged entries are refused; sizing follows the worst-case entry.
#include "frontend/shell/rewind.h"

#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

const int SNAP = 4096;  // a small machine state keeps the ring small

// The emulated machine as the rewind code sees it through its callbacks. Tests turn allowed,
// load_ok and state_used to make a callback refuse, and read loads and restores to see what a pop
// called.
struct FakeMachine {
    int snapshot = SNAP;
    int allowed = 1;
    int load_ok = 1;
    int loads = 0;
    int restores = 0;
    std::vector<uint8_t> state = std::vector<uint8_t>(SNAP);
    int state_used = SNAP;
    std::vector<uint16_t> picture = std::vector<uint16_t>(720 * 576);
    int32_t viewport[7] = {};
};
// The callbacks take no context argument, so they find the machine through this pointer. SetUp
// points it at the fixture's own machine, which lives as long as one test.
FakeMachine *fake;

int fake_size(void) { return fake->snapshot; }
void fake_viewport_get(int32_t fields[REWIND_VIEWPORT_FIELDS])
{
    std::memcpy(fields, fake->viewport, sizeof fake->viewport);
}
void fake_viewport_set(const int32_t fields[REWIND_VIEWPORT_FIELDS])
{
    std::memcpy(fake->viewport, fields, sizeof fake->viewport);
}
int fake_allowed(void) { return fake->allowed; }
// Returns the bytes written, or 0 when the state does not fit. Setting state_used to 0 gives the
// same result, which is how a test makes the state unsavable.
int fake_save(uint8_t *buffer, int capacity)
{
    if (fake->state_used > capacity) return 0;
    std::memcpy(buffer, fake->state.data(), (size_t)fake->state_used);
    return fake->state_used;
}
int fake_load(const uint8_t *buffer, int size)
{
    // Counted before the refusal below, so loads shows that a load was tried even if it failed.
    fake->loads++;
    if (!fake->load_ok) return 0;
    fake->state.assign(buffer, buffer + size);
    // Pads a short state with zeros back to the full snapshot size, so that machine.state can be
    // compared whole.
    fake->state.resize((size_t)fake->snapshot);
    fake->state_used = size;
    return 1;
}
void fake_restore(void) { fake->restores++; }

// What the machine held at the moment of a push, kept apart from the ring as the expected result
// of a later pop.
struct Frame {
    std::vector<uint8_t> state;
    std::vector<uint16_t> picture;
    std::vector<int32_t> viewport;
    std::vector<int16_t> sound;  // as pushed
};

class Rewind : public ::testing::Test {
protected:
    FakeMachine machine;
    // The fixed seed gives the same changes and sounds on each run, so a failure can be repeated.
    std::mt19937 rng{12345};

    // The callbacks must be in place before rewind_init and rewind_enable, since these may ask for
    // the snapshot size. A record here takes 4,096 + 833,572 = 837,668 bytes, and the ready check
    // confirms that 4 MiB is enough for this machine.
    void SetUp() override
    {
        fake = &machine;
        // The table keeps a raw pointer to the picture's words. Tests must change the picture in
        // place: resizing the vector could move its storage and leave the pointer behind.
        rewind_machine = {fake_size,    fake_allowed,           fake_save,         fake_load,
                          fake_restore, machine.picture.data(), fake_viewport_get, fake_viewport_set};
        rewind_init();
        ASSERT_EQ(rewind_set_size(4), 1);
        rewind_enable(1);
        ASSERT_TRUE(rewind_is_ready());
    }
    // Turns rewind off while the machine and its picture still exist, and leaves no ring for the
    // next test.
    void TearDown() override { rewind_enable(0); }

    Frame snapshot(int sound_frames)
    {
        Frame f{machine.state, machine.picture, std::vector<int32_t>(machine.viewport, machine.viewport + 7), {}};
        for (int i = 0; i < 2 * sound_frames; i++) f.sound.push_back((int16_t)(rng() & 0xFFFF));
        return f;
    }
    // Copies the machine before recording it and returns the copy. The caller decides whether the
    // frame should have been recorded, as the first push after a pop is not.
    Frame push(int sound_frames = 800)
    {
        Frame f = snapshot(sound_frames);
        rewind_push(f.sound.data(), sound_frames);
        return f;
    }
    // Compares the whole machine with a pushed frame. The sound comes back with its stereo frames
    // in reverse order but left and right in place, and at most the first 1024 frames are kept: of
    // 1500 pushed, the first one returned is number 1023 and the last is number 0.
    void expect_restored(const Frame &f, const char *what)
    {
        SCOPED_TRACE(what);
        ASSERT_EQ(machine.state, f.state);
        ASSERT_TRUE(machine.picture == f.picture);
        ASSERT_EQ(std::vector<int32_t>(machine.viewport, machine.viewport + 7), f.viewport);
        // Starts at a value no frame can have, so a call that leaves the count unset fails the
        // check below.
        int count = -1;
        const int16_t *sound = rewind_frame_sound(&count);
        int kept = (int)f.sound.size() / 2 > 1024 ? 1024 : (int)f.sound.size() / 2;
        ASSERT_EQ(count, kept);
        for (int i = 0; i < kept; i++) {
            ASSERT_EQ(sound[2 * i], f.sound[2 * (kept - 1 - i)]) << i;
            ASSERT_EQ(sound[2 * i + 1], f.sound[2 * (kept - 1 - i) + 1]) << i;
        }
    }
    // The number of changes is an upper bound: a position can be drawn twice, and a random byte
    // can equal the one it replaces.
    void scribble(uint8_t *bytes, size_t size, int changes)
    {
        for (int i = 0; i < changes; i++) bytes[rng() % size] = (uint8_t)rng();
    }
};

// Ways one frame differs from the one before.
enum Change { SPARSE, DENSE, NOISE_ALL, BLOCKS, STATE_ONLY, NOTHING };

// Pushes a run of frames that differ in a given way, then pops until the ring is empty. The frames
// are compared from the newest back, so those that a wrapped ring has dropped are not looked at.
TEST_F(Rewind, FrameSequencesComeBackExactlyNewestFirst)
{
    struct Case {
        const char *name;
        Change change;
        int frames;
        int ring_mib;
    } cases[] = {
        {"sparse changes", SPARSE, 60, 4},
        {"dense changes wrap a small ring", DENSE, 40, 4},
        {"every word differs (worst case)", NOISE_ALL, 20, 4},
        {"changed blocks between long equal runs", BLOCKS, 40, 8},
        {"only the state changes", STATE_ONLY, 60, 4},
        {"identical frames", NOTHING, 30, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rewind_set_size(c.ring_mib), 1);
        // Empties the history, so the count below belongs to this case alone.
        rewind_reset_for_game();
        std::vector<Frame> pushed;
        for (int n = 0; n < c.frames; n++) {
            uint8_t *pic = (uint8_t *)machine.picture.data();
            size_t pic_bytes = machine.picture.size() * 2;
            switch (c.change) {
            case SPARSE:
                scribble(machine.state.data(), SNAP, 20);
                scribble(pic, pic_bytes, 50);
                break;
            case DENSE:
                scribble(machine.state.data(), SNAP, 2000);
                scribble(pic, pic_bytes, 300000);
                break;
            case NOISE_ALL:
                // Adds 1 to 255 modulo 256, so no byte can keep its value. The next line does the
                // same for words by XOR with a value that is never 0.
                for (auto &b : machine.state) b = (uint8_t)(b + 1 + rng() % 255);
                for (auto &w : machine.picture) w = (uint16_t)(w ^ (1 + rng() % 0xFFFF));
                break;
            case BLOCKS: {
                // a few runs of changes with stretches of more than 65535 equal words between
                size_t at = rng() % 1000;
                // Blocks of 70000 words start at least 140000 apart, which leaves 70000 or more
                // untouched words between them. Both lengths are beyond what a 16-bit count holds.
                // The third block ends at word 352,997 at the latest, within the picture's
                // 414,720.
                for (int b = 0; b < 3; b++, at += 140000 + rng() % 1000)
                    for (int i = 0; i < 70000 && at + i < machine.picture.size(); i++)
                        machine.picture[at + i] = (uint16_t)rng();
                break;
            }
            case STATE_ONLY: scribble(machine.state.data(), SNAP, 5); break;
            case NOTHING: break;
            }
            // One viewport field changes in every case, so even the identical frames differ here
            // and in their sound.
            machine.viewport[n % 7] = (int32_t)rng();
            // Every third frame has more sound than the 1024 frames kept; the others have from 0
            // to 1024, so a frame without sound can occur too.
            pushed.push_back(push(n % 3 == 0 ? 1500 : (int)(rng() % 1025)));
        }
        int count = rewind_count();
        ASSERT_GE(count, 4);  // the ring holds at least four worst-case entries
        // Smaller than the number pushed when the ring has wrapped and older entries were
        // overwritten.
        ASSERT_LE(count, c.frames);
        for (int i = 0; i < count; i++) {
            ASSERT_EQ(rewind_pop(), 1) << "pop " << i;
            expect_restored(pushed[pushed.size() - 1 - i], c.name);
            rewind_push(nullptr, 0);  // the frame after a pop is skipped
        }
        EXPECT_EQ(rewind_count(), 0);
        EXPECT_EQ(rewind_pop(), 0);
    }
}

// After two pops f0, f1 and f2 are left. The next recorded frame, g, must be stored against f2 and
// not against the skipped push, or the pops after g would give wrong pictures.
TEST_F(Rewind, FirstPopIsNewestAndResumedPlayChainsToTheFrameBefore)
{
    std::vector<Frame> f;
    for (int i = 0; i < 5; i++) {
        machine.state[i] = (uint8_t)(0x10 + i);
        f.push_back(push());
    }
    EXPECT_EQ(rewind_count(), 5);
    ASSERT_EQ(rewind_pop(), 1);
    expect_restored(f[4], "first pop: the frame just shown");
    ASSERT_EQ(rewind_pop(), 1);
    expect_restored(f[3], "second pop");
    // The restore callback runs once for each pop that succeeded.
    EXPECT_EQ(machine.restores, 2);

    machine.state[100] = 0x55;
    push();  // first frame after resuming: not recorded
    EXPECT_EQ(rewind_count(), 3);
    machine.state[101] = 0x66;
    Frame g = push();
    EXPECT_EQ(rewind_count(), 4);  // f0, f1, f2, g

    ASSERT_EQ(rewind_pop(), 1);
    expect_restored(g, "resumed frame");
    for (int i = 2; i >= 0; i--) {
        push(0);  // the skipped push after the pop
        ASSERT_EQ(rewind_pop(), 1);
        expect_restored(f[i], "older frames");
    }
    EXPECT_EQ(rewind_pop(), 0);
}

// Writes damage straight into the newest entry and expects the pop to fail before anything reaches
// the machine.
TEST_F(Rewind, DamagedEntryFailsThePopAndChangesNothing)
{
    enum Damage {
        TRAILER_OUT_OF_RING,
        SHORT_LONG_SKIP,
        SKIP_PAST_RECORD,
        NO_END_RUN,
        LITERAL_PAST_RECORD,
        LITERAL_PAST_ENTRY
    };
    const Damage damages[] = {TRAILER_OUT_OF_RING, SHORT_LONG_SKIP,     SKIP_PAST_RECORD,
                              NO_END_RUN,          LITERAL_PAST_RECORD, LITERAL_PAST_ENTRY};
    for (Damage d : damages) {
        SCOPED_TRACE(d);
        rewind_reset_for_game();
        for (int i = 0; i < 3; i++) {
            machine.state[7] = (uint8_t)i;
            machine.picture[1000 + i] = (uint16_t)i;
            push();
        }
        ASSERT_EQ(rewind_pop(), 1);  // the newest frame needs no entry
        // Uses up the push that is skipped after a pop, so the later push in this round is not
        // lost to that rule.
        push(0);
        int64_t size = 0;
        uint8_t *ring = rewind_ring_bytes(&size);
        int64_t x = rewind_newest_entry();
        ASSERT_GE(x, 8);
        // The entry begins with the 8-byte offset of its end, and its runs start at e + 8. The
        // last 8 bytes before that end are the trailer.
        uint8_t *e = ring + x;
        switch (d) {
        case TRAILER_OUT_OF_RING: {
            uint64_t next = 0;
            std::memcpy(&next, e, 8);
            // The ring's size is the first offset that lies outside it.
            uint64_t bad = (uint64_t)size;
            std::memcpy(ring + next - 8, &bad, 8);
            break;
        }
        case SHORT_LONG_SKIP: {
            const uint8_t run[6] = {0, 0, 100, 0, 0, 0};  // long skip of 100 words
            std::memcpy(e + 8, run, 6);
            break;
        }
        case SKIP_PAST_RECORD: {
            // A long skip of 0x7FFFFFF0 words, low byte first, far beyond the record.
            const uint8_t run[6] = {0, 0, 0xF0, 0xFF, 0xFF, 0x7F};
            std::memcpy(e + 8, run, 6);
            break;
        }
        case NO_END_RUN:
            std::memset(e + 8, 0x01, (size_t)(size - x - 8));  // n = 257, k = 257 until the ring ends
            break;
        case LITERAL_PAST_ENTRY: {
            // fits the record, but the entry holds only a few words
            // followed by an end run where the literal would stop
            const uint8_t run[4] = {0x60, 0xEA, 0, 0};  // n = 60000, k = 0
            std::memcpy(e + 8, run, 4);
            // Six zero bytes form an end run. With it the literal of 60000 words, 120000 bytes
            // from e + 12, looks properly closed, so the refusal must come from the entry's own
            // length.
            std::memset(e + 12 + 2 * 60000, 0, 6);
            break;
        }
        case LITERAL_PAST_RECORD:
            // literal runs of 65535 words each, more of them than the record has words
            std::memset(e + 8, 0xFF, (size_t)(size - x - 8));
            break;
        }
        std::vector<uint8_t> state_before = machine.state;
        std::vector<uint16_t> picture_before = machine.picture;
        int count = rewind_count();
        int loads = machine.loads;
        EXPECT_EQ(rewind_pop(), 0);
        // A second try must fail in the same way: the failed pop neither removes the entry nor
        // steps past it.
        EXPECT_EQ(rewind_pop(), 0);
        EXPECT_EQ(rewind_count(), count);
        // No load was even tried, so the entry is checked before the machine is touched.
        EXPECT_EQ(machine.loads, loads);
        EXPECT_EQ(machine.state, state_before);
        EXPECT_TRUE(machine.picture == picture_before);

        // Play goes on: the next frame starts a fresh history.
        machine.state[9] = 0x99;
        // This push is recorded at once, unlike the one after a successful pop, and the old
        // entries are gone: the count is 1.
        Frame fresh = push();
        EXPECT_EQ(rewind_count(), 1);
        ASSERT_EQ(rewind_pop(), 1);
        expect_restored(fresh, "fresh history after damage");
    }
}

// Unlike a damaged entry, a good one that the machine refuses is used up: the count goes from 2 to
// 1. The restore callback is not called, as there is no new state to follow up.
TEST_F(Rewind, RefusedStateLoadConsumesTheEntry)
{
    push();
    push();
    machine.load_ok = 0;
    EXPECT_EQ(rewind_pop(), 0);
    EXPECT_EQ(rewind_count(), 1);
    EXPECT_EQ(machine.restores, 0);
}

TEST_F(Rewind, NothingRecordedWhileNotAllowedOrUnsavable)
{
    machine.allowed = 0;  // a netplay session or no game
    push();
    EXPECT_EQ(rewind_count(), 0);
    machine.allowed = 1;
    machine.state_used = 0;  // the state cannot be saved
    push();
    EXPECT_EQ(rewind_count(), 0);
    machine.state_used = SNAP;
    push();
    EXPECT_EQ(rewind_count(), 1);
}

// Saves 1000 bytes where there is room for 4096. The load callback sets state_used from the size
// it is given, so 1000 must have travelled through the ring.
TEST_F(Rewind, ShorterStatesComeBackAtTheirSize)
{
    // The 32X library's state may be shorter than the snapshot room; its size is kept.
    machine.state_used = 1000;
    machine.state[5] = 1;
    push();
    machine.state[5] = 2;
    push();
    ASSERT_EQ(rewind_pop(), 1);
    EXPECT_EQ(machine.state_used, 1000);
    push(0);
    ASSERT_EQ(rewind_pop(), 1);
    EXPECT_EQ(machine.state[5], 1);
}

TEST(RewindSizing, RecordAndWorstEntrySizes)
{
    struct {
        int64_t snapshot, worst;
    } rows[] = {
        {REWIND_SNAPSHOT_32X, 2918550},
        {REWIND_SNAPSHOT_PAPRIUM, 2132094},
        {REWIND_SNAPSHOT_MAIN, 1869942},
    };
    for (auto &r : rows) {
        // A picture of 720 x 576 words takes 829,440 of the 833,572 bytes; the remaining 4,132
        // hold the rest of the fixed part.
        EXPECT_EQ(rewind_record_size(r.snapshot), r.snapshot + 833572);
        EXPECT_EQ(rewind_worst_entry(r.snapshot), r.worst) << r.snapshot;
    }
    const int indices[][2] = {{0, 128}, {1, 256}, {2, 512}, {3, 768}, {4, 256}, {-1, 256}};
    // Indices outside 0 to 3 give 256, the same as index 1.
    for (auto &i : indices) EXPECT_EQ(rewind_size_for_index(i[0]), i[1]);
}

// Changed in the middle of a test to stand for a game of another kind.
int snapshot_size_now = REWIND_SNAPSHOT_32X;
int size_now(void) { return snapshot_size_now; }
int allowed_yes(void) { return 1; }
// Ignores the capacity and claims 16 bytes while setting just the first, which is enough where
// only counts are checked.
int save_marked(uint8_t *buffer, int)
{
    buffer[0] = (uint8_t)snapshot_size_now;
    return 16;
}
int load_any(const uint8_t *, int) { return 1; }
void restore_nothing(void) {}

// Follows the ring through size changes, with no picture and no viewport callbacks. Four
// worst-case 32X entries take 11,674,200 bytes: 11 MiB is 11,534,336 and too small, 12 MiB is
// 12,582,912 and enough.
TEST(RewindSizing, RingMustHoldFourWorstCaseEntries)
{
    rewind_machine = {size_now, allowed_yes, save_marked, load_any, restore_nothing, nullptr, nullptr};
    rewind_init();
    snapshot_size_now = REWIND_SNAPSHOT_32X;
    EXPECT_EQ(rewind_set_size(11), 1);  // not created yet: only remembered
    rewind_enable(1);
    EXPECT_FALSE(rewind_is_ready());  // 11 MiB < 4 x 2,918,550
    EXPECT_EQ(rewind_set_size(12), 1);
    rewind_enable(1);
    EXPECT_TRUE(rewind_is_ready());
    // With a ring in use the size is tried at once, so the refusal shows here and the old ring is
    // gone as well.
    EXPECT_EQ(rewind_set_size(11), 0);
    EXPECT_FALSE(rewind_is_ready());
    EXPECT_EQ(rewind_set_size(128), 1);  // the smallest setting fits a 32X game
    rewind_enable(1);
    EXPECT_TRUE(rewind_is_ready());
    rewind_push(nullptr, 0);
    EXPECT_EQ(rewind_count(), 1);

    // Another game of the same kind empties the history; another kind makes it anew.
    rewind_reset_for_game();
    EXPECT_EQ(rewind_count(), 0);
    rewind_push(nullptr, 0);
    // The new snapshot size takes effect at the reset, which must leave a ready, empty ring
    // without another rewind_enable.
    snapshot_size_now = REWIND_SNAPSHOT_MAIN;
    rewind_reset_for_game();
    EXPECT_TRUE(rewind_is_ready());
    EXPECT_EQ(rewind_count(), 0);
    rewind_push(nullptr, 0);
    rewind_push(nullptr, 0);
    EXPECT_EQ(rewind_count(), 2);
    rewind_enable(0);
    EXPECT_FALSE(rewind_is_ready());
    EXPECT_EQ(rewind_pop(), 0);
}

}  // namespace
