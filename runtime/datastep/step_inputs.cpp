// Reading the DATA step's inputs: each data set opened with its options and read one observation
// ahead, then SET (concatenation, or interleaving by BY) and MERGE (match-merge by BY, or one to
// one) moving observations into the program data vector, with FIRST./LAST., IN= and END=.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "host/files.h"
#include "host/missing.h"
#include "host/options.h"
#include "host/print.h"
#include "runtime/datastep/step_runner.h"
#include "runtime/procs/proc_datasets.h"
#include "runtime/storage/libraries.h"

namespace qor::runtime::datastep {

namespace {

// Opens the data sets that the step's SET and MERGE statements read and moves their observations
// into the step's program data vector, one read statement at a time. open_read_statement goes
// through open_input for each data set. open_input applies KEEP=, DROP= and RENAME=, merges each
// column into the shared variable list through add_variable, and gives the column a slot in the
// input's 8-byte-aligned staging record. After lay_out_record has placed every variable in
// record_, plan_takes builds each input's copy plan. fetch fills the staging record with the next
// observation that passes the filters, and take copies it into record_ and reads ahead again.
// read_set and read_merge choose which inputs to take from, using only inputs whose head flag
// fetch has set, and they set the IN=, FIRST., LAST. and END= variables.
int missing_rank(double x) {
    int code = missing_code(x);
    if (code == '_') return 0;
    if (code >= 'A' && code <= 'Z') return 2 + (code - 'A');
    return 1;
}

// Numbers in the missing-aware order: ._ < . < .A ... < .Z < numbers.
int compare_numbers(double a, double b) {
    bool ma = is_missing(a), mb = is_missing(b);
    if (ma || mb) {
        // Both values missing: they are ordered by rank, where ._ is 0, . is 1, .A is 2 and so on
        // up to .Z at 27, so .A against . gives 2 > 1 and the result is 1.
        if (ma && mb) return (missing_rank(a) > missing_rank(b)) - (missing_rank(a) < missing_rank(b));
        // One missing value always sorts below any number.
        return ma ? -1 : 1;
    }
    return (a > b) - (a < b);
}

// Drops trailing blanks and NULs, so BY values with different padding compare equal: "AB  " with
// width 4 gives "AB", and width 0 gives an empty string.
std::string trimmed(const char* text, int width) {
    int n = width;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == 0)) --n;
    return std::string(text, static_cast<size_t>(n));
}

struct WhereContext {
    Input* input;
    const std::vector<PdvVariable>* vars;
};

// WHERE name callback: binds the name to the input's staging record, not to the program data
// vector, so WHERE tests the read-ahead observation before take copies it. A name matches either
// the variable's step name or the original data set name that RENAME= changed.
int resolve_input_name(void* user, const char* name, int length, qor_where_binding* b) {
    auto* c = static_cast<WhereContext*>(user);
    std::string n(name, static_cast<size_t>(length));
    for (const InputColumn& col : c->input->columns) {
        const PdvVariable& v = (*c->vars)[static_cast<size_t>(col.pdv)];
        bool renamed_from = false;
        for (const auto& r : c->input->spec.options.rename)
            if (upper(r.second) == v.upper && r.first == n) renamed_from = true;
        if (v.upper != n && !renamed_from) continue;
        b->type = v.character ? QOR_WHERE_CHARACTER : QOR_WHERE_NUMERIC;
        // Numbers are bound as 8 bytes, because every numeric staging slot is 8 wide whatever its
        // stored length.
        b->length = v.character ? col.width : 8;
        b->address = reinterpret_cast<const char*>(c->input->staging.data()) + col.staging;
        return 0;
    }
    return QOR_WHERE_NOT_FOUND;
}

}  // namespace

