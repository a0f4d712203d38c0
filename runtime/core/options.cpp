// The host option registry: every option with its type, range and default, typed get and set
// services, whole-registry snapshots and all-or-nothing updates, all under one mutex.
#include "host/options.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "runtime/core/options_internal.h"
#include "runtime/core/service_guard.h"

namespace qor::runtime {
namespace {

// info holds the option's kind and bounds, value is the current setting, and initial is a copy of
// the built-in default that qor_options_reset copies back.
struct Option {
    OptionInfo info;
    OptionValue value;
    OptionValue initial;
};

long default_processor_count() {
    unsigned n = std::thread::hardware_concurrency();   // 0 when the system cannot tell
    // No reported count becomes 1, and the cap of 4096 matches PAPC's maximum, so the default
    // always passes check; 8 hardware threads give 8.
    return n == 0 ? 1 : static_cast<long>(std::min(n, 4096u));
}

Option make_boolean(const char* name, bool on) {
    Option o;
    o.info.name = name;
    o.info.kind = OptionKind::Boolean;
    o.value.name = name;
    o.value.kind = OptionKind::Boolean;
    o.value.boolean = on;
    // initial is copied after value is filled, so a reset restores exactly this default.
    o.initial = o.value;
    return o;
}

Option make_integer(const char* name, long value, long minimum, long maximum) {
    Option o;
    o.info.name = name;
    o.info.kind = OptionKind::Integer;
    o.info.minimum = minimum;
    o.info.maximum = maximum;
    o.value.name = name;
    o.value.kind = OptionKind::Integer;
    o.value.integer = value;
    o.initial = o.value;
    return o;
}

Option make_text(const char* name, const char* value, size_t min_length, size_t max_length) {
    Option o;
    o.info.name = name;
    o.info.kind = OptionKind::Text;
    o.info.min_length = min_length;
    o.info.max_length = max_length;
    o.value.name = name;
    o.value.kind = OptionKind::Text;
    o.value.text = value;
    o.initial = o.value;
    return o;
}

// The longest text accepted by the free-text options, DEBUG and QKGPARM.
constexpr size_t kTextLimit = 32767;

class Registry {
public:
    // Stored names are upper case because same_name folds only the caller's name; push order fixes
    // the order of snapshots but not how they are restored, since options_apply finds each value
    // by name.
    Registry() {
        // Read by the engine at start-up and changed around submitted code.
        options_.push_back(make_boolean("GENERIC", false));
        options_.push_back(make_boolean("DATE", true));
        options_.push_back(make_boolean("STIMER", false));
        options_.push_back(make_integer("PAPC", default_processor_count(), 0, 4096));
        options_.push_back(make_boolean("NOTES", true));
        options_.push_back(make_boolean("SOURCE", true));
        options_.push_back(make_text("DEBUG", "", 0, kTextLimit));
        options_.push_back(make_integer("YEARCUTOFF", 1940, 1582, 19900));
        // Code generator parameters and the metadata server of published cubes.
        options_.push_back(make_text("QKGPARM", "", 0, kTextLimit));
        options_.push_back(make_text("METASERVER", "", 0, 1024));
        options_.push_back(make_text("METAREPOSITORY", "", 0, 1024));
        options_.push_back(make_text("METAPORT", "", 0, 1024));
        options_.push_back(make_text("METAUSER", "", 0, 1024));
        // Listing layout and the options that generated code sets on every submission.
        options_.push_back(make_integer("LINESIZE", 132, 64, 256));
        options_.push_back(make_integer("PAGESIZE", 60, 15, 32767));
        options_.push_back(make_boolean("CENTER", true));
        // A minimum and maximum length of 1 means MISSING must be exactly one character.
        options_.push_back(make_text("MISSING", ".", 1, 1));
        options_.push_back(make_boolean("SYNTAXCHECK", true));
        options_.push_back(make_boolean("REPLACE", true));
        options_.push_back(make_integer("OBS", LONG_MAX, 0, LONG_MAX));
        // Readers start at observation FIRSTOBS; PROC SORT sorts in memory up to SORTSIZE bytes
        // and merges sorted runs written to WORK beyond that.
        options_.push_back(make_integer("FIRSTOBS", 1, 1, LONG_MAX));
        // 256L << 20 is 268435456 bytes, which is 256 MiB.
        options_.push_back(make_integer("SORTSIZE", 256L << 20, 1, LONG_MAX));
        // The output-delivery manager draws the graphs of results (gap charts) when on.
        options_.push_back(make_boolean("GRAPHICS", false));
    }

