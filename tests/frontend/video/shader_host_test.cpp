// The shader library host over a fake library in this process: binding and its refusals,
// the three load explanations, presets with their parameter lists, the saved parameter text
// (built, applied, cut), the library's error texts and the frame calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "ops/settings_file_ops.h"
#include "shader_host.h"
#include "test_cases.h"

// The test set-up zeroes this counter and installs settings_save as the save operation, so a test
// can tell how often the host saved.
extern int fake_settings_saves;
void settings_save(void);

namespace shader_host_test {

// ---- the fake library -------------------------------------------------------------------

struct FakeError {
    // Allocated by fail(), copied out by error_write and deleted by error_free, so the host has to
    // give each error back.
    std::string text;
};
// The whole state of the fake: switches that make a call fail, a log of the calls in order, the
// memory lent out for parameter lists, and what the last frame call received. SetUp replaces it,
// so nothing carries over between tests.
struct FakeLibrary {
    int params = 3;
    // Indexes of the parameters whose name or description is handed out as a null pointer.
    std::set<int> null_names, null_descriptions;
    bool fail_preset = false, fail_params = false, fail_chain = false, fail_frame = false;
    std::vector<std::string> calls;
    // The list given to the host points into these two vectors, so they live in the global and not
    // in get_params, where they would end with the call.
    std::vector<LibraParam> list;
    std::vector<std::string> names;
    int errors_freed = 0, strings_freed = 0, modules_freed = 0;
    uint64_t last_frame = 0;
    LibraViewport last_viewport = {};
    LibraD3d12Image last_image = {}, last_out = {};
    int chains = 0;  // alive
};
FakeLibrary lib;
// Only its address matters: it is the chain handle, and the calls that take a chain compare
// against it to catch a freed or foreign one.
int chain_token;

// A null LibraError means success, so a new object is a failure. The caller owns it until it is
// passed to error_free.
LibraError fail(const char *text) { return new FakeError{text}; }

LibraError preset_create(const char *path, LibraPreset *out)
{
    // Logged before the failure switch is looked at, so a refused attempt appears in the log too.
    lib.calls.push_back(std::string("create ") + path);
    if (lib.fail_preset) return fail("the preset is broken");
    *out = &lib;
    return nullptr;
}
// Leaves no entry in the log, which is why the expected call lists in the tests do not mention it.
LibraError preset_free(LibraPreset *) { return nullptr; }
LibraError get_params(LibraPreset *, LibraParamList *out)
{
    lib.calls.push_back("get_params");
    if (lib.fail_params) return fail("no list");
    // Both vectors get their full size before any pointer is taken. Growing them in the loop could
    // move the strings and leave earlier name pointers dangling.
    lib.names.assign((size_t)lib.params, "");
    lib.list.assign((size_t)lib.params, LibraParam{});
    for (int i = 0; i < lib.params; i++) {
        lib.names[(size_t)i] = "p" + std::to_string(i);
        LibraParam &p = lib.list[(size_t)i];
        // The name is filled in either way; only the pointer handed out is null, as a library may
        // do.
        p.name = lib.null_names.count(i) ? nullptr : lib.names[(size_t)i].c_str();
        p.description = lib.null_descriptions.count(i) ? nullptr : "Parameter";
        p.initial = 0.5f;
        p.minimum = 0;
        p.maximum = 1;
        p.step = 0.1f;
    }
    *out = {lib.list.data(), (uint64_t)lib.params, 77};
    return nullptr;
}
LibraError free_params(LibraParamList list)
{
    // The host must return the list with the library's own word unchanged: get_params puts 77
    // there, so the log should read "free_params 77".
    lib.calls.push_back("free_params " + std::to_string(list.library_word));
    return nullptr;
}
// Serves the Direct3D 11 and 12 entries alike. The log records which pointers were non-null:
// "chain device" means a device and no options.
LibraError chain_create(LibraPreset *, void *device, const void *options, LibraChain *out)
{
    lib.calls.push_back(std::string("chain ") + (device ? "device" : "none") + (options ? " options" : ""));
    if (lib.fail_chain) return fail("no chain");
    // Counted after the failure switch, so a refused creation leaves the number of living chains
    // as it was.
    lib.chains++;
    *out = &chain_token;
    return nullptr;
}
// Takes the address of the handle and clears it. The count of living chains falls with each call,
// so it ends at 0 only when creations and frees balance.
LibraError chain_free(LibraChain *chain)
{
    lib.calls.push_back("free");
    lib.chains--;
    *chain = nullptr;
    return nullptr;
}
LibraError set_param(LibraChain *chain, const char *name, float value)
{
    char text[96];
    // %g prints six significant digits, which hides the rounding tail of a float: 0.7f is logged
    // as "0.7".
    std::snprintf(text, sizeof text, "set %s %g", name, (double)value);
    lib.calls.push_back(text);
    // A handle that chain_free has cleared no longer matches the token and is reported as an
    // error.
    return *chain == &chain_token ? nullptr : fail("bad chain");
}
LibraError frame11(LibraChain *chain, void *, uint64_t count, void *, void *, const LibraViewport *vp, const float *mvp,
                   const void *options)
{
    // Recorded before the checks, so even a call answered with an error leaves its count and
    // viewport to look at.
    lib.last_frame = count;
    lib.last_viewport = *vp;
    // The host is expected to pass neither a matrix nor options. Either one turns the call into an
    // error, which the test sees as a failed frame.
    if (*chain != &chain_token || mvp || options) return fail("bad frame call");
    return lib.fail_frame ? fail("frame failed") : nullptr;
}
LibraError frame12(LibraChain *chain, void *, uint64_t count, LibraD3d12Image image, LibraD3d12Image out,
                   const LibraViewport *vp, const float *, const void *)
{
    lib.last_frame = count;
    lib.last_viewport = *vp;
    // The images arrive by value and are copied whole, so their fields can be checked after the
    // call has returned.
    lib.last_image = image;
    lib.last_out = out;
    if (*chain != &chain_token) return fail("bad frame call");
    return lib.fail_frame ? fail("frame failed") : nullptr;
}
// The text is a fresh copy that belongs to the library. The host must hand it back through
// error_free_string, which counts it, and keep its own copy.
int32_t error_write(LibraError e, char **out)
{
    *out = strdup(((FakeError *)e)->text.c_str());
    return 0;
}
int32_t error_free_string(char **text)
{
    lib.strings_freed++;
    free(*text);
    *text = nullptr;
    return 0;
}
int32_t error_free(LibraError *e)
{
    // Counts the errors given back. A test compares it with the failures it caused to show that
    // none leaked.
    lib.errors_freed++;
    delete (FakeError *)*e;
    *e = nullptr;
    return 0;
}

struct Export {
    const char *name;
    void *entry;
};
// lookup() searches by name, so the order here has no effect. Creating, freeing and setting share
// one function for both Direct3D versions; only the frame calls differ, because their arguments
// do.
const Export exports[] = {
    {"libra_preset_create", (void *)preset_create},
    {"libra_preset_free", (void *)preset_free},
    {"libra_d3d11_filter_chain_create", (void *)chain_create},
    {"libra_d3d11_filter_chain_frame", (void *)frame11},
    {"libra_d3d11_filter_chain_free", (void *)chain_free},
    {"libra_preset_get_runtime_params", (void *)get_params},
    {"libra_preset_free_runtime_params", (void *)free_params},
    {"libra_d3d11_filter_chain_set_param", (void *)set_param},
    {"libra_d3d12_filter_chain_create", (void *)chain_create},
    {"libra_d3d12_filter_chain_frame", (void *)frame12},
    {"libra_d3d12_filter_chain_free", (void *)chain_free},
    {"libra_d3d12_filter_chain_set_param", (void *)set_param},
    {"libra_error_write", (void *)error_write},
    {"libra_error_free_string", (void *)error_free_string},
    {"libra_error_free", (void *)error_free},
};
// Names lookup() pretends the library does not export. It is read while the host binds, so a test
// that changes it must attach again for the change to count.
std::set<std::string> omitted;
// Its address is the module handle that attach() passes and lookup() expects back.
int module_token;

void *lookup(void *module, const char *name)
{
    // The host must look functions up in the very module it was given.
    EXPECT_EQ(module, &module_token);
    if (omitted.count(name)) return nullptr;
    for (const Export &e : exports)
        if (!std::strcmp(e.name, name)) return e.entry;
    return nullptr;
}
void free_module(void *) { lib.modules_freed++; }
// The answer load_dx gives, and how often it was asked. The count shows whether the host remembers
// that the compilers are loaded.
int dx_answer = 1, dx_tries;
int load_dx(void)
{
    dx_tries++;
    return dx_answer;
}

int device_token;
// A device that is never used, only tested for null by chain_create.
void *const DEVICE = &device_token;

class ShaderHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The chain goes first, while the host still has the functions bound that free it, and
        // before lib is replaced. The other way round the free would land in the new test's log
        // and take its chain count to -1.
        shader_chain_free();
        shader_host = ShaderLibraryHost{};
        // Replacing the host also dropped its hooks, so they are set again before any test
        // attaches.
        shader_host.free_module = free_module;
        shader_host.load_dx_compilers = load_dx;
        lib = FakeLibrary{};
        omitted.clear();
        dx_answer = 1;
        dx_tries = 0;
        // A zero first byte makes both texts empty: no saved parameters, and no preset they belong
        // to.
        app_settings.shader_params[0] = app_settings.shader_params_for[0] = 0;
        fake_settings_saves = 0;
        settings_file_ops.save = settings_save;
    }
    void TearDown() override { shader_chain_free(); }
    static bool attach(const char *found = "C:\\Vantrel\\Plugins\\librashader.dll")
    {
        // Does what a loader does before binding: the path is already in the host when the library
        // is attached. A null found leaves it empty, as when the system's own search found the
        // library.
        if (found) std::snprintf(shader_host.found_path, sizeof shader_host.found_path, "%s", found);
        return shader_library_attach(&module_token, lookup, found) == 1;
    }
    static std::string saved() { return app_settings.shader_params; }
};

