// The optical drive through the Windows device calls: "\\.\X:" handles and the CD-ROM,
// storage and SCSI pass-through controls.
#include <windows.h>
#include <winioctl.h>
#include <ntddcdrm.h>
#include <ntddscsi.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "drive_device.h"

namespace {

// Carries out the device table's calls with Windows functions, treating a DriveDevice pointer as
// nothing more than a file handle in disguise. Device controls go through one helper, control,
// which turns a failure into 0 and an error code; plain reads use the file position instead.
// Nothing here locks or retries, so short reads and SCSI status are passed up for the caller to
// judge. The calls take effect only once drive_device_bind_win32 has put them in the table.
uint32_t logical_drives(void) { return (uint32_t)GetLogicalDrives(); }

int is_optical(char letter)
{
    char root[4] = {letter, ':', '\\', 0};
    return GetDriveTypeA(root) == DRIVE_CDROM;
}

DriveDevice *open_drive(char letter, int read_write, uint32_t *error)
{
    char name[8];
    std::snprintf(name, sizeof name, "\\\\.\\%c:", letter);
    DWORD access = read_write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    HANDLE h = INVALID_HANDLE_VALUE;
    // Unbuffered access bypasses the system's file cache but demands sector-aligned offsets, sizes
    // and buffers. Where it is refused, the buffered open below is tried; a read-write handle goes
    // straight to that one.
    if (!read_write)
        h = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        h = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return nullptr;
    }
    return (DriveDevice *)h;
}

void close_drive(DriveDevice *device) { CloseHandle((HANDLE)device); }

// A null returned is allowed for controls whose size does not matter. *error is written only on
// failure, so a caller must not read it after a 1.
int control(DriveDevice *device, DWORD code, void *in, DWORD in_size, void *out, DWORD out_size, DWORD *returned,
            uint32_t *error)
{
    DWORD got = 0;
    if (!DeviceIoControl((HANDLE)device, code, in, in_size, out, out_size, &got, nullptr)) {
        *error = GetLastError();
        if (returned) *returned = 0;
        return 0;
    }
    if (returned) *returned = got;
    return 1;
}

int check_verify(DriveDevice *device, uint32_t *error)
{
    return control(device, IOCTL_STORAGE_CHECK_VERIFY, nullptr, 0, nullptr, 0, nullptr, error);
}

int read_toc(DriveDevice *device, uint8_t *toc, uint32_t *error)
{
    // The TOC is copied out as raw bytes and sized by DRIVE_TOC_BYTES elsewhere, so a layout of
    // another size has to stop the build.
    static_assert(sizeof(CDROM_TOC) == DRIVE_TOC_BYTES, "CDROM_TOC layout");
    CDROM_TOC t;
    std::memset(&t, 0, sizeof t);
    if (!control(device, IOCTL_CDROM_READ_TOC, nullptr, 0, &t, sizeof t, nullptr, error)) return 0;
    std::memcpy(toc, &t, sizeof t);
    return 1;
}

// Seeking and reading are two calls sharing the handle's file position, so two threads must not
// use one handle here at the same time. A return of 1 can still come with *done below bytes.
int read_bytes(DriveDevice *device, int64_t offset, void *buffer, uint32_t bytes, uint32_t *done, uint32_t *error)
{
    *done = 0;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!SetFilePointerEx((HANDLE)device, at, nullptr, FILE_BEGIN)) {
        *error = GetLastError();
        return 0;
    }
    DWORD got = 0;
    if (!ReadFile((HANDLE)device, buffer, bytes, &got, nullptr)) {
        *error = GetLastError();
        return 0;
    }
    *done = got;
    return 1;
}

int raw_read(DriveDevice *device, int64_t offset, uint32_t sectors, int mode, void *buffer, uint32_t bytes,
             uint32_t *done, uint32_t *error)
{
    RAW_READ_INFO info;
    std::memset(&info, 0, sizeof info);
    // The offset counts 2,048 bytes a sector although 2,352 are delivered for each: sector 1000 is
    // at 2,048,000, not 2,352,000.
    info.DiskOffset.QuadPart = offset;
    info.SectorCount = sectors;
    info.TrackMode = mode == DRIVE_MODE_CDDA ? CDDA : YellowMode2;
    DWORD got = 0;
    int ok = control(device, IOCTL_CDROM_RAW_READ, &info, sizeof info, buffer, bytes, &got, error);
    *done = got;
    return ok;
}

