// A query run: the SQLite connection with the qor functions and the data set module, the data
// sets the translator asks for, and the writing of the result rows into a data set.
#include "runtime/sql/sql_query.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/formats.h"
#include "host/missing.h"
#include "host/options.h"
#include "host/print.h"
#include "runtime/procs/proc_formats.h"
#include "runtime/sql/sql_dataset_table.h"
#include "runtime/sql/sql_missing.h"
#include "runtime/storage/cube_file.h"
#include "runtime/storage/libraries.h"

namespace qor::runtime::sql {

namespace {

// Uppercases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching toupper
// as negative values. Names are compared in this form, so "work.a" and "WORK.A" are one table.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The libref field is set to blanks before the name is copied in, so a shorter libref reads as
// blank-padded; the member carries its length instead of padding.
qor_open_request request_for(const std::string& libref, const std::string& member, int mode) {
    qor_open_request r;
    std::memset(&r, 0, sizeof r);
    std::memset(r.libref, ' ', sizeof r.libref);
    std::memcpy(r.libref, libref.data(), libref.size());
    r.member.length = static_cast<int16_t>(member.size());
    std::memcpy(r.member.text, member.data(), member.size());
    // The member type is eight bytes, DATA and four blanks, with no terminator.
    std::memcpy(r.member_type, "DATA    ", 8);
    r.mode = mode;
    return r;
}

// Finalizes its prepared statement on every return path; finalizing a null statement does nothing,
// so a failed prepare leaves nothing to undo.
struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

// One variable of the result and the buffer its values pass through.
struct OutputColumn {
    int column = 0;               // result column number
    qor_var_desc desc{};
    bool known = true;            // type and length known before the rows are read
    bool widened = false;         // a known text column that its longest value may lengthen
    // The buffers whose addresses xvputd registers; each row is written into them before xyvput,
    // so `out` must not grow or move once they are registered.
    double number = 0;
    std::vector<char> text;
};

// Accepts 1 to QOR_VAR_NAME_MAX printable characters with no blank; a result column named "total
// sales" is refused, hence the hint to name it with AS.
bool valid_variable_name(const std::string& name) {
    if (name.empty() || name.size() > QOR_VAR_NAME_MAX) return false;
    for (char c : name)
        if (c == ' ' || !std::isprint(static_cast<unsigned char>(c))) return false;
    return true;
}

// Copies at most `limit` bytes and adds a terminator, so `field` needs limit + 1 bytes; a
// 40-character name with a limit of 32 keeps its first 32 and gets length 32.
void set_text(char* field, int16_t* length, const std::string& text, size_t limit) {
    size_t n = text.size() < limit ? text.size() : limit;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
    *length = static_cast<int16_t>(n);
}

// A result value into a numeric buffer: numbers, missing codes; other values are missing.
double number_of(sqlite3_value* value) {
    // Numbers and missing codes pass through as qor_value decoded them; SQL NULL becomes the plain
    // missing value.
    QorValue v = qor_value(value);
    if (v.kind != QorValue::Text) return v.number;
    // decimal notation only, as the BEST informat reads it ('0x10' and 'inf' are missing)
    double x = qor::missing();
    // An all-blank text has no bytes left after qor_value drops trailing blanks, so it stays
    // missing without a call to the informat.
    if (v.length > 0) xfin(reinterpret_cast<const char*>(v.text), v.length, "BEST.", 5, &x);
    return x;
}

// A result value into a character buffer, blank-padded; missing values are blank.
void text_of(sqlite3_value* value, std::vector<char>* buffer) {
    // Blanking the whole buffer first pads a shorter value and leaves a missing one all blanks.
    std::fill(buffer->begin(), buffer->end(), ' ');
    QorValue v = qor_value(value);
    if (v.kind == QorValue::Missing) return;
    std::string shown;
    const char* bytes;
    size_t n;
    if (v.kind == QorValue::Number) {
        char b[40];
        // Fifteen significant digits: 0.1 + 0.2 shows as 0.3 and 1e20 as 1e+20.
        std::snprintf(b, sizeof b, "%.15g", v.number);
        shown = b;
        bytes = shown.data();
        n = shown.size();
    } else {
        bytes = reinterpret_cast<const char*>(v.text);
        n = static_cast<size_t>(v.length);
    }
    // A value longer than the variable is cut at its length; no terminator is written, the buffer
    // being a fixed-length field.
    std::memcpy(buffer->data(), bytes, n < buffer->size() ? n : buffer->size());
}

}  // namespace

// This LIBREF.MEMBER text is the key of table_names_, the name of each source and the text of
// error messages.
std::string member_text(const std::string& libref, const std::string& member) {
    return upper(libref) + "." + upper(member);
}

// Kept upper-cased, as table compares upper-cased librefs.
QueryRun::QueryRun(std::string default_libref) : default_libref_(upper(std::move(default_libref))) {}

// The connection is closed first, while the sources its virtual tables point at still exist; then
// each data set that table opened is closed.
QueryRun::~QueryRun() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    for (auto& s : sources_)
        if (s->dataset != nullptr) xoclose(s->dataset, 0);
}

