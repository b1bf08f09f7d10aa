/*
 * Drops log lines and notices until notice_ops_bind fills the table, so modules can report without
 * testing for a listener.
 */
#include "ops/notice_ops.h"

#include "ops/absent.h"

namespace {

constexpr NoticeOps absent(void)
{
    NoticeOps o{};
    o.log_line = absent_nothing_text;
    o.notify = absent_nothing_text;
    o.status_text = absent_nothing_text;
    o.status_message = absent_nothing_text;
    return o;
}

}  // namespace

NoticeOps notice_ops = absent();

void notice_ops_reset(void) { notice_ops = absent(); }
