// Which process groups still have a process that has not ended: what stopping a child's group
// looks at while the group has its grace between SIGTERM and SIGKILL.
#pragma once

#include <sys/types.h>

#include <set>

namespace lumivale::process {

class ProcessGroupInspector {
public:
    virtual ~ProcessGroupInspector() = default;

    // Of `groups`, those with a process that has not ended (a zombie has), found in one pass over
    // the system's processes however many groups are asked about. A process the inspector does not
    // see (another user's, under hidepid) counts as none.
    virtual std::set<pid_t> groupsWithLiveMembers(const std::set<pid_t>& groups) const = 0;
};

} // namespace lumivale::process
