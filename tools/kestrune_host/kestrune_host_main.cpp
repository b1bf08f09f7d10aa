// kestrune_host: the core library's test host (see kestrune_host.h).
#include "kestrune_host.h"

// Passes one setup from defaults through the environment to the run, whose status becomes the exit
// status; a rejected variable stops before any run.
int main(int argc, char **argv)
{
    KestruneHostSetup setup;
    kestrune_host_setup_defaults(&setup);
    char error[300];
    if (!kestrune_host_setup_from_environment(&setup, error, sizeof error)) {
        std::fprintf(stderr, "kestrune_host: %s\n", error);
        return KESTRUNE_HOST_BAD_ARGUMENTS;
    }
    return kestrune_host_run(argc, argv, &setup);
}
