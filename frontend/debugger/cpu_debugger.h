// The CPU Debugger's engine: the hooks the emulation reports through, the breakpoint
// list, the stop that holds the game inside a hook, the run and step commands and the
// shadow call stacks of the 68000 and the 32X's two SH-2s. Everything runs on the
// user-interface thread, inside the emulation of a frame.
#pragma once

#include <cstdint>

enum : int {
    CPU_DEBUGGER_68000 = 0,
    CPU_DEBUGGER_MASTER_SH2 = 1,
    CPU_DEBUGGER_SLAVE_SH2 = 2,
    CPU_DEBUGGER_CPUS = 3,
    BREAKPOINT_LIMIT = 64,
    CALL_STACK_DEPTH = 128,
    CPU_DEBUGGER_STATUS_ROOM = 120,  // 119 characters and the terminator
};

enum : uint32_t {
    BREAK_EXECUTE = 1,
    BREAK_READ = 2,
    BREAK_WRITE = 4,
};

// What a breakpoint watches.
enum : uint32_t {
    BREAK_KIND_68000 = 0,  // the 68000's memory, by CPU address
    BREAK_KIND_Z80 = 1,
    BREAK_KIND_VRAM = 2,
    BREAK_KIND_CRAM = 3,
    BREAK_KIND_VSRAM = 4,
};

struct Breakpoint {
    uint32_t from;
    uint32_t to;  // last address, never below from
    uint32_t flags;
    uint32_t enabled;
    uint32_t cpu;
    uint32_t kind;
};

// Commands after a stop, by the window's button ids.
enum : int {
    CPU_DEBUGGER_CONTINUE = 101,
    CPU_DEBUGGER_BREAK = 102,
    CPU_DEBUGGER_STEP_INTO = 103,
    CPU_DEBUGGER_STEP_OVER = 104,
    CPU_DEBUGGER_STEP_OUT = 105,
    CPU_DEBUGGER_RUN_TO_CURSOR = 106,
};

enum : uint32_t {
    STEP_NONE = 0,
    STEP_ONE = 1,
    STEP_TO_ADDRESS = 2,  // Run to Cursor and Step Over
    STEP_OUT = 3,
};

struct CpuDebuggerState {
    void *window;  // none while closed: every hook does nothing
    uint32_t stopped;
    uint32_t break_request;
    uint32_t step_mode;
    uint32_t target;
    uint32_t depth_limit;
    uint32_t stepping_cpu;
    uint32_t stopped_cpu;
    uint32_t shown_cpu;
    uint32_t exception_countdown;
    uint32_t pc[CPU_DEBUGGER_CPUS];
    uint32_t depth[CPU_DEBUGGER_CPUS];
    uint32_t call_stack[CPU_DEBUGGER_CPUS][CALL_STACK_DEPTH];
    uint32_t netplay;
    uint32_t mode_32x;
    // The 32X library's memory areas, host-order words, fetched at opening.
    const uint8_t *rom;
    uint32_t rom_size;
    const uint8_t *work_ram;
    uint32_t work_ram_size;
    const uint8_t *sdram;
    uint32_t sdram_size;
    uint32_t pending_port_words;  // VDP memory writes still credited to a 68000 port write
    uint32_t dma_check_armed;
    uint8_t (*saved_z80_read)(uint32_t address);
    void (*saved_z80_write)(uint32_t address, uint8_t value);
    char status[CPU_DEBUGGER_STATUS_ROOM];
};
extern CpuDebuggerState cpu_debugger_state;

// The breakpoints of the game and the selected one (-1 none); they outlive the window.
extern Breakpoint breakpoints[BREAKPOINT_LIMIT];
extern int breakpoint_count;
extern int breakpoint_selected;
// The code line the user picked (Run to Cursor, F9, the dialog's default address).
extern int cpu_debugger_picked;
extern uint32_t cpu_debugger_picked_address;

// The window's side of a stop. hold shows the stop and runs the nested message loop
// until cpu_debugger_state.stopped is cleared (a test's hold gives the next command);
// resumed shows the running state again; destroy_window ends the window (which
// detaches). Defaults: hold clears stopped, resumed does nothing, destroy_window
// detaches.
struct CpuDebuggerUi {
    void (*hold)(void);
    void (*resumed)(void);
    void (*destroy_window)(void);
};
extern CpuDebuggerUi cpu_debugger_ui;
void cpu_debugger_ui_reset(void);

// A 68000 address as the breakpoints see it: 24 bits, the RAM mirrors from 0xE00000
// moved to the RAM's home at 0xFF0000.
uint32_t cpu_debugger_fold(uint32_t address);

// Side-effect-free 16-bit reads for the disassembler and the code pane; 0 where
// nothing plain is mapped.
uint32_t debug_peek_word_68k(uint32_t address);
uint32_t debug_peek_word_sh2(uint32_t address);

// The machine core's access hook (kind, size, address, value).
int cpu_debugger_access_hook(uint32_t kind, uint32_t size, uint32_t address, uint32_t value);
// The 32X library's hook, before every instruction of CPU 0-2.
void cpu_debugger_cpu_hook(int cpu, uint32_t pc);
// Put in place of the Z80 bus's memory handlers while the debugger listens.
uint8_t cpu_debugger_z80_read(uint32_t address);
void cpu_debugger_z80_write(uint32_t address, uint8_t value);

// Holds the game with a reason until a command lets it go on.
void cpu_debugger_stop(const char *reason);
void cpu_debugger_command(int command);
// Break: stop at the next instruction of whichever CPU reports first; the Break button
// also says so in the status text, F5 does not.
void cpu_debugger_request_break(int with_status);

// The list changed other than through the operations below (they say so themselves).
void breakpoints_changed(void);
// Removes the execute-only breakpoint of the shown CPU at address, or adds one (not
// beyond 64).
void breakpoint_toggle_execute(uint32_t address);
// Appends an enabled breakpoint and selects it; 0 with the list full.
int breakpoint_add(const Breakpoint &b);
void breakpoint_remove_selected(void);
void breakpoint_flip_selected(void);

// Checks of opening: 1 when the window may be made, else 0 after a notice. Clears the
// call stacks and the CPUs; the breakpoints stay.
int cpu_debugger_open_check(void);
// The window was made (window non-null) or is going (null): the hooks are installed or
// removed and the stepping state cleared.
void cpu_debugger_attach(void *window);
void cpu_debugger_detach(void);
// A held game goes on (the Debugger window closes).
void cpu_debugger_resume(void);
// The game closed: the breakpoints, the picked line and the call stacks go.
void cpu_debugger_reset(void);
