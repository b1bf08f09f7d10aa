// Screenshots on Windows: the file name is reserved on the user-interface thread and one
// writer thread a screenshot writes the PNG; state thumbnails are read back into DIBs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "base/file_layer.h"
#include "video_geometry.h"
#include "video_screenshot.h"
#include "video_thumbnail.h"

namespace {

// Saves screenshots in the background and loads state thumbnails. screenshot_save prepares the
// picture, claims a file name and packs both into a job on the caller's thread; the writer thread
// then owns the job and its pixels and frees them. in_flight counts the writers, which lets
// screenshot_wait_pending wait for their files. state_thumbnail_load works apart from this and
// returns a bitmap that its caller must delete.
struct ScreenshotJob {
    uint8_t *rgb;
    int w, h;
    char path[512];
};

volatile LONG in_flight;

DWORD WINAPI png_writer_thread(void *param)
{
    ScreenshotJob *job = (ScreenshotJob *)param;
    png_write_file(job->path, job->rgb, job->w, job->h);
    std::free(job->rgb);
    std::free(job);
    // Lowered last, so a count of zero means that the writers are done with their files and
    // memory.
    InterlockedDecrement(&in_flight);
    return 0;
}

// The console's folder under Screenshots for the running game, made when missing.
bool screenshot_folder(char *out, int size)
{
    if (!video_shell_host.asset_path) return false;
    char path[512] = "";
    video_shell_host.asset_path("Screenshots", ".png", path, sizeof path);
    // asset_path gives a whole file path; cutting it at the last backslash leaves the folder.
    char *slash = std::strrchr(path, '\\');
    if (!slash) return false;
    *slash = 0;
    std::snprintf(out, (size_t)size, "%s", path);
    return true;
}

int create_new(const char *path)
{
    // CREATE_NEW tests and creates in one step, so nobody can take the name in between.
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        CloseHandle(f);
        return 1;
    }
    DWORD e = GetLastError();
    return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? 0 : -1;
}

bool reserve_name(const char *folder, const char *word, char *path, size_t size)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    ScreenshotTime t{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
    return screenshot_reserve_name(folder, word, t, create_new, path, size) != 0;
}

}  // namespace

int screenshot_in_flight(void) { return (int)in_flight; }

int screenshot_save(char *out_name, int size)
{
    if (!video_hook_game_running()) return 0;
    ScreenshotPicture pic{};
    if (!screenshot_picture(app_settings.screenshot_output, app_settings.screenshot_size, &pic)) return 0;
    ScreenshotJob *job = (ScreenshotJob *)std::calloc(1, sizeof(ScreenshotJob));
    char folder[512];
    const char *word = video_shell_host.game_name ? video_shell_host.game_name() : "";
    if (!word || !word[0]) word = "vtrl";
    // job is tested first because the reserved name is written straight into job->path.
    if (!job || !screenshot_folder(folder, sizeof folder) || !reserve_name(folder, word, job->path, sizeof job->path)) {
        std::free(job);
        std::free(pic.rgb);
        return 0;
    }
    job->rgb = pic.rgb;
    job->w = pic.w;
    job->h = pic.h;
    if (out_name && size > 0) {
        // The name is copied out before the thread starts, since the thread may free the job at
        // any moment after that.
        const char *name = std::strrchr(job->path, '\\');
        std::snprintf(out_name, (size_t)size, "%s", name ? name + 1 : job->path);
    }
    // Raised before CreateThread, because a quick writer could otherwise lower the count first.
    InterlockedIncrement(&in_flight);
    HANDLE thread = CreateThread(nullptr, 0, png_writer_thread, job, 0, nullptr);
    if (!thread) {
        InterlockedDecrement(&in_flight);
        // Without a thread nothing will fill the reserved file, so it goes too.
        DeleteFileA(job->path);
        std::free(job->rgb);
        std::free(job);
        if (out_name && size > 0) out_name[0] = 0;
        return 0;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
    // Closing the handle does not stop the thread; it only gives up this reference.
    CloseHandle(thread);
    return 1;
}

int screenshot_wait_pending(void)
{
    // At most 500 sleeps of 10 ms, about five seconds; a result of 0 means a writer is still busy.
    for (int waited = 0; in_flight > 0 && waited < 5000; waited += 10) Sleep(10);
    return in_flight == 0;
}

void *state_thumbnail_load(const char *path)
{
    FILE *f = path ? file_open(path, "rb") : nullptr;
    if (!f) return nullptr;
    uint8_t header[THUMBNAIL_HEADER_BYTES];
    long file_size = -1;
    if (file_seek(f, 0, SEEK_END) == 0) file_size = file_tell(f);
    ThumbnailLayout layout;
    HBITMAP bmp = nullptr;
    void *bits = nullptr;
    // A negative size is ruled out first, since -1 turned into uint64_t would look like a huge
    // file.
    if (file_size >= 0 && file_seek(f, 0, SEEK_SET) == 0 && file_read(header, 1, sizeof header, f) == sizeof header &&
        state_thumbnail_parse(header, sizeof header, (uint64_t)file_size, &layout)) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = layout.width;
        bi.bmiHeader.biHeight = layout.height;  // bottom-up, as the file
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        // DIB rows are padded to 4 bytes, just as state_thumbnail_parse counts them, so the pixels
        // can be read in one piece.
        bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // A short read gives nothing rather than a partly filled picture.
        if (bmp && (!bits || file_seek(f, (long)layout.pixel_offset, SEEK_SET) != 0 ||
                    file_read(bits, 1, layout.pixel_bytes, f) != layout.pixel_bytes)) {
            DeleteObject(bmp);
            bmp = nullptr;
        }
    }
    file_close(f);
    return bmp;
}
