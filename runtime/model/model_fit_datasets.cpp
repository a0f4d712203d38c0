// A model fit on a data set (modfds): the numeric variables of the input become the fit's
// columns; the predictions and residuals go to OUT= and the innovation covariance to OUTS=,
// each data set written whole or not at all.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/missing.h"
#include "host/model.h"
#include "host/print.h"
#include "runtime/model/model_source.h"
#include "runtime/procs/proc_datasets.h"

namespace {

// Reads a data set's numeric variables into columns, optionally reads a fixed covariance from
// SDATA=, runs the fit through modfsl on those columns, and then writes predictions, residuals and
// the innovation covariance through NumericWriter. NumericWriter binds its variables to buffers it
// owns, so add() only fills those buffers, and commit() is what keeps the data set.
// read_covariance finds rows by _NAME_ and columns by equation stem; it also serves modcovd, which
// packs the lower triangle for simulation. modresd collects the RESID_ variables of complete
// observations into an array that the caller releases with modresf.
constexpr const char* kWho = "MODEL FIT";

// The name an equation's variables are made from: y, or name for EQ.name; cut to leave room for
// a prefix within the 32 characters of a variable name.
std::string equation_stem(const char* equation, size_t room) {
    // A leading EQ. is stripped, so EQ.demand gives demand and other names pass whole. The stem is
    // then cut to room characters: 26 plus the six of RESID_ is 32.
    std::string stem = std::strncmp(equation, "EQ.", 3) == 0 ? equation + 3 : equation;
    if (stem.size() > room) stem.resize(room);
    return stem;
}

// A numeric output data set written row by row; closing without commit() leaves nothing behind.
class NumericWriter {
public:
    // Both pointers are still set only when commit() was not reached; the data set is then closed
    // with 1 instead of commit()'s 0.
    ~NumericWriter() {
        if (put_ != nullptr) xvputt(put_);
        if (ds_ != nullptr) xoclose(ds_, 1);
    }
    // Creates the data set with a leading character variable (when `text_name` is not empty) and
    // the numeric variables. False after logging.
    bool open(const qor::runtime::DatasetName& name, const std::string& text_name, const std::vector<std::string>& numbers) {
        // The sizes of numbers_ and text_ are fixed here because define hands their addresses to
        // the put list, and add() writes into these same buffers.
        name_ = name.text();
        numbers_.assign(numbers.size(), qor::make_missing());
        text_.assign(32, ' ');
        qor_open_request request = qor::runtime::open_request(name, QOR_OPEN_OUTPUT);
        int rc = xoopen(&ds_, &request);
        // The character variable, when there is one, is counted with the numeric ones, so "_NAME_"
        // and m stems give m + 1.
        const int count = static_cast<int>(numbers.size()) + (text_name.empty() ? 0 : 1);
        // Each step runs only while rc is 0, so the first failure skips the rest and written()
        // logs it once.
        if (rc == 0) rc = xvputi(ds_, count, &put_);
        if (rc == 0 && !text_name.empty()) rc = define(text_name, QOR_VAR_CHARACTER, 32, text_.data());
        for (size_t i = 0; rc == 0 && i < numbers.size(); ++i) rc = define(numbers[i], QOR_VAR_NUMERIC, 8, &numbers_[i]);
        if (rc == 0) rc = xvpute(put_);
        return written(rc);
    }
    bool add(const std::string& text, const std::vector<double>& values) {
        text_.assign(32, ' ');
        // Text longer than 32 bytes is cut and shorter text is padded with blanks; an empty text
        // gives 32 blanks.
        std::memcpy(text_.data(), text.data(), std::min<size_t>(text.size(), 32));
        // values must have one entry per numeric variable named in open(), in the same order.
        numbers_ = values;
        qor_obs_request obs{};
        obs.dataset = ds_;
        int rc = xyvput(put_, 0);
        if (rc == 0) rc = xoadd(&obs);
        return written(rc);
    }
    bool commit() {
        xvputt(put_);
        // Cleared so that the destructor neither frees the put list nor closes the data set a
        // second time.
        put_ = nullptr;
        const int rc = xoclose(ds_, 0);
        ds_ = nullptr;
        return written(rc);
    }

private:
    qor_dataset* ds_ = nullptr;
    qor_putlist* put_ = nullptr;
    std::vector<double> numbers_;
    std::string text_;
    std::string name_;

