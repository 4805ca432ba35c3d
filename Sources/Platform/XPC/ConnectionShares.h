// How a listener at its connection limit shares the connections between the users it serves, so
// that one user holding nearly all of them cannot keep every other user out: a peer whose user
// holds fewer connections than the user holding the most gets in, and that user gives up one; a
// peer of the user holding the most is refused. Every user thus keeps an equal share (the limit
// divided among the users who want one), root and the logged-in user's application included.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>

namespace lumivale::xpc {

struct ShareDecision {
    enum class Kind { accept, acceptClosingOneOf, refuse };
    Kind kind = Kind::accept;
    uid_t closeOneOf = 0; // the user who gives up a connection, for acceptClosingOneOf

    friend bool operator==(const ShareDecision&, const ShareDecision&) = default;
};

// `held`: the connections each user holds now (users without any may be missing). A peer is let in
// at another's cost only while its user would still hold fewer than that one, so that two users
// at an equal share never take connections from each other in turn.
ShareDecision admitPeer(const std::map<uid_t, std::size_t>& held, std::size_t limit, uid_t peer);

} // namespace lumivale::xpc
