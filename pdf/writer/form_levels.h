// Graphics-state levels across forms, as a reader that paints a form inside the state it is
// painted in counts them: one stack for the page and every form it paints, however deep.
#pragma once

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pagora::detail {

// The most levels a form opens at once when painted: its own deepest nesting and, for each form
// it paints, the levels open where it paints it and those that form opens. forms maps a key to a
// value with `deepest` and `painted` (pairs of a key and the levels open where it is painted); a
// key that is no form adds nothing, and a form reached again adds nothing more (a reader that
// meets such a loop refuses it). known keeps what was worked out, for the next start. Worked
// out without recursion, so that a long chain of forms costs no stack.
template <typename Key, typename Nesting>
int FormLevels(const std::unordered_map<Key, Nesting>& forms, const Key& start,
               std::unordered_map<Key, int>& known) {
    std::vector<std::pair<Key, bool>> pending{{start, false}};
    while (!pending.empty()) {
        auto [key, expanded] = pending.back();
        pending.pop_back();
        const auto form = forms.find(key);
        if (form == forms.end()) {
            known.emplace(key, 0);
            continue;
        }
        if (!expanded) {
            if (known.count(key) != 0) continue;
            known.emplace(key, form->second.deepest);
            pending.emplace_back(key, true);
            for (const auto& [inner, depth] : form->second.painted) {
                if (known.count(inner) == 0) pending.emplace_back(inner, false);
            }
            continue;
        }
        int levels = form->second.deepest;
        for (const auto& [inner, depth] : form->second.painted) {
            const auto found = known.find(inner);
            if (found != known.end()) levels = std::max(levels, depth + found->second);
        }
        known[key] = levels;
    }
    return known[start];
}

} // namespace pagora::detail
