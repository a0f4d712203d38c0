// The switches of result sets and the signals that end a run: a switch, once begun, runs to its
// end before the run may be ended, and none begins once the run is being ended. The thread that
// takes an ending signal learns which sets this process put in place, so that its last lines can
// say so.
#pragma once
#include <string>
#include <vector>

#include "host/export.h"

namespace qor::runtime {

// How a switch ended.
enum class switch_outcome { not_switched, kept, in_part };

// Begins a switch of the set of `who` (the run: project and run name). False when the run is
// being ended: the switch must not begin, and the set is taken back.
QOR_HOST_API bool begin_switch();
// Ends the switch begun last, with its outcome. A set kept (whole or in part) is remembered for
// the lines of an ending signal: those of the latest run only (another `who` forgets the rest).
QOR_HOST_API void end_switch(const std::string& who, switch_outcome outcome);
// A switch begun by its construction and ended by its destruction, on every way out of the
// scope: with the outcome given to `done`, or, when the scope is left without one (an exception
// while switching), as kept in part, since some of its files may be in place. A signal that
// ends the run therefore never waits for a switch that nobody ends.
class switch_guard {
public:
    explicit switch_guard(const std::string& who) : who_(who), begun_(begin_switch()) {}
    switch_guard(const switch_guard&) = delete;
    switch_guard& operator=(const switch_guard&) = delete;
    ~switch_guard() {
        if (begun_) end_switch(who_, outcome_);
    }
    // False when the run is being ended: nothing may be switched.
    bool begun() const { return begun_; }
    void done(switch_outcome outcome) { outcome_ = outcome; }

private:
    std::string who_;
    bool begun_;
    switch_outcome outcome_ = switch_outcome::in_part;
};
// A set of the latest run that this process put in place.
struct kept_set {
    std::string who;
    switch_outcome outcome;
};
// For the thread that takes an ending signal: from now on no switch begins; a switch that runs is
// waited for. The answer: the sets of the latest run that this process put in place, for the
// lines of the log before the run's last one.
QOR_HOST_API std::vector<kept_set> stop_switches();

}  // namespace qor::runtime
