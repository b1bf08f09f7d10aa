// tone_wav: writes a short WAV file (16-bit mono PCM, 22,050 Hz) of sine notes, each
// given as frequency:milliseconds, faded in and out so that no note clicks.
// Usage: tone_wav OUT.wav 660:70 880:70 1320:140
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// WAV numbers are little-endian whatever the host: 22050, or 0x5622, goes out as 22 56 00 00.
static void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}
static void put16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

// Collects the samples of all notes first, because the header written ahead of them needs their
// total size.
int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tone_wav OUT.wav FREQ:MS...\n");
        return 2;
    }
    const int rate = 22050;
    const double pi = 3.14159265358979323846;
    std::vector<int16_t> samples;
    for (int a = 2; a < argc; a++) {
        double freq = 0;
        int ms = 0;
        if (std::sscanf(argv[a], "%lf:%d", &freq, &ms) != 2 || freq <= 0 || ms <= 0 || ms > 2000) {
            std::fprintf(stderr, "tone_wav: bad note %s\n", argv[a]);
            return 2;
        }
        // A 70 ms note gives 1543 samples after truncation; the fade is 110 samples, about 5 ms.
        int n = rate * ms / 1000, fade = rate / 200;
        for (int i = 0; i < n; i++) {
            double gain = 1.0;
            if (i < fade) gain = (double)i / fade;
            // For 1543 samples the fade-out starts at sample 1434 and ends at a gain of 1/110.
            if (n - i < fade) gain = (double)(n - i) / fade;
            // The phase restarts at zero with each note. The 9000 peak stays well inside the
            // 16-bit range.
            samples.push_back((int16_t)(9000.0 * gain * std::sin(2 * pi * freq * i / rate)));
        }
    }
    std::vector<uint8_t> out;
    uint32_t data_bytes = (uint32_t)samples.size() * 2;
    for (char c : {'R', 'I', 'F', 'F'}) out.push_back((uint8_t)c);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    put32(out, 36 + data_bytes);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) out.push_back((uint8_t)c);
    // The format chunk is 16 bytes: PCM, one channel, sample rate, bytes per second, bytes per
    // sample frame and bits per sample.
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    for (char c : {'d', 'a', 't', 'a'}) out.push_back((uint8_t)c);
    put32(out, data_bytes);
    for (int16_t s : samples) put16(out, (uint16_t)s);
    FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
        std::fprintf(stderr, "tone_wav: cannot write %s\n", argv[1]);
        if (f) std::fclose(f);
        return 1;
    }
    // Buffered bytes may only reach the disk at the close, so its result decides success too.
    return std::fclose(f) == 0 ? 0 : 1;
}
