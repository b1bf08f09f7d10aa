// The keys of vantrel.ini that the key table cannot read and write by their field alone
// (SETTING_SPECIAL rows): values kept in another form than written, fallbacks to older
// keys, migrations of older files, and the lists of their own sections. Each such row of
// setting_keys has its reader and writer side by side in one row of setting_codecs.
#pragma once

#include <cstddef>
#include <cstdint>

struct IniFile;
struct SettingKey;

// The file as read, with the answers the Windows profile functions give.
struct SettingsReader {
    const IniFile *ini;
    int32_t get(const char *section, const char *key, int32_t fallback) const;
    bool has(const char *section, const char *key) const;
    // Copies the value into out when the key is there; out keeps its text otherwise.
    void text(const char *section, const char *key, char *out, size_t size) const;
    uint64_t u64(const char *section, const char *key, uint64_t fallback) const;
};

// A codec row's reader (none: the core's options reader reads it, or the play history
// is read on its own) and writer, which queues the row's entries.
struct SettingCodec {
    void (*read)(const SettingsReader &r, const SettingKey &k);
    void (*write)(const SettingKey &k);
};

// One codec for each SETTING_SPECIAL row of setting_keys, in the table's order.
extern const SettingCodec setting_codecs[];
extern const int setting_codec_count;

// Reads every codec row in the table's order, after the plain rows and the core's
// options, then the migrations that belong to no single key.
void settings_read_codec_keys(const SettingsReader &r);