// ---- binding -------------------------------------------------------------------------------

struct BindCase {
    const char *name;
    std::vector<std::string> omit;
    const char *missing;  // "" loads
};
VANTREL_PRINT_CASE_BY_NAME(BindCase)
const BindCase bind_cases[] = {
    {"everything", {}, ""},
    {"optional ones missing",
     {"libra_preset_get_runtime_params", "libra_d3d12_filter_chain_frame", "libra_error_write", "libra_error_free",
      "libra_d3d11_filter_chain_set_param"},
     ""},
    {"first missing in order",
     {"libra_d3d11_filter_chain_free", "libra_d3d11_filter_chain_create"},
     "libra_d3d11_filter_chain_create"},
    {"preset free", {"libra_preset_free", "libra_d3d11_filter_chain_frame"}, "libra_preset_free"},
};
class Binding : public ShaderHost, public ::testing::WithParamInterface<BindCase> {};
TEST_P(Binding, RequiresTheFiveAndNamesTheFirstMissing)
{
    // The omitted names go into a sorted set, so their order in the table does not matter. With
    // both chain functions missing, the create function is named because the host asks for it
    // before the free function.
    for (auto &n : GetParam().omit) omitted.insert(n);
    bool loaded = !GetParam().missing[0];
    EXPECT_EQ(attach(nullptr), loaded);
    EXPECT_EQ(shader_host.module != nullptr, loaded);
    EXPECT_STREQ(shader_host.missing, GetParam().missing);
    // A module that cannot be used is released once by the host; one that loaded stays.
    EXPECT_EQ(lib.modules_freed, loaded ? 0 : 1);
    // Found by the system's search: the name stands for the path.
    EXPECT_STREQ(shader_host.found_path, loaded ? "" : "librashader.dll");
    if (!loaded) {
        // None of the failing cases omits this function, so it could be found. Null here shows
        // that a refusal clears even the functions that were bound.
        EXPECT_EQ(shader_host.fn.preset_create, nullptr);
    }
}
INSTANTIATE_TEST_SUITE_P(All, Binding, ::testing::ValuesIn(bind_cases), case_name<BindCase>);

