/*
 * Runs the audio output against fake waveOut and streaming devices and a hand-set clock, so that
 * opening, queueing, stalls, device loss and fallback can be checked without sound hardware. The
 * output reaches the fakes through two tables of function pointers; the fakes record what arrives
 * in globals, and the tests set flags there to make calls fail or blocks finish. The fixture
 * resets those globals and installs tables and clock before a device is opened, and closes the
 * device before removing them. The last tests check the WASAPI block ring and buffer length
 * arithmetic as plain functions, with no device at all.
 */
#include "audio_effects.h"
#include "audio_output.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A fake waveOut device: headers the test marks played, failures on demand.
struct FakeWave {
    // A header with done false is still playing. Prepared is tracked separately, because a header
    // can have finished playing and still be prepared.
    bool done[16], prepared[16];
    int bytes[16];
    std::vector<int16_t> last_block;
    std::vector<std::string> names;
    int opened_device = -2, open_calls = 0, close_calls = 0, writes = 0;
    bool open_fails = false, prepare_fails = false, write_fails = false;
};
FakeWave wave;

// A fake streaming back end.
struct FakeStream {
    std::vector<int> attempts;
    std::vector<int> accept;  // attempts that open
    int kind = 0, rate = 0, queued = 0, submit_result = 1, submits = 0, flushes = 0, wanted_ms = 0;
    int last_frames = 0;
    std::vector<std::string> endpoints;
};
FakeStream stream;

uint32_t fake_now = 100000;
uint32_t fake_clock(void) { return fake_now; }

// The entries are matched to the table's members by position, so their order must follow the
// struct. Lambdas without captures convert to plain function pointers, which is why their state
// sits in the global wave.
const AudioWaveOps fake_wave_ops = {
    [](void) { return (int)wave.names.size(); },
    [](int i, char *name, int size) {
        if (i < 0 || i >= (int)wave.names.size() || wave.names[i] == "<unreadable>") return 0;
        std::snprintf(name, size, "%s", wave.names[i].c_str());
        return 1;
    },
    [](int device, int rate) {
        wave.open_calls++;
        wave.opened_device = device;
        return wave.open_fails ? 0 : 1;
    },
    [](void) { wave.close_calls++; },
    [](void) {
        for (bool &d : wave.done) d = true;
    },
    [](int slot) { return wave.done[slot] ? 1 : 0; },
    [](int slot) { return wave.prepared[slot] ? 1 : 0; },
    [](int slot) { wave.done[slot] = true; },
    [](int slot, int16_t *data, int bytes) {
        if (wave.prepare_fails) return 0;
        wave.prepared[slot] = true;
        wave.done[slot] = false;
        wave.bytes[slot] = bytes;
        // Keeps a copy of the samples as they reach the device, after the effects, so tests can
        // inspect them later.
        wave.last_block.assign(data, data + bytes / 2);
        return 1;
    },
    [](int slot) { wave.prepared[slot] = false; },
    [](int slot) {
        // A failed write leaves the header prepared and not done, as set by the prepare step; the
        // output has to undo both itself.
        if (wave.write_fails) return 0;
        wave.writes++;
        return 1;
    },
};

const AudioBackendOps fake_stream_ops = {
    [](int attempt, int rate, const char *device, int wanted_ms) {
        // Attempts are recorded before the outcome is decided, so refused ones show up in the
        // fallback order too.
        stream.attempts.push_back(attempt);
        stream.wanted_ms = wanted_ms;
        for (int a : stream.accept)
            if (a == attempt) {
                stream.kind = attempt == AUDIO_BACKEND_XAUDIO2 ? AUDIO_KIND_XAUDIO2 : AUDIO_KIND_WASAPI;
                stream.rate = rate;
                return 1;
            }
        return 0;
    },
    [](void) { stream.kind = 0; },
    [](void) { return stream.kind; },
    [](void) { return stream.rate; },
    [](void) { return stream.queued; },
    [](const int16_t *block, int frames) {
        stream.submits++;
        stream.last_frames = frames;
        return stream.submit_result;
    },
    [](void) { stream.flushes++; },
    [](char (*slots)[AUDIO_DEVICE_NAME_SIZE], int count) {
        int n = 0;
        for (const std::string &e : stream.endpoints) {
            if (n >= count) break;
            std::snprintf(slots[n], AUDIO_DEVICE_NAME_SIZE, "%s", e.c_str());
            n++;
        }
        return n;
    },
};

