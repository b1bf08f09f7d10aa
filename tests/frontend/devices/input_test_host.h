// A scripted machine around the input layer: keys, pads, pointer and clock.
#pragma once
#include "input_combos.h"
#include "input_frame.h"

#include <cstring>
#include <string>
#include <vector>

struct ScriptedInput {
    bool keys[256];
    XInputPadState xinput[4];
    bool xinput_connected[4];
    JoystickState joy[8];
    bool joy_ok[8];
    int joy_right[8];
    uint32_t joy_serial[8];
    uint32_t now;
    int cursor_x, cursor_y;  // client coordinates
    int screen_x, screen_y;
    bool over_window;
    InputRect picture, view;
    int w, h;
    int model;
    bool running;
    bool netplay;
    int exchanges;
    bool pen_on_page;
    int pen_x, pen_y, pen_b1, pen_b2;
    std::vector<std::string> log;
};

extern ScriptedInput script;
extern const InputHost scripted_host;

// Reset the script, the input layer and the settings to a plain two-pad set-up.
void scripted_reset(void);