// Returns the index of the named variable in vars_, creating it on first sight. It returns -1,
// after a report, when the name is already used with the other type. The context text tells which
// data set caused the conflict.
int StepRunner::add_variable(const std::string& name, bool character, int length, const qor_var_desc* from,
                             bool automatic, const std::string& context) {
    std::string up = upper(name);
    for (size_t i = 0; i < vars_.size(); ++i) {
        if (vars_[i].upper != up) continue;
        if (vars_[i].character != character) {
            report("Variable " + up + " has been defined as both character and numeric" + context, first_line_);
            return -1;
        }
        // a text read from several data sets takes the longest of their lengths (unless LENGTH
        // gave it one), so stacking or merging never cuts a value
        if (character && length > vars_[i].length && lengths_.find(up) == lengths_.end())
            vars_[i].length = length;
        return static_cast<int>(i);
    }
    PdvVariable v;
    v.name = name;
    v.upper = up;
    v.character = character;
    v.length = length;
    v.automatic = automatic;
    xvnamei(&v.attributes);
    if (from) v.attributes = *from;
    auto declared = lengths_.find(up);
    // A LENGTH statement's length replaces the data set's only when the declared type matches; a
    // mismatched declaration is ignored here.
    if (declared != lengths_.end() && declared->second.first == character) v.length = declared->second.second;
    vars_.push_back(v);
    return static_cast<int>(vars_.size() - 1);
}

// Numbers go first at 8 bytes each, then text rounded up to 8. With two numbers and a text of
// length 5, the offsets are 0, 8 and 16 and the total is 24, so record_ gets 24/8+1 = 4 doubles.
void StepRunner::lay_out_record() {
    int offset = 0;
    for (PdvVariable& v : vars_)
        if (!v.character) {
            v.offset = offset;
            offset += 8;
        }
    for (PdvVariable& v : vars_)
        if (v.character) {
            v.offset = offset;
            offset += (v.length + 7) / 8 * 8;
        }
    record_.assign(static_cast<size_t>(offset / 8 + 1), 0.0);
    for (size_t i = 0; i < vars_.size(); ++i) {
        // Starting values: text is all blanks and numbers are missing.
        if (vars_[i].character) std::memset(text_cell(static_cast<int>(i)), ' ', static_cast<size_t>(vars_[i].length));
        else *cell(static_cast<int>(i)) = missing();
    }
}

