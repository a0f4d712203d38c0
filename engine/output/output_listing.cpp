// The listing of an output object (procedure PRINT): its name, project, run, session, directory
// and the result files of its last run. With GENERIC on, no real path or time is shown.
#include <cstring>
#include <initializer_list>

#include "engine/output/output_object.h"
#include "engine/output/output_paths.h"
#include "host/formats.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// The run time as DATETIME text without leading blanks; "." when not set or under GENERIC.
int time_text(const RSKCON* con, double value, char* text, int size) {
    if (con->generic || value == 0 || qor::is_missing(value)) {
        text[0] = '.';
        return 1;
    }
    int width = static_cast<int>(con->datetime_format.width);
    if (width < 1 || width >= size) width = 19;
    if (xpfs(value, width, static_cast<int>(con->datetime_format.handle), text) != 0) {
        text[0] = '.';
        return 1;
    }
    int start = 0;
    while (start < width && text[start] == ' ') ++start;
    std::memmove(text, text + start, static_cast<size_t>(width - start));
    return width - start;
}

// A date as DATE9 text without leading blanks; "." when missing.
int date_text(const RSKCON* con, double value, char* text, int size) {
    int width = static_cast<int>(con->date_format.width);
    if (width < 1 || width >= size) width = 9;
    if (qor::is_missing(value) || xpfs(value, width, static_cast<int>(con->date_format.handle), text) != 0) {
        text[0] = '.';
        return 1;
    }
    int start = 0;
    while (start < width && text[start] == ' ') ++start;
    std::memmove(text, text + start, static_cast<size_t>(width - start));
    return width - start;
}

const char* kind_word(int32_t file_kind) {
    if (file_kind == RSKOUTFILE_DATA) return "DATA";
    if (file_kind == RSKOUTFILE_MDDB) return "MDDB";
    return "CUBE";
}

// The settings of a cube's information map that its listing shows: those a run's options give
// (IM_FOLDER=, OLAP_HOST=, OLAP_SCHEMA=, AUTH_DOMAIN=), not the environment's server settings.
bool shown_map_setting(const char* line, int length) {
    for (const char* key : {"OLAP_IM_FOLDER=", "OLAP_HOST=", "OLAP_SCHEMA=", "VTQ_DOMAIN="}) {
        const int key_length = static_cast<int>(std::strlen(key));
        if (length >= key_length && std::strncmp(line, key, static_cast<size_t>(key_length)) == 0) return true;
    }
    return false;
}

}  // namespace

int rskoutp(RSKCON* con, RSKOUTOBJ* object) {
    if (con == nullptr || object == nullptr) return 0;
    char time[64];
    const int time_length = time_text(con, object->run_time, time, static_cast<int>(sizeof time));
    const OutPath destination = rskout_shown(con, object->destination.name.text, object->destination.name.length);
    const OutPath directory = rskout_shown(con, object->path, object->path_length);
    xpmout(598, 2191, object->name.name.length, object->name.name.text, time_length, time);
    xpmout(598, 2197, object->project_name.name.length, object->project_name.name.text);
    xpmout(598, 2192, destination.length, destination.text);
    xpmout(598, 2198, object->run_name.name.length, object->run_name.name.text);
    xpmout(598, 2194, static_cast<int>(con->user_name_length), con->user_name, time_length, time);
    xpmout(598, 2193, directory.length, directory.text);
    xpmout(598, 2195, object->file_count);
    int index = 0;
    for (const RSKOUTFILE* file = object->files_head; file != nullptr; file = file->next) {
        const OutPath path = rskout_shown(con, file->path.name.text, file->path.name.length);
        xpmout(598, 2196, ++index, kind_word(file->file_kind), file->member.name.length, file->member.name.text,
               path.length, path.text);
    }
    // The cubes of the last run: name, kind and file.
    if (object->cube_count > 0) xpmout(598, 2189, object->cube_count);
    for (int i = 0; i < object->cube_count; ++i) {
        const RSKOUTCUBE& cube = object->cubes[i];
        const OutPath url = rskout_shown(con, cube.url, static_cast<int>(std::strlen(cube.url)));
        xpmout(598, 2190, i + 1, cube.kind, cube.name.name.length, cube.name.name.text, url.length, url.text);
        // The date the cube's values are for: a one-horizon simulation's horizon, else the run's.
        char date[32];
        const int date_length = date_text(con, cube.date, date, static_cast<int>(sizeof date));
        xpmout(598, 2188, date_length, date);
        // The information-map settings the run gave the cube: folder, server, schema, domain.
        for (const char* line = cube.properties; *line != '\0';) {
            const char* end = std::strchr(line, '\n');
            const int length = end != nullptr ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
            if (shown_map_setting(line, length)) xpmout(598, 2199, length, line);
            line += length;
            if (*line == '\n') ++line;
        }
    }
    xpskip(1);
    return 0;
}