// Some tests call SetUp again inside a loop to start a case with cleared counters and default
// settings, so it must work more than once per test.
struct OutputFixture : ::testing::Test {
    std::vector<int16_t> samples = std::vector<int16_t>(2 * 5000, 1234);
    void SetUp() override
    {
        wave = FakeWave{};
        // Resetting the struct leaves done false, which would make all 16 headers look busy; they
        // have to start as played for the queue to be empty.
        for (int i = 0; i < 16; i++) wave.done[i] = true, wave.prepared[i] = false, wave.bytes[i] = 0;
        stream = FakeStream{};
        fake_now = 100000;
        audio_effects_defaults();
        audio_output_settings = AudioOutputSettings{0, "", 3};
        audio_set_devices(&fake_wave_ops, &fake_stream_ops);
        audio_set_clock(fake_clock);
    }
    void TearDown() override
    {
        // Closing must come first, while the fake tables are still there to receive the close
        // call.
        audio_close();
        audio_set_devices(nullptr, nullptr);
        audio_set_clock(nullptr);
    }
};

TEST_F(OutputFixture, WritesTakeAtMostOneBlockAndIgnoreEmptyCounts)
{
    ASSERT_EQ(audio_open(48000), 1);
    EXPECT_EQ(audio_sample_rate(), 48000);
    // Of 5000 frames the first 2048 are taken: 4096 samples, or 8192 bytes. The rest is dropped,
    // not split into a second block. The 800-frame write further down is 800 * 4 = 3200 bytes.
    audio_write(samples.data(), 5000);
    EXPECT_EQ(wave.writes, 1);
    EXPECT_EQ(wave.bytes[0], AUDIO_BLOCK_BYTES);
    EXPECT_EQ(wave.last_block.size(), 4096u);
    EXPECT_EQ(wave.last_block[4095], 1234);
    audio_write(samples.data(), 0);
    audio_write(samples.data(), -7);
    EXPECT_EQ(wave.writes, 1);
    audio_write(samples.data(), 800);
    EXPECT_EQ(wave.bytes[1], 3200);
    EXPECT_EQ(audio_queued_buffers(), 2);
}

TEST_F(OutputFixture, BlocksPassBothEffectStagesOnEveryPath)
{
    // Overdrive (tone stage) then half volume (stereo stage): 1000 -> 2250 -> 1125.
    std::vector<int16_t> in(2 * 64, 1000);
    for (int backend : {0, 2}) {
        SetUp();
        audio_output_settings.backend = backend;
        stream.accept = {2};
        ASSERT_EQ(audio_open(48000), 1);
        audio_set_volume(50);
        audio_set_effects(0, 0, 1);
        if (backend == 0) {
            audio_write(in.data(), 64);
            ASSERT_EQ(wave.last_block.size(), 128u);
            EXPECT_EQ(wave.last_block[0], 1125);
            EXPECT_EQ(wave.last_block[127], 1125);
        } else {
            std::vector<int16_t> got;
            // A lambda with a capture could not become a function pointer, so the target vector is
            // reached through a static pointer, set anew in each round.
            static std::vector<int16_t> *sink;
            sink = &got;
            AudioBackendOps ops = fake_stream_ops;
            ops.submit = [](const int16_t *block, int frames) {
                sink->assign(block, block + 2 * frames);
                return 1;
            };
            audio_set_devices(&fake_wave_ops, &ops);
            audio_write(in.data(), 64);
            ASSERT_EQ(got.size(), 128u);
            EXPECT_EQ(got[0], 1125);
            // The table ops is local to this branch, so the global one goes back in before ops
            // ends and before the close that follows.
            audio_set_devices(&fake_wave_ops, &fake_stream_ops);
        }
        EXPECT_EQ(in[0], 1000);  // the caller's samples are left alone
        audio_close();
        audio_effects_defaults();
    }
}