struct ExplainCase {
    const char *name;
    // These choose the explanation: a missing function comes first, then a file that was found but
    // did not load, and with both empty the library was not found at all.
    const char *missing, *found;
    // Used in the text and to choose the hint: 193 gives the one about processor width, while 126
    // gives the one about missing runtime files.
    unsigned long error;
    const char *text;
};
VANTREL_PRINT_CASE_BY_NAME(ExplainCase)
const ExplainCase explain_cases[] = {
    {"missing function", "libra_d3d11_filter_chain_frame", "C:\\V\\Plugins\\librashader.dll", 0,
     "The librashader.dll that was found is not the version this program needs: it has no "
     "\"libra_d3d11_filter_chain_frame\" (it is too old or too new).\n\nC:\\V\\Plugins\\librashader.dll\n\nPut the "
     "librashader.dll from this program's zip in the Plugins folder:\nC:\\V\\Plugins"},
    {"wrong width", "", "C:\\V\\librashader.dll", 193,
     "librashader.dll was found but Windows could not load it (error 193: Bad EXE format).\n\nC:\\V\\librashader.dll\n\n"
     "It is built for another processor width than this program: this 64-bit program cannot use a 32-bit "
     "librashader.dll."},
    {"other load error", "", "C:\\V\\librashader.dll", 126,
     "librashader.dll was found but Windows could not load it (error 126: Bad EXE format).\n\nC:\\V\\librashader.dll\n\n"
     "A file it needs may be missing: it uses D3DX9_43.dll (DirectX End-User Runtime) and the Visual C++ 2015-2022 "
     "runtime."},
    {"nothing found", "", "", 0,
     "Shaders need librashader.dll, and it was not found.\n\nPut librashader.dll (it is in the zip the program came "
     "in) in the Plugins folder:\nC:\\V\\Plugins\n\nThen turn the shader on again."},
};
class Explanation : public ::testing::TestWithParam<ExplainCase> {};
TEST_P(Explanation, IsComposedExactlyAndCutToTheBuffer)
{
    const ExplainCase &c = GetParam();
    if (sizeof(void *) != 8 && c.error == 193) GTEST_SKIP() << "the hint names this program's own width";
    char text[1024];
    shader_load_error_compose(c.missing, c.found, c.error, "Bad EXE format", "C:\\V\\Plugins", text, sizeof text);
    EXPECT_STREQ(text, c.text);
    char small[12];
    shader_load_error_compose(c.missing, c.found, c.error, "Bad EXE format", "C:\\V\\Plugins", small, sizeof small);
    // A buffer of 12 holds 11 characters and the terminator, so the text is cut there and still
    // ended.
    EXPECT_EQ(std::string(small), std::string(c.text).substr(0, 11));
}
INSTANTIATE_TEST_SUITE_P(All, Explanation, ::testing::ValuesIn(explain_cases), case_name<ExplainCase>);

