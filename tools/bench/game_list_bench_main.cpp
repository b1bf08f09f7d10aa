// The game list's own benchmark program: the list model stands on the shell, which hosts
// the machine itself, so it is timed apart from vantrel_bench and its minimal host.
#include <cstdio>

#include "bench.h"

double bench_game_list(void);

int main()
{
    bench_note[0] = 0;
    bench_game_list();
    std::printf("Game list build: %s\n", bench_note);
    return 0;
}
