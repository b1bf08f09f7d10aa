// Binds the input movies into the shell: the session's view of them (movie_ops) and the
// frame's input, which a recording takes and a playback replaces before the machine
// reads it.
#include "core/core.h"
#include "movie.h"
#include "ops/movie_ops.h"

namespace {

int active(void) { return movie_active() ? 1 : 0; }

}  // namespace

void movie_machine_input(void) { movie_frame_input(input_state.pad, input_state.analog); }

void movie_ops_bind(void)
{
    movie_ops.active = active;
    movie_ops.stop = movie_stop;
}
