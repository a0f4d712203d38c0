// PROC EXPORT: writes a data set to a CSV file with a header row of variable names and values
// that other tools read without conversion (numbers in full, dates in ISO 8601), or as their
// formats show them (FORMATTED), or exactly as stored (RAW); the file appears only when it is
// complete, and only a regular file is ever replaced.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/formats.h"
#include "host/missing.h"
#include "host/print.h"
#include "runtime/procs/csv.h"
#include "runtime/procs/proc_datasets.h"
#include "runtime/procs/proc_formats.h"
#include "runtime/procs/proc_statements.h"
#include "runtime/procs/procedures.h"
#include "runtime/storage/replaced_files.h"
#include "runtime/storage/staging_files.h"

namespace qor::runtime {

namespace {

constexpr const char* kProc = "EXPORT";

// How values are written. Plain, the default, is what a CSV reader (a data frame library, a
// database's import) takes as numbers and dates: numbers in full precision without grouping,
// values with a date, date-time or time format in ISO 8601, every missing value as an empty
// field, character values without leading blanks. Formatted writes what the formats show;
// Raw writes numbers as stored (dates as day counts, special missing values as .A or ._).
enum class ValueForm { Plain, Formatted, Raw };

struct ExportRequest {
    DatasetName data;
    std::string file;
    bool replace = false;
    ValueForm form = ValueForm::Plain;
};

// The grammar of the step: PROC EXPORT options and no other statement.
const qor_option_def kOptions[] = {
    {"DATA", QOR_FORM_TEXT, 0, 0},    {"OUTFILE", QOR_FORM_TEXT, 0, 0},
    {"DBMS", QOR_FORM_TEXT, 0, 0},    {"REPLACE", QOR_FORM_FLAG, 0, 0},
    {"FORMATTED", QOR_FORM_FLAG, 0, 0}, {"RAW", QOR_FORM_FLAG, 0, 0},
    {nullptr, 0, 0, 0},
};
const qor_clause kProcClauses[] = {
    {QOR_CLAUSE_OPTIONLIST, 0, 0, 0, 0, nullptr, nullptr, kOptions, nullptr},
};
const qor_statement_schema kProcSchema = {"EXPORT", nullptr, 0, kProcClauses, 1, QOR_OPTIONS_FIELDS};
const qor_grammar kGrammar = {kProc, &kProcSchema, nullptr, 0, 0};

bool read_request(const ParsedStep& step, ExportRequest* request) {
    const statement_node* proc = step.proc();
    std::vector<ProcOption> options;
    if (!read_proc_options(proc, 0, kProc, &options)) return false;
    const ProcOption* data = find_option(options, "DATA");
    const ProcOption* file = find_option(options, "OUTFILE");
    const ProcOption* dbms = find_option(options, "DBMS");
    if (!data || !file) {
        xpslog("%1zPROC %s on line %i needs DATA=data set and OUTFILE=\"file\".", kProc, proc->line);
        return false;
    }
    if (file->text.empty()) {
        xpslog("%1zPROC %s: OUTFILE= on line %i names no file.", kProc, proc->line);
        return false;
    }
    if (dbms && upper_text(dbms->text) != "CSV") {
        xpslog("%1zPROC %s: DBMS=%s on line %i is not supported: only DBMS=CSV is.", kProc,
               dbms->text.c_str(), proc->line);
        return false;
    }
    if (find_option(options, "RAW") && find_option(options, "FORMATTED")) {
        xpslog("%1zPROC %s: RAW and FORMATTED on line %i exclude each other.", kProc, proc->line);
        return false;
    }
    request->file = file->text;
    request->replace = find_option(options, "REPLACE") != nullptr;
    if (find_option(options, "RAW")) request->form = ValueForm::Raw;
    if (find_option(options, "FORMATTED")) request->form = ValueForm::Formatted;
    return parse_dataset_name(data->text, kProc, proc->line, &request->data);
}

// The ISO 8601 form of a value shown with a date, date-time or time format; an empty spec for
// any other format.
FormatSpec iso_format(const FormatSpec& format) {
    FormatSpec iso;
    std::string why;
    switch (format.format_class) {
    case QOR_FORMAT_DATE: parse_format("YYMMDD10.", &iso, &why); break;        // 2021-03-15
    case QOR_FORMAT_DATETIME: parse_format("E8601DT19.", &iso, &why); break;   // 2021-03-15T10:30:00
    case QOR_FORMAT_TIME: parse_format("TOD8.", &iso, &why); break;            // 10:30:00
    default: break;
    }
    return iso;
}

// One value as the CSV field shows it.
std::string field_of(const DatasetReader& reader, size_t index, const FormatSpec& format,
                     const FormatSpec& iso, ValueForm form) {
    const qor_var_desc& desc = reader.variables()[index].desc;
    if (desc.type == QOR_VAR_CHARACTER) {
        if (form != ValueForm::Plain) return reader.text(index);
        // Blanks that align a stored text ("  3. mcvar") are not part of the value for a reader.
        std::string text = reader.text(index);
        const size_t first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first);
    }
    double value = reader.number(index);
    if (qor::is_missing(value) && (qor::missing_code(value) == 0 || form == ValueForm::Plain)) return "";
    switch (form) {
    case ValueForm::Raw: return raw_number(value);
    case ValueForm::Formatted: return trim_blanks(format_number(value, format));
    case ValueForm::Plain: break;
    }
    return iso.format_class == 0 ? raw_number(value) : trim_blanks(format_number(value, iso));
}

// Writes the header row and a row per observation as they are read; false after logging.
bool write_rows(DatasetReader& reader, ValueForm form, std::FILE* out, const std::string& path,
                long* rows) {
    const auto& vars = reader.variables();
    std::vector<std::string> fields;
    std::vector<FormatSpec> formats;
    std::vector<FormatSpec> iso_formats;
    for (const DatasetVariable& v : vars) {
        fields.push_back(v.name);
        formats.push_back(variable_format(v.desc));
        iso_formats.push_back(iso_format(formats.back()));
    }
    std::string line;
    append_csv_row(line, fields);
    bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    int rc = 0;
    while (written && (rc = reader.next()) == 1) {
        for (size_t i = 0; i < vars.size(); ++i) fields[i] = field_of(reader, i, formats[i], iso_formats[i], form);
        line.clear();
        append_csv_row(line, fields);
        written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
        ++*rows;
    }
    if (!written)
        xpslog("%1zPROC %s: the file %s cannot be written: %s.", kProc, path.c_str(),
               std::strerror(errno));
    return written && rc == 0;
}

// The target may be written: it does not exist, or it is a regular file and REPLACE was given.
// A link, FIFO, socket or device is never replaced. false after logging.
bool target_allowed(const std::string& path, bool replace) {
    const char* kind = not_regular_file(path);
    if (*kind) {
        log_not_regular_file(std::string("PROC ") + kProc, path, kind);
        return false;
    }
    if (!replace && ::access(path.c_str(), F_OK) == 0) {
        xpslog("%1zPROC %s: the file %s already exists; add REPLACE to overwrite it.", kProc,
               path.c_str());
        return false;
    }
    return true;
}

// Puts the finished temporary file in place of path (without REPLACE only while the name is
// still free). false after logging; the temporary is kept.
bool put_in_place(const std::string& temporary, const std::string& path, bool replace) {
    const char* kind = "";
    const int error = place_staged_file(temporary, path, replace, &kind);
    if (error == kPlaceNotRegular) {
        log_not_regular_file(std::string("PROC ") + kProc, path, kind);
        return false;
    }
    if (error == EEXIST) {
        xpslog("%1zPROC %s: the file %s already exists; add REPLACE to overwrite it.", kProc,
               path.c_str());
        return false;
    }
    if (error != 0) {
        xpslog("%1zPROC %s: the file %s cannot be written: %s.", kProc, path.c_str(),
               std::strerror(error));
        return false;
    }
    return true;
}

// Writes the data set to a new temporary file beside path and puts it into place; false after
// logging, with nothing left behind.
bool export_file(DatasetReader& reader, const ExportRequest& request, long* rows) {
    const std::string& path = request.file;
    std::string temporary;
    int fd = staging_create(path, &temporary);
    if (fd < 0) {
        xpslog("%1zPROC %s: the file %s cannot be created: %s.", kProc, path.c_str(),
               std::strerror(errno));
        return false;
    }
    std::FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        ::unlink(temporary.c_str());
        staging_release(temporary);
        xpslog("%1zPROC %s: the file %s cannot be created: %s.", kProc, path.c_str(),
               std::strerror(errno));
        return false;
    }
    bool ok = write_rows(reader, request.form, out, path, rows);
    if (std::fclose(out) != 0 && ok) {
        xpslog("%1zPROC %s: the file %s cannot be written: %s.", kProc, path.c_str(),
               std::strerror(errno));
        ok = false;
    }
    if (ok) ok = put_in_place(temporary, path, request.replace);
    if (!ok) ::unlink(temporary.c_str());
    staging_release(temporary);
    return ok;
}

}  // namespace

int proc_export(qor_step* step) {
    ParsedStep parsed;
    if (!parsed.parse(step, kGrammar)) return 1;
    ExportRequest request;
    if (!read_request(parsed, &request)) return 1;
    if (!target_allowed(request.file, request.replace)) return 1;
    DatasetReader reader;
    if (!reader.open(request.data, kProc)) return 1;
    long rows = 0;
    if (!export_file(reader, request, &rows)) return 1;
    xpslog("%3z%li observations of %s and a header row were written to the file %s.", rows,
           request.data.text().c_str(), request.file.c_str());
    return 0;
}

}  // namespace qor::runtime