// ---- presets and parameters -------------------------------------------------------------------

TEST_F(ShaderHost, PresetListsTheFirst96ParametersWithTheNullRules)
{
    ASSERT_TRUE(attach());
    // More than the host keeps: indexes 0 to 95 are listed and the other 24 are dropped.
    lib.params = 120;
    lib.null_names = {1};
    lib.null_descriptions = {1, 2};
    ASSERT_EQ(shader_preset_load_d3d11(DEVICE, "C:\\Shaders\\crt.slangp"), 1);
    // The list is copied and given back before the chain is created. No "set" follows because
    // there is no saved text for this preset.
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"create C:\\Shaders\\crt.slangp", "get_params", "free_params 77",
                                                   "chain device"}));
    EXPECT_EQ(shader_param_count(), 96);
    // The last kept entry still has its own name, so the cut falls at the end and shifts nothing.
    EXPECT_STREQ(shader_param_get(95)->name, "p95");
    EXPECT_EQ(shader_param_get(96), nullptr);
    EXPECT_EQ(shader_param_get(-1), nullptr);
    EXPECT_STREQ(shader_param_get(0)->description, "Parameter");
    EXPECT_STREQ(shader_param_get(1)->name, "");
    EXPECT_STREQ(shader_param_get(1)->description, "");    // neither given
    EXPECT_STREQ(shader_param_get(2)->description, "p2");  // the name stands in
    // With nothing saved, a parameter starts at its initial value.
    EXPECT_EQ(shader_param_get(3)->value, 0.5f);
    EXPECT_STREQ(shader_loaded_preset_path(), "C:\\Shaders\\crt.slangp");
    EXPECT_STREQ(shader_last_error(), "");
    // The list stays, but counts as empty without a chain.
    shader_chain_free();
    EXPECT_EQ(shader_param_count(), 0);
    EXPECT_EQ(shader_param_get(0), nullptr);
    // The one chain created was freed once.
    EXPECT_EQ(lib.chains, 0);
}

