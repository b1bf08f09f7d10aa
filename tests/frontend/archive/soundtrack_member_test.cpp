// The host's reader of a soundtrack file inside the game's .zip or .7z: found by its name
// without folders, letter case ignored, read whole; the archive stays open until release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "archive_test_support.h"
#include "core/host.h"

namespace {

const Members soundtrack_set = {
    {"Paprium.bin", "game"},
    {"paprium/", ""},
    {"paprium/02 90's Acid Dub Character Select.mp3", "first track bytes"},
    {"paprium/empty.mp3", ""},
};

void expect_member(const char *archive, const char *name, const std::string &bytes)
{
    size_t size = 99;
    uint8_t *data = host_archive_member_read(archive, name, &size);
    if (bytes.empty()) {
        EXPECT_EQ(data, nullptr) << name;
        EXPECT_EQ(size, 0u);
        return;
    }
    ASSERT_NE(data, nullptr) << name;
    EXPECT_EQ(std::string((const char *)data, size), bytes);
    std::free(data);
}

TEST(SoundtrackMember, ReadFromAZipAndA7zByBaseName)
{
    make_zip("pap.zip", soundtrack_set);
    const bool have_7z = make_7z("pap.7z", soundtrack_set, "-m0=LZMA2");
    for (const char *archive : {"pap.zip", "pap.7z"}) {
        SCOPED_TRACE(archive);
        if (std::string(archive) == "pap.7z" && !have_7z) continue;
        expect_member(archive, "02 90's Acid Dub Character Select.mp3", "first track bytes");
        expect_member(archive, "02 90'S ACID DUB CHARACTER SELECT.MP3", "first track bytes");
        expect_member(archive, "Select.mp3", "");
        expect_member(archive, "empty.mp3", "");
        host_archive_release();
    }
    expect_member("pap", "Paprium.bin", "");
    expect_member("missing.zip", "Paprium.bin", "");
    host_archive_release();
}

}  // namespace
