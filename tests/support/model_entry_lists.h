// Writes a fitted model's entries as the model editor stores them in an environment's catalog:
// the MODPARMS specification list (estimates, equations, innovation and parameter covariance,
// roles) and the MODEL program list (the model statements in the stored-method form). Tests and
// test fixtures use it to stand for an editor's save.
#pragma once
#include <string>
#include <vector>

#include "host/lists.h"

struct model_entry_content {
    std::string description;
    std::vector<std::string> statements;                         // each ended by ';'
    std::vector<std::string> equations;                          // a variable, or EQ.name
    std::vector<std::string> endogenous, exogenous;              // ENDO and EXOG
    std::vector<std::pair<std::string, double>> estimates;       // PARM
    std::vector<double> covariance;                              // packed lower triangle
    std::vector<double> parameter_covariance;                    // COVB (packed), may be empty
    std::string method = "SUR";
    double observations = 0;
};

namespace model_entry_lists {

inline qor_list* fresh() {
    qor_list* list = nullptr;
    slnewl(&list, nullptr, 0);
    return list;
}

// Adds `child` to `parent` under `name` and lets go of the caller's claim.
inline void attach(qor_list* parent, std::string_view name, qor_list* child) {
    slinsl(parent, slid(child), QOR_SL_APPEND, name);
    sldel(child, 0);
}

inline qor_list* names(const std::vector<std::string>& items) {
    qor_list* list = fresh();
    for (const std::string& item : items) slinsc(list, item, QOR_SL_APPEND, "");
    return list;
}

inline qor_list* numbers(const std::vector<double>& items) {
    qor_list* list = fresh();
    for (double item : items) slinsd(list, item, QOR_SL_APPEND, "");
    return list;
}

// Writes library.catalog.model.MODPARMS and library.catalog.model.MODEL. 0, or the failing
// writer's code.
inline int write(const std::string& library, const std::string& catalog, const std::string& model,
                 const model_entry_content& content) {
    const std::string prefix = library + "." + catalog + "." + model;
    qor_list* top = fresh();
    qor_list* specification = fresh();
    qor_list* estimates = fresh();
    qor_list* data_options = fresh();
    for (const char* item : {"DATA=", "DATAPATH", "SDATA=", "SDATAPATH", "OUT=", "OUTPATH", "OUTS=", "OUTSPATH", "RESID_DATA"})
        slinsc(data_options, "", QOR_SL_APPEND, item);
    attach(estimates, "DATA_OPTIONS", data_options);
    qor_list* parameters = fresh();
    for (const auto& [name, value] : content.estimates) slinsd(parameters, value, QOR_SL_APPEND, name);
    attach(estimates, "PARM", parameters);
    qor_list* interval = fresh();
    slsnc(interval, "INTERVAL", "WEEKDAY");
    slsnc(interval, "TIMEUNIT", "D");
    attach(estimates, "INTERVAL", interval);
    slsnc(estimates, "METHOD", content.method);
    slsnd(estimates, "NOBS", content.observations);
    attach(estimates, "EQUATIONS", names(content.equations));
    attach(estimates, "COVARIANCE", numbers(content.covariance));
    if (!content.parameter_covariance.empty()) attach(estimates, "COVB", numbers(content.parameter_covariance));
    attach(specification, "ESTIMATES", estimates);
    attach(specification, "ENDO", names(content.endogenous));
    if (!content.exogenous.empty()) attach(specification, "EXOG", names(content.exogenous));
    attach(specification, "OUTVARS", fresh());
    slsnc(specification, "MODELFILE", prefix + ".MODEL");
    slsnc(specification, "MODELPATH", "");
    attach(top, "MODSPEC", specification);
    int rc = slofile(top, prefix + ".MODPARMS", 'W', content.description);
    sldel(top, 0);
    if (rc != 0) return rc;
    qor_list* program = fresh();
    slsnd(program, "VERSION", 1);
    slsnd(program, "FORMVERSION", 1);
    slsnc(program, "NAME", model);
    slsnc(program, "KIND", "L");
    slsnc(program, "DESC", content.description);
    slsnd(program, "NSTMT", static_cast<double>(content.statements.size()));
    attach(program, "SOURCE", names(content.statements));
    rc = slofile(program, prefix + ".MODEL", 'W', content.description);
    sldel(program, 0);
    return rc;
}

}  // namespace model_entry_lists