TEST_F(ShaderHost, ParametersThatCannotBeListedStillLoad)
{
    ASSERT_TRUE(attach());
    lib.fail_params = true;
    ASSERT_EQ(shader_preset_load_d3d11(DEVICE, "a.slangp"), 1);
    // A parameter list is optional for drawing: the chain is created all the same, and the failure
    // leaves no error text.
    EXPECT_EQ(shader_chain_active(), 1);
    EXPECT_EQ(shader_param_count(), 0);
    EXPECT_STREQ(shader_last_error(), "");
    EXPECT_EQ(lib.errors_freed, 1);  // given back all the same
}

TEST_F(ShaderHost, ChangesAreSavedAndTheInitialValueRemovesItsEntry)
{
    ASSERT_TRUE(attach());
    ASSERT_EQ(shader_preset_load_d3d11(DEVICE, "a.slangp"), 1);
    EXPECT_EQ(shader_param_set(1, 0.7f), 1);
    // Only values that differ from their initial 0.5 are written, so p0 and p2 do not appear.
    EXPECT_EQ(saved(), "p1=0.7;");
    // The preset's path is stored beside the text, so the values are only applied to the preset
    // they were made for.
    EXPECT_STREQ(app_settings.shader_params_for, "a.slangp");
    EXPECT_EQ(fake_settings_saves, 1);
    EXPECT_EQ(shader_param_set(0, 0.2f), 1);
    EXPECT_EQ(saved(), "p0=0.2;p1=0.7;");  // list order
    EXPECT_EQ(shader_param_set(1, 0.5f), 1);
    EXPECT_EQ(saved(), "p0=0.2;");
    EXPECT_EQ(shader_param_set(0, NAN), 1);  // not clamped away, and it differs
    EXPECT_EQ(saved(), "p0=nan;");
    EXPECT_EQ(shader_param_set(0, 0.5f), 1);
    EXPECT_EQ(saved(), "");
    // Going back to the initial value removes the saved entry, but the library must still be told,
    // or the picture would keep the old value.
    EXPECT_EQ(lib.calls.back(), "set p0 0.5");
    // The fake has three parameters, so 3 is the first index out of range.
    EXPECT_EQ(shader_param_set(3, 0.1f), 0);
    EXPECT_EQ(shader_param_set(-1, 0.1f), 0);
    // Five changes were accepted, each saved once. The two refused indexes saved nothing.
    EXPECT_EQ(fake_settings_saves, 5);
}

TEST_F(ShaderHost, SavedValuesLoadUnclampedAndTheNextChangeClamps)
{
    ASSERT_TRUE(attach());
    std::snprintf(app_settings.shader_params_for, 512, "a.slangp");
    // Only p1 and p0 are usable. The rest is passed over: a word without "=", a name the preset
    // does not have, an entry without a name, and a name without a value.
    std::snprintf(app_settings.shader_params, 1024, "p1=1.5;junk;p9=3;p0=-2;=4;p2");
    ASSERT_EQ(shader_preset_load_d3d11(DEVICE, "a.slangp"), 1);
    // The parameter runs from 0 to 1, yet the saved 1.5 is taken as it stands.
    EXPECT_EQ(shader_param_get(1)->value, 1.5f);
    EXPECT_EQ(shader_param_get(0)->value, -2.0f);
    EXPECT_EQ(shader_param_get(2)->value, 0.5f);
    // Values are sent after the chain exists and in the order of the text, p1 before p0, not in
    // list order.
    EXPECT_EQ(std::vector<std::string>(lib.calls.end() - 2, lib.calls.end()),
              (std::vector<std::string>{"set p1 1.5", "set p0 -2"}));
    EXPECT_EQ(shader_param_set(1, 4.0f), 1);
    EXPECT_EQ(shader_param_get(1)->value, 1.0f);
    EXPECT_EQ(shader_param_set(2, -4.0f), 1);
    EXPECT_EQ(shader_param_get(2)->value, 0.0f);
    // Only the changed parameter is clamped, so p0 keeps its -2 while 4 became 1 and -4 became 0.
    // The text is rebuilt in list order, and the unusable entries are gone.
    EXPECT_EQ(saved(), "p0=-2;p1=1;p2=0;");
    EXPECT_EQ(fake_settings_saves, 2);  // loading saves nothing
}

