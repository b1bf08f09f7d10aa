// A fake of the video output's picture adjustment calls, with the program's steps, ranges
// and rounding: records the values and the saves.
#pragma once

#include <vector>

#include "frontend/ui/picture_adjust.h"

namespace picture_adjust_fake {

struct Adjustment {
    int id, minimum, maximum, def, step, value;
};
inline std::vector<Adjustment> adjustments;
inline int commits;

inline Adjustment *find(int id)
{
    for (Adjustment &a : adjustments)
        if (a.id == id) return &a;
    return nullptr;
}
inline int step(int id) { return find(id) ? find(id)->step : 10; }
inline int range(int id, int *minimum, int *maximum, int *def)
{
    Adjustment *a = find(id);
    if (!a) return 0;
    *minimum = a->minimum;
    *maximum = a->maximum;
    *def = a->def;
    return 1;
}
inline int get(int id) { return find(id) ? find(id)->value : 0; }
inline void set(int id, int value)
{
    Adjustment *a = find(id);
    if (!a) return;
    int half = a->step / 2;
    value = (value < 0 ? value - half : value + half) / a->step * a->step;
    a->value = value < a->minimum ? a->minimum : value > a->maximum ? a->maximum : value;
}
inline void commit(void) { commits++; }

// Brightness, contrast, saturation, gamma and hue at the given values, bound as the host.
inline void install(std::vector<int> values)
{
    adjustments = {{2850, -50, 50, 0, 5, values[0]},
                   {2750, 50, 150, 100, 10, values[1]},
                   {2760, 0, 200, 100, 10, values[2]},
                   {2770, 50, 150, 100, 10, values[3]},
                   {2780, -30, 30, 0, 10, values[4]}};
    commits = 0;
    picture_adjust_host = PictureAdjustHost{};
    picture_adjust_host.step = step;
    picture_adjust_host.range = range;
    picture_adjust_host.get = get;
    picture_adjust_host.set = set;
    picture_adjust_host.commit = commit;
}
inline std::vector<int> values()
{
    std::vector<int> v;
    for (const Adjustment &a : adjustments) v.push_back(a.value);
    return v;
}

}  // namespace picture_adjust_fake