TEST_F(OutputFixture, FullWaveQueueDropsAndStallsEvery1500ms)
{
    ASSERT_EQ(audio_open(44100), 1);
    for (int i = 0; i < 16; i++) audio_write(samples.data(), 735);
    EXPECT_EQ(audio_queued_buffers(), 16);
    uint32_t tick = audio_output.progress_tick;
    fake_now += 10;
    // With all 16 headers busy the block is dropped. That is not a failed write, and it must not
    // refresh the progress tick, or a stuck device would never be seen as stalled.
    audio_write(samples.data(), 735);
    EXPECT_EQ(wave.writes, 16);
    EXPECT_EQ(audio_output.failed_writes, 0);
    EXPECT_EQ(audio_output.progress_tick, tick);

    fake_now = tick + 1500;
    EXPECT_EQ(audio_stalled(), 0);
    fake_now = tick + 1501;
    EXPECT_EQ(audio_stalled(), 1);
    // Reporting a stall starts a new interval at the current time, so the next report needs more
    // than 1500 ms again: 1500 later gives 0, one more gives 1.
    EXPECT_EQ(audio_stalled(), 0);
    fake_now += 1500;
    EXPECT_EQ(audio_stalled(), 0);
    fake_now += 1;
    EXPECT_EQ(audio_stalled(), 1);

    // One block played frees its header; the next write takes it.
    wave.done[5] = true;
    audio_write(samples.data(), 735);
    EXPECT_EQ(wave.writes, 17);
    EXPECT_EQ(audio_output.next_block, 6);
}

TEST_F(OutputFixture, EmptyQueueNeverStallsAndTheTickWrapsSafely)
{
    fake_now = 0xFFFFFF00u;
    ASSERT_EQ(audio_open(48000), 1);
    audio_write(samples.data(), 100);
    fake_now = 0x00000100u;  // 512 ms later across the wrap
    EXPECT_EQ(audio_stalled(), 0);
    // Unsigned subtraction gives 0x700 - 0xFFFFFF00 = 0x800, or 2048 ms, which is over the limit
    // although the clock now reads less than the stored tick.
    fake_now = 0x00000700u;
    EXPECT_EQ(audio_stalled(), 1);
    audio_flush();
    EXPECT_EQ(audio_queued_buffers(), 0);
    EXPECT_EQ(audio_output.next_block, 0);
    fake_now += 100000;
    EXPECT_EQ(audio_stalled(), 0);
}

TEST_F(OutputFixture, FailedWritesReportTheDeviceLostOnTheFifth)
{
    struct Case {
        bool prepare_fails, write_fails;
    } cases[] = {{true, false}, {false, true}};
    for (const Case &c : cases) {
        ASSERT_EQ(audio_open(48000), 1);
        wave.prepare_fails = c.prepare_fails;
        wave.write_fails = c.write_fails;
        // Four failures are tolerated and the fifth reports the loss. One good write clears the
        // count, so scattered failures do not add up.
        for (int i = 0; i < 4; i++) audio_write(samples.data(), 100);
        EXPECT_EQ(audio_device_lost(), 0);
        // A failed block goes back to free and is not counted as queued.
        EXPECT_EQ(audio_queued_buffers(), 0);
        for (int i = 0; i < 16; i++) EXPECT_FALSE(wave.prepared[i]);
        audio_write(samples.data(), 100);
        EXPECT_EQ(audio_device_lost(), 1);
        wave.prepare_fails = wave.write_fails = false;
        audio_write(samples.data(), 100);
        EXPECT_EQ(audio_device_lost(), 0);
        audio_close();
        // A closed output also counts as lost.
        EXPECT_EQ(audio_device_lost(), 1);
    }
}

TEST_F(OutputFixture, StreamingBackEndAccounting)
{
    audio_output_settings.backend = AUDIO_BACKEND_XAUDIO2;
    stream.accept = {AUDIO_BACKEND_XAUDIO2};
    ASSERT_EQ(audio_open(32000), 1);
    EXPECT_EQ(wave.open_calls, 0);
    stream.rate = 48000;  // the back end may run at its own rate
    EXPECT_EQ(audio_sample_rate(), 48000);
    stream.queued = 7;
    EXPECT_EQ(audio_queued_buffers(), 7);
    audio_write(samples.data(), 5000);
    EXPECT_EQ(stream.last_frames, 2048);
    stream.submit_result = 0;
    // The clock moves on before the failing writes, so a tick refreshed by mistake would differ
    // from the one saved here.
    fake_now += 50;
    uint32_t tick = audio_output.progress_tick;
    for (int i = 0; i < 5; i++) audio_write(samples.data(), 100);
    EXPECT_EQ(audio_device_lost(), 1);
    EXPECT_EQ(audio_output.progress_tick, tick);
    stream.submit_result = 1;  // dropped for lack of room counts as written
    audio_write(samples.data(), 100);
    EXPECT_EQ(audio_device_lost(), 0);
    EXPECT_EQ(audio_output.progress_tick, fake_now);
    audio_flush();
    EXPECT_EQ(stream.flushes, 1);
    audio_close();
    EXPECT_EQ(stream.kind, 0);
    EXPECT_EQ(audio_sample_rate(), 0);
}

