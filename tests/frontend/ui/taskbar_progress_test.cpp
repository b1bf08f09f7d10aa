// Taskbar progress: which requests wake the worker, what the worker shows through a fake
// taskbar (retried when it cannot be made, made again after a reset), and the names and
// arguments of game shortcuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/ui/taskbar_progress.h"

namespace taskbar_progress_test {

std::vector<std::string> shown;
int creations, failures_left;
int fake_taskbar_object;

void *fake_create(void)
{
    creations++;
    if (failures_left > 0) {
        failures_left--;
        return nullptr;
    }
    return &fake_taskbar_object;
}
void fake_release(void *) { shown.push_back("release"); }
void fake_state(void *, void *, int state) { shown.push_back("state " + std::to_string(state)); }
void fake_value(void *, void *, int percent) { shown.push_back("value " + std::to_string(percent)); }
const TaskbarApi fake_api = {fake_create, fake_release, fake_state, fake_value};

struct TaskbarFixture : ::testing::Test {
    TaskbarRequest request;
    TaskbarWorker worker;
    int window = 0;
    void SetUp() override
    {
        taskbar_request_init(&request);
        taskbar_worker_init(&worker);
        shown.clear();
        creations = failures_left = 0;
    }
    // A request as the user-interface thread makes it; the worker runs when woken.
    int ask(int state, int percent)
    {
        int wake = taskbar_request_record(&request, &window, state, percent);
        if (wake) taskbar_worker_step(&worker, &request, &fake_api);
        return wake;
    }
};

TEST_F(TaskbarFixture, RepeatsDoNotWakeTheWorker)
{
    struct {
        int state, percent, wakes;
    } steps[] = {{1, 40, 1}, {1, 40, 0}, {1, 140, 1}, {1, 100, 0}, {2, 5, 1},
                 {2, 60, 0}, {0, 0, 1},  {0, 0, 0},   {1, -5, 1}};
    for (const auto &s : steps) EXPECT_EQ(ask(s.state, s.percent), s.wakes) << s.state << " " << s.percent;
    EXPECT_EQ(shown, (std::vector<std::string>{"state 1", "value 40", "state 1", "value 100", "state 2", "state 0",
                                               "state 1", "value 0"}));
    EXPECT_EQ(taskbar_request_record(&request, nullptr, 2, 0), 0);  // no window
}

TEST_F(TaskbarFixture, AFailedTaskbarIsRetriedAndAResetMakesItAgain)
{
    failures_left = 1;
    ask(2, 0);
    EXPECT_TRUE(shown.empty());
    ask(1, 30);  // made now, shows the latest request
    EXPECT_EQ(creations, 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"state 1", "value 30"}));
    // Explorer restarted: the same request is shown again on a new object.
    taskbar_request_reapply(&request);
    shown.clear();
    EXPECT_EQ(ask(1, 30), 1);
    EXPECT_EQ(creations, 3);
    EXPECT_EQ(shown, (std::vector<std::string>{"release", "state 1", "value 30"}));
}

TEST_F(TaskbarFixture, TheWorkerReadsStateAndPercentAsOnePair)
{
    // A burst before the worker wakes: it shows the last pair.
    taskbar_request_record(&request, &window, 2, 0);
    taskbar_request_record(&request, &window, 1, 70);
    taskbar_worker_step(&worker, &request, &fake_api);
    taskbar_worker_step(&worker, &request, &fake_api);  // a spare wake changes nothing
    EXPECT_EQ(shown, (std::vector<std::string>{"state 1", "value 70"}));
}

TEST(GameShortcut, NamesAndArguments)
{
    struct {
        const char *path, *name;
    } cases[] = {
        {"C:\\Games\\Sonic: The \"Hedgehog\" <JP>.md", "Sonic_ The _Hedgehog_ _JP_"},
        {"C:\\Games\\a.b\\Game.part.zip", "Game.part"},
        {"Plain", "Plain"},
        {"C:\\Games\\What?*|.bin", "What___"},
        {"C:\\Games\\", ""},
    };
    for (const auto &c : cases) {
        char name[200];
        game_shortcut_name(c.path, name, sizeof name);
        EXPECT_STREQ(name, c.name) << c.path;
    }
    std::string longer = "C:\\" + std::string(300, 'x') + ".md";
    char name[200];
    game_shortcut_name(longer.c_str(), name, sizeof name);
    EXPECT_EQ(std::string(name), std::string(159, 'x'));
    char arguments[300];
    game_shortcut_arguments("C:\\Games\\Sonic: The \"Hedgehog\".md", arguments, sizeof arguments);
    EXPECT_STREQ(arguments, "--fullscreen \"C:\\Games\\Sonic: The \"Hedgehog\".md\"");
}

}  // namespace taskbar_progress_test
