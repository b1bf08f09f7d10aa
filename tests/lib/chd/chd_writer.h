// A small CHD writer of the tests' own: version 5 images with a plain map (no codec) or
// a compressed map whose hunks are stored through the codecs named, plainly, or as
// copies of earlier hunks; and the CD frame layout of a disc.
#pragma once

#include <chd_reader.h>

#include <cstdint>
#include <string>
#include <vector>

struct ChdWriteOptions {
    uint32_t codecs[4] = {0, 0, 0, 0};  // CHD_CODEC_*; codecs[0] = 0 writes a plain map
    uint32_t hunk_bytes = 8 * 2448;
    uint32_t unit_bytes = 2448;
    std::vector<std::string> track_texts;     // track metadata, in track order
    uint32_t track_tag = CHD_META_CD_TRACK2;  // CHD_META_CD_TRACK for the older records
};

// The image of the data (padded with zeros to whole hunks).
std::vector<uint8_t> chd_write_image(const std::vector<uint8_t> &data, const ChdWriteOptions &options);

// One track of a disc as a CHD stores it.
struct ChdCdTrack {
    bool audio;
    int32_t first;   // first frame of the track's data in the BIN
    int32_t frames;  // frames stored (pregap included)
    int32_t pregap;  // stored pregap frames ("VAUDIO"), 0 for none
};

// The CD frames of tracks taken from a BIN of 2,352-byte frames: audio samples turned
// big-endian, 96 bytes of zero subcode after each frame, each track padded to 4 frames.
// The CHT2 texts of the tracks go into texts.
std::vector<uint8_t> chd_cd_frames(const std::vector<uint8_t> &bin, const std::vector<ChdCdTrack> &tracks,
                                   std::vector<std::string> *texts);

// Writes bytes to a file; false when it cannot.
bool chd_write_file(const std::string &path, const std::vector<uint8_t> &bytes);
