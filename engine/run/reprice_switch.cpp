// The re-pricing switch of a run, read from the host variable QOR_REPRICE.
#include "engine/run/reprice_switch.h"

#include <cstring>

#include "host/options.h"

// QOR_REPRICE=all turns every re-pricing avoidance off: each position is priced in every
// state and no instrument takes the prices of the one before. The results must be the same
// bit for bit (the tests run every program both ways); it only costs time.
void rskrun_reprice_switch(RSKRUNBLOCK* run) {
    char reprice[16] = {};
    int length = 0;
    run->reprice_all = 0;
    if (wzosvar("QOR_REPRICE", reprice, static_cast<int>(sizeof reprice), &length) == 0 &&
        std::strcmp(reprice, "all") == 0) {
        run->reprice_all = 1;
        run->no_reuse = 1;
    }
}
