// Render filter benchmarks: the slowest row of a family on a generated pixel-art picture.
#pragma once

// Times each named row on a 320 x 224 picture of tiles (a small palette with edges in
// every direction); returns the slowest row's frames per second over 60 and names it
// in bench_note.
double filters_bench_family(const char *const *rows, int count);
