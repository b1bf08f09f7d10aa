// No optical drive: the defaults of the device calls.
#include "drive_device.h"

#include <cstring>

namespace {

// Gives the device table a complete set of calls for a machine with no optical drive: listing
// finds nothing, opening yields null, and device calls fail with an error code. Because no entry
// is left null, callers can go through the table without testing its pointers. Byte counts, SCSI
// status and sense are cleared too.
uint32_t no_drives(void) { return 0; }
int not_optical(char) { return 0; }
DriveDevice *open_none(char, int, uint32_t *error)
{
    *error = 2;
    return nullptr;
}
void close_none(DriveDevice *) {}
int fail_verify(DriveDevice *, uint32_t *error)
{
    *error = 21;
    return 0;
}
int fail_toc(DriveDevice *, uint8_t *, uint32_t *error)
{
    *error = 21;
    return 0;
}
int fail_read(DriveDevice *, int64_t, void *, uint32_t, uint32_t *done, uint32_t *error)
{
    *done = 0;
    *error = 21;
    return 0;
}
int fail_raw(DriveDevice *, int64_t, uint32_t, int, void *, uint32_t, uint32_t *done, uint32_t *error)
{
    *done = 0;
    *error = 21;
    return 0;
}
int fail_scsi(DriveDevice *, const uint8_t *, void *, uint32_t, uint32_t, uint8_t *status, uint8_t *sense,
              uint32_t *error)
{
    *status = 0;
    std::memset(sense, 0, 32);
    *error = 21;
    return 0;
}
int no_property(DriveDevice *, char *, char *, char *) { return 0; }
uint32_t no_ticks(void) { return 0; }
void no_sleep(uint32_t) {}

constexpr DriveDeviceOps absent(void)
{
    DriveDeviceOps o{};
    o.logical_drives = no_drives;
    o.is_optical = not_optical;
    o.open = open_none;
    o.close = close_none;
    o.check_verify = fail_verify;
    o.read_toc = fail_toc;
    o.read = fail_read;
    o.raw_read = fail_raw;
    o.scsi_in = fail_scsi;
    o.query_property = no_property;
    o.tick_ms = no_ticks;
    o.sleep_ms = no_sleep;
    return o;
}

}  // namespace

// The initializer is a constant expression, so the table is filled before dynamic initializers
// run.
DriveDeviceOps drive_device_ops = absent();

// Replaces bound calls too; close open devices first, since close_none releases nothing.
void drive_device_ops_reset(void) { drive_device_ops = absent(); }
