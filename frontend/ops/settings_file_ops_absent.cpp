/*
 * Default settings-file hooks: saving and pushing a recent file do nothing until a bind replaces
 * them.
 */
#include "ops/settings_file_ops.h"

#include "ops/absent.h"

namespace {

constexpr SettingsFileOps absent(void)
{
    SettingsFileOps o{};
    o.save = absent_nothing;
    o.recent_files_push = absent_nothing_text;
    return o;
}

}  // namespace

SettingsFileOps settings_file_ops = absent();

void settings_file_ops_reset(void) { settings_file_ops = absent(); }