// The data sets are not copied into this in-memory database but read through qor_dataset virtual
// tables. The functions and the module must be registered here before table creates any virtual
// table.
bool QueryRun::open(std::string* error) {
    // URI names let a cube library's file be attached read-only.
    int rc = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                   SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE |
                                                   SQLITE_OPEN_URI,
                             nullptr);
    if (rc == SQLITE_OK) {
        // A double-quoted name that names no column is an error, never a string.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        rc = register_functions(db_);
    }
    if (rc == SQLITE_OK) rc = register_dataset_module(db_, this);
    // LIKE becomes case-sensitive: 'a%' does not match 'Abc'.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    // When the open itself failed there may be no connection, so the message comes from the return
    // code.
    if (rc != SQLITE_OK) {
        *error = std::string("the SQL engine cannot be started: ") +
                 (db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        return false;
    }
    return true;
}

// An empty libref means the default. A name asked for again returns its earlier SQL name and
// raises the source's reference count, so a self-join shares one source and one virtual table.
bool QueryRun::table(const std::string& libref_written, const std::string& member, int,
                     std::string* sql_name, std::string* error) {
    std::string libref = upper(libref_written.empty() ? default_libref_ : libref_written);
    std::string name = member_text(libref, member);
    // The written names are checked: a libref of at most 8 characters, a member of at most 32.
    if (libref.size() > 8 || member.size() > 32) {
        *error = name + " is not a valid data set name";
        return false;
    }
    auto known = table_names_.find(name);
    if (known != table_names_.end()) {
        // Each naming counts once more in observations_named, which the module uses to share a
        // lookup's build cost over the rows that probe it.
        for (auto& s : sources_)
            if (s->name == name) ++s->references;
        *sql_name = known->second;
        return true;
    }
    if (library_directory(libref).empty()) {
        *error = "library " + libref + " is not assigned";
        return false;
    }
    // A cube library is read by SQLite itself, not through a data set.
    if (library_engine(libref) == "CUBE") return cube_table(libref, member, sql_name, error);
    auto source = std::make_unique<QuerySource>();
    source->name = name;
    qor_open_request r = request_for(libref, member, QOR_OPEN_INPUT);
    int rc = xoopen(&source->dataset, &r);
    // A missing member gets its own message; every other open failure but QOR_DS_VIEW_FAILED is
    // also logged.
    if (rc == QOR_DS_NO_MEMBER) {
        *error = "the table " + name + " does not exist";
        return false;
    }
    if (rc != 0) {
        if (rc != QOR_DS_VIEW_FAILED) xprrlog(1, rc);
        *error = "the table " + name + " cannot be opened";
        return false;
    }
    int32_t count = 0;
    xoinfo(source->dataset, QOR_INFO_VARIABLES, &count);
    xoinfo(source->dataset, QOR_INFO_OBSERVATIONS, &source->observations);
    // OPTIONS OBS=n: a query reads at most the first n observations of each data set.
    long limit = 0;
    // OPTIONS OBS=100 on a data set of 1000 observations leaves 100; OBS=0 reads none; a limit at
    // or above the count changes nothing. Scans and lookups both stop at this count.
    if (xoptigt("OBS", &limit) == 0 && limit >= 0 && limit < source->observations)
        source->observations = limit;
    // Variables are numbered from 1 and kept in order, so index i - 1 holds variable i, as the
    // module's column numbers (number + 1) expect.
    for (int i = 1; i <= count; ++i) {
        qor_var_desc desc{};
        if (xvname(source->dataset, i, &desc) != 0) {
            *error = "the variables of " + name + " cannot be read";
            xoclose(source->dataset, 0);
            return false;
        }
        source->variables.push_back(desc);
    }
    source->references = 1;
    // The source's index names its table (S0, S1, ...) and is the module argument connect reads to
    // find the source again.
    size_t index = sources_.size();
    sources_.push_back(std::move(source));
    std::string table = "S" + std::to_string(index);
    std::string create = "CREATE VIRTUAL TABLE temp." + table + " USING qor_dataset(" +
                         std::to_string(index) + ")";
    char* message = nullptr;
    // The source is already in sources_, so its data set is still closed by the destructor when
    // the creation fails.
    if (sqlite3_exec(db_, create.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        *error = "the table " + name + " cannot be read: " + (message ? message : "");
        sqlite3_free(message);
        return false;
    }
    table_names_[name] = table;
    *sql_name = table;
    return true;
}

// A table of a cube library: its file attached read-only once per query (no copy), the table
// named in the attached schema.
bool QueryRun::cube_table(const std::string& libref, const std::string& member, std::string* sql_name,
                          std::string* error) {
    // Each cube library is attached at most once per run, under the schema cube_LIBREF; attached_
    // records which are.
    const std::string name = member_text(libref, member);
    const std::string file = library_directory(libref);
    const std::string schema = "cube_" + libref;
    if (attached_.count(libref) == 0) {
        if (const std::string refusal = cube_file_refusal(file); !refusal.empty()) {
            *error = "the cube of library " + libref + " cannot be read: " + refusal;
            return false;
        }
        // Builds a file: URI, percent-escaping every byte but letters, digits and / . _ - ~, so a
        // blank becomes %20 and '?' becomes %3F instead of starting the query part; ?mode=ro opens
        // it read-only. The URI is accepted because open passes SQLITE_OPEN_URI.
        std::string uri = "file:";
        for (unsigned char c : file) {
            if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
                uri += static_cast<char>(c);
            } else {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                uri += escaped;
            }
        }
        uri += "?mode=ro";
        Statement attach;
        // The URI is bound as a parameter rather than placed in the SQL text.
        const std::string sql = "ATTACH DATABASE ? AS \"" + schema + "\"";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &attach.s, nullptr) != SQLITE_OK ||
            sqlite3_bind_text(attach.s, 1, uri.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_step(attach.s) != SQLITE_DONE) {
            *error = "the cube of library " + libref + " cannot be read: " + sqlite3_errmsg(db_);
            return false;
        }
        attached_.insert(libref);
    }
    if (!cube_table_exists(file, member)) {
        *error = "the table " + name + " does not exist";
        return false;
    }
    // The query names its tables by one plain name: a temporary view stands for the cube's table.
    const std::string view = "K" + std::to_string(table_names_.size());
    const std::string create = "CREATE TEMP VIEW " + view + " AS SELECT * FROM \"" + schema + "\".\"" + member + "\"";
    char* message = nullptr;
    if (sqlite3_exec(db_, create.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        *error = "the table " + name + " cannot be read: " + (message ? message : "");
        sqlite3_free(message);
        return false;
    }
    table_names_[name] = view;
    *sql_name = view;
    return true;
}