    int define(const std::string& variable, int type, int length, void* source) {
        qor_var_desc desc;
        xvnamei(&desc);
        // snprintf cuts the name to the field and always terminates it, so the length is taken
        // from what was stored.
        std::snprintf(desc.name, sizeof desc.name, "%s", variable.c_str());
        desc.name_length = static_cast<int16_t>(std::strlen(desc.name));
        desc.type = static_cast<int16_t>(type);
        desc.length = length;
        return xvputd(put_, &desc, source, length, nullptr);
    }
    bool written(int rc) {
        if (rc == 0) return true;
        xpslog("%1z%s: data set %s cannot be written.", kWho, name_.c_str());
        xprrlog(1, rc);
        return false;
    }
};

// One row per observation: _OBS_ counted from 1, then PRED_ and RESID_ for each equation. The
// fit's arrays are read by observation, m values at a time; with m = 2, observation t = 3 reads
// index 6 into columns 1 and 2 and index 7 into columns 3 and 4.
bool write_out(const qor::runtime::DatasetName& name, const qor_model_fit& fit, int32_t observations) {
    std::vector<std::string> variables = {"_OBS_"};
    const size_t m = static_cast<size_t>(fit.equation_count);
    for (size_t j = 0; j < m; ++j) {
        const std::string stem = equation_stem(fit.equations[j].name, 26);
        variables.push_back("PRED_" + stem);
        variables.push_back("RESID_" + stem);
    }
    NumericWriter writer;
    if (!writer.open(name, "", variables)) return false;
    std::vector<double> row(variables.size());
    for (int32_t t = 0; t < observations; ++t) {
        row[0] = t + 1;
        for (size_t j = 0; j < m; ++j) {
            row[1 + 2 * j] = fit.predictions[static_cast<size_t>(t) * m + j];
            row[2 + 2 * j] = fit.residuals[static_cast<size_t>(t) * m + j];
        }
        if (!writer.add("", row)) return false;
    }
    return writer.commit();
}

// Row j is named by stem j and holds row j of the m x m innovation covariance. The stems are cut
// at 32 because no prefix is added.
bool write_outs(const qor::runtime::DatasetName& name, const qor_model_fit& fit) {
    std::vector<std::string> variables;
    const size_t m = static_cast<size_t>(fit.equation_count);
    for (size_t j = 0; j < m; ++j) variables.push_back(equation_stem(fit.equations[j].name, 32));
    NumericWriter writer;
    if (!writer.open(name, "_NAME_", variables)) return false;
    for (size_t j = 0; j < m; ++j) {
        std::vector<double> row(fit.innovation_covariance + j * m, fit.innovation_covariance + (j + 1) * m);
        if (!writer.add(variables[j], row)) return false;
    }
    return writer.commit();
}

std::string upper(std::string text) {
    // The cast to unsigned char keeps characters above 127 from reaching toupper as negative
    // values.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The equations a fit of the request makes, in its order: the endogenous variables, then the
// general-form equations for other names.
std::vector<std::string> equation_stems(const qor_model_source& source, const qor_model_fit_request& request) {
    // The endogenous names are uppercased, while the targets of general-form equations are
    // compared and kept as written.
    std::vector<std::string> stems;
    for (int32_t i = 0; i < request.endogenous_count; ++i) stems.push_back(upper(request.endogenous[i]));
    for (const qor::model::Statement& s : source.statements)
        if (s.kind == qor::model::StatementKind::GeneralEquation &&
            std::find(stems.begin(), stems.end(), s.target) == stems.end())
            stems.push_back(s.target);
    return stems;
}

// Reads an OUTS=-shaped covariance for the equations into `covariance` (m x m rows). False
// after logging.
bool read_covariance(const qor::runtime::DatasetName& name, const std::vector<std::string>& stems,
                     std::vector<double>* covariance, const char* who = kWho, const char* whose = "the fit") {
    qor::runtime::DatasetReader reader;
    if (!reader.open(name, who)) return false;
    const size_t m = stems.size();
    std::vector<long> column(m, -1);
    long name_column = -1;
    // Names are compared in upper case, so stems only match when they are uppercase. When a name
    // matches more than once, the last variable wins.
    for (size_t i = 0; i < reader.variables().size(); ++i) {
        const std::string variable = upper(reader.variables()[i].name);
        if (variable == "_NAME_" && reader.variables()[i].desc.type == QOR_VAR_CHARACTER) name_column = static_cast<long>(i);
        for (size_t j = 0; j < m; ++j)
            if (variable == stems[j] && reader.variables()[i].desc.type == QOR_VAR_NUMERIC) column[j] = static_cast<long>(i);
    }
    // The check runs per equation, so a missing _NAME_ is reported alongside the first stem.
    for (size_t j = 0; j < m; ++j)
        if (column[j] < 0 || name_column < 0) {
            xpslog("%1z%s: the covariance data set %s has no _NAME_ or no numeric variable %s.", who,
                   name.text().c_str(), stems[j].c_str());
            return false;
        }
    // Missing values fill the matrix up front, so a row that never appears or an empty cell is
    // caught by the check after the loop. A repeated _NAME_ overwrites the earlier row.
    covariance->assign(m * m, qor::make_missing());
    std::vector<bool> seen(m, false);
    int rc = 0;
    while ((rc = reader.next()) == 1) {
        const std::string row = upper(reader.text(static_cast<size_t>(name_column)));
        const auto at = std::find(stems.begin(), stems.end(), row);
        if (at == stems.end()) {
            xpslog("%1z%s: the covariance data set %s has a row %s, which is no equation of %s.", who,
                   name.text().c_str(), row.c_str(), whose);
            return false;
        }
        const size_t j = static_cast<size_t>(at - stems.begin());
        seen[j] = true;
        for (size_t l = 0; l < m; ++l) (*covariance)[j * m + l] = reader.number(static_cast<size_t>(column[l]));
    }
    // A negative rc from next() is a read failure, which is reported as failure without a further
    // message here.
    if (rc < 0) return false;
    // Every cell of all m rows must hold a value; symmetry is not checked.
    for (size_t j = 0; j < m; ++j)
        for (size_t l = 0; l < m; ++l)
            if (!seen[j] || qor::is_missing((*covariance)[j * m + l])) {
                xpslog("%1z%s: the covariance data set %s has no value for %s and %s.", who, name.text().c_str(),
                       stems[j].c_str(), stems[l].c_str());
                return false;
            }
    return true;
}

}  // namespace

// Returns 0 on success and 1 on failure. packed receives the lower triangle row by row, so it must
// hold m(m+1)/2 values: for m = 3 that is (0,0), (1,0), (1,1), (2,0), (2,1), (2,2), six in all.
int modcovd(const char* data, int32_t count, const char* const* equations, double* packed) try {
    constexpr const char* kSimulation = "MODEL SIMULATION";
    if (data == nullptr || equations == nullptr || packed == nullptr || count < 1) return 1;
    qor::runtime::DatasetName name;
    if (!qor::runtime::parse_dataset_name(data, kSimulation, 0, &name)) return 1;
    std::vector<std::string> stems;
    // Stems are uppercased here because read_covariance compares them with uppercased variable
    // names and _NAME_ values.
    for (int32_t i = 0; i < count; ++i) stems.push_back(upper(equation_stem(equations[i], 32)));
    std::vector<double> rows;
    if (!read_covariance(name, stems, &rows, kSimulation, "the models")) return 1;
    const size_t m = stems.size();
    for (size_t j = 0, at = 0; j < m; ++j)
        for (size_t l = 0; l <= j; ++l) packed[at++] = rows[j * m + l];
    return 0;
} catch (const std::bad_alloc&) {
    xpmlog(421, 3014);
    return 1;
}

int modresd(const char* data, int32_t count, const char* const* equations, double** values, int32_t* rows) try {
    constexpr const char* kSimulation = "MODEL SIMULATION";
    // The outputs are cleared first, so every failing return leaves a null pointer and zero rows.
    if (values != nullptr) *values = nullptr;
    if (rows != nullptr) *rows = 0;
    if (data == nullptr || equations == nullptr || values == nullptr || rows == nullptr || count < 1) return 1;
    qor::runtime::DatasetName name;
    if (!qor::runtime::parse_dataset_name(data, kSimulation, 0, &name)) return 1;
    qor::runtime::DatasetReader reader;
    if (!reader.open(name, kSimulation)) return 1;
    std::vector<long> column(static_cast<size_t>(count), -1);
    for (int32_t j = 0; j < count; ++j) {
        // This looks for the same name that write_out gives: RESID_ followed by the stem cut at 26
        // and uppercased.
        const std::string wanted = "RESID_" + upper(equation_stem(equations[j], 26));
        for (size_t i = 0; i < reader.variables().size(); ++i)
            if (upper(reader.variables()[i].name) == wanted && reader.variables()[i].desc.type == QOR_VAR_NUMERIC)
                column[static_cast<size_t>(j)] = static_cast<long>(i);
        if (column[static_cast<size_t>(j)] < 0) {
            xpslog("%1z%s: the residual data set %s has no numeric variable %s.", kSimulation, name.text().c_str(),
                   wanted.c_str());
            return 1;
        }
    }
    // The observations the fit used: every residual present.
    std::vector<double> kept;
    int rc = 0;
    while ((rc = reader.next()) == 1) {
        std::vector<double> row(static_cast<size_t>(count));
        bool complete = true;
        for (int32_t j = 0; j < count; ++j) {
            row[static_cast<size_t>(j)] = reader.number(static_cast<size_t>(column[static_cast<size_t>(j)]));
            if (qor::is_missing(row[static_cast<size_t>(j)])) complete = false;
        }
        // An observation with any missing residual is dropped whole, so kept always holds a
        // multiple of count values.
        if (complete) kept.insert(kept.end(), row.begin(), row.end());
    }
    if (rc < 0) return 1;
    if (kept.empty()) {
        xpslog("%1z%s: the residual data set %s has no observation with every residual.", kSimulation,
               name.text().c_str());
        return 1;
    }
    *values = new double[kept.size()];
    std::copy(kept.begin(), kept.end(), *values);
    *rows = static_cast<int32_t>(kept.size() / static_cast<size_t>(count));
    return 0;
} catch (const std::bad_alloc&) {
    xpmlog(421, 3014);
    return 1;
}

void modresf(double* values) { delete[] values; }

int modfds(const qor_model_source* source, const qor_model_fit_request* request, const char* data, const char* sdata,
           const char* out, const char* outs, qor_model_fit** fit) try {
    if (fit == nullptr) return 1;
    *fit = nullptr;
    if (source == nullptr || request == nullptr || data == nullptr) return 1;
    qor::runtime::DatasetName data_name, sdata_name, out_name, outs_name;
    if (!qor::runtime::parse_dataset_name(data, kWho, 0, &data_name)) return 1;
    std::vector<double> fixed;
    // SDATA= is read before the data, against the equations the request makes, in the order given
    // by equation_stems.
    if (sdata != nullptr && sdata[0] != '\0') {
        if (!qor::runtime::parse_dataset_name(sdata, kWho, 0, &sdata_name)) return 1;
        if (!read_covariance(sdata_name, equation_stems(*source, *request), &fixed)) return 1;
    }
    if (out != nullptr && out[0] != '\0' && !qor::runtime::parse_dataset_name(out, kWho, 0, &out_name)) return 1;
    if (outs != nullptr && outs[0] != '\0' && !qor::runtime::parse_dataset_name(outs, kWho, 0, &outs_name)) return 1;
    qor::runtime::DatasetReader reader;
    if (!reader.open(data_name, kWho)) return 1;
    std::vector<std::string> names;
    std::vector<size_t> indexes;
    // Every numeric variable becomes a column, in data-set order, and character variables are
    // skipped.
    for (size_t i = 0; i < reader.variables().size(); ++i)
        if (reader.variables()[i].desc.type == QOR_VAR_NUMERIC) {
            names.push_back(reader.variables()[i].name);
            indexes.push_back(i);
        }
    std::vector<std::vector<double>> columns(names.size());
    int rc = 0;
    while ((rc = reader.next()) == 1)
        for (size_t c = 0; c < indexes.size(); ++c) columns[c].push_back(reader.number(indexes[c]));
    if (rc < 0) return 1;
    // The column pointers are taken only after every row has been read, because the vectors no
    // longer grow after that point.
    std::vector<const char*> column_names;
    std::vector<const double*> column_values;
    for (size_t c = 0; c < names.size(); ++c) {
        column_names.push_back(names[c].c_str());
        column_values.push_back(columns[c].data());
    }
    // The copy keeps the request's settings but takes its observations and columns from the data
    // set. The fixed covariance replaces the request's value only when SDATA= supplied one.
    qor_model_fit_request on_data = *request;
    on_data.observations = static_cast<int32_t>(reader.observations());
    on_data.column_count = static_cast<int32_t>(names.size());
    on_data.column_names = column_names.data();
    on_data.columns = column_values.data();
    if (!fixed.empty()) on_data.fixed_covariance = fixed.data();
    if (modfsl(source, &on_data, fit) != 0) return 1;
    // The outputs are written only for names that were parsed, which is tested by a non-empty
    // member, and only after the fit succeeded.
    if (!out_name.member.empty() && !write_out(out_name, **fit, on_data.observations)) return 1;
    if (!outs_name.member.empty() && !write_outs(outs_name, **fit)) return 1;
    return 0;
} catch (const std::bad_alloc&) {
    xpmlog(421, 3014);
    return 1;
}