    // find and all do not lock; callers take this mutex first and hold it while they use the
    // returned pointers.
    std::mutex& lock() { return lock_; }

    // Caller holds the lock.
    Option* find(std::string_view name) {
        for (Option& o : options_) {
            if (same_name(o.info.name, name)) return &o;
        }
        return nullptr;
    }

    std::vector<Option>& all() { return options_; }

private:
    // Only ASCII a to z in name are folded to upper case; "notes" matches "NOTES", but a stored
    // name in lower case would never match.
    static bool same_name(const std::string& upper, std::string_view name) {
        if (upper.size() != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != upper[i]) return false;
        }
        return true;
    }

    std::mutex lock_;
    std::vector<Option> options_;
};

// A function-local static, built on the first call; C++ makes that first construction thread-safe.
Registry& registry() {
    static Registry r;
    return r;
}

// Booleans are checked only for kind; integer ranges and text lengths are inclusive, so LINESIZE
// 256 passes and 257 gives QOR_OPT_BAD_VALUE.
int check(const Option& o, const OptionValue& v) {
    if (v.kind != o.info.kind) return QOR_OPT_WRONG_TYPE;
    if (v.kind == OptionKind::Integer && (v.integer < o.info.minimum || v.integer > o.info.maximum))
        return QOR_OPT_BAD_VALUE;
    if (v.kind == OptionKind::Text &&
        (v.text.size() < o.info.min_length || v.text.size() > o.info.max_length))
        return QOR_OPT_BAD_VALUE;
    return QOR_OPT_OK;
}

// All three payload fields are copied whatever the kind, while name and kind stay as they are, so
// a value given as "notes" keeps the stored name "NOTES".
void store(Option& o, const OptionValue& v) {
    o.value.boolean = v.boolean;
    o.value.integer = v.integer;
    o.value.text = v.text;
}

// One typed value stored through the same checks as a statement.
int set_one(const char* name, OptionValue v) {
    if (!name) return QOR_OPT_BAD_ARGUMENT;
    Registry& r = registry();
    // The lock is held from find through store, so no other thread can change the option between
    // the check and the write.
    std::lock_guard<std::mutex> hold(r.lock());
    Option* o = r.find(name);
    if (!o) return QOR_OPT_UNKNOWN;
    int rc = check(*o, v);
    if (rc == QOR_OPT_OK) store(*o, v);
    return rc;
}

}  // namespace

bool option_info(std::string_view name, OptionInfo* info) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock());
    const Option* o = r.find(name);
    if (!o) return false;
    // info may be null when the caller only asks whether the option exists.
    if (info) *info = o->info;
    return true;
}

int options_apply(const std::vector<OptionValue>& values, size_t* failed_index) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock());
    std::vector<Option*> targets;
    targets.reserve(values.size());
    // The first pass checks every value before any is stored, so an unknown name or a bad value
    // leaves the whole registry unchanged and reports its position through failed_index.
    for (size_t i = 0; i < values.size(); ++i) {
        Option* o = r.find(values[i].name);
        int rc = o ? check(*o, values[i]) : QOR_OPT_UNKNOWN;
        if (rc != QOR_OPT_OK) {
            if (failed_index) *failed_index = i;
            return rc;
        }
        targets.push_back(o);
    }
    // Values are stored in order, so when two values name the same option, the later one is the
    // one kept.
    for (size_t i = 0; i < values.size(); ++i) store(*targets[i], values[i]);
    return QOR_OPT_OK;
}

}  // namespace qor::runtime

using qor::runtime::OptionKind;
using qor::runtime::OptionValue;

