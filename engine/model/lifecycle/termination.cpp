// Termination of an engine instance (rskterm): saving the environment when asked, the scratch
// directory, library references, the audit trail, and the release of pools and blocks.
#include <cstring>

#include "common/files/names.h"
#include "engine/model/audit/audit_log.h"
#include "engine/model/control/global_blocks.h"
#include "engine/model/control/startup.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/model/lifecycle/lifecycle.h"
#include "engine/model/lifecycle/release.h"
#include "engine/model/lifecycle/results_written.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/paths/search_path.h"
#include "engine/model/registries/role_combinations.h"
#include "engine/model/services/catalog.h"
#include "engine/model/submission/code_submission.h"
#include "engine/model/timers/timers.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/compiled_library_records.h"
#include "engine/tables/name_text.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/run_storage_records.h"
#include "engine/tables/upcall_table.h"
#include "host/files.h"
#include "host/formats.h"
#include "host/kernel.h"
#include "host/print.h"

namespace {

void delete_pool(qor_pool** pool) {
    if (*pool != nullptr) xmpoold(*pool);
    *pool = nullptr;
}

template <typename Block>
void free_block(Block** block) {
    rskgfree(*block, sizeof(Block));
    *block = nullptr;
}

// The AUTOSAVE save at the end of the step: 0, or 1 when the environment should have been saved
// and was not (the save reported why), so that the step does not end as a success.
int save_environment(RSKCON* con, const RSKOPTREC& options) {
    if (!options.autosave) return 0;
    if (con->error) {
        // Changed in place (ENVCOPY off), the environment already holds the definitions this step
        // stored as it made them: its variables and containers are saved with them, so that no
        // stored object is left without a variable it names. A working copy is left unsaved.
        const RSKENV* env = con->current_environment;
        if (con->held_environment != nullptr || env == nullptr || con->temporary_environment) {
            xpmlog(598, 504);
            return 0;
        }
        xpmlog(598, 506, rsk_names::length_of(env->name), rsk_names::text_of(env->name));
    }
    if (rssenva(con) != 0) {
        // A batch that runs several steps on one environment at once must tell whose results are
        // on disk: a run's results stay where it wrote them even when its save is refused.
        const char* results = rsk_results_written(con);
        if (results != nullptr && con->current_environment != nullptr) {
            const bool held = con->held_environment != nullptr;
            const RSKENV* env = held ? con->held_environment : con->current_environment;
            // Without a working copy (ENVCOPY off) the step's definitions went into the environment
            // as they were made; only what the save would have written is missing.
            xpslog(held ? "%1zThe results of %s; the save of environment %*s that should have recorded them was refused, "
                          "and the environment is as it was before this step."
                        : "%1zThe results of %s; the save of environment %*s that should have recorded them was refused: "
                          "the definitions of this step are in it, its counterparty and mitigation models and "
                          "variables as they were.",
                   results, rsk_names::length_of(env->name), rsk_names::text_of(env->name));
        }
        return 1;
    }
    if (con->client_kind == 1) rssenlt(con);
    return 0;
}

// The working copy in WORK goes with the step.
void delete_working_copy(RSKCON* con, const RSKOPTREC& options) {
    RSKENV* env = con->current_environment;
    if (env == nullptr || !options.envcopy || con->held_environment == nullptr) return;
    rssenvz(con, env->path.buffer, env->path.name.length, env->name.buffer, env->name.name.length,
            env->outpath.buffer, env->outpath.name.length, 0, 1);
}

void end_audit(RSKCON* con) {
    if (!con->audit) return;
    char stamp[64];
    int width = static_cast<int>(con->datetime_format.width);
    if (width < 1 || width >= static_cast<int>(sizeof stamp)) width = 19;
    if (xpfs(wzdttme(), width, static_cast<int>(con->datetime_format.handle), stamp) != 0) width = 0;
    int length = width;
    rskadtp(con, 598, 3909, length, stamp, static_cast<int>(con->user_name_length), con->user_name);
}

}  // namespace

void rskrelease(RSKCON* con) {
    if (con == nullptr) return;
    if (con->audit_fileref[0] != ' ' && con->audit_fileref[0] != '\0') xxrdasg(con->audit_fileref);
    zsubend(static_cast<RSKSUBMITCTX*>(con->submission_context));
    con->submission_context = nullptr;
    // The working storage of a run that ended without rskmemf (a statement that ended the step):
    // its pricing threads, its program data and its pools. Storage freed already is not freed
    // again.
    if (con->run_pool != nullptr || con->kit_pool != nullptr) rsk_upcalls.rskmemf(con);
    rsk_upcalls.rskmem_close_team(con);
    rsk_upcalls.rskecmp(con);   // the compile handle and everything it owns
    delete_pool(&con->object_pool);
    delete_pool(&con->further_pool1);
    delete_pool(&con->general_pool);
    delete_pool(&con->further_pool3);
    delete_pool(&con->further_pool2);
    delete_pool(&con->environment_pool);
    con->current_pool = nullptr;
    // The reference maps of the last rebuild live in a pool of their own.
    if (con->runtime_tables != nullptr && con->runtime_tables->reference_map_pool != nullptr) {
        xmpoold(con->runtime_tables->reference_map_pool);
        con->runtime_tables->reference_map_pool = nullptr;
    }
    free_block(&con->memory_block);
    free_block(&con->runtime_tables);
    free_block(&con->options);
    free_block(&con->compiler_libraries);
    free_block(&con->run_block);
    free_block(&con->role_types);
    free_block(&con->object_tables);
    free_block(&con->free_lists);
    std::memset(con, 0, sizeof *con);
    rskgfree(con, sizeof *con);
}

int rskterm(RSKCON* con) {
    if (con == nullptr) return 0;
    const int saved = con->options != nullptr ? save_environment(con, con->options->current) : 0;
    rsk_forget_results_written(con);
    rssenvx(con);
    if (con->register_output) rssoutz(con);
    if (con->options != nullptr) delete_working_copy(con, con->options->current);
    if (con->scratch_length > 0) zrmdir(con->scratch_path, con->scratch_length);
    if (con->options == nullptr || !con->options->current.keeplib) rskptla(con);
    end_audit(con);
    rskrelease(con);
    return saved;
}