TEST_F(ShaderHost, TextOfAnotherPresetIsNotAppliedAndIsReplaced)
{
    ASSERT_TRUE(attach());
    std::snprintf(app_settings.shader_params_for, 512, "A.slangp");  // case matters
    std::snprintf(app_settings.shader_params, 1024, "p1=0.9;");
    ASSERT_EQ(shader_preset_load_d3d11(DEVICE, "a.slangp"), 1);
    EXPECT_EQ(shader_param_get(1)->value, 0.5f);
    // Creating the chain was the last call, so no saved value was sent to the library.
    EXPECT_EQ(lib.calls.back(), "chain device");
    EXPECT_EQ(shader_param_set(0, 0.1f), 1);
    // The text is built from this preset's values alone, so the other preset's p1=0.9 does not
    // survive the change.
    EXPECT_EQ(saved(), "p0=0.1;");
    EXPECT_STREQ(app_settings.shader_params_for, "a.slangp");
}

TEST_F(ShaderHost, WithoutTheDirect3D11SetterChangesAreRefused)
{
    // Set before attaching, since the functions are bound there. The setter is optional, so the
    // attach still succeeds.
    omitted = {"libra_d3d11_filter_chain_set_param"};
    ASSERT_TRUE(attach());
    std::snprintf(app_settings.shader_params_for, 512, "a.slangp");
    std::snprintf(app_settings.shader_params, 1024, "p1=0.9;");
    ASSERT_EQ(shader_preset_load_d3d11(DEVICE, "a.slangp"), 1);
    // The saved 0.9 cannot be passed to the library, so the listed value stays at the initial one
    // and matches what is drawn.
    EXPECT_EQ(shader_param_get(1)->value, 0.5f);
    EXPECT_EQ(shader_param_set(1, 0.2f), 0);
    // A refused change leaves the saved text alone, so the value is still there for a chain that
    // can take it.
    EXPECT_EQ(saved(), "p1=0.9;");
    EXPECT_EQ(fake_settings_saves, 0);
    // Direct3D 12 has its own.
    ASSERT_EQ(shader_preset_load_d3d12(DEVICE, "a.slangp"), 1);
    // The same text that was left unused above is applied now.
    EXPECT_EQ(shader_param_get(1)->value, 0.9f);
    EXPECT_EQ(shader_param_set(1, 0.2f), 1);
}

TEST_F(ShaderHost, Direct3D12NeedsItsFunctionsAndBothCompilers)
{
    // One missing Direct3D 12 function is enough to refuse that version, while the library as a
    // whole still attaches.
    omitted = {"libra_d3d12_filter_chain_free"};
    ASSERT_TRUE(attach());
    EXPECT_EQ(shader_preset_load_d3d12(DEVICE, "a.slangp"), 0);
    EXPECT_STREQ(shader_last_error(), "this librashader.dll has no Direct3D 12 support");
    // The missing function is noticed first, so the compilers are not loaded for nothing.
    EXPECT_EQ(dx_tries, 0);
    EXPECT_EQ(shader_preset_load_d3d11(DEVICE, "a.slangp"), 1);
    omitted.clear();
    // Attaching again binds the functions afresh, this time with none left out.
    ASSERT_TRUE(attach());
    dx_answer = 0;
    EXPECT_EQ(shader_preset_load_d3d12(DEVICE, "a.slangp"), 0);
    EXPECT_STREQ(shader_last_error(), "Direct3D 12 shaders need dxcompiler.dll and dxil.dll in the Plugins folder next "
                                      "to the program, and Windows could not load them");
    // The Direct3D 11 chain loaded above is gone as well: a failed load leaves nothing active.
    EXPECT_EQ(shader_chain_active(), 0);
    dx_answer = 1;
    EXPECT_EQ(shader_preset_load_d3d12(DEVICE, "a.slangp"), 1);
    EXPECT_EQ(shader_preset_load_d3d12(DEVICE, "a.slangp"), 1);
    // One try failed and one succeeded; the last load did not ask again. A failure is therefore
    // not remembered, and a later load may try once more.
    EXPECT_EQ(dx_tries, 2);  // once loaded, kept for the run
    EXPECT_EQ(shader_host.d3d12_in_use, 1);
}

