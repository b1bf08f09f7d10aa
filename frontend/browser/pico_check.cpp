/*
 * Settles the entries whose console is still open without holding up the list. The unsettled paths
 * are copied into one job block, a thread looks into each file and fills in the answers, and the
 * result handler writes them to the list. The thread itself touches no entry, only its copy and
 * the atomic generation, which tells when the job has become stale. The block has one owner at a
 * time: the starter, the thread, then the handler.
 */
#include "pico_check.h"

#include <cstdlib>
#include <cstring>

#include "browser_system.h"
#include "console_naming.h"
#include "game_list.h"
#include "game_list_cache.h"
#include "base/text_nocase.h"

namespace {

bool is_archive(const char *path)
{
    const char *dot = std::strrchr(path, '.');
    return dot && (same_nocase(dot, ".zip") || same_nocase(dot, ".gz") || same_nocase(dot, ".7z"));
}

}  // namespace

// Header and records share one zeroed block, so a single free releases both.
PicoCheckJob *pico_check_job_make(void)
{
    int count = 0;
    for (int i = 0; i < game_list.count; i++) count += game_list.entries[i].console_settled == 0;
    if (!count) return nullptr;
    PicoCheckJob *job = (PicoCheckJob *)std::calloc(1, sizeof(PicoCheckJob) + sizeof(PicoCheckRecord) * (size_t)count);
    if (!job) return nullptr;
    job->generation = game_list.generation.load();
    job->count = count;
    PicoCheckRecord *r = pico_check_records(job);
    for (int i = 0; i < game_list.count; i++) {
        if (game_list.entries[i].console_settled) continue;
        r->index = i;
        std::memcpy(r->path, game_list.entries[i].path, sizeof r->path);
        r++;
    }
    return job;
}

void pico_check_start(void)
{
    PicoCheckJob *job = pico_check_job_make();
    if (job && !browser_system.start_thread(pico_check_thread, job)) std::free(job);
}

int pico_check_thread(void *block)
{
    PicoCheckJob *job = (PicoCheckJob *)block;
    PicoCheckRecord *r = pico_check_records(job);
    for (int i = 0; i < job->count; i++) {
        // Gives up early once the list generation has moved on; the half-filled job is then freed
        // below.
        if (job->generation != game_list.generation.load()) break;
        const char *console =
            is_archive(r[i].path) ? archive_console_name(r[i].path, 1) : pico_check_file(CONSOLE_MEGA_DRIVE, r[i].path);
        r[i].answer = !std::strcmp(console, CONSOLE_PICO)  ? PICO_CHECK_PICO
                      : !std::strcmp(console, CONSOLE_32X) ? PICO_CHECK_32X
                                                           : PICO_CHECK_MEGA_DRIVE;
    }
    // A posted job belongs to the handler, so it is freed here only when it is stale or the post
    // fails.
    if (job->generation != game_list.generation.load() || !browser_system.post_pico_result(job)) std::free(job);
    return 0;
}

void browser_on_pico_check_result(void *block)
{
    PicoCheckJob *job = (PicoCheckJob *)block;
    if (!job) return;
    if (job->generation != game_list.generation.load() || job->count <= 0) {
        std::free(job);
        game_list_cache_save();
        return;
    }
    int renamed = 0;
    PicoCheckRecord *r = pico_check_records(job);
    for (int i = 0; i < job->count; i++) {
        if (r[i].index < 0 || r[i].index >= game_list.count) continue;
        GameListEntry &e = game_list.entries[r[i].index];
        // An answer is applied only if the entry at that index still has the path that was
        // checked.
        if (std::strncmp(e.path, r[i].path, sizeof e.path)) continue;
        // Set for a Mega Drive answer too, which lets the save below include the entry.
        e.console_settled = 1;
        if (r[i].answer == PICO_CHECK_PICO) {
            std::strcpy(e.console, CONSOLE_PICO);
            if (!e.genre[0]) std::strcpy(e.genre, "Educational");
            renamed++;
        } else if (r[i].answer == PICO_CHECK_32X) {
            std::strcpy(e.console, CONSOLE_32X);
            renamed++;
        }
    }
    std::free(job);
    game_list_cache_save();
    if (!renamed || !game_list_view_host.list_window_exists()) return;
    // New console names change the filter values, so these are refilled before the filters run.
    if (game_list_view_host.filter_combos_exist()) game_list_view_host.fill_filter_combos();
    game_list_view_host.apply_filters();
}
