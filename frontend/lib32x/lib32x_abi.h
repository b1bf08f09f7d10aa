// The libretro calling interface as the 32X core library publishes it: the records and
// callback types the program hands over or receives, and the command numbers it answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The host fills in path and leaves data null and size 0, so the library opens the game file
// itself.
struct RetroGameInfo {
    const char *path;
    const void *data;
    size_t size;
    const char *meta;
};
struct RetroGameGeometry {
    unsigned base_width, base_height, max_width, max_height;
    float aspect_ratio;
};
struct RetroSystemTiming {
    double fps;
    double sample_rate;
};
struct RetroSystemAvInfo {
    RetroGameGeometry geometry;
    RetroSystemTiming timing;
};
struct RetroVariable {
    const char *key;
    const char *value;
};
typedef void (*RetroLogPrintf)(int level, const char *format, ...);
struct RetroLogCallback {
    RetroLogPrintf log;
};
// The disk-control interface; the extended one has the same entries first.
struct RetroDiskControl {
    // swap_32x_disc calls this with true before replace_image_index and with false after it, so
    // the image changes while the tray counts as open.
    bool (*set_eject_state)(bool ejected);
    bool (*get_eject_state)(void);
    unsigned (*get_image_index)(void);
    bool (*set_image_index)(unsigned index);
    unsigned (*get_num_images)(void);
    bool (*replace_image_index)(unsigned index, const RetroGameInfo *info);
    bool (*add_image_index)(void);
};

// The file interface, version 2.
struct RetroVfsFile;
// The library calls these entries by their position, so their order and signatures are part of the
// interface.
struct RetroVfsInterface {
    const char *(*get_path)(RetroVfsFile *stream);
    RetroVfsFile *(*open)(const char *path, unsigned mode, unsigned hints);
    int (*close)(RetroVfsFile *stream);
    int64_t (*size)(RetroVfsFile *stream);
    int64_t (*tell)(RetroVfsFile *stream);
    int64_t (*seek)(RetroVfsFile *stream, int64_t offset, int whence);
    int64_t (*read)(RetroVfsFile *stream, void *s, uint64_t len);
    int64_t (*write)(RetroVfsFile *stream, const void *s, uint64_t len);
    int (*flush)(RetroVfsFile *stream);
    int (*remove)(const char *path);
    int (*rename)(const char *old_path, const char *new_path);
    int64_t (*truncate)(RetroVfsFile *stream, int64_t length);
};
// Filled from both sides: the library states the version it needs, and the host answers with the
// version it gives and the table.
struct RetroVfsInterfaceInfo {
    uint32_t required_interface_version;
    RetroVfsInterface *iface;
};
// These are bits that combine in the mode argument of open: reading and writing together is 3.
enum : unsigned {
    RETRO_VFS_READ = 1,
    RETRO_VFS_WRITE = 2,
    RETRO_VFS_UPDATE_EXISTING = 4,
};

// The two large numbers carry libretro's experimental bit, 0x10000: 65572 is 0x10000 + 36 and
// 65581 is 0x10000 + 45.
enum : unsigned {
    RETRO_ENV_SET_MESSAGE = 6,
    RETRO_ENV_SET_PERFORMANCE_LEVEL = 8,
    RETRO_ENV_GET_SYSTEM_DIRECTORY = 9,
    RETRO_ENV_SET_PIXEL_FORMAT = 10,
    RETRO_ENV_SET_INPUT_DESCRIPTORS = 11,
    RETRO_ENV_SET_DISK_CONTROL_INTERFACE = 13,
    RETRO_ENV_GET_VARIABLE = 15,
    RETRO_ENV_SET_VARIABLES = 16,
    RETRO_ENV_GET_VARIABLE_UPDATE = 17,
    RETRO_ENV_GET_LOG_INTERFACE = 27,
    RETRO_ENV_GET_SAVE_DIRECTORY = 31,
    RETRO_ENV_SET_SYSTEM_AV_INFO = 32,
    RETRO_ENV_SET_CONTROLLER_INFO = 35,
    RETRO_ENV_SET_GEOMETRY = 37,
    RETRO_ENV_SET_DISK_CONTROL_EXT_INTERFACE = 58,
    RETRO_ENV_SET_MINIMUM_AUDIO_LATENCY = 63,
    RETRO_ENV_SET_CONTENT_INFO_OVERRIDE = 65,
    RETRO_ENV_SET_MEMORY_MAPS = 65572,
    RETRO_ENV_GET_VFS_INTERFACE = 65581,
};
constexpr unsigned RETRO_DEVICE_JOYPAD = 1;
// 513 is 0x201, whose low byte is the joypad class 1; lib32x_input_state_cb answers queries made
// with that plain class.
constexpr unsigned RETRO_DEVICE_PAD6 = 513;  // the library's 6-button pad
// Given as the id of an input query, this asks for the whole button word at once instead of one
// button.
constexpr unsigned RETRO_JOYPAD_MASK = 256;
constexpr int RETRO_PIXEL_RGB565 = 2;

// The type behind data depends on the command; the result tells the library whether the command
// was accepted.
typedef bool (*RetroEnvironment)(unsigned command, void *data);
typedef void (*RetroVideoRefresh)(const void *data, unsigned width, unsigned height, size_t pitch);
typedef void (*RetroAudioSample)(int16_t left, int16_t right);
// A frame is one left and right pair, so data holds 2 * frames values.
typedef size_t (*RetroAudioBatch)(const int16_t *data, size_t frames);
typedef void (*RetroInputPoll)(void);
typedef int16_t (*RetroInputState)(unsigned port, unsigned device, unsigned index, unsigned id);