TEST_F(ShaderHost, LibraryErrorsBecomeTextsAndLeaveNoChain)
{
    ASSERT_TRUE(attach());
    ASSERT_EQ(shader_preset_load_d3d11(DEVICE, "good.slangp"), 1);
    lib.fail_chain = true;
    EXPECT_EQ(shader_preset_load_d3d11(DEVICE, "bad.slangp"), 0);
    // The text comes from the library through error_write and replaces the empty one left by the
    // good load.
    EXPECT_STREQ(shader_last_error(), "no chain");
    EXPECT_EQ(shader_chain_active(), 0);
    // A failed load forgets the old preset too: a new device does not bring it back.
    EXPECT_STREQ(shader_loaded_preset_path(), "");
    EXPECT_EQ(lib.errors_freed, 1);
    // The text was handed back as well as the error itself, each through its own function.
    EXPECT_EQ(lib.strings_freed, 1);
    lib.fail_chain = false;
    lib.fail_preset = true;
    // Without this function the library's text cannot be read, so the host has to supply a general
    // one.
    omitted = {"libra_error_write"};
    ASSERT_TRUE(attach());
    EXPECT_EQ(shader_preset_load_d3d11(DEVICE, "bad.slangp"), 0);
    EXPECT_STREQ(shader_last_error(), "librashader reported an error");
    // The error object is given back even when its text could not be read. The count includes the
    // one from the failed chain.
    EXPECT_EQ(lib.errors_freed, 2);
    shader_host.module = nullptr;
    EXPECT_EQ(shader_preset_load_d3d12(DEVICE, "a.slangp"), 0);
    EXPECT_STREQ(shader_last_error(), "librashader.dll was not found");
}

TEST_F(ShaderHost, UnloadForgetsThePreset)
{
    ASSERT_TRUE(attach());
    ASSERT_EQ(shader_preset_load_d3d11(DEVICE, "a.slangp"), 1);
    shader_chain_free();  // a back end's release keeps it for the next device
    EXPECT_STREQ(shader_loaded_preset_path(), "a.slangp");
    // The path passed in is the one the host itself kept, as a back end does when it gets a new
    // device.
    ASSERT_EQ(shader_preset_load_d3d11(DEVICE, shader_loaded_preset_path()), 1);
    shader_preset_unload();
    EXPECT_EQ(shader_chain_active(), 0);
    EXPECT_STREQ(shader_loaded_preset_path(), "");
}

TEST_F(ShaderHost, FrameCallsCarryTheViewportAndCount)
{
    ASSERT_TRUE(attach());
    int view, target, list, texture;
    EXPECT_EQ(shader_chain_frame_d3d11(nullptr, &view, &target, 1, 2, 3, 4), 0);  // no chain
    ASSERT_EQ(shader_preset_load_d3d11(DEVICE, "a.slangp"), 1);
    EXPECT_EQ(shader_chain_frame_d3d12(&list, &texture, 5, 87, 9, 9, 0, 0, 4, 4), 0);  // not this API
    // A viewport without width is refused by the host.
    EXPECT_EQ(shader_chain_frame_d3d11(nullptr, &view, &target, 10, 20, 0, 5), 0);
    EXPECT_EQ(shader_chain_frame_d3d11(nullptr, &view, &target, 10, 20, 300, 200), 1);
    // Counting starts at 0, so the refused calls before this one used up no number.
    EXPECT_EQ(lib.last_frame, 0u);
    EXPECT_EQ(lib.last_viewport.x, 10.0f);
    EXPECT_EQ(lib.last_viewport.width, 300u);
    lib.fail_frame = true;
    EXPECT_EQ(shader_chain_frame_d3d11(nullptr, &view, &target, 10, 20, 300, 200), 0);
    EXPECT_STREQ(shader_last_error(), "frame failed");
    EXPECT_EQ(shader_chain_active(), 1);  // tried again next frame
    lib.fail_frame = false;
    EXPECT_EQ(shader_chain_frame_d3d11(nullptr, &view, &target, 10, 20, 300, 200), 1);
    // The failed frame took number 1, so this one is 2: the count moves on whether or not the
    // library could draw.
    EXPECT_EQ(lib.last_frame, 2u);
    // Direct3D 12: the frame texture as a resource image, the target as an output image.
    ASSERT_EQ(shader_preset_load_d3d12(DEVICE, "a.slangp"), 1);
    EXPECT_EQ(shader_chain_frame_d3d11(nullptr, &view, &target, 1, 2, 3, 4), 0);
    // The output is described by its descriptor, format and full size of 760 x 520, while the last
    // four numbers are the viewport within it. The checks below keep the two apart.
    EXPECT_EQ(shader_chain_frame_d3d12(&list, &texture, 0xABC0, 87, 760, 520, 6, 7, 8, 9), 1);
    EXPECT_EQ(lib.last_frame, 0u);  // counted afresh for each preset
    EXPECT_EQ(lib.last_image.kind, LIBRA_D3D12_IMAGE_RESOURCE);
    EXPECT_EQ(lib.last_image.resource, (void *)&texture);
    EXPECT_EQ(lib.last_out.kind, LIBRA_D3D12_IMAGE_OUTPUT);
    EXPECT_EQ(lib.last_out.output.descriptor, 0xABC0u);
    EXPECT_EQ(lib.last_out.output.format, 87u);
    EXPECT_EQ(lib.last_out.output.width, 760u);
    EXPECT_EQ(lib.last_out.output.height, 520u);
    EXPECT_EQ(lib.last_viewport.y, 7.0f);
    EXPECT_EQ(lib.last_viewport.height, 9u);
}

