/*
 * Holds the movie table, which reports no movie until others are bound.
 */
#include "ops/movie_ops.h"

#include "ops/absent.h"

namespace {

constexpr MovieOps absent(void)
{
    MovieOps o{};
    o.active = absent_zero;
    o.stop = absent_nothing;
    return o;
}

}  // namespace

MovieOps movie_ops = absent();

void movie_ops_reset(void) { movie_ops = absent(); }