// The sense bytes lie behind the command in one block, because the driver finds them by an offset
// from the block's start.
struct PassThrough {
    SCSI_PASS_THROUGH_DIRECT command;
    ULONG filler;
    UCHAR sense[32];
};

int scsi_in(DriveDevice *device, const uint8_t *cdb, void *buffer, uint32_t bytes, uint32_t timeout_s, uint8_t *status,
            uint8_t *sense, uint32_t *error)
{
    PassThrough p;
    std::memset(&p, 0, sizeof p);
    p.command.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    p.command.CdbLength = 12;
    p.command.SenseInfoLength = sizeof p.sense;
    p.command.DataIn = SCSI_IOCTL_DATA_IN;
    p.command.DataTransferLength = bytes;
    p.command.TimeOutValue = timeout_s;
    p.command.DataBuffer = buffer;
    p.command.SenseInfoOffset = offsetof(PassThrough, sense);
    std::memcpy(p.command.Cdb, cdb, 12);
    DWORD got = 0;
    // The same block goes in and comes out, since the driver writes the SCSI status and sense back
    // into it; the sector data goes directly to buffer. A 1 therefore means only that the command
    // was delivered, and *status may still report a refusal.
    int ok = control(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, &p, sizeof p, &p, sizeof p, &got, error);
    *status = p.command.ScsiStatus;
    std::memcpy(sense, p.sense, 32);
    return ok;
}

// Offset 0 means the drive gives no such text. Copying stops at a zero byte, at the end of the
// returned data or when out is full: with size 40 and offset 36, at most 4 characters are taken.
// The result is terminated in each case.
void copy_text(const uint8_t *base, DWORD size, DWORD offset, char *out, int out_size)
{
    out[0] = 0;
    if (!offset || offset >= size) return;
    int n = 0;
    while (offset + n < size && base[offset + n] && n < out_size - 1) {
        out[n] = (char)base[offset + n];
        n++;
    }
    out[n] = 0;
}

int query_property(DriveDevice *device, char *vendor, char *product, char *revision)
{
    STORAGE_PROPERTY_QUERY query;
    std::memset(&query, 0, sizeof query);
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    uint8_t out[1024] = {};
    DWORD got = 0;
    uint32_t error = 0;
    // The offsets read below are meaningful only if the whole fixed part of the descriptor
    // arrived.
    if (!control(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out, sizeof out, &got, &error) ||
        got < sizeof(STORAGE_DEVICE_DESCRIPTOR))
        return 0;
    const STORAGE_DEVICE_DESCRIPTOR *d = (const STORAGE_DEVICE_DESCRIPTOR *)out;
    copy_text(out, got, d->VendorIdOffset, vendor, 64);
    copy_text(out, got, d->ProductIdOffset, product, 64);
    copy_text(out, got, d->ProductRevisionOffset, revision, 32);
    return 1;
}

// The count wraps after about 49.7 days; unsigned subtraction of two ticks still gives the right
// interval.
uint32_t tick_ms(void) { return GetTickCount(); }
void sleep_ms(uint32_t ms) { Sleep(ms); }

}  // namespace

void drive_device_bind_win32(void)
{
    drive_device_ops.logical_drives = logical_drives;
    drive_device_ops.is_optical = is_optical;
    drive_device_ops.open = open_drive;
    drive_device_ops.close = close_drive;
    drive_device_ops.check_verify = check_verify;
    drive_device_ops.read_toc = read_toc;
    drive_device_ops.read = read_bytes;
    drive_device_ops.raw_read = raw_read;
    drive_device_ops.scsi_in = scsi_in;
    drive_device_ops.query_property = query_property;
    drive_device_ops.tick_ms = tick_ms;
    drive_device_ops.sleep_ms = sleep_ms;
}
