// The Shader Preset Browser (templates 980 Normal, 981 Large) and the Shader Parameters
// window (972, 973), both modal tool windows over the shader library host.
#pragma once

#include <windows.h>

enum {
    SHADER_BROWSER_TEMPLATE = 980,
    SHADER_BROWSER_TEMPLATE_LARGE = 981,
    SHADER_PARAMS_TEMPLATE = 972,
    SHADER_PARAMS_TEMPLATE_LARGE = 973,
    SHADER_BROWSER_SEARCH = 1830,
    SHADER_BROWSER_LIST = 1831,
    SHADER_BROWSER_MESSAGE = 1832,
    SHADER_BROWSER_PARAMETERS = 1833,
    SHADER_BROWSER_NONE = 1834,
    SHADER_BROWSER_OPEN_FOLDER = 1835,
    SHADER_BROWSER_IN_USE = 1837,
    SHADER_PARAMS_LIST = 1780,
    SHADER_PARAMS_SLIDER = 1781,
    SHADER_PARAMS_VALUE = 1782,
    SHADER_PARAMS_RESET_THIS = 1783,
    SHADER_PARAMS_RESET_ALL = 1784,
    SHADER_PARAMS_SEARCH = 1785,
    SHADER_BROWSER_PICK_MS = 250,
};

// Called once the shell has found the library loaded and a Direct3D 11 or 12 device ready.
INT_PTR shader_preset_browser_open(HWND parent);
// The Shader Parameters window, or a message box when the loaded preset has no parameters.
INT_PTR shader_params_dialog_open(HWND parent);