// Returns false after a report on any failure, with the variables added so far left in vars_. On
// success the data set is open, each kept column is mapped into the staging record, and the get
// list is bound to the staging slots.
bool StepRunner::open_input(Input& in) {
    DatasetName name{in.spec.libref, in.spec.member};
    if (library_directory(in.spec.libref).empty()) {
        report("Library " + in.spec.libref + " is not assigned", first_line_);
        return false;
    }
    // a view member is read like a data set: opening it runs its program
    bool view = !dataset_exists(name) && xdfxst2(in.spec.libref.c_str(), in.spec.member.data(),
                                                 static_cast<int>(in.spec.member.size()), "VIEW    ") == 0;
    if (!view && !dataset_exists(name)) {
        report("Data set " + in.spec.text() + " does not exist", first_line_);
        return false;
    }
    qor_open_request request = open_request(name, QOR_OPEN_INPUT);
    // Without this member type the open request would look for a data set member, which does not
    // exist for a view.
    if (view) std::memcpy(request.member_type, "VIEW    ", 8);
    int rc = xoopen(&in.ds, &request);
    if (rc != 0) {
        report("Data set " + in.spec.text() + " cannot be opened", first_line_);
        xprrlog(1, rc);
        return false;
    }
    int32_t count = 0;
    xoinfo(in.ds, QOR_INFO_VARIABLES, &count);
    xoinfo(in.ds, QOR_INFO_OBSERVATIONS, &in.observations);
    const DatasetOptions& o = in.spec.options;
    auto listed = [](const std::vector<std::string>& list, const std::string& n) {
        return std::find(list.begin(), list.end(), n) != list.end();
    };
    int staging = 0;
    std::vector<std::string> seen;
    // Variable numbers in the data set start at 1 and are stored in col.number for xvgetd.
    for (int i = 1; i <= count; ++i) {
        qor_var_desc desc;
        if ((rc = xvname(in.ds, i, &desc)) != 0) {
            xprrlog(1, rc);
            return false;
        }
        std::string original = upper(std::string(desc.name, static_cast<size_t>(desc.name_length)));
        seen.push_back(original);
        // KEEP= and DROP= work on original names, before RENAME=. A dropped name is still added to
        // seen, so the KEEP= check below does not count it as absent.
        if ((o.has_keep && !listed(o.keep, original)) || listed(o.drop, original)) continue;
        std::string pdv_name(desc.name, static_cast<size_t>(desc.name_length));
        for (const auto& r : o.rename)
            if (r.first == original) pdv_name = r.second;
        bool character = desc.type == QOR_VAR_CHARACTER;
        int index = add_variable(pdv_name, character, desc.length, &desc, false, " (in " + in.spec.text() + ")");
        if (index < 0) return false;
        InputColumn col;
        col.number = i;
        col.staging = staging;
        col.width = character ? desc.length : 8;
        col.pdv = index;
        // Each slot is rounded up to 8 bytes, so a text of 10 bytes takes 16 and a number takes 8.
        staging += (col.width + 7) / 8 * 8;
        in.columns.push_back(col);
    }
    // A KEEP= name is tested against every variable of the data set, not only the kept ones.
    for (const std::string& k : o.keep)
        if (!listed(seen, k)) {
            report("The variable " + k + " in KEEP= is not on data set " + in.spec.text(), first_line_);
            return false;
        }
    in.staging.assign(static_cast<size_t>(staging / 8 + 1), 0.0);
    if ((rc = xvgeti(in.ds, static_cast<int>(in.columns.size()) + 1, &in.get)) != 0) return false;
    // Each column's staging slot is registered as its destination, so that xyvget in fetch fills
    // the whole staging record in one call.
    for (const InputColumn& col : in.columns)
        if ((rc = xvgetd(in.get, col.number, reinterpret_cast<char*>(in.staging.data()) + col.staging, col.width)) != 0) {
            xprrlog(1, rc);
            return false;
        }
    xvgete(in.get);
    // The IN= variable is numeric, automatic (never written) and created even if no column was
    // kept.
    if (!o.in.empty() && (in.in_variable = add_variable(o.in, false, 8, nullptr, true, "")) < 0) return false;
    return true;
}

// Parses a WHERE text against the input's staging record through resolve_input_name. A parse error
// is reported with the label in what and the WHERE line when one is known.
bool StepRunner::compile_input_where(Input& in, const std::string& text, qor_where** out, const char* what) {
    WhereContext context{&in, &vars_};
    char message[1024];
    int rc = xwparse(text.data(), static_cast<int>(text.size()), resolve_input_name, &context, 0, out, message,
                     sizeof message);
    if (rc != 0) {
        report(std::string(what) + " of " + in.spec.text() + ": " + message, where_line_ ? where_line_ : first_line_);
        return false;
    }
    return true;
}

// r_ is set before each call because open_read_statement and the functions it calls work through
// r_. After the loop r_ still points at the last statement.
bool StepRunner::open_inputs() {
    for (ReadStatement& r : reads_) {
        r_ = &r;
        if (!open_read_statement()) return false;
    }
    return true;
}

