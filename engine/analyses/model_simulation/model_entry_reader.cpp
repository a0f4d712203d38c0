// The model engine's reader of one estimated model: the MODPARMS list (equations, estimates,
// innovation covariance, parameter covariance, exogenous variables) and the statements of the
// MODEL program it names. Both are typed lists in the environment's catalog, written by the
// model editor; items this reader does not need are ignored.
#include "engine/analyses/model_simulation/model_entry_reader.h"

#include <cctype>
#include <cmath>
#include <new>

#include "host/catalog.h"
#include "host/lists.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A list made for this reader and freed when it goes out of scope.
struct owned_list {
    qor_list* list = nullptr;
    owned_list() { slnewl(&list, nullptr, 0); }
    owned_list(const owned_list&) = delete;
    owned_list& operator=(const owned_list&) = delete;
    ~owned_list() {
        if (list != nullptr) sldel(list, 0);
    }
};

// Splits "library.catalog.member.type" into its four parts. False for another form.
bool split_name(const std::string& full, std::string parts[4]) {
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = i < 3 ? full.find('.', from) : std::string::npos;
        if (i < 3 && dot == std::string::npos) return false;
        parts[i] = full.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        if (parts[i].empty()) return false;
        from = dot + 1;
    }
    return true;
}

// Reads the list stored in the entry `full` into `list`. 0; 1 it cannot be opened; 2 it holds no
// list.
int read_list(const std::string& full, qor_list* list) {
    std::string parts[4];
    if (!split_name(full, parts)) return 1;
    qor_entry_request request;
    request.libref = parts[0];
    request.catalog = parts[1];
    request.name = parts[2];
    request.type = parts[3];
    request.mode = QOR_CO_INPUT;
    qor_entry* entry = nullptr;
    if (xcopen(request, &entry) != 0 || entry == nullptr) return 1;
    const int rc = afrdlst(entry, list);
    xcclose(entry, 0);
    return rc != 0 || slcnt(list) == 0 ? 2 : 0;
}

// The character items of a sublist, upper case. False when an item is not character.
bool read_names(const qor_list* parent, std::string_view name, std::vector<std::string>* out) {
    out->clear();
    qor_list* list = nullptr;
    if (slgnl(parent, name, &list) != 0 || list == nullptr) return true;
    for (int i = 1; i <= slcnt(list); ++i) {
        std::string_view text;
        if (slitmc(list, i, &text) != 0) return false;
        out->push_back(upper(text));
    }
    return true;
}

// The numbers of a sublist (and their names when asked). False when the list is absent or an
// item is not a finite number.
bool read_numbers(const qor_list* parent, std::string_view name, std::vector<double>* out,
                  std::vector<std::string>* names = nullptr) {
    out->clear();
    qor_list* list = nullptr;
    if (slgnl(parent, name, &list) != 0 || list == nullptr) return false;
    for (int i = 1; i <= slcnt(list); ++i) {
        double value = 0;
        if (slitmd(list, i, &value) != 0 || qor::is_missing(value) || !std::isfinite(value)) return false;
        out->push_back(value);
        if (names != nullptr) {
            std::string_view item;
            slni(list, i, &item);
            names->push_back(upper(item));
        }
    }
    return true;
}

size_t triangle(size_t n) { return n * (n + 1) / 2; }

int refuse(const model_entry& entry, const char* why) {
    xpslog("%1zThe model entry %s cannot be simulated: %s.", entry.name.c_str(), why);
    return 1;
}

int read_entry(const char* parms_name, model_entry* out) {
    *out = model_entry{};
    out->name = upper(parms_name != nullptr ? parms_name : "");
    owned_list parms, program;
    if (parms.list == nullptr || program.list == nullptr) return refuse(*out, "out of memory");
    const int read = read_list(out->name, parms.list);
    if (read == 1) return refuse(*out, "the entry cannot be opened");
    if (read == 2) return refuse(*out, "the entry holds no list");
    qor_list* specification = nullptr;
    qor_list* estimates = nullptr;
    if (slgnl(parms.list, "MODSPEC", &specification) != 0 || specification == nullptr ||
        slgnl(specification, "ESTIMATES", &estimates) != 0 || estimates == nullptr)
        return refuse(*out, "it has no ESTIMATES list");
    if (!read_names(estimates, "EQUATIONS", &out->equations) || out->equations.empty())
        return refuse(*out, "it has no EQUATIONS");
    if (!read_numbers(estimates, "PARM", &out->estimates, &out->parameters))
        return refuse(*out, "its PARM estimates are missing or not numbers");
    for (const std::string& name : out->parameters)
        if (name.empty()) return refuse(*out, "a PARM estimate has no name");
    if (!read_numbers(estimates, "COVARIANCE", &out->covariance) ||
        out->covariance.size() != triangle(out->equations.size()))
        return refuse(*out, "its COVARIANCE is not one row per equation");
    qor_list* covb = nullptr;
    if (slgnl(estimates, "COVB", &covb) == 0 && covb != nullptr && slcnt(covb) > 0 &&
        (!read_numbers(estimates, "COVB", &out->parameter_covariance) ||
         out->parameter_covariance.size() != triangle(out->parameters.size())))
        return refuse(*out, "its COVB is not one row per parameter");
    if (!read_names(specification, "EXOG", &out->exogenous))
        return refuse(*out, "its EXOG list holds an item that is not a name");
    // The program: the MODEL entry beside the specification (a working copy or an imported
    // environment carries its entries together; the MODELFILE name holds the library reference
    // of the session that saved it), else the one MODELFILE names.
    std::string parts[4];
    split_name(out->name, parts);
    // The residual data set of the model's fit lies in the model's library, named <model>_<catalog>
    // within 32 characters; a model name of 31 characters or more is the name itself.
    const std::string residual_member =
        parts[2].size() >= 31 ? parts[2] : (parts[2] + "_" + parts[1]).substr(0, 32);
    out->residual_data = parts[0] + "." + residual_member;
    std::string_view file;
    const std::string beside = parts[0] + "." + parts[1] + "." + parts[2] + ".MODEL";
    int program_read = read_list(beside, program.list);
    if (program_read != 0 && slgnc(specification, "MODELFILE", &file) == 0 && !file.empty())
        program_read = read_list(upper(file), program.list);
    if (program_read != 0) return refuse(*out, "its model program cannot be read");
    std::string_view kind;
    if (slgnc(program.list, "KIND", &kind) == 0 && upper(kind) != "L")
        return refuse(*out, "its MODEL entry is no model program");
    if (!read_names(program.list, "SOURCE", &out->statements) || out->statements.empty())
        return refuse(*out, "its model program has no statements");
    // Names were taken upper case; the statements keep their text as written.
    qor_list* source = nullptr;
    slgnl(program.list, "SOURCE", &source);
    for (int i = 1; i <= slcnt(source); ++i) {
        std::string_view text;
        slitmc(source, i, &text);
        out->statements[static_cast<size_t>(i - 1)] = std::string(text);
    }
    return 0;
}

}  // namespace

std::string equation_variable(const std::string& equation) {
    return equation.rfind("EQ.", 0) == 0 ? equation.substr(3) : equation;
}

int read_model_entry(const char* parms_name, model_entry* out) {
    try {
        return read_entry(parms_name, out);
    } catch (const std::bad_alloc&) {
        xpslog("%1zOut of memory reading the model entry %s.", parms_name != nullptr ? parms_name : "");
        return 1;
    }
}