// Observations times references over the data sets; cube tables add nothing. A data set of 1000
// joined with itself and one of 10 give 1000 * 2 + 10 = 2010.
double QueryRun::observations_named() const {
    double total = 0;
    for (const auto& s : sources_) total += static_cast<double>(s->observations) * s->references;
    return total;
}

// Prepares without stepping, only to read the result's column names.
bool QueryRun::columns(const std::string& select_sql, std::vector<std::string>* names,
                       std::string* error) {
    Statement st;
    if (sqlite3_prepare_v2(db_, select_sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    names->clear();
    for (int i = 0; i < sqlite3_column_count(st.s); ++i) names->push_back(sqlite3_column_name(st.s, i));
    return true;
}

// Preparing alone finds syntax and name errors before anything is written.
bool QueryRun::check(const Translation& query, std::string* error) {
    Statement st;
    if (sqlite3_prepare_v2(db_, query.sql.c_str(), -1, &st.s, nullptr) == SQLITE_OK) return true;
    *error = sqlite3_errmsg(db_);
    return false;
}

// The query is prepared once and may be stepped twice: a first pass when a variable's type or
// length must be found from the values, then, after a reset, the pass that writes each row. rows
// and variables are set only on success.
bool QueryRun::write(const Translation& query, const std::string& libref, const std::string& member,
                     int64_t* rows, int* variables, std::string* error) {
    Statement st;
    if (sqlite3_prepare_v2(db_, query.sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    // The variables: from the data set a column comes from, else numeric when the translator
    // knows it is, else found out from the values.
    std::vector<OutputColumn> out;
    bool unknown = false;
    // Result names are compared case-blind; a later duplicate is dropped with a note and its
    // values are never read.
    for (int i = 0; i < sqlite3_column_count(st.s); ++i) {
        std::string name = sqlite3_column_name(st.s, i);
        bool repeated = false;
        for (const OutputColumn& o : out)
            repeated = repeated || upper(std::string(o.desc.name, static_cast<size_t>(o.desc.name_length))) == upper(name);
        if (repeated) {
            xpslog("%3zPROC SQL: the column %s is in the result more than once; the first is kept.",
                   name.c_str());
            continue;
        }
        if (!valid_variable_name(name)) {
            *error = "the result column \"" + name + "\" is not a valid variable name; name it with AS";
            return false;
        }
        OutputColumn o;
        o.column = i;
        xvnamei(&o.desc);
        bool numeric = true;
        int length = 8, variable = 0;
        size_t source = 0;
        // A column passed straight from a data set has a declared type built by declared_type,
        // naming the source and variable, and keeps that variable's type, length, format and
        // label; an expression has none.
        if (parse_declared_type(sqlite3_column_decltype(st.s, i), &numeric, &length, &source, &variable) &&
            this->source(source) != nullptr &&
            static_cast<size_t>(variable) < this->source(source)->variables.size()) {
            o.desc = this->source(source)->variables[static_cast<size_t>(variable)];
        } else if (query.numeric_columns.count(upper(name)) != 0) {
            o.desc.type = QOR_VAR_NUMERIC;
        } else {
            // Provisionally numeric, 8 bytes, until the first pass sees a text.
            o.known = false;
            o.desc.type = QOR_VAR_NUMERIC;
            o.desc.length = 8;
            unknown = true;
        }
        o.desc.number = 0;
        set_text(o.desc.name, &o.desc.name_length, name, QOR_VAR_NAME_MAX);
        // rows stacked by a set operator take the description of the first SELECT's column:
        // a longer text of another branch widens it rather than being cut
        if (query.stacked && o.desc.type == QOR_VAR_CHARACTER) o.widened = unknown = true;
        out.push_back(std::move(o));
    }
    // Values 12, 'ab' and 'abcde' in one unknown column make it character of length 5; a column
    // that never holds text stays numeric. A widened column starts from its known length and only
    // grows.
    if (unknown) {
        // A first pass over the rows: a column holding any text is character, as long as its
        // longest value.
        int rc;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            for (OutputColumn& o : out) {
                if (o.known && !o.widened) continue;
                QorValue v = qor_value(sqlite3_column_value(st.s, o.column));
                if (v.kind != QorValue::Text) continue;
                if (o.desc.type == QOR_VAR_NUMERIC) {
                    o.desc.type = QOR_VAR_CHARACTER;
                    o.desc.length = 1;
                }
                if (v.length > o.desc.length) o.desc.length = v.length;
            }
        }
        if (rc != SQLITE_DONE) {
            *error = sqlite3_errmsg(db_);
            return false;
        }
        // Rewinds the statement so the writing pass runs the query again from its first row.
        sqlite3_reset(st.s);
        for (OutputColumn& o : out)
            if (o.desc.length > QOR_CHARACTER_MAX_LENGTH) o.desc.length = QOR_CHARACTER_MAX_LENGTH;
    }
    // FORMAT= and LABEL= are looked up by upper-cased name; a format must suit the column's kind,
    // so a character format on a numeric column is an error.
    for (OutputColumn& o : out) {
        std::string key = upper(std::string(o.desc.name, static_cast<size_t>(o.desc.name_length)));
        auto a = query.attributes.find(key);
        if (a == query.attributes.end()) continue;
        if (!a->second.format.empty()) {
            FormatSpec spec;
            std::string why;
            if (!parse_format(a->second.format, &spec, &why)) {
                *error = "FORMAT=" + a->second.format + " of the column " + key + ": " + why;
                return false;
            }
            if (spec.character() != (o.desc.type == QOR_VAR_CHARACTER)) {
                *error = "FORMAT=" + a->second.format + " cannot show the " +
                         (o.desc.type == QOR_VAR_CHARACTER ? "character" : "numeric") + " column " + key;
                return false;
            }
            set_variable_format(&o.desc, spec);
        }
        if (a->second.has_label) set_text(o.desc.label, &o.desc.label_length, a->second.label, QOR_VAR_LABEL_MAX);
    }

    // The output is opened only after every check has passed, so a refused query creates no data
    // set.
    qor_dataset* ds = nullptr;
    qor_open_request r = request_for(libref, member, QOR_OPEN_OUTPUT);
    int rc = xoopen(&ds, &r);
    if (rc != 0) {
        xprrlog(1, rc);
        *error = "the data set " + member_text(libref, member) + " cannot be created";
        return false;
    }
    qor_putlist* put = nullptr;
    // Each variable is registered with its buffer in result order; xvpute ends the definition.
    rc = xvputi(ds, static_cast<int>(out.size()), &put);
    for (OutputColumn& o : out) {
        if (rc != 0) break;
        if (o.desc.type == QOR_VAR_NUMERIC) {
            rc = xvputd(put, &o.desc, &o.number, 8, nullptr);
        } else {
            o.text.assign(static_cast<size_t>(o.desc.length), ' ');
            rc = xvputd(put, &o.desc, o.text.data(), o.desc.length, nullptr);
        }
    }
    if (rc == 0) rc = xvpute(put);
    if (rc != 0) {
        xprrlog(1, rc);
        xvputt(put);
        xoclose(ds, 1);
        *error = "the variables of " + member_text(libref, member) + " cannot be defined";
        return false;
    }
    int64_t count = 0;
    int step;
    // Each row fills the registered buffers; xyvput and xoadd then add one observation from them.
    while ((step = sqlite3_step(st.s)) == SQLITE_ROW) {
        for (OutputColumn& o : out) {
            sqlite3_value* v = sqlite3_column_value(st.s, o.column);
            if (o.desc.type == QOR_VAR_NUMERIC) o.number = number_of(v);
            else text_of(v, &o.text);
        }
        qor_obs_request obs{};
        obs.dataset = ds;
        rc = xyvput(put, 0);
        if (rc == 0) rc = xoadd(&obs);
        if (rc != 0) {
            xofprc(&obs, rc);
            break;
        }
        ++count;
    }
    xvputt(put);
    // SQLite's message is taken only when stepping ended in an error; a failed write leaves step
    // at SQLITE_ROW and gets the write message.
    if (rc != 0 || step != SQLITE_DONE) {
        if (step != SQLITE_DONE && step != SQLITE_ROW) *error = sqlite3_errmsg(db_);
        else *error = "the rows cannot be written to " + member_text(libref, member);
        xoclose(ds, 1);
        return false;
    }
    // A failure of the final close is reported alone, and rows and variables stay unset.
    if ((rc = xoclose(ds, 0)) != 0) {
        *error = "the data set " + member_text(libref, member) + " cannot be put into its library";
        return false;
    }
    *rows = count;
    *variables = static_cast<int>(out.size());
    return true;
}

}  // namespace qor::runtime::sql
