// The log and the notices: a log line, a passing event (log, on-screen message and
// status bar), the status bar's lasting text and its temporary message. Absent: all
// silent. notify.cpp binds the real ones (notice_ops_bind).
#pragma once

struct NoticeOps {
    void (*log_line)(const char *text);  // written only while logging is on
    void (*notify)(const char *text);
    void (*status_text)(const char *text);
    void (*status_message)(const char *text);
};
extern NoticeOps notice_ops;
void notice_ops_reset(void);
void notice_ops_bind(void);
