// AddressSanitizer's settings for every fuzz target. libFuzzer copies each mutated input
// into a new allocation, and the targets' loaders allocate their buffers afresh for every
// input: with the default 256 MB quarantine each block lands on pages never touched before
// (a page fault each, and for large blocks a mapping of their own), and the first 4 KB of
// every new block are filled. A 16 MB quarantine still holds the frees of many inputs, far
// more than one input's run can reach back to; new blocks keep whatever bytes they had.
extern "C" const char *__asan_default_options(void) { return "quarantine_size_mb=16:max_malloc_fill_size=0"; }
