// The MP3 decoder over the file layer and over memory, on frames the test writes itself
// (MPEG-1 layer III, 44.1 kHz mono, 128 kbit/s, silent): every toolchain's libmpg123
// decodes, seeks and reports its position through the same calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host.h"
#include "mp3_decoder.h"

namespace {

// At 128 kbit/s and 44.1 kHz a frame is 144 * 128000 / 44100 = 417.96 bytes, cut to 417 because
// the header leaves the padding bit clear. Changing the header means recomputing this size.
const int FRAMES = 20, SAMPLES_PER_FRAME = 1152, FRAME_BYTES = 417;

std::vector<uint8_t> silent_mp3(void)
{
    std::vector<uint8_t> data;
    for (int f = 0; f < FRAMES; ++f) {
        const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0xC0};
        data.insert(data.end(), header, header + 4);
        // The zeroed remainder declares no coded audio, which is why the frame decodes to silence.
        data.insert(data.end(), FRAME_BYTES - 4, 0);
    }
    return data;
}

TEST(Mp3Decoder, StreamsFromTheFileLayerAndSeeks)
{
    const std::string path = ::testing::TempDir() + "vantrel_mp3_decoder.mp3";
    const std::vector<uint8_t> data = silent_mp3();
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(data.data(), 1, data.size(), out);
    std::fclose(out);

    FILE *f = file_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Mp3Stream *s = mp3_stream_open(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mp3_stream_channels(s), 1);
    EXPECT_EQ(mp3_stream_rate(s), 44100);
    // Room for 23040 samples plus 100, so one read must run into the end of the stream. The fill
    // of 1 makes the later zero check prove that the decoder wrote there.
    std::vector<int16_t> samples(FRAMES * SAMPLES_PER_FRAME + 100, 1);
    int error = 1;
    const size_t got = mp3_stream_read(s, samples.data(), samples.size(), &error);
    EXPECT_EQ(error, 0);
    // Up to three frames may be missing at the edges, so 19585 to 23040 samples pass.
    EXPECT_GT(got, size_t((FRAMES - 3) * SAMPLES_PER_FRAME));
    EXPECT_LE(got, size_t(FRAMES * SAMPLES_PER_FRAME));
    EXPECT_EQ(samples[got / 2], 0);
    EXPECT_EQ(mp3_stream_read(s, samples.data(), 10, &error), 0u) << "at the end";
    ASSERT_TRUE(mp3_stream_seek(s, 5000));
    // A seek may land up to one frame away, from 3848 to 6152.
    EXPECT_NEAR(double(mp3_stream_tell(s)), 5000.0, double(SAMPLES_PER_FRAME));
    EXPECT_GT(mp3_stream_read(s, samples.data(), 1000, &error), 0u) << "reads on after a seek";
    // The stream goes before the file it reads from, which the caller still has to close.
    mp3_stream_close(s);
    file_close(f);
    std::remove(path.c_str());

    Mp3Track track;
    ASSERT_EQ(mp3_decode_memory(data.data(), data.size(), &track), 0);
    EXPECT_EQ(track.channels, 1);
    EXPECT_EQ(track.rate, 44100);
    EXPECT_GT(track.count, size_t((FRAMES - 3) * SAMPLES_PER_FRAME));
    mp3_track_free(&track);
    EXPECT_EQ(track.samples, nullptr);

    // 0x55 repeated never forms the 0xFF that starts a frame header, so no frame can be found.
    const std::vector<uint8_t> junk(4000, 0x55);
    EXPECT_NE(mp3_decode_memory(junk.data(), junk.size(), &track), 0);
    EXPECT_EQ(track.count, 0u);
    EXPECT_NE(mp3_decode_file("no such file.mp3", &track), 0);
}

}  // namespace
