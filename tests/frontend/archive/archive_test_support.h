// Archives for the archive tests: ZIPs from minizip's writer, .7z files from the 7zip
// tool (natively; where it cannot run the tests that need it are skipped), and files.
#pragma once
#include <string>
#include <utility>
#include <vector>

using Members = std::vector<std::pair<std::string, std::string>>;  // name, bytes

void put_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);  // "" when missing
bool file_exists(const std::string &path);
// A ZIP of the members in order, deflated at level 1 (stored with level 0).
void make_zip(const std::string &path, const Members &members, int level = 1);
// A .7z made by the 7zip tool from the members (a name ending in '/' is a folder), with
// the tool's switches; false when the tool cannot run here.
bool make_7z(const std::string &path, const Members &members, const std::string &switches);
// The temporary folder as the program takes it, and a name in it with the process id.
std::string temp_folder(void);
std::string temp_name(const std::string &prefix, const std::string &extension);
// Cartridge-like bytes of the given length.
std::string rom_bytes(size_t n, int seed);