bool StepRunner::open_read_statement() {
    for (const DatasetSpec& spec : r_->list.sets) {
        Input in;
        in.spec = spec;
        r_->inputs.push_back(std::move(in));
    }
    // OPTIONS OBS= and FIRSTOBS= stand for data set options not written
    long global = 0;
    for (Input& in : r_->inputs) {
        DatasetOptions& o = in.spec.options;
        // A negative obs means the option was not given. LONG_MAX from the system option means no
        // limit and is not copied in.
        if (o.obs < 0 && xoptigt("OBS", &global) == 0 && global >= 0 && global != LONG_MAX) o.obs = global;
        // firstobs 1 is treated as not given, so only a system FIRSTOBS above 1 replaces it.
        if (o.firstobs == 1 && xoptigt("FIRSTOBS", &global) == 0 && global > 1) o.firstobs = global;
    }
    for (Input& in : r_->inputs)
        if (!open_input(in)) return false;
    // BY variables must be on every input of the statement the BY statement follows
    for (Input& in : r_->inputs) {
        // Without BY there is nothing to check; the break keeps by_staging empty for every input.
        if (!r_->by) break;
        for (const std::string& b : by_) {
            int at = -1;
            for (const InputColumn& col : in.columns)
                if (vars_[static_cast<size_t>(col.pdv)].upper == b) at = col.staging;
            if (at < 0) {
                report("BY variable " + b + " is not on input data set " + in.spec.text(), first_line_);
                return false;
            }
            in.by_staging.push_back(at);
        }
    }
    // END= and NOBS= become automatic numeric variables; an index below 0 means a type conflict
    // was reported.
    if (!r_->list.end_variable.empty() &&
        (r_->end_var = add_variable(r_->list.end_variable, false, 8, nullptr, true, "")) < 0)
        return false;
    if (!r_->list.nobs_variable.empty() &&
        (r_->nobs_var = add_variable(r_->list.nobs_variable, false, 8, nullptr, true, "")) < 0)
        return false;
    // One previous key per input, used by take to check that each data set is sorted on its own.
    r_->input_previous.assign(r_->inputs.size(), Key());
    return true;
}

// Builds the BY key from the read-ahead record, not from the program data vector, so heads can be
// compared before anything is taken. It finds the column by its staging offset to learn the type
// and width.
Key StepRunner::key_of(const Input& in) const {
    Key key;
    for (size_t j = 0; j < by_.size(); ++j) {
        KeyPart p;
        const char* at = reinterpret_cast<const char*>(in.staging.data()) + in.by_staging[j];
        int pdv = -1;
        int width = 8;
        for (const InputColumn& col : in.columns)
            if (col.staging == in.by_staging[j]) {
                pdv = col.pdv;
                width = col.width;
            }
        p.character = pdv >= 0 && vars_[static_cast<size_t>(pdv)].character;
        if (p.character) p.text = trimmed(at, width);
        else std::memcpy(&p.number, at, 8);
        key.push_back(std::move(p));
    }
    return key;
}

// Compares the first levels BY values. Text uses byte order and numbers use compare_numbers, and
// the result is made -1, 0 or 1 and reversed for a DESCENDING variable. With levels 1, keys (1,5)
// and (1,9) compare equal.
int StepRunner::compare_keys(const Key& a, const Key& b, size_t levels) const {
    for (size_t j = 0; j < levels && j < a.size(); ++j) {
        int c = a[j].character ? a[j].text.compare(b[j].text) : compare_numbers(a[j].number, b[j].number);
        c = (c > 0) - (c < 0);
        if (c != 0) return by_descending_[j] ? -c : c;
    }
    return 0;
}

// The next observation of an input that passes its FIRSTOBS=, OBS= and WHERE filters into the
// read-ahead record: 1, 0 at the end, -1 after an error.
int StepRunner::fetch(Input& in) {
    const DatasetOptions& o = in.spec.options;
    for (;;) {
        // head is cleared first, so a return of 0 or -1 leaves the input marked as having no
        // observation.
        in.head = false;
        // OBS= counts raw positions: with FIRSTOBS=3 and OBS=5, observations 3 to 5 are read and
        // any WHERE filter applies inside that range.
        if (o.obs >= 0 && in.position >= o.obs) return 0;
        qor_obs_request request{};
        request.dataset = in.ds;
        int rc = xoget(&request, QOR_GET_NEXT);
        if (rc == QOR_DS_END_OF_DATA) return 0;
        if (rc != 0) {
            xofprc(&request, rc);
            return -1;
        }
        ++in.position;
        // Observations before FIRSTOBS are counted but their values are never fetched.
        if (in.position < o.firstobs) continue;
        if ((rc = xyvget(in.get, 0)) != 0) {
            xprrlog(1, rc);
            return -1;
        }
        // The WHERE= option and the WHERE statement must both keep the observation; a missing one
        // counts as true.
        for (qor_where* w : {in.where_option, in.where_statement}) {
            if (!w) continue;
            int keep = xweval(w);
            if (keep < 0) {
                report("The WHERE expression of " + in.spec.text() + " cannot be evaluated", where_line_);
                return -1;
            }
            // A rejected observation goes back to the top of the loop to read the next one.
            if (keep == 0) goto next;
        }
        in.head = true;
        return 1;
    next:;
    }
}

