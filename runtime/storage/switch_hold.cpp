// The switches of result sets and the signals that end a run: a count of running switches and a
// flag that no further one begins, under one lock, and the sets of the latest run put in place.
#include "runtime/storage/switch_hold.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace qor::runtime {

namespace {

struct switch_state {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    bool stopping = false;
    std::vector<kept_set> kept;
};

// Never destroyed: the thread that takes a signal may use it while the process exits.
switch_state& state() {
    static switch_state* s = new switch_state;
    return *s;
}

}  // namespace

bool begin_switch() {
    switch_state& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.stopping) return false;
    ++s.running;
    return true;
}

void end_switch(const std::string& who, switch_outcome outcome) {
    switch_state& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (outcome != switch_outcome::not_switched) {
        if (!s.kept.empty() && s.kept.back().who != who) s.kept.clear();
        try {
            s.kept.push_back(kept_set{who, outcome});
        } catch (...) {
            // Without memory the line is missing; the set is in place all the same.
        }
    }
    --s.running;
    s.ended.notify_all();
}

std::vector<kept_set> stop_switches() {
    switch_state& s = state();
    std::unique_lock<std::mutex> guard(s.lock);
    s.stopping = true;
    s.ended.wait(guard, [&s] { return s.running == 0; });
    try {
        return s.kept;
    } catch (...) {
        return {};
    }
}

}  // namespace qor::runtime