TEST_F(OutputFixture, BackendFallbackOrder)
{
    // Backend 3 falls back to 2 and then to waveOut, while 1 and 2 go straight to waveOut. Values
    // out of range, such as 7 and -1, act like 0 and try no streaming back end.
    struct Case {
        int backend;
        std::vector<int> accept;
        std::vector<int> attempts;
        bool on_wave;
    } cases[] = {
        {0, {1, 2, 3}, {}, true}, {1, {}, {1}, true},       {1, {1}, {1}, false},
        {2, {}, {2}, true},       {3, {2}, {3, 2}, false},  {3, {3}, {3}, false},
        {3, {}, {3, 2}, true},    {7, {1, 2, 3}, {}, true}, {-1, {1, 2, 3}, {}, true},
    };
    for (const Case &c : cases) {
        SetUp();
        audio_output_settings.backend = c.backend;
        audio_output_settings.buffered_frames = 5;
        stream.accept = c.accept;
        ASSERT_EQ(audio_open(48000), 1) << c.backend;
        EXPECT_EQ(stream.attempts, c.attempts) << c.backend;
        EXPECT_EQ(wave.open_calls, c.on_wave ? 1 : 0) << c.backend;
        if (!c.attempts.empty()) {
            EXPECT_EQ(stream.wanted_ms, 140);
        }
        audio_close();
    }
}

TEST_F(OutputFixture, NothingOpensWithoutDevices)
{
    wave.open_fails = true;
    audio_output_settings.backend = AUDIO_BACKEND_WASAPI_EXCLUSIVE;
    EXPECT_EQ(audio_open(48000), 0);
    EXPECT_EQ(audio_queued_buffers(), 0);
    EXPECT_EQ(audio_sample_rate(), 0);
    EXPECT_EQ(audio_device_lost(), 1);
    // Writing and flushing with nothing open must simply return, and opening without any device
    // tables must fail instead of calling through null.
    audio_write(samples.data(), 100);
    audio_flush();
    audio_set_devices(nullptr, nullptr);
    EXPECT_EQ(audio_open(48000), 0);
}

TEST_F(OutputFixture, OpenSetsVolumeBackTo100AndKeepsTheEffects)
{
    ASSERT_EQ(audio_open(48000), 1);
    audio_set_volume(40);
    audio_set_stereo_width(150);
    ASSERT_EQ(audio_open(44100), 1);
    // Opening while a device is already open closes the old one first, hence one close for two
    // opens.
    EXPECT_EQ(wave.close_calls, 1);
    EXPECT_EQ(audio_output.volume, 100);
    EXPECT_EQ(audio_effects.stereo_width, 150);
    EXPECT_EQ(audio_sample_rate(), 44100);
}