// Moves the read-ahead observation of input i into the program data vector (after checking its
// BY order) and reads the next one ahead.
bool StepRunner::take(size_t i) {
    Input& in = r_->inputs[i];
    if (r_->by) {
        Key key = key_of(in);
        // Each input is checked only against its own last key, and equal keys pass. In an
        // ascending BY, 3 after 5 stops the step; NOTSORTED skips the check.
        if (!by_notsorted_ && in.has_previous && compare_keys(key, r_->input_previous[i], by_.size()) < 0) {
            report("BY variables are not properly sorted on data set " + in.spec.text() + " at observation " +
                       std::to_string(in.position),
                   first_line_);
            return false;
        }
        r_->input_previous[i] = std::move(key);
        in.has_previous = true;
    }
    const char* staging = reinterpret_cast<const char*>(in.staging.data());
    for (const ds_copy_step& step : in.take_plan) {
        // A positive byte count is a plain copy that may cover several adjacent columns. Otherwise
        // the step is one text column whose width is shorter than the variable's length.
        if (step.bytes > 0) {
            std::memcpy(step.values, staging + step.offset, static_cast<size_t>(step.bytes));
            continue;
        }
        const InputColumn& col = in.columns[static_cast<size_t>(step.binding)];
        const PdvVariable& v = vars_[static_cast<size_t>(col.pdv)];
        int n = std::min(col.width, v.length);   // a character value cut or blank-padded
        std::memcpy(step.values, staging + col.staging, static_cast<size_t>(n));
        if (n < v.length) std::memset(step.values + n, ' ', static_cast<size_t>(v.length - n));
    }
    ++in.read;
    read_in_iteration_ = true;
    // IN= becomes 1 only for the input that was taken; the callers set the others to 0.
    if (in.in_variable >= 0) *cell(in.in_variable) = 1;
    // Reaching the end of data (0) is still success; only an error makes take fail.
    return fetch(in) >= 0;
}

// Plans take's copies once the program data vector is laid out: numbers and character values of
// the variable's length go unchanged, adjacent ones in one copy.
void StepRunner::plan_takes() {
    for (ReadStatement& r : reads_)
        for (Input& in : r.inputs) {
            in.take_plan.clear();
            for (size_t k = 0; k < in.columns.size(); ++k) {
                const InputColumn& col = in.columns[k];
                const PdvVariable& v = vars_[static_cast<size_t>(col.pdv)];
                // Numbers copy 8 bytes. A text that is at least as wide as the variable copies the
                // variable's length, cutting the rest: width 12 into length 10 copies 10. A
                // shorter text gets 0 and is padded in take: width 5 into length 10 copies 5 and
                // then 5 blanks.
                int plain = !v.character ? 8 : col.width >= v.length ? v.length : 0;
                ds_plan_copy(&in.take_plan, static_cast<int>(k), col.staging, plain, text_cell(col.pdv));
            }
        }
}

