// The table of settings-file keys: section, key, where the value lives, default and range.
// Keys stand in the table in the order they are written; each row of kind SETTING_SPECIAL
// has its reader and writer in settings/settings_codecs.cpp, in the table's order.
#pragma once

#include <cstddef>
#include <cstdint>

enum SettingKind : uint8_t {
    SETTING_INT,       // int32 clamped to lo..hi
    SETTING_INT_ZERO,  // int32, out of lo..hi reads as 0
    SETTING_AS_READ,   // int32 stored unchecked
    SETTING_FLAG,      // int32 0 or 1
    SETTING_TEXT,      // char[size]
    SETTING_U64,       // uint64 mask
    SETTING_CORE8,     // CoreConfig byte (read by core_config_read)
    SETTING_CORE16,    // CoreConfig int16 (read by core_config_read)
    SETTING_REVISION,  // written as the default, never stored
    SETTING_SPECIAL,   // read and written by its own pair of functions
};

struct SettingKey {
    const char *section;
    const char *key;
    SettingKind kind;
    uint8_t kept;   // settings_defaults leaves it alone
    uint16_t size;  // text buffer size
    size_t offset;  // into AppSettings, or CoreConfig for the core kinds
    int32_t def, lo, hi;
};

extern const SettingKey setting_keys[];
extern const int setting_key_count;

// The sections in the order the file holds them.
extern const char *const settings_section_order[];
extern const int settings_section_count;
