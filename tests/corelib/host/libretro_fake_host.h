// A host in the test's own process for the library's boundary: it answers the environment
// commands from its record (options version, language, refusals, option values, system
// folder), keeps what the library registers and sends, and counts the input reads.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <libretro.h>

struct FakeHost {
    unsigned options_version = 2;
    unsigned language = 0;
    std::set<unsigned> refused;
    std::map<std::string, std::string> values;  // GET_VARIABLE answers; a missing key is refused
    bool variables_changed = false;             // GET_VARIABLE_UPDATE
    std::string system_dir;                     // empty: refused
    bool vfs = false;                           // offers its file system (stdio underneath)
    std::vector<std::string> vfs_opened;        // the paths opened through it
    // What the library sent.
    std::vector<std::string> log;
    std::vector<std::string> messages;
    std::vector<retro_variable> v0_list;  // SET_VARIABLES, copied
    std::vector<std::string> v0_texts;
    std::vector<std::string> v1_keys, v1_local_keys;
    std::vector<std::string> v2_keys, v2_local_keys, v2_categories;
    std::vector<unsigned> commands;  // every command, in order
    int geometry_sent = 0, av_sent = 0;
    retro_system_av_info av{};
    retro_audio_buffer_status_callback_t buffer_status = nullptr;
    // Input: answers by (port, device, id); reads counted by port.
    std::map<uint64_t, int16_t> input;
    int reads[4] = {0, 0, 0, 0};
    // Video: the last call.
    const void *shown = nullptr;
    unsigned shown_width = 0, shown_height = 0;
    size_t shown_pitch = 0;
    int video_calls = 0;
    std::vector<uint16_t> picture;  // a copy of the last picture

    void set_input(unsigned port, unsigned device, unsigned id, int16_t value)
    {
        input[(uint64_t)port << 40 | (uint64_t)device << 20 | id] = value;
    }
    bool has_log(const std::string &text) const;
    bool sent(unsigned command) const;
};

extern FakeHost *fake_host;

// retro_set_environment with the host's answers, the other callbacks, then retro_init.
void fake_host_start(FakeHost *host);
// retro_deinit and the host detached.
void fake_host_stop(void);
// retro_load_game by path (the extended game information refused unless the host answers it).
bool fake_host_load(const std::string &path);
