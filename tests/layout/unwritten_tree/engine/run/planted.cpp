// Reads both fields of the planted record; only one of them has a writer.
#include "engine/tables/planted.h"

int planted_sum(PLANTED* p) {
    p->written = 1;
    return p->written + p->never_written;
}
