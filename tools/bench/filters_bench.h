// Render filter benchmarks: the slowest row of a family on a generated pixel-art picture.
#pragma once

#include <cstdint>
#include <vector>

// The 320 x 224 picture of tiles the render filter and video stage benchmarks share.
void bench_tile_picture(std::vector<uint16_t> &pic);

// Times each named row on a 320 x 224 picture of tiles (a small palette with edges in
// every direction); returns the slowest row's frames per second over 60 and names it
// in bench_note.
double filters_bench_family(const char *const *rows, int count);
