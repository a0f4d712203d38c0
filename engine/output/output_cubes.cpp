// The cubes an output object lists: added by the cube step of a run (one record per cube, the
// array made on the first cube), dropped when the object's files are given back, and listed by
// PRINT OUTPUT=.
#include <cstring>

#include "engine/output/output_object.h"
#include "host/pool.h"
#include "host/print.h"

int rskout_add_cube(RSKCON* con, RSKOUTOBJ* object, const RSKOUTCUBE* cube, int expected) {
    if (object->cube_count == object->cube_capacity) {
        const int32_t capacity = object->cube_capacity == 0 ? (expected > 0 ? expected : 1) : object->cube_capacity * 2;
        const size_t bytes = sizeof(RSKOUTCUBE) * static_cast<size_t>(capacity);
        auto* grown = static_cast<RSKOUTCUBE*>(xmalloc_labelled(con->general_pool, bytes, QOR_ALLOC_PLAIN,
                                                                "cube output information"));
        if (grown == nullptr) {
            xpmlog(598, 2797, static_cast<long>(bytes), "cube output information");
            return 1;
        }
        if (object->cubes != nullptr) {
            std::memcpy(static_cast<void*>(grown), object->cubes, sizeof(RSKOUTCUBE) * static_cast<size_t>(object->cube_count));
            // Each name record points into its own buffer, which has moved.
            for (int32_t i = 0; i < object->cube_count; ++i) grown[i].name.name.text = grown[i].name.buffer;
            con->general_pool->release(con->general_pool, object->cubes,
                                       sizeof(RSKOUTCUBE) * static_cast<size_t>(object->cube_capacity), QOR_FREE_SIZED);
        }
        object->cubes = grown;
        object->cube_capacity = capacity;
    }
    RSKOUTCUBE& record = object->cubes[object->cube_count++];
    record = *cube;
    // The name record points into its own buffer, wherever the record now lies.
    record.name.name.text = record.name.buffer;
    return 0;
}

void rskout_drop_cubes(RSKCON* con, RSKOUTOBJ* object) {
    if (object->cubes != nullptr && con->general_pool != nullptr)
        con->general_pool->release(con->general_pool, object->cubes,
                                   sizeof(RSKOUTCUBE) * static_cast<size_t>(object->cube_capacity), QOR_FREE_SIZED);
    object->cubes = nullptr;
    object->cube_count = object->cube_capacity = 0;
}