// With null, resets the variables of every input of the current statement to blank or missing;
// otherwise only those of the one input.
void StepRunner::reset_input_variables(const Input* only) {
    for (const Input& in : r_->inputs) {
        if (only && &in != only) continue;
        for (const InputColumn& col : in.columns) {
            const PdvVariable& v = vars_[static_cast<size_t>(col.pdv)];
            if (v.character) std::memset(text_cell(col.pdv), ' ', static_cast<size_t>(v.length));
            else *cell(col.pdv) = missing();
        }
    }
}

// Returns the lowest key among inputs that hold a read-ahead observation, and its index through
// which. Ties go to the earliest input because the test is strict. The pointer refers to one
// thread_local key that the next call overwrites, and it is null when all inputs are exhausted.
const Key* StepRunner::smallest_head(size_t* which) {
    static thread_local Key best;
    bool found = false;
    for (size_t i = 0; i < r_->inputs.size(); ++i) {
        if (!r_->inputs[i].head) continue;
        Key k = key_of(r_->inputs[i]);
        if (!found || compare_keys(k, best, by_.size()) < 0) {
            best = std::move(k);
            *which = i;
            found = true;
        }
    }
    return found ? &best : nullptr;
}

void StepRunner::set_by_flags(const Key& key, const Key* previous, const Key* next) {
    for (size_t j = 0; j < by_.size(); ++j) {
        // A change in any BY value up to level j sets FIRST. for level j, so a change in an outer
        // variable sets FIRST. for the inner ones as well. With BY A B, previous (1,2) and key
        // (1,3) give FIRST.A=0 and FIRST.B=1. A null previous or next sets the flag to 1.
        bool first = !previous || compare_keys(*previous, key, j + 1) != 0;
        bool last = !next || compare_keys(*next, key, j + 1) != 0;
        *cell(first_vars_[j]) = first ? 1 : 0;
        *cell(last_vars_[j]) = last ? 1 : 0;
    }
}

void StepRunner::set_end_flag() {
    if (r_->end_var < 0) return;
    // END= is 1 only when no merge group is still open and no input holds a read-ahead
    // observation.
    bool more = r_->in_group;
    for (const Input& in : r_->inputs) more = more || in.head;
    *cell(r_->end_var) = more ? 0 : 1;
}

// SET: the inputs one after the other, or interleaved by the BY variables.
int StepRunner::read_set() {
    // Every IN= starts at 0; take sets the one for the input it reads.
    for (Input& in : r_->inputs)
        if (in.in_variable >= 0) *cell(in.in_variable) = 0;
    size_t which = 0;
    if (!r_->by) {
        while (r_->current_input < r_->inputs.size() && !r_->inputs[r_->current_input].head) ++r_->current_input;
        if (r_->current_input >= r_->inputs.size()) return 0;
        which = r_->current_input;
    } else {
        const Key* head = smallest_head(&which);
        if (!head) return 0;
    }
    // variables of the data set read before are missing when another data set takes over
    if (r_->has_last_input && r_->last_input != which) reset_input_variables(nullptr);
    r_->has_last_input = true;
    r_->last_input = which;
    if (!r_->by) {
        if (!take(which)) return -1;
        set_end_flag();
        return 1;
    }
    // The key is captured before take, because take replaces the staging record with the next
    // observation.
    Key key = key_of(r_->inputs[which]);
    if (!take(which)) return -1;
    // The head that remains after the read-ahead decides LAST.; which is overwritten here but not
    // used again.
    const Key* next = smallest_head(&which);
    set_by_flags(key, r_->has_previous_key ? &r_->previous_key : nullptr, next);
    r_->previous_key = std::move(key);
    r_->has_previous_key = true;
    set_end_flag();
    return 1;
}