// ---- the saved text on its own ----------------------------------------------------------------

// A name of n bytes with a changed value: entries of n + 4 bytes ("=0.1;" less the dot).
std::vector<ShaderParameter> long_named(int count, int n)
{
    std::vector<ShaderParameter> v((size_t)count);
    for (int i = 0; i < count; i++) {
        // A letter and the index padded with zeros to n bytes, so no two names are alike. With n =
        // 63 the name and its terminator fill the 64 bytes exactly.
        std::snprintf(v[(size_t)i].name, 64, "%c%0*d", 'a' + i % 26, n - 1, i);
        // The value differs from the initial one, so each parameter counts as changed and is
        // written as its name and "=1;".
        v[(size_t)i].initial = 0;
        v[(size_t)i].value = 1;
    }
    return v;
}

TEST(ShaderParamsText, AnEntryThatDoesNotFitWholeIsLeftOut)
{
    // 17 entries of 63 + 3 bytes "=1;" fill 1122 bytes: 15 fit (990), the 16th would pass 1023.
    std::vector<ShaderParameter> params = long_named(17, 63);
    char out[1024];
    shader_params_text_build(params.data(), 17, out, sizeof out);
    // 15 x 66 = 990. The text stops after a whole entry, since half a name or value would be read
    // back wrongly.
    EXPECT_EQ(std::strlen(out), 15u * 66);
    EXPECT_EQ(out[std::strlen(out) - 1], ';');
    // Exactly 1023 bytes still fit.
    params = long_named(31, 30);  // 33-byte entries
    params[30].name[3] = 0;       // the last one 6 bytes: 30 x 33 + 6 = 996
    // Room for the 996 characters and the terminator, with nothing to spare.
    char exact[997];
    shader_params_text_build(params.data(), 31, exact, sizeof exact);
    EXPECT_EQ(std::strlen(exact), 996u);
    shader_params_text_build(params.data(), 31, exact, 996);
    // One byte less leaves 995 for text. After 990 the last entry of 6 no longer fits, so it is
    // dropped whole.
    EXPECT_EQ(std::strlen(exact), 990u);
}

// Accepts each value, so the test depends only on how the text is read.
int set_all(void *, int, float) { return 1; }

TEST(ShaderParamsText, ReadsNoFurtherThanItsLimit)
{
    // A field filled to its end without a terminator: only the first 1023 bytes count.
    std::vector<char> text(1024, 'x');
    // No terminator is copied, so the x's run on from here. They form one long entry without "=",
    // which must be passed over.
    std::memcpy(text.data(), "p=2;", 4);
    std::memcpy(text.data() + 1019, ";q=7", 4);  // bytes 1019-1022
    // Lies just beyond the limit. A reader that went one byte too far would take q as 79.
    text[1023] = '9';
    ShaderParameter params[2] = {};
    std::snprintf(params[0].name, 64, "p");
    std::snprintf(params[1].name, 64, "q");
    shader_params_text_apply(text.data(), 1023, params, 2, set_all, nullptr);
    EXPECT_EQ(params[0].value, 2.0f);
    EXPECT_EQ(params[1].value, 7.0f);  // not 79
}

}  // namespace shader_host_test
