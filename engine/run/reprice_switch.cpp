// The re-pricing switch of a run, read from the host variable QOR_REPRICE.
#include "engine/run/reprice_switch.h"

#include <cstring>

#include "host/options.h"

// QOR_REPRICE=all turns every re-pricing avoidance off: each position is priced in every
// state, every market variable is carried in every state (so that no pricing depends on which
// variables the run found it reads), and no instrument takes the prices of the one before. The
// results must be the same bit for bit (the tests run every program both ways); it only costs
// time. It is the oracle of the flagging: a factor the flagging misses is wrong only without it.
void rskrun_reprice_switch(RSKRUNBLOCK* run) {
    char reprice[16] = {};
    int length = 0;
    run->reprice_all = 0;
    if (wzosvar("QOR_REPRICE", reprice, static_cast<int>(sizeof reprice), &length) == 0 &&
        std::strcmp(reprice, "all") == 0) {
        run->reprice_all = 1;
        run->price_all_states = 1;
        run->no_reuse = 1;
    }
}