// MERGE: with BY, the observations of one BY value from every input that has it, side by side,
// the variables of an input that runs out within the group keeping their last values; without
// BY, observation n of every input, an exhausted input's variables missing.
int StepRunner::read_merge() {
    if (!r_->by) {
        bool any = false;
        for (const Input& in : r_->inputs) any = any || in.head;
        if (!any) return 0;
        for (size_t i = 0; i < r_->inputs.size(); ++i) {
            Input& in = r_->inputs[i];
            if (in.in_variable >= 0) *cell(in.in_variable) = 0;
            // Inputs later in the list overwrite the variables they share with earlier ones: if
            // both have X, the later input's X stays.
            if (!in.head) reset_input_variables(&in);
            else if (!take(i)) return -1;
        }
        set_end_flag();
        return 1;
    }
    bool first = false;
    // Starting a group: remember its key, reset every input's variables, and mark as members the
    // inputs whose head has that key. IN= keeps this membership for the whole group.
    if (!r_->in_group) {
        size_t which = 0;
        const Key* head = smallest_head(&which);
        if (!head) return 0;
        r_->group_key = *head;
        reset_input_variables(nullptr);
        r_->group_member.assign(r_->inputs.size(), false);
        for (size_t i = 0; i < r_->inputs.size(); ++i) {
            Input& in = r_->inputs[i];
            r_->group_member[i] = in.head && compare_keys(key_of(in), r_->group_key, by_.size()) == 0;
            if (in.in_variable >= 0) *cell(in.in_variable) = r_->group_member[i] ? 1 : 0;
        }
        r_->in_group = true;
        first = true;
    }
    for (size_t i = 0; i < r_->inputs.size(); ++i) {
        Input& in = r_->inputs[i];
        if (r_->group_member[i] && in.head && compare_keys(key_of(in), r_->group_key, by_.size()) == 0 && !take(i))
            return -1;
    }
    bool more = false;
    // The group stays open while any member still has another observation with the group key.
    for (size_t i = 0; i < r_->inputs.size(); ++i)
        more = more || (r_->group_member[i] && r_->inputs[i].head && compare_keys(key_of(r_->inputs[i]), r_->group_key, by_.size()) == 0);
    r_->in_group = more;
    size_t which = 0;
    // While the group continues, next equals the group key, so every LAST. is 0; otherwise it is
    // the smallest remaining head.
    const Key* next = more ? &r_->group_key : smallest_head(&which);
    Key key = r_->group_key;
    // On a group's first iteration, previous is the last group's key; later iterations pass the
    // group key itself, so every FIRST. is 0.
    set_by_flags(key, first ? (r_->has_previous_key ? &r_->previous_key : nullptr) : &key, next);
    if (first) {
        r_->previous_key = key;
        r_->has_previous_key = true;
    }
    set_end_flag();
    return 1;
}

int StepRunner::body_read(const cmp_arg_value* args, int nargs) {
    // The single argument, read from args[1], is the 1-based number of the read statement in
    // reads_. Anything else fails the step.
    int k = nargs == 1 && args[1].number ? static_cast<int>(*args[1].number) : 0;
    if (k < 1 || k > static_cast<int>(reads_.size())) {
        failed_ = true;
        return CMP_BODY_STOP;
    }
    r_ = &reads_[static_cast<size_t>(k - 1)];
    int got = r_->merge ? read_merge() : read_set();
    if (got < 0) {
        failed_ = true;
        return CMP_BODY_STOP;
    }
    // No observation left: the step's end of input is flagged rather than treated as an error.
    if (got == 0) {
        end_of_input_ = true;
        return CMP_BODY_STOP;
    }
    return CMP_BODY_OK;
}

// Frees WHERE programs and get lists and closes the data sets. The pointers are set to null, so a
// second call does nothing.
void StepRunner::close_inputs() {
    for (ReadStatement& r : reads_)
        for (Input& in : r.inputs) {
            if (in.where_option) xwfree(in.where_option);
            if (in.where_statement) xwfree(in.where_statement);
            in.where_option = in.where_statement = nullptr;
            if (in.get) xvgett(in.get);
            in.get = nullptr;
            if (in.ds) xoclose(in.ds, 0);
            in.ds = nullptr;
        }
}

}  // namespace qor::runtime::datastep
