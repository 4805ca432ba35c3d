#include "Platform/XPC/ConnectionShares.h"

namespace lumivale::xpc {

ShareDecision admitPeer(const std::map<uid_t, std::size_t>& held, std::size_t limit, uid_t peer) {
    std::size_t total = 0;
    const std::pair<const uid_t, std::size_t>* most = nullptr;
    for (const auto& user : held) {
        total += user.second;
        if (!most || user.second > most->second) most = &user;
    }
    if (total < limit) return {ShareDecision::Kind::accept};
    const auto own = held.find(peer);
    const std::size_t peerHolds = own == held.end() ? 0 : own->second;
    if (most && most->first != peer && peerHolds + 1 < most->second)
        return {ShareDecision::Kind::acceptClosingOneOf, most->first};
    return {ShareDecision::Kind::refuse};
}

} // namespace lumivale::xpc
