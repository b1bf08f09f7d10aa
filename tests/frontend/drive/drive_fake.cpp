/*
 * Stands in for a real optical drive by filling the table of device calls with functions that
 * answer from one FakeDrive owned by the test. Installing stores its pointer in a shared variable
 * that the calls read, so the object must outlive any thread still reading. A sector read first
 * waits if the drive is set to hang, then fails if a requested sector is bad, and only then makes
 * its bytes from the sector number. The lock guards the counters, the list of reads and the hang
 * state, which the reader thread and the test both touch.
 */
#include "drive_fake.h"

#include <chrono>
#include <cstring>

#include "drive.h"
#include "drive_device.h"

namespace {

FakeDrive *fake;

struct FakeHandle {
    int read_write;
};

// One bit per drive letter with A as bit 0, so 'D' gives 1 << 3, which is 8.
uint32_t fake_logical(void) { return fake ? 1u << (fake->letter - 'A') : 0; }
int fake_is_optical(char letter) { return fake && letter == fake->letter; }

DriveDevice *fake_open(char letter, int read_write, uint32_t *error)
{
    if (!fake || letter != fake->letter) {
        *error = 2;
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(fake->lock);
    fake->open_handles++;
    fake->pass_through_opens += read_write;
    // The handle keeps the access it was opened with because fake_scsi refuses one without write
    // access. fake_close deletes it.
    return (DriveDevice *)new FakeHandle{read_write};
}

void fake_close(DriveDevice *device)
{
    std::lock_guard<std::mutex> hold(fake->lock);
    fake->open_handles--;
    delete (FakeHandle *)device;
}

// The error is written even when a disc is present, so it means something only when the result is
// 0.
int fake_verify(DriveDevice *, uint32_t *error)
{
    *error = 21;
    return fake->has_disc;
}

void put_msf(uint8_t *d, int lba)
{
    // Disc times count from two seconds before sector 0, which is 150 sectors at 75 a second.
    // Sector 3150 becomes 3300, written as 0 minutes, 44 seconds, 0 frames.
    lba += 150;
    d[5] = (uint8_t)(lba / 4500);
    d[6] = (uint8_t)(lba / 75 % 60);
    d[7] = (uint8_t)(lba % 75);
}

int fake_toc(DriveDevice *, uint8_t *toc, uint32_t *error)
{
    std::memset(toc, 0, DRIVE_TOC_BYTES);
    if (fake->tracks.empty()) {
        *error = 1117;
        return 0;
    }
    int n = 0;
    for (const FakeTrack &t : fake->tracks) {
        uint8_t *d = toc + 4 + n++ * 8;
        d[1] = (uint8_t)(0x10 | (t.is_data ? 4 : 0));
        d[2] = (uint8_t)t.track;
        put_msf(d, t.start);
    }
    if (fake->lead_out >= 0) {
        uint8_t *d = toc + 4 + n++ * 8;
        d[1] = 0x14;
        d[2] = 0xAA;
        put_msf(d, fake->lead_out);
    }
    // The length leaves out its own two bytes but counts the two track numbers after it. Two
    // tracks and a lead-out give 2 + 3 * 8 = 26, stored high byte first.
    int length = 2 + n * 8;
    toc[0] = (uint8_t)(length >> 8);
    toc[1] = (uint8_t)length;
    toc[2] = 1;
    toc[3] = (uint8_t)fake->tracks.size();
    return 1;
}

// Waits while the drive hangs for this sector.
void fake_maybe_hang(int sector)
{
    std::unique_lock<std::mutex> hold(fake->lock);
    if (fake->hang_from < 0 || sector < fake->hang_from) return;
    fake->hung++;
    fake->changed.notify_all();
    // Nothing clears released, so after one release later reads still count as hung but pass
    // straight through.
    fake->changed.wait(hold, [] { return fake->released != 0; });
}

void fill_data_sector(int sector, uint8_t *out)
{
    for (int i = 0; i < 2048; i++) out[i] = fake_data_byte(sector, i);
    if (sector != fake->header_sector) return;
    std::memcpy(out, "SEGADISCSYSTEM  ", 16);
    std::memset(out + 0x120, ' ', 96);
    std::memcpy(out + 0x120, fake->domestic.data(), fake->domestic.size() < 48 ? fake->domestic.size() : 48);
    std::memcpy(out + 0x150, fake->overseas.data(), fake->overseas.size() < 48 ? fake->overseas.size() : 48);
    std::unique_lock<std::mutex> hold(fake->lock);
    if (fake->wrong_first_reads > 0) {
        // Each wrong read uses up one of the count and spoils only the first 16 bytes, so the
        // titles further on stay readable.
        fake->wrong_first_reads--;
        std::memset(out, 0xEE, 16);
    }
}

int fake_read(DriveDevice *, int64_t offset, void *buffer, uint32_t bytes, uint32_t *done, uint32_t *error)
{
    int first = (int)(offset / 2048), n = (int)(bytes / 2048);
    {
        std::lock_guard<std::mutex> hold(fake->lock);
        fake->read_starts.push_back(first);
    }
    // Only the first sector of a request decides: with hang_from at 64, a read of 0 to 63 passes
    // and one starting at 64 waits.
    fake_maybe_hang(first);
    *done = 0;
    // All sectors are checked before any is filled, so one bad sector fails the whole request and
    // leaves the buffer as it was.
    for (int i = 0; i < n; i++)
        if (fake->bad_sectors.count(first + i)) {
            *error = 23;
            return 0;
        }
    for (int i = 0; i < n; i++) fill_data_sector(first + i, (uint8_t *)buffer + i * 2048);
    *done = bytes;
    return 1;
}

int fake_audio(int first, uint32_t sectors, void *buffer)
{
    fake_maybe_hang(first);
    for (uint32_t s = 0; s < sectors; s++)
        if (fake->bad_sectors.count(first + (int)s)) return 0;
    for (uint32_t s = 0; s < sectors; s++)
        for (int i = 0; i < 2352; i++) ((uint8_t *)buffer)[s * 2352 + i] = fake_audio_byte(first + (int)s, i);
    return 1;
}

int fake_raw(DriveDevice *, int64_t offset, uint32_t sectors, int mode, void *buffer, uint32_t bytes, uint32_t *done,
             uint32_t *error)
{
    *done = 0;
    // The offset counts 2048 bytes a sector although each sector returns 2352. fake_audio comes
    // last in the condition, so a request refused for another reason never hangs.
    if (mode != DRIVE_MODE_CDDA || !fake->raw_audio || bytes < sectors * 2352 ||
        !fake_audio((int)(offset / 2048), sectors, buffer)) {
        *error = 87;
        return 0;
    }
    *done = sectors * 2352;
    return 1;
}

int fake_scsi(DriveDevice *device, const uint8_t *cdb, void *buffer, uint32_t bytes, uint32_t, uint8_t *status,
              uint8_t *sense, uint32_t *error)
{
    std::memset(sense, 0, 32);
    *status = 0;
    // There are two kinds of failure: a handle without write access makes the call itself return
    // 0, while a refused command returns 1 with a status and sense bytes.
    if (!((FakeHandle *)device)->read_write) {
        *error = 5;
        return 0;
    }
    int lba = (cdb[2] << 24) | (cdb[3] << 16) | (cdb[4] << 8) | cdb[5];
    if (cdb[0] != 0xBE || cdb[1] != 4 || cdb[9] != 0x10 || !fake->scsi_audio || bytes != cdb[8] * 2352u ||
        !fake_audio(lba, cdb[8], buffer)) {
        *status = 2;  // check condition: illegal request, illegal mode for this track
        sense[2] = 0x05;
        sense[12] = 0x64;
        sense[13] = 0x00;
    }
    return 1;
}

int fake_property(DriveDevice *, char *vendor, char *product, char *revision)
{
    std::strcpy(vendor, "FAKE    ");
    std::strcpy(product, "CD-ROM DRIVE  ");
    std::strcpy(revision, "1.0 ");
    return 1;
}

// The clock stands still, so measured times come out as 0 ms, and sleeping returns at once.
uint32_t fake_tick(void) { return 0; }
void fake_sleep(uint32_t) {}

}  // namespace

uint8_t fake_data_byte(int sector, int i) { return (uint8_t)(sector * 31 + i); }
uint8_t fake_audio_byte(int sector, int i) { return (uint8_t)(sector * 17 + i * 3 + 1); }

void fake_drive_install(FakeDrive *drive)
{
    fake = drive;
    drive_device_ops_reset();
    if (!drive) return;
    drive_device_ops.logical_drives = fake_logical;
    drive_device_ops.is_optical = fake_is_optical;
    drive_device_ops.open = fake_open;
    drive_device_ops.close = fake_close;
    drive_device_ops.check_verify = fake_verify;
    drive_device_ops.read_toc = fake_toc;
    drive_device_ops.read = fake_read;
    drive_device_ops.raw_read = fake_raw;
    drive_device_ops.scsi_in = fake_scsi;
    drive_device_ops.query_property = fake_property;
    drive_device_ops.tick_ms = fake_tick;
    drive_device_ops.sleep_ms = fake_sleep;
}

void fake_drive_release(FakeDrive *drive)
{
    std::lock_guard<std::mutex> hold(drive->lock);
    // Set under the lock so that a waiting read cannot check the flag, miss the change and then
    // sleep through the notification.
    drive->released = 1;
    drive->changed.notify_all();
}

bool fake_drive_wait_hung(FakeDrive *drive)
{
    std::unique_lock<std::mutex> hold(drive->lock);
    return drive->changed.wait_for(hold, std::chrono::seconds(2), [drive] { return drive->hung > 0; });
}

void fake_drive_disc(FakeDrive *drive, const std::vector<int> &audio_starts, int lead_out)
{
    drive->tracks = {{1, 1, 0}};
    int number = 2;
    for (int start : audio_starts) drive->tracks.push_back({number++, 0, start});
    drive->lead_out = lead_out;
    if (drive->overseas.empty() && drive->domestic.empty()) drive->overseas = "TEST DISC";
}