int xoptbgt(const char* name, int* value) try {
    if (!name || !value) return QOR_OPT_BAD_ARGUMENT;
    auto& r = qor::runtime::registry();
    std::lock_guard<std::mutex> hold(r.lock());
    auto* o = r.find(name);
    if (!o) return QOR_OPT_UNKNOWN;
    if (o->info.kind != OptionKind::Boolean) return QOR_OPT_WRONG_TYPE;
    *value = o->value.boolean ? 1 : 0;
    return QOR_OPT_OK;
}
QOR_SERVICE_CATCH(QOR_OPT_NO_MEMORY)

int xoptbst(const char* name, int value) try {
    OptionValue v;
    v.kind = OptionKind::Boolean;
    // Any nonzero value turns the option on.
    v.boolean = value != 0;
    return qor::runtime::set_one(name, v);
}
QOR_SERVICE_CATCH(QOR_OPT_NO_MEMORY)

int xoptigt(const char* name, long* value) try {
    if (!name || !value) return QOR_OPT_BAD_ARGUMENT;
    auto& r = qor::runtime::registry();
    std::lock_guard<std::mutex> hold(r.lock());
    auto* o = r.find(name);
    if (!o) return QOR_OPT_UNKNOWN;
    if (o->info.kind != OptionKind::Integer) return QOR_OPT_WRONG_TYPE;
    *value = o->value.integer;
    return QOR_OPT_OK;
}
QOR_SERVICE_CATCH(QOR_OPT_NO_MEMORY)

int xoptist(const char* name, long value) try {
    OptionValue v;
    v.kind = OptionKind::Integer;
    v.integer = value;
    return qor::runtime::set_one(name, v);
}
QOR_SERVICE_CATCH(QOR_OPT_NO_MEMORY)

int xoptcgt(const char* name, char* buffer, int size, int* length) try {
    // A size of 0 with a null buffer asks only for the length.
    if (!name || size < 0 || (size > 0 && !buffer)) return QOR_OPT_BAD_ARGUMENT;
    auto& r = qor::runtime::registry();
    std::lock_guard<std::mutex> hold(r.lock());
    auto* o = r.find(name);
    if (!o) return QOR_OPT_UNKNOWN;
    if (o->info.kind != OptionKind::Text) return QOR_OPT_WRONG_TYPE;
    const std::string& text = o->value.text;
    if (size > 0) {
        // At most size - 1 bytes are copied, leaving room for the terminator: DEBUG set to
        // "abcdef" with size 4 gives "abc" and length 6.
        size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    // length is always the full text length, so a caller sees truncation when length is size or
    // more.
    if (length) *length = static_cast<int>(text.size());
    return QOR_OPT_OK;
}
QOR_SERVICE_CATCH(QOR_OPT_NO_MEMORY)

int xoptcst(const char* name, const char* value, int length) try {
    // A null value is accepted only with length 0, which sets an empty text; a negative length
    // means value ends at its terminator.
    if (!name || (!value && length != 0)) return QOR_OPT_BAD_ARGUMENT;
    OptionValue v;
    v.kind = OptionKind::Text;
    if (value) v.text.assign(value, length < 0 ? std::strlen(value) : static_cast<size_t>(length));
    return qor::runtime::set_one(name, v);
}
QOR_SERVICE_CATCH(QOR_OPT_NO_MEMORY)

qor::runtime::OptionSnapshot qor_options_snapshot() {
    auto& r = qor::runtime::registry();
    std::lock_guard<std::mutex> hold(r.lock());
    qor::runtime::OptionSnapshot s;
    s.values.reserve(r.all().size());
    // Values are copied in registry order under the lock, so a snapshot is consistent across all
    // options.
    for (const auto& o : r.all()) s.values.push_back(o.value);
    return s;
}

int qor_options_restore(const qor::runtime::OptionSnapshot& snapshot) {
    // Restoring goes through the same all-or-nothing checks, so a snapshot with a bad entry
    // changes nothing; the failing position is not reported.
    return qor::runtime::options_apply(snapshot.values, nullptr);
}

void qor_options_reset() {
    auto& r = qor::runtime::registry();
    std::lock_guard<std::mutex> hold(r.lock());
    // Defaults are copied back without check, as they were never checked at construction either.
    for (auto& o : r.all()) o.value = o.initial;
}