TEST_F(OutputFixture, DeviceNameMatching)
{
    const std::string full = "Speakers (High Definition Audio)";  // 32 characters
    const std::string forty = full + " Device";                   // 39 characters plus one
    const std::string setting = forty + "X";
    ASSERT_EQ(setting.size(), 40u);
    // waveOut reports at most 31 characters of a device name, so a longer setting has to match its
    // own first 31.
    const std::string cut = setting.substr(0, 31);

    struct Case {
        const char *name;
        const char *setting;
        int wave, endpoint;
    } cases[] = {
        {cut.c_str(), setting.c_str(), 1, 0},
        {setting.c_str(), setting.c_str(), 1, 1},
        {"Speakers", "Speakers", 1, 1},
        {full.c_str(), "Speakers", 0, 1},
        {"", "Speakers", 0, 0},
        {"Headphones", "Speakers", 0, 0},
        {"Speakers", "", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(audio_waveout_name_matches(c.name, c.setting), c.wave) << c.name << " / " << c.setting;
        EXPECT_EQ(audio_endpoint_name_matches(c.name, c.setting), c.endpoint) << c.name << " / " << c.setting;
    }

    wave.names = {"<unreadable>", "", "Headphones", cut, "Speakers (other)"};
    std::snprintf(audio_output_settings.device, AUDIO_DEVICE_NAME_SIZE, "%s", setting.c_str());
    ASSERT_EQ(audio_open(48000), 1);
    // Unreadable and empty names are skipped but keep their place in the numbering, so the match
    // is device 3.
    EXPECT_EQ(wave.opened_device, 3);
    audio_output_settings.device[0] = 0;
    ASSERT_EQ(audio_open(48000), 1);
    EXPECT_EQ(wave.opened_device, -1);  // the wave mapper
    std::snprintf(audio_output_settings.device, AUDIO_DEVICE_NAME_SIZE, "Nothing like it");
    ASSERT_EQ(audio_open(48000), 1);
    EXPECT_EQ(wave.opened_device, -1);
}

TEST_F(OutputFixture, DeviceListPrefersEndpoints)
{
    char slots[3][AUDIO_DEVICE_NAME_SIZE];
    wave.names = {"Wave A", "<unreadable>", "Wave B", "Wave C", "Wave D"};
    EXPECT_EQ(audio_list_devices(slots, 3), 3);
    EXPECT_STREQ(slots[0], "Wave A");
    // The unreadable device leaves no gap in the list, and the fourth readable name no longer fits
    // into three slots.
    EXPECT_STREQ(slots[1], "Wave B");
    EXPECT_STREQ(slots[2], "Wave C");
    stream.endpoints = {"Endpoint 1", "Endpoint 2"};
    // Once there are endpoints, they replace the waveOut names instead of being added to them.
    EXPECT_EQ(audio_list_devices(slots, 3), 2);
    EXPECT_STREQ(slots[1], "Endpoint 2");
    EXPECT_EQ(audio_list_devices(slots, 0), 0);
}

TEST(WasapiRing, QueuedBlocksFollowThePadding)
{
    WasapiBlockRing ring{};
    for (int i = 0; i < 6; i++) ASSERT_EQ(wasapi_ring_push(&ring, 800), 1);
    // Padding is the number of frames not yet played. Sizes are added from the newest block back
    // until they cover it; older blocks have been played and are removed, so start moves from 0 to
    // 4.
    EXPECT_EQ(wasapi_ring_queued(&ring, 1000), 2);  // 800 + 800 reaches 1000
    EXPECT_EQ(ring.count, 2);
    EXPECT_EQ(ring.start, 4);
    EXPECT_EQ(wasapi_ring_queued(&ring, 800), 1);
    EXPECT_EQ(wasapi_ring_queued(&ring, 4800), 1);  // more padding than blocks known
    EXPECT_EQ(wasapi_ring_queued(&ring, 0), 0);
    EXPECT_EQ(ring.count, 0);

    // The ring wraps and refuses a 65th block.
    for (int i = 0; i < 64; i++) ASSERT_EQ(wasapi_ring_push(&ring, (uint32_t)i + 1), 1);
    EXPECT_EQ(wasapi_ring_push(&ring, 1), 0);
    EXPECT_EQ(wasapi_ring_queued(&ring, 64 + 63 + 1), 3);  // 64 + 63 = 127 < 128, then + 62
    // The newest entry is still 64, so the refused push wrote nothing into the ring.
    EXPECT_EQ(ring.sizes[(ring.start + ring.count - 1) % 64], 64u);
    wasapi_ring_clear(&ring);
    EXPECT_EQ(wasapi_ring_queued(&ring, 5000), 0);
}

TEST(WasapiExclusive, BufferLengths)
{
    EXPECT_EQ(audio_wanted_buffer_ms(1), 60);
    // Durations are in units of 100 ns, so 60 ms is 600000. That is also the minimum: a wish for
    // 20 ms gives the same.
    EXPECT_EQ(wasapi_exclusive_duration(audio_wanted_buffer_ms(1)), 600000);
    EXPECT_EQ(wasapi_exclusive_duration(20), 600000);
    EXPECT_EQ(wasapi_exclusive_duration(audio_wanted_buffer_ms(5)), 1400000);
    EXPECT_EQ(wasapi_aligned_duration(0, 48000), 0);
    EXPECT_EQ(wasapi_aligned_duration(6720, 48000), 1400000);
    // One frame at 44100 Hz lasts 226.76 units; cutting off the fraction would give 226.
    EXPECT_EQ(wasapi_aligned_duration(1, 44100), 227);
    EXPECT_EQ(wasapi_buffer_long_enough(6720, 48000, 140), 1);
    // 140 ms at 48 kHz is exactly 6720 frames, so one frame fewer is too short. A rate of zero is
    // answered with 0 rather than divided by.
    EXPECT_EQ(wasapi_buffer_long_enough(6719, 48000, 140), 0);
    EXPECT_EQ(wasapi_buffer_long_enough(6720, 0, 140), 0);
}

}  // namespace
