#include "LumivaleCore/PeerLineBudget.h"

#include <cmath>

namespace lumivale {

PeerLineBudget::Admission PeerLineBudget::admit(uid_t uid, double now) {
    Admission admission;
    summarizeRunOut(now, admission.summaries);
    Key key = uid;
    const std::size_t followed = users_.size() - users_.count(std::nullopt);
    if (!users_.count(key) && followed >= maxUsers_) key = std::nullopt;
    const auto [entry, added] = users_.try_emplace(key, Budget{FixedWindow{now, 0}, 0});
    Budget& budget = entry->second;
    if (static_cast<std::size_t>(budget.window.count) < linesPerWindow_) {
        ++budget.window.count;
        admission.write = true;
    } else {
        ++budget.leftOut;
    }
    return admission;
}

void PeerLineBudget::summarizeRunOut(double now, std::vector<std::string>& summaries) {
    for (auto it = users_.begin(); it != users_.end();) {
        if (!it->second.window.hasRunOut(now, window_)) {
            ++it;
            continue;
        }
        if (it->second.leftOut > 0) summaries.push_back(summary(it->first, it->second.leftOut));
        it = users_.erase(it);
    }
}

std::string PeerLineBudget::summary(const Key& user, std::size_t leftOut) const {
    const std::string who = user ? "uid " + std::to_string(*user) : "other uids";
    return std::to_string(leftOut) + " more " + kind_ + " line(s) from " + who + " in the last " +
           std::to_string(static_cast<long long>(std::lround(window_))) + " s left out";
}

} // namespace lumivale
