// Controls profiles: a named set of both players' keys and buttons, pad types, dead
// zones, turbo ticks, the turbo rate and the combos, kept as a small text file. This
// part holds the record, the reader, the composer, the name rules, the hash and the
// button rules; the shell's file side (folder, list, save, delete) builds on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "input_frame.h"

constexpr int PROFILE_NAME_MAX = 63;
constexpr int PROFILE_LINE_MAX = 599;
constexpr int PROFILE_LIST_MAX = 40;
// The longest text the reader can leave behind: every mask slot 20 digits, every key
// 11 characters and a 511-character combos line, with room to spare.
constexpr int PROFILE_TEXT_MAX = 4096;

struct ControlsProfile {
    int turbo_speed;  // 0-4
    uint8_t pad_type[2];
    int dead_zone[2];  // percent
    uint32_t turbo[2];
    int32_t keys[2][BINDING_ROWS], keys2[2][BINDING_ROWS];
    PadButtonMask buttons[2][BINDING_ROWS], buttons2[2][BINDING_ROWS];
    char combos[512];
};

// Reads the profile lines of f into p; keys that are missing leave their fields as they
// were, unknown keys and malformed lines are skipped. combos_seen (may be null) is set
// when a "combos" line was read.
void controls_profile_read(FILE *f, ControlsProfile *p, int *combos_seen);
// The profile text; returns its length (always below PROFILE_TEXT_MAX).
int controls_profile_compose(const ControlsProfile *p, char out[PROFILE_TEXT_MAX]);
uint32_t controls_profile_text_hash(const char *text);

// The name typed into the Profile box, cleaned to a file name of the Profiles folder.
void controls_profile_name_clean(const char *typed, char out[PROFILE_NAME_MAX + 1]);

// Which profile buttons are enabled for the cleaned name N.
struct ProfileButtons {
    int load, create, save, remove;
};
// exists: Profiles\N.cfg exists; listed: profiles in the list; current: the current
// profile ("" for none); changed: the composed text's hash differs from the unchanged state.
ProfileButtons controls_profile_buttons(const char *name, int exists, int listed, const char *current, int changed);
