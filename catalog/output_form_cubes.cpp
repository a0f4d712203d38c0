// The "CUBE" item of the list form of outputs: one sublist per cube of the output's last run,
// named by the cube, holding "KIND", "PROPERTIES", "URL", "VARIABLE" and "DATE". Written only
// when the output has cubes; read back into the output's cube records.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/catalog_lists.h"
#include "catalog/object_forms.h"
#include "engine/tables/output_records.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

// Inserts the text as a character item named `name`, taking its length from strlen, so `text` must
// be non-null and NUL-terminated; returns rsoinsc's code unchanged.
int put_text(qor_list_id list, const char* name, const char* text) {
    const size_t length = std::strlen(text);
    RSOCHAR value{length, length, text};
    return rsoinsc(list, &value, name, -1);
}

// A character item copied NUL-terminated into a field (cut to fit); absent gives an empty text.
void get_text(qor_list_id list, const char* name, char* field, size_t size) {
    RSOCHAR value{};
    field[0] = '\0';
    if (rsogetc(list, name, -1, &value) != 0 || value.text == nullptr) return;
    // At most size - 1 bytes are copied, leaving room for the terminator: with size 8, a 12-byte
    // item keeps its first 7 bytes.
    const size_t length = std::min(value.length, size - 1);
    std::memcpy(field, value.text, length);
    field[length] = '\0';
}

}  // namespace

// Writes nothing and returns 0 when the output has no cubes. Each cube becomes its own sublist,
// inserted into an outer "CUBE" list under the cube's name, and the outer list goes into `list`
// last; the first nonzero code stops the work and is returned.
int rss_put_output_cubes(RSKCON* con, qor_list_id list, RSKLISTWS* workspace, const RSKOUTOBJ* output) {
    if (output->cube_count <= 0 || output->cubes == nullptr) return 0;
    // A null workspace falls back to the connection's list workspace.
    if (workspace == nullptr) workspace = rss_list_workspace(con);
    qor_list_id cubes = rss_new_list(workspace, "CUBE");
    if (cubes == 0) return 1;
    int rc = 0;
    for (int i = 0; rc == 0 && i < output->cube_count; ++i) {
        const RSKOUTCUBE& cube = output->cubes[i];
        const std::string name(cube.name.name.text != nullptr ? cube.name.name.text : "", cube.name.name.length);
        qor_list_id one = rss_new_list(workspace, "CUBE");
        if (one == 0) {
            rc = 1;
            break;
        }
        rc = put_text(one, "KIND", cube.kind);
        if (rc == 0) rc = put_text(one, "PROPERTIES", cube.properties);
        if (rc == 0) rc = put_text(one, "URL", cube.url);
        if (rc == 0) rc = put_text(one, "VARIABLE", cube.variable);
        if (rc == 0) rc = rsoinsd(one, cube.date, "DATE", -1);
        // The cube name is passed with its explicit length, so it needs no terminator and may
        // contain any bytes.
        if (rc == 0) rc = rsoinsl(cubes, one, name.c_str(), static_cast<int>(name.size()));
        // Freed on every pass, whether or not the insertion succeeded, so no per-cube list
        // outlives its iteration.
        rss_free_list(one);
    }
    // The outer list reaches `list` only when every cube went in; it is freed either way.
    if (rc == 0) rc = rsoinsl(list, cubes, "CUBE", -1);
    rss_free_list(cubes);
    return rc;
}

// Rebuilds the output's cube records from the form. An absent or empty "CUBE" item returns 0 and
// leaves the output's current cubes untouched. Otherwise one zeroed array of `count` records is
// taken from the general pool and filled in list order.
int rss_read_output_cubes(RSKCON* con, qor_list_id list, RSKOUTOBJ* output) {
    qor_list* form = slistp(list);
    if (form == nullptr || slsrchn(form, "CUBE") <= 0) return 0;
    qor_list_id cubes = 0;
    if (rsogetl(list, "CUBE", -1, &cubes) != 0) return 1;
    qor_list* entries = slistp(cubes);
    const int count = entries != nullptr ? slcnt(entries) : 0;
    if (count <= 0) return 0;
    const size_t bytes = sizeof(RSKOUTCUBE) * static_cast<size_t>(count);
    auto* records = static_cast<RSKOUTCUBE*>(xmalloc_labelled(con->general_pool, bytes, QOR_ALLOC_PLAIN,
                                                              "cube output information"));
    if (records == nullptr) {
        xpmlog(598, 2797, static_cast<long>(bytes), "cube output information");
        return 1;
    }
    // Zeroing means any text field or date that is not read comes out empty or zero.
    std::memset(static_cast<void*>(records), 0, bytes);
    int filled = 0;
    for (int position = 1; position <= count; ++position) {
        std::string_view name;
        qor_list_id one = 0;
        // An entry whose name or sublist cannot be read is skipped without using a record: with 3
        // entries and the second unreadable, filled is 2 while capacity stays 3.
        if (slni(entries, position, &name) != 0 || rsoitml(cubes, position, &one) != 0) continue;
        RSKOUTCUBE& cube = records[filled++];
        // A name longer than the buffer is cut to the buffer size; only the stored length marks
        // its end, since no terminator is added.
        const size_t length = std::min(name.size(), sizeof cube.name.buffer);
        std::memcpy(cube.name.buffer, name.data(), length);
        cube.name.name.text = cube.name.buffer;
        cube.name.name.length = static_cast<uint16_t>(length);
        cube.name.name.capacity = static_cast<uint16_t>(sizeof cube.name.buffer);
        get_text(one, "KIND", cube.kind, sizeof cube.kind);
        get_text(one, "PROPERTIES", cube.properties, sizeof cube.properties);
        get_text(one, "URL", cube.url, sizeof cube.url);
        get_text(one, "VARIABLE", cube.variable, sizeof cube.variable);
        // A missing or unreadable date is stored as 0.
        if (rsogetd(one, "DATE", -1, &cube.date) != 0) cube.date = 0;
    }
    // What an earlier read left is replaced.
    if (output->cubes != nullptr)
        con->general_pool->release(con->general_pool, output->cubes,
                                   sizeof(RSKOUTCUBE) * static_cast<size_t>(output->cube_capacity), QOR_FREE_SIZED);
    output->cubes = records;
    output->cube_count = filled;
    // Capacity keeps the allocated count, not the filled one, because the next replacement
    // releases the array with that size.
    output->cube_capacity = count;
    return 0;
}
