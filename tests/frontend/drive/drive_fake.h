// A fake optical drive behind the device calls: one letter, a table of contents, sectors
// made from their address, and switches for unreadable sectors, refused audio reads and
// a drive that stops answering.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct FakeTrack {
    int track, is_data, start;
};

struct FakeDrive {
    char letter = 'D';
    int has_disc = 1;
    std::vector<FakeTrack> tracks;
    int lead_out = -1;  // -1: the table gives none
    std::string overseas, domestic;
    int header_sector = 0;  // the first sector of the first data track
    std::set<int> bad_sectors;
    int raw_audio = 1, scsi_audio = 1;
    int wrong_first_reads = 0;  // reads of the first sector that give wrong bytes
    int hang_from = -1;         // reads from this sector on wait for fake_drive_release
    // What happened, under the lock.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> read_starts;  // first sector of each 2,048-byte read
    int hung = 0, released = 0, open_handles = 0, pass_through_opens = 0;
};

// The fake in place of the device calls (null puts the absent ones back).
void fake_drive_install(FakeDrive *drive);
// Lets hanging reads go on.
void fake_drive_release(FakeDrive *drive);
// Waits (at most two seconds) until a read hangs; false when none did.
bool fake_drive_wait_hung(FakeDrive *drive);
// The bytes the fake gives for a data sector and for an audio sector.
uint8_t fake_data_byte(int sector, int i);
uint8_t fake_audio_byte(int sector, int i);
// A disc of a data track at 0 and audio tracks at the given starts.
void fake_drive_disc(FakeDrive *drive, const std::vector<int> &audio_starts, int lead_out);
