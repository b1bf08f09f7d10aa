// The Direct3D 12 renderer's upload accounting, overlay descriptors and frame pacing rule.
#include <gtest/gtest.h>

#include "d3d12_frames.h"
#include "test_cases.h"

namespace {

// The expected numbers come from two roundings: row_pitch is w * bpp rounded up to 256, and bytes
// is row_pitch * h rounded up to 512. In odd_rows_round_to_512 a row of 2 bytes takes 256, three
// rows make 768, and the whole becomes 1024.
struct SizeCase {
    const char *name;
    int w, h, bpp;
    uint32_t row_pitch;
    uint64_t bytes;
};
VANTREL_PRINT_CASE_BY_NAME(SizeCase)
const SizeCase size_cases[] = {
    {"card_565", 320, 224, 2, 768, 768 * 224},
    {"card_bgra", 320, 224, 4, 1280, 1280 * 224},
    {"one_pixel", 1, 1, 4, 256, 512},
    {"odd_rows_round_to_512", 1, 3, 2, 256, 1024},
    {"frame_4096", 4096, 4096, 4, 16384, 64ull << 20},
    {"widest_8192", 8192, 8192, 4, 32768, 256ull << 20},
    {"empty", 0, 10, 4, 0, 0},
    {"negative_height", 10, -1, 4, 256, 0},
};

class UploadSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(UploadSize, RowsRoundTo256AndTheWholeTo512)
{
    const SizeCase &c = GetParam();
    // The pitch knows nothing of the height, so negative_height still expects 256 (10 * 4 = 40,
    // rounded up) while its byte count is 0.
    EXPECT_EQ(d3d12_row_pitch(c.w, c.bpp), c.row_pitch);
    EXPECT_EQ(d3d12_upload_bytes(c.w, c.h, c.bpp), c.bytes);
}
INSTANTIATE_TEST_SUITE_P(All, UploadSize, ::testing::ValuesIn(size_cases), case_name<SizeCase>);

// Uploads into one frame slot the way the back end does: plan, make when asked, take.
struct Slot {
    D3d12UploadBuffer up[D3D12_UPLOAD_BUFFERS] = {};
    int count = 0;
    int made = 0;
    int take(uint64_t size, D3d12UploadPlan *out = nullptr)
    {
        D3d12UploadPlan p;
        // A refused plan returns before count, made or any buffer changes, which is what lets the
        // tests compare count before and after a refusal.
        if (!d3d12_plan_upload(up, count, size, &p)) return 0;
        if (p.new_capacity) {
            // A new buffer has to be planned at index count, because the next line stores it there
            // and the take below goes through p.buffer.
            EXPECT_EQ(p.buffer, count);
            up[count++] = D3d12UploadBuffer{&made, nullptr, p.new_capacity, 0};
            made++;
        }
        d3d12_take_upload(&up[p.buffer], size);
        if (out) *out = p;
        return 1;
    }
};

TEST(D3d12Upload, A4096FrameGetsOneBufferOfExactly64MiB)
{
    Slot s;
    D3d12UploadPlan p;
    ASSERT_EQ(s.take(d3d12_upload_bytes(4096, 4096, 4), &p), 1);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.up[0].capacity, 64ull << 20);
    EXPECT_EQ(p.offset, 0u);
    // A next frame in the same slot (used counts back to 0) takes the same buffer.
    s.up[0].used = 0;
    ASSERT_EQ(s.take(d3d12_upload_bytes(4096, 4096, 4)), 1);
    EXPECT_EQ(s.made, 1);
}

