// The results each control structure's last run left on disk, under a lock: several control
// structures of one process (component contexts) end their steps on their own threads.
#include "engine/model/lifecycle/results_written.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct Written {
    std::mutex lock;
    std::map<const RSKCON*, std::string> texts;
};

Written& written() {
    static Written* kept = new Written;   // never destroyed: steps may end after main returns
    return *kept;
}

}  // namespace

void rsk_note_results_written(const RSKCON* con, const char* text) {
    Written& w = written();
    std::lock_guard<std::mutex> hold(w.lock);
    try {
        w.texts[con] = text;
    } catch (...) {
        w.texts.erase(con);   // without memory the step's end says only that the save failed
    }
}

const char* rsk_results_written(const RSKCON* con) {
    Written& w = written();
    std::lock_guard<std::mutex> hold(w.lock);
    const auto at = w.texts.find(con);
    return at == w.texts.end() ? nullptr : at->second.c_str();
}

void rsk_forget_results_written(const RSKCON* con) {
    Written& w = written();
    std::lock_guard<std::mutex> hold(w.lock);
    w.texts.erase(con);
}
