// Files of the disc tests: a folder per test, BIN frames, WAV and Ogg tones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An empty folder of the running test (with a trailing slash).
std::string disc_test_folder(void);
void disc_write(const std::string &path, const std::vector<uint8_t> &bytes);
void disc_write_text(const std::string &path, const std::string &text);
std::vector<uint8_t> disc_read(const std::string &path);

// Raw 2,352-byte frames: mode-1 data frames numbered from first (sync, header, user data
// counting from the frame number, EDC and parity), and CD audio of a sine (little-endian stereo).
std::vector<uint8_t> disc_data_frames(int first, int count);
std::vector<uint8_t> disc_audio_frames(int first, int count, double hz);
// The byte of user data i of data frame f.
uint8_t disc_data_byte(int frame, int i);
// The left sample of audio sample n.
int16_t disc_tone_sample(int64_t n, double hz);

// A 44,100 Hz stereo WAV file of silence then a tone (an extra chunk before "data").
void disc_write_wav(const std::string &path, int64_t silent_samples, int64_t tone_samples, double hz);
// The same as Ogg Vorbis through oggenc; false when oggenc is not there.
bool disc_write_ogg(const std::string &path, int64_t silent_samples, int64_t tone_samples, double hz);
// Runs a tool of the system quietly; true when it ran and succeeded.
bool disc_run(const std::string &command);
