// The MODCOV result data set of a model simulation: the innovation covariance the simulation
// uses (estimated, read from COVDATA, or repaired), one row per innovation. Each model analysis
// of a run writes one generation: MODCOV, then MODCOV2, MODCOV3, ...
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/model_simulation/model_montecarlo.h"
#include "engine/analyses/model_simulation/model_program.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "host/dataset.h"
#include "host/print.h"

namespace {

constexpr int kNameLength = 32;

qor_var_desc column(const std::string& name, int type, int length) {
    qor_var_desc d;
    xvnamei(&d);
    d.type = static_cast<int16_t>(type);
    d.length = length;
    d.name_length = static_cast<int16_t>(name.size());
    std::memcpy(d.name, name.data(), name.size());
    return d;
}

// Writes the rows into the opened data set. False when the host refused a column or a row.
bool write_rows(RSKRESDS* resds, const RSKMODENGINE* engine) {
    const std::vector<std::string>& names = engine->program->endogenous;
    const size_t n = names.size();
    char name[kNameLength];
    std::vector<double> row(n);
    if (xvputi(resds->dataset, static_cast<int>(n + 1), &resds->definition) != 0) return false;
    qor_var_desc d = column("_NAME_", QOR_VAR_CHARACTER, kNameLength);
    if (xvputd(resds->definition, &d, name, kNameLength, nullptr) != 0) return false;
    for (size_t j = 0; j < n; ++j) {
        d = column(names[j], QOR_VAR_NUMERIC, 8);
        if (xvputd(resds->definition, &d, &row[j], 8, nullptr) != 0) return false;
    }
    if (xvpute(resds->definition) != 0) return false;
    for (size_t i = 0; i < n; ++i) {
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, names[i].data(), std::min(names[i].size(), sizeof name));
        for (size_t j = 0; j < n; ++j) {
            const size_t high = std::max(i, j), low = std::min(i, j);
            row[j] = engine->covariance[high * (high + 1) / 2 + low];
        }
        qor_obs_request obs{};
        obs.dataset = resds->dataset;
        if (xyvput(resds->definition, 0) != 0 || xoadd(&obs) != 0) return false;
        ++resds->rows;
    }
    return true;
}

}  // namespace

int rsamod_write_covariance(RSKCON* con, const RSKMODENGINE* engine) {
    const RSKOPTREC* options = rskres_options(con);
    RSKRUNRESULTS* results = rskres_run(con);
    if (options == nullptr || results == nullptr || options->modcov == 0 || con->run_block == nullptr ||
        engine == nullptr || engine->program == nullptr)
        return 0;
    RSKRUNBLOCK* run = con->run_block;
    RSKOUTOBJ* object = run->outputs[RSKOUT_STATES] != nullptr ? run->outputs[RSKOUT_STATES] : run->outputs[RSKOUT_MAIN];
    // A generation still open (a run that failed before closing it) is closed first.
    RSKRESDS* open = &results->descriptors[RSKRES_MODCOV];
    if (open->open) rskputc(con, open);
    ++results->modcov_counter;
    RSKRESDS* resds = nullptr;
    if (rskputd(con, &resds, object, RSKRES_MODCOV) != 0 || resds == nullptr) return 1;
    const bool written = write_rows(resds, engine);
    if (!written) {
        xpmlog(598, 2515, resds->member.name.length, resds->member.name.text);
        resds->write_failed = 1;
    }
    const int closed = rskputc(con, resds);
    return written && closed == 0 ? 0 : 1;
}
