// The optical drive's device calls, kept small so the disc reader above them stays
// platform-neutral: the Windows device layer fills them (drive_device_win32.cpp), tests
// put a fake drive in their place. Absent: no drive letter exists.
#pragma once

#include <cstdint>

struct DriveDevice;

// Track modes of a raw read (the values Windows gives them).
enum DriveTrackMode { DRIVE_MODE_YELLOW2 = 0, DRIVE_MODE_CDDA = 2 };

constexpr int DRIVE_TOC_BYTES = 804;  // the length field, first and last track, 100 descriptors
constexpr uint32_t DRIVE_ERROR_SHORT_READ = 30;
constexpr uint32_t DRIVE_ERROR_SCSI_STATUS = 1117;

struct DriveDeviceOps {
    uint32_t (*logical_drives)(void);  // bit 0 drive A: ... bit 25 drive Z:
    int (*is_optical)(char letter);
    // "\\.\X:" for reading (unbuffered when the system allows it), or for reading and
    // writing (SCSI pass-through); null with *error set when it cannot be opened.
    DriveDevice *(*open)(char letter, int read_write, uint32_t *error);
    void (*close)(DriveDevice *device);
    int (*check_verify)(DriveDevice *device, uint32_t *error);            // 1 a disc is in the drive
    int (*read_toc)(DriveDevice *device, uint8_t *toc, uint32_t *error);  // DRIVE_TOC_BYTES, MSF addresses
    // Bytes from a byte offset (a multiple of 2,048); 1 when the calls succeeded, *done the bytes read.
    int (*read)(DriveDevice *device, int64_t offset, void *buffer, uint32_t bytes, uint32_t *done, uint32_t *error);
    // Whole 2,352-byte sectors from the sector at offset / 2,048.
    int (*raw_read)(DriveDevice *device, int64_t offset, uint32_t sectors, int mode, void *buffer, uint32_t bytes,
                    uint32_t *done, uint32_t *error);
    // A 12-byte command reading data in; 1 when the call went through (*status the SCSI status).
    int (*scsi_in)(DriveDevice *device, const uint8_t *cdb, void *buffer, uint32_t bytes, uint32_t timeout_s,
                   uint8_t *status, uint8_t *sense, uint32_t *error);  // sense: 32 bytes
    // Vendor, product and revision texts (64, 64 and 32 bytes); 0 when the drive gives none.
    int (*query_property)(DriveDevice *device, char *vendor, char *product, char *revision);
    uint32_t (*tick_ms)(void);
    void (*sleep_ms)(uint32_t ms);
};
extern DriveDeviceOps drive_device_ops;
void drive_device_ops_reset(void);
#ifdef _WIN32
void drive_device_bind_win32(void);
#endif