TEST(D3d12Upload, SmallUploadsShareA16MiBBufferAtGrowingOffsets)
{
    Slot s;
    // The frame is 768 * 224 = 172032 bytes and an overlay 2560 * 448 = 1146880. Both are
    // multiples of 512, so they follow each other without gaps, and the three together stay far
    // below 16 MiB.
    uint64_t frame = d3d12_upload_bytes(320, 224, 2), overlay = d3d12_upload_bytes(640, 448, 4);
    D3d12UploadPlan a, b, c;
    ASSERT_EQ(s.take(frame, &a), 1);
    ASSERT_EQ(s.take(overlay, &b), 1);
    ASSERT_EQ(s.take(overlay, &c), 1);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.up[0].capacity, D3D12_UPLOAD_MIN);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(b.offset, frame);
    EXPECT_EQ(c.offset, frame + overlay);
    EXPECT_EQ(b.offset % 512, 0u);
}

TEST(D3d12Upload, SixFullBuffersRefuseTheNextUpload)
{
    Slot s;
    uint64_t big = d3d12_upload_bytes(8192, 8192, 4);
    // Every upload is 256 MiB and fills a buffer made to its exact size, so no later one finds
    // room in an earlier buffer.
    for (int i = 0; i < D3D12_UPLOAD_BUFFERS; i++) ASSERT_EQ(s.take(big), 1) << i;
    EXPECT_EQ(s.count, 6);
    EXPECT_EQ(s.take(512), 0);
    EXPECT_EQ(s.count, 6);
    // A buffer with room left is still used before the limit matters.
    s.up[3].used = 0;
    D3d12UploadPlan p;
    ASSERT_EQ(s.take(512, &p), 1);
    EXPECT_EQ(p.buffer, 3);
    // Size 0 is refused even with room left in buffer 3.
    EXPECT_EQ(s.take(0), 0);
}

TEST(D3d12Overlays, SixteenPerSlotAndTheSeventeenthIsRefused)
{
    // Overlay descriptors count from 1 in blocks of 16 per frame slot: 1 + slot * 16 + index, so
    // slot 1 with index 15 gives 32. A slot or index out of range gives -1.
    EXPECT_EQ(d3d12_overlay_descriptor(0, 0), 1);
    EXPECT_EQ(d3d12_overlay_descriptor(0, 15), 16);
    EXPECT_EQ(d3d12_overlay_descriptor(1, 0), 17);
    EXPECT_EQ(d3d12_overlay_descriptor(1, 15), 32);
    EXPECT_LT(d3d12_overlay_descriptor(1, 15), D3D12_SRV_DESCRIPTORS);
    EXPECT_EQ(d3d12_overlay_descriptor(0, 16), -1);
    EXPECT_EQ(d3d12_overlay_descriptor(1, -1), -1);
    EXPECT_EQ(d3d12_overlay_descriptor(2, 0), -1);
    EXPECT_EQ(d3d12_frame_slot(0), 0);
    EXPECT_EQ(d3d12_frame_slot(7), 1);
}

// waits is 1 when there is an object, sync is on, tearing is off and fewer than three timeouts
// have happened.
struct WaitCase {
    const char *name;
    int object, sync, tearing, timeouts;
    int waits;
};
VANTREL_PRINT_CASE_BY_NAME(WaitCase)
const WaitCase wait_cases[] = {
    {"sync_1", 1, 1, 0, 0, 1},    {"sync_0_never", 1, 0, 0, 0, 0}, {"tearing_never", 1, 1, 1, 0, 0},
    {"no_object", 0, 1, 0, 0, 0}, {"two_timeouts", 1, 1, 0, 2, 1}, {"third_timeout_stops", 1, 1, 0, 3, 0},
};

class FramePacing : public ::testing::TestWithParam<WaitCase> {};

TEST_P(FramePacing, WaitsOnlyWithSyncAndWithoutTearing)
{
    const WaitCase &c = GetParam();
    EXPECT_EQ(d3d12_should_wait(c.object, c.sync, c.tearing, c.timeouts), c.waits);
}
INSTANTIATE_TEST_SUITE_P(All, FramePacing, ::testing::ValuesIn(wait_cases), case_name<WaitCase>);

}  // namespace
